/*
 * Runs the whole panel on a real processor in a temporary home folder, with a fake preview engine
 * in place of sound. Selecting a folder that is not cached starts a background scan; the poll
 * takes its result over, fills the cache, the counts and the list, and files without a fresh
 * database record are then analysed. Previews take a second path, from a row, the strip or the
 * pointer to calls on the engine. The cases mostly tick the poll by hand and read the panel's
 * fields. Folder settings have to be in the config before make(), since the panel reads them while
 * it is built.
 */
#include "ui/explorer/MediaExplorer.h"

#include "app/PluginProcessor.h"
#include "state/Ids.h"
#include "support/MessagePump.h"
#include "support/TestHome.h"
#include "ui/explorer/MediaFiles.h"
#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using velmor::test::mouseAt;
using velmor::test::pumpMessagesUntil;

/** A preview engine that records what the panel asks and plays a voice of 1000 frames. */
struct FakeEngine : PreviewEngine
{
    // The log takes the bare file name, so expectations do not depend on the folder. A refused
    // load leaves the earlier voice as it was.
    bool load (const juce::String& path) override
    {
        calls.add ("load " + juce::File (path).getFileName());

        if (loadOk)
            voiceState = { true, false, 0, 1000 };

        return loadOk;
    }

    // Nothing is converted here. The request is held with its callback until a case calls
    // finishConversion, which makes the time between click and result observable. A second request
    // replaces the held one.
    void loadConverted (const juce::String& path, const juce::var& properties, int generation,
                        std::function<void (bool, int)> done) override
    {
        calls.add ("convert " + juce::File (path).getFileName());
        convertProperties = properties;
        convertGeneration = generation;
        convertDone = std::move (done);
    }

    /** The conversion ends: the voice is there when it worked. */
    void finishConversion (bool ok, int generation)
    {
        // The voice must be in place before the callback runs, so that code reacting to the result
        // finds it. The generation comes from the caller, so an outdated answer can be delivered
        // too. An earlier loadConverted is required: calling an empty std::function throws.
        if (ok)
            voiceState = { true, false, 0, 1000 };

        convertDone (ok, generation);
    }

    void stopConverting() override { calls.add ("stopConverting"); }

    bool play (juce::uint32 start, bool loop) override
    {
        // Logged before the checks, so a refused attempt shows in the calls as well.
        calls.add ("play " + juce::String ((int) start) + (loop ? " loop" : " once"));

        if (! voiceState.exists || ! playOk)
            return false;

        voiceState.sounding = true;
        voiceState.position = (int) start;
        return true;
    }

    // Unlike remove, this keeps the voice, and it leaves no entry in the log.
    void silence() override { voiceState.sounding = false; }

    void remove() override
    {
        // Logged only when there was a voice, so clearing up with nothing loaded yields an empty
        // log.
        if (voiceState.exists)
            calls.add ("remove");

        voiceState = {};
    }

    PreviewVoice voice() override { return voiceState; }
    void setGain (float g) override { gain = g; }
    bool transportRunning() override { return running; }
    double currentBar() override { return bar; }
    int projectTempo() override { return tempo; }

    // Reading empties the log, so an expectation covers the calls since the previous reading; a
    // bare call discards what the set-up caused.
    juce::String takeCalls()
    {
        auto text = calls.joinIntoString (", ");
        calls.clear();
        return text;
    }

    juce::StringArray calls;
    bool loadOk = true, playOk = true, running = false;
    double bar = 0.0;
    int tempo = 120;
    // Starts at -1 so that a case can tell "no gain set yet" from a gain of zero.
    float gain = -1.0f;
    PreviewVoice voiceState;
    juce::var convertProperties;
    int convertGeneration = 0;
    std::function<void (bool, int)> convertDone;
};

// The text content makes the analysis fail predictably: the file ends up with an error record,
// which still counts as analysed.
void writePlaceholder (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("not audio");
}

struct Explorer : ::testing::Test
{
    Explorer()
    {
        // Without this wait, records that a case stores first could be wiped by the start-up load.
        pumpMessagesUntil ([this] { return processor.context.mediaDatabaseLoaded.load(); });
    }

    ~Explorer() override
    {
        // The panel was built on the processor, so it goes while that still exists. The fake goes
        // with it, and `engine` must not be used afterwards.
        panel.reset();
    }

    // The panel takes ownership of the fake and `engine` stays a bare pointer to it, valid until
    // the next make() or the fixture's end. On a second call the new panel is built before the old
    // one is destroyed, so two exist for a moment.
    MediaExplorer& make()
    {
        auto fake = std::make_unique<FakeEngine>();
        engine = fake.get();
        panel = std::make_unique<MediaExplorer> (processor, std::move (fake));
        panel->setSize (464, 677);
        return *panel;
    }

    juce::File home() const { return tempHome.getHome(); }

    /** Ticks the poller until `done` holds. */
    bool tickUntil (const std::function<bool()>& done)
    {
        // Calls the timer's callback directly on each round, so progress does not depend on
        // whether the panel's timer is running. False means that the limit passed first, hence the
        // assertions around the calls.
        return pumpMessagesUntil ([&]
        {
            panel->timerCallback();
            return done();
        }, 10000);
    }

    bool analysisIdle()
    {
        // Not a mere query: it ticks the panel until it is at rest. The end of the thread alone is
        // not enough, since the panel still has to deal with the finished run; acceptedRun back at
        // -1 is the sign for that.
        return tickUntil ([this] { return ! panel->parser.running.load() && ! panel->parser.isThreadRunning() && panel->acceptedRun == -1; });
    }

    // Declared first, so the processor is built when the temporary home is in place and is
    // destroyed before it.
    velmor::test::ScopedTempHome tempHome;
    ZBAudioProcessor processor;
    FakeEngine* engine = nullptr;
    std::unique_ptr<MediaExplorer> panel;
};

//==============================================================================
TEST_F (Explorer, FirstUseOffersTheExistingDefaultFoldersAndSavesThem)
{
    home().getChildFile ("Loopcloud/Sounds").createDirectory();
    home().getChildFile ("Music").createDirectory();
    auto& config = processor.context.config;
    // This flag, not an empty list, marks the first use.
    config.mediaExplorerFoldersSet = false;

    auto& p = make();
    // The order is that of the panel's own defaults; the folders were created the other way round.
    const std::vector<juce::String> expected { home().getChildFile ("Music").getFullPathName(),
                                               home().getChildFile ("Loopcloud/Sounds").getFullPathName() };
    EXPECT_EQ (p.folderList.rootFolders, expected);
    EXPECT_TRUE (p.folderList.hasAllFoldersItem);
    EXPECT_TRUE (config.mediaExplorerFoldersSet);
    EXPECT_EQ (config.mediaExplorerFolders, expected[0] + ";" + expected[1]);
    // Read back from the ini file, which shows that the choice was written and not just held in
    // memory.
    EXPECT_TRUE (config.iniFile.loadFileAsString().contains ("mediaExplorerFolders=" + expected[0] + ";" + expected[1]));
}

TEST_F (Explorer, ASavedListIsTakenAsItStands)
{
    home().getChildFile ("Music").createDirectory();
    home().getChildFile ("a").createDirectory();
    home().getChildFile ("b").createDirectory();
    auto& config = processor.context.config;

    struct Row
    {
        const char* what;
        juce::String value;
        std::vector<juce::String> roots;
    };

    // Needs a file system that tells letter case apart; elsewhere this is the same folder as b.
    home().getChildFile ("B").createDirectory();
    const auto a = home().getChildFile ("a").getFullPathName(), b = home().getChildFile ("b").getFullPathName();
    const auto upperB = home().getChildFile ("B").getFullPathName();
    // In the second row the last piece is folder a again with a trailing slash. It has to count as
    // a repeat, so the pieces cannot be compared as raw text.
    const Row rows[] {
        { "an empty value: no roots, no defaults", "", {} },
        { "blank pieces, a missing folder and a repeat are skipped", a + "; ;/no/such;" + b + ";" + a + "/", { a, b } },
        { "folders whose names differ only in letter case are two folders", b + ";" + upperB, { b, upperB } },
    };

    for (const auto& row : rows)
    {
        // With the flag set, an empty value is a saved list without folders and must not bring the
        // defaults back.
        config.mediaExplorerFoldersSet = true;
        config.mediaExplorerFolders = row.value;
        auto& p = make();
        EXPECT_EQ (p.folderList.rootFolders, row.roots) << row.what;
        EXPECT_EQ (config.mediaExplorerFolders, row.value) << row.what << ": loading saves nothing";
        // The All Folders row appears from two roots on; with one it would show the same files as
        // that root.
        EXPECT_EQ (p.folderList.hasAllFoldersItem, row.roots.size() >= 2) << row.what;
    }
}

TEST_F (Explorer, ScansListCachesAndCountsAFolder)
{
    const auto root = home().getChildFile ("lib");

    // Seven files, six of them wanted: the letter case of the extension is ignored, the hidden
    // name counts, sub-folders are searched two levels down, and mp3 is left out.
    for (const auto* name : { "a.WAV", "c.AIFF", "d.aif", "e.mp3", ".hidden.wav", "sub/f.ogg", "sub/deeper/g.caf" })
        writePlaceholder (root.getChildFile (name));

    auto& config = processor.context.config;
    config.mediaExplorerFoldersSet = true;
    config.mediaExplorerFolders = root.getFullPathName();
    auto& p = make();

    p.selectFolder (root.getFullPathName());
    EXPECT_TRUE (p.filter.isBusy);
    ASSERT_TRUE (tickUntil ([&] { return p.fileList.getNumFiles() > 0; }));

    std::vector<juce::String> names;
    for (const auto& f : p.fileList.getFiles())
        names.push_back (f.getFileName());

    // Plain path order would put sub/deeper/g.caf before sub/f.ogg; the list keeps f before g.
    const std::vector<juce::String> expected { ".hidden.wav", "a.WAV", "c.AIFF", "d.aif", "f.ogg", "g.caf" };
    EXPECT_EQ (names, expected);
    EXPECT_EQ (p.folderCache.count (root.getFullPathName()), 1u);

    // Counts include sub-folders: the root has all 6, sub has f.ogg and g.caf, deeper has g.caf
    // alone. The folder above the root gets no entry, which is asked with count() because
    // operator[] would add one.
    auto& counts = p.folderList.folderCounts;
    EXPECT_EQ (counts[root.getFullPathName()], 6);
    EXPECT_EQ (counts[root.getChildFile ("sub").getFullPathName()], 2);
    EXPECT_EQ (counts[root.getChildFile ("sub/deeper").getFullPathName()], 1);
    EXPECT_EQ (counts.count (root.getParentDirectory().getFullPathName()), 0u);

    const auto scanned = processor.context.mediaDatabase.getScannedFolders();
    EXPECT_NE (std::find (scanned.begin(), scanned.end(), root.getFullPathName()), scanned.end());

    // The files are no audio: the analysis gives each an error record, stored with its time.
    ASSERT_TRUE (analysisIdle());
    EXPECT_EQ (processor.context.mediaDatabase.getNumRecords(), 6u);
    // `parsed` says that the analysis is over, not that it succeeded.
    EXPECT_TRUE (p.fileList.getFileData (0).parsed);
    EXPECT_EQ (p.fileCountText, "FILES (6)");
    EXPECT_FALSE (p.filter.isBusy);

    // A sub-folder and the folder again come from the cache at once, without a scan.
    p.selectFolder (root.getChildFile ("sub").getFullPathName());
    EXPECT_FALSE (p.scanner.scanning.load());
    EXPECT_EQ (p.fileList.getNumFiles(), 2);
    EXPECT_TRUE (p.fileList.getFileData (0).parsed) << "fresh records come from the database";
    EXPECT_FALSE (p.parser.running.load());

    // Filtering renames the header.
    MediaExplorerFilterState s;
    // Both names contain an f, but g.caf has it just in the extension, which the search leaves
    // out: one of two is kept.
    s.text = "f";
    p.filter.onFilterChanged (s);
    EXPECT_EQ (p.fileCountText, "FILES (1/2)");
}

TEST_F (Explorer, AllFoldersScansEveryRootAndListsEachFileOnce)
{
    const auto one = home().getChildFile ("one"), two = home().getChildFile ("two");
    writePlaceholder (one.getChildFile ("x.wav"));
    writePlaceholder (one.getChildFile ("in/y.wav"));
    writePlaceholder (two.getChildFile ("z.wav"));
    auto& config = processor.context.config;
    config.mediaExplorerFoldersSet = true;
    config.mediaExplorerFolders = one.getFullPathName() + ";" + two.getFullPathName();
    auto& p = make();

    // The key stands where a path would, so selection, counts and file collection handle all roots
    // together like one folder.
    p.selectFolder (MediaFiles::allFoldersKey);
    ASSERT_TRUE (tickUntil ([&] { return p.fileList.getNumFiles() > 0; }));
    EXPECT_EQ (p.fileList.getNumFiles(), 3);
    EXPECT_EQ (p.folderList.folderCounts[MediaFiles::allFoldersKey], 3);
    EXPECT_EQ (p.folderList.folderCounts[one.getFullPathName()], 2);
    EXPECT_EQ (p.folderList.folderCounts[two.getFullPathName()], 1);
    ASSERT_TRUE (analysisIdle());

    // A sub-folder scanned on its own beside its cached root: All Folders still lists it once.
    p.folderCache[one.getChildFile ("in").getFullPathName()] = { one.getChildFile ("in/y.wav") };
    p.selectFolder (MediaFiles::allFoldersKey);
    EXPECT_EQ (p.fileList.getNumFiles(), 3);
    // y.wav is now cached under its root and under its own folder; joining the cached lists
    // without removing repeats would give 4.
    EXPECT_EQ (p.collectFolderFiles (MediaFiles::allFoldersKey).size(), 3u);
    EXPECT_EQ (p.collectFolderFiles (one.getChildFile ("in").getFullPathName()).size(), 1u);
    ASSERT_TRUE (analysisIdle());
}

TEST_F (Explorer, AScanThatFindsNothingEndsTheBusyStateAndCountsZero)
{
    const auto empty = home().getChildFile ("empty");
    empty.createDirectory();
    auto& config = processor.context.config;
    config.mediaExplorerFoldersSet = true;
    config.mediaExplorerFolders = empty.getFullPathName();
    auto& p = make();

    p.selectFolder (empty.getFullPathName());
    // The list stays empty, so its size cannot signal the end of the scan; the cache entry, made
    // for an empty result too, does.
    ASSERT_TRUE (tickUntil ([&] { return p.folderCache.count (empty.getFullPathName()) > 0; }));
    EXPECT_FALSE (p.filter.isBusy);
    EXPECT_EQ (p.folderList.folderCounts[empty.getFullPathName()], 0);
    EXPECT_EQ (p.fileCountText, "FILES");
}

TEST_F (Explorer, ScanResultsWaitForTheMediaDatabasesStartUpLoad)
{
    // The start-up load replaces whatever the database held: marks and records made before it
    // would be lost, so a finished scan is taken over only once the load is done.
    const auto root = home().getChildFile ("lib");
    writePlaceholder (root.getChildFile ("a.wav"));
    auto& config = processor.context.config;
    config.mediaExplorerFoldersSet = true;
    config.mediaExplorerFolders = root.getFullPathName();
    auto& loaded = processor.context.mediaDatabaseLoaded;
    // The fixture has already waited for the load; resetting the flag puts the panel back to the
    // time before its end.
    loaded = false;
    auto& p = make();
    EXPECT_TRUE (p.isTimerRunning()) << "the counts wait for the load";

    p.selectFolder (root.getFullPathName());
    // Ticks go on while the scan ends, and `finished` stays true because no tick may take the
    // result over yet.
    ASSERT_TRUE (tickUntil ([&] { return p.scanner.finished.load(); }));
    EXPECT_EQ (p.fileList.getNumFiles(), 0);
    EXPECT_TRUE (processor.context.mediaDatabase.getScannedFolders().empty());

    loaded = true;
    // One tick is enough once the flag is set: the list, the count and the scanned mark follow
    // together.
    p.timerCallback();
    EXPECT_EQ (p.fileList.getNumFiles(), 1);
    EXPECT_EQ (p.folderList.folderCounts[root.getFullPathName()], 1);
    EXPECT_EQ (processor.context.mediaDatabase.getScannedFolders().size(), 1u);
    ASSERT_TRUE (analysisIdle());
}

TEST_F (Explorer, FreshRecordsNeedNoAnalysisAndStaleOnesAreQueued)
{
    const auto root = home().getChildFile ("lib");
    const auto fresh = root.getChildFile ("fresh.wav"), stale = root.getChildFile ("stale.wav");
    writePlaceholder (fresh);
    writePlaceholder (stale);

    MediaDatabase::Record record;
    record.data.parsed = true;
    record.data.bpm = 97;
    // A record is fresh when its time equals the file's modification time; any other value would
    // send the file to the analysis.
    record.modTimeMs = MediaDatabase::modificationTimeMs (fresh);
    processor.context.mediaDatabase.store (fresh.getFullPathName(), record);

    auto& p = make();
    // Fills the list directly, so neither a scan nor a folder selection is involved.
    p.fileList.setFiles ({ fresh });
    p.handleParse();
    EXPECT_FALSE (p.parser.running.load());
    EXPECT_FALSE (p.filter.isBusy);
    EXPECT_EQ (p.fileList.getFileData (0).bpm, 97);

    // Five seconds off the time that was taken from fresh.wav makes the record stale for
    // stale.wav, though it is present.
    record.modTimeMs -= 5000;
    processor.context.mediaDatabase.store (stale.getFullPathName(), record);
    p.fileList.setFiles ({ fresh, stale });
    p.handleParse();
    // The run may be over before this line is reached, so a used run number counts as started as
    // well. It is 1 because the first handleParse had nothing to queue.
    EXPECT_TRUE (p.parser.running.load() || p.parser.isThreadRunning() || p.parser.getRunNumber() == 1);
    // The queue holds list positions, not paths; fresh.wav at 0 is skipped.
    EXPECT_EQ (p.parseQueue, (std::vector<int> { 1 }));
    ASSERT_TRUE (analysisIdle());

    MediaDatabase::Record stored;
    ASSERT_TRUE (processor.context.mediaDatabase.lookup (stale, stored));
    // The new record carries the file's current time even though the analysis failed, so a broken
    // file is not queued again until it changes.
    EXPECT_EQ (stored.modTimeMs, MediaDatabase::modificationTimeMs (stale));
    EXPECT_TRUE (stored.data.error);
}

TEST_F (Explorer, RemovingARootForgetsItAndRecountsFromTheDatabase)
{
    const auto one = home().getChildFile ("one"), two = home().getChildFile ("two");
    writePlaceholder (one.getChildFile ("x.wav"));
    writePlaceholder (two.getChildFile ("z.wav"));
    auto& config = processor.context.config;
    config.mediaExplorerFoldersSet = true;
    config.mediaExplorerFolders = one.getFullPathName() + ";" + two.getFullPathName();
    auto& p = make();

    // Selects through the folder list, so the panel's own reaction to a selection runs, scan
    // included.
    p.folderList.selectRoot (one.getFullPathName());
    ASSERT_TRUE (tickUntil ([&] { return p.fileList.getNumFiles() > 0; }));
    ASSERT_TRUE (analysisIdle());
    p.updateToolbarState();
    EXPECT_FALSE (p.removeFolderButton.disabled);

    // One root is left, so the All Folders row goes as well. The list, the cache, the config and
    // the database's scanned mark must forget the folder together. The second root was not scanned
    // in this case, hence the empty scanned list.
    p.removeSelectedFolder();
    EXPECT_EQ (p.folderList.rootFolders, (std::vector<juce::String> { two.getFullPathName() }));
    EXPECT_FALSE (p.folderList.hasAllFoldersItem);
    EXPECT_EQ (p.fileList.getNumFiles(), 0);
    EXPECT_EQ (p.folderCache.count (one.getFullPathName()), 0u);
    EXPECT_EQ (config.mediaExplorerFolders, two.getFullPathName());
    EXPECT_TRUE (processor.context.mediaDatabase.getScannedFolders().empty());
    EXPECT_TRUE (p.removeFolderButton.disabled);
}

TEST_F (Explorer, LayoutOfThePanes)
{
    auto& p = make();
    p.resized();
    EXPECT_EQ (p.headerTop, 46);
    // The top is 677 - 47 = 630; with 29 px of height the strip ends at 659 and leaves 18 px below
    // it.
    EXPECT_EQ (p.player.getBounds(), juce::Rectangle<int> (0, 677 - 47, 464, 29));
    EXPECT_EQ (p.filter.getHeight(), 24);
    EXPECT_GE (p.folderList.getHeight(), 60);

    p.toggleFilesButton.onClick();
    EXPECT_FALSE (p.fileList.isVisible());
    EXPECT_FALSE (p.filter.isVisible());

    p.toggleFoldersButton.onClick();
    EXPECT_FALSE (p.folderList.isVisible());

    p.toggleFilesButton.onClick();
    // With the folders hidden, the list starts 28 px under the files header: the larger of 16 and
    // the bar's 24, plus a gap of 4.
    EXPECT_EQ (p.fileList.getY(), p.filesHeaderY + std::max (16, 24) + 4);
}

TEST_F (Explorer, TheSplitIsDraggedWithinItsLimitsAndTheDetailsRowMovesTheList)
{
    auto& p = make();
    // Low enough for 15 % of the free height to fall under the folder list's floor of 60 px.
    p.setSize (464, 400);
    const auto drag = [&p] (float fromY, float toY)
    {
        p.mouseDown (mouseAt (p, { 100.0f, fromY }));
        p.mouseDrag (mouseAt (p, { 100.0f, toY }, 1, juce::Point<float> (100.0f, fromY)));
        p.mouseUp (mouseAt (p, { 100.0f, toY }));
    };
    // Asked anew for each drag, because a drag moves filesHeaderY.
    const auto split = [&p] { return (float) (p.filesHeaderY - 2); };

    drag (split(), split() + 1000.0f);
    EXPECT_FLOAT_EQ (p.splitRatio, 0.85f);
    // Three pixels off the line still take hold; the 10 px used further down do not.
    drag (split() + 3.0f, split() - 1000.0f);
    EXPECT_FLOAT_EQ (p.splitRatio, 0.15f);
    EXPECT_EQ (p.folderList.getHeight(), 60) << "15 % of the free height is less than the floor";

    drag (split() + 10.0f, split() + 200.0f);
    EXPECT_FLOAT_EQ (p.splitRatio, 0.15f) << "a press outside the split's zone drags nothing";

    const int listTop = p.fileList.getY();
    p.filter.filtersButton.onClick();
    EXPECT_EQ (p.filter.getHeight(), 54);
    // The bar grows from 24 to 54, by 30, while the list moves by 34, so 4 px of gap come with the
    // second row.
    EXPECT_EQ (p.fileList.getY(), listTop + 34);

    // With a pane hidden there is no split to drag.
    p.toggleFilesButton.onClick();
    p.mouseDown (mouseAt (p, { 100.0f, split() }));
    EXPECT_FALSE (p.splitDragging);
}

TEST_F (Explorer, ThePollRunsFastForAPreviewSlowForWorkAndNotAtAllWhenIdle)
{
    auto& p = make();
    EXPECT_FALSE (p.isTimerRunning());

    // An analysis alone: 100 ms, and its results so far reach the list on every tenth tick.
    p.fileList.setFiles ({ juce::File ("/m/a.wav") });
    std::vector<MediaExplorerFileData> partial (1);
    partial[0].parsed = true;
    partial[0].bpm = 91;
    {
        // The results are shared with the analysis thread, so they are changed under its mutex
        // even though no thread runs here.
        const std::lock_guard lock (p.parser.mutex);
        p.parser.results = partial;
    }
    // The flag is set by hand and no thread starts, so no real completion can interfere with the
    // tick count.
    p.parser.running = true;
    // Puts the count at a known start: ticks 1 to 9 must leave the list alone, tick 10 merges.
    p.activityTicks = 0;
    p.refreshTimerState();
    EXPECT_EQ (p.getTimerInterval(), 100);

    for (int tick = 1; tick <= 9; ++tick)
    {
        p.timerCallback();
        EXPECT_FALSE (p.fileList.getFileData (0).parsed) << "tick " << tick;
    }

    p.timerCallback();
    EXPECT_EQ (p.fileList.getFileData (0).bpm, 91) << "the tenth tick merges";

    // A preview: 30 ms. Its end, with nothing else going on, stops the poll.
    p.parser.running = false;
    ASSERT_TRUE (p.handlePreviewToggle (0, juce::File ("/m/a.wav"), false));
    EXPECT_EQ (p.getTimerInterval(), 30);
    // Acts as a voice that ran out by itself; the next tick notices and drops the preview, which
    // leaves the poll without work.
    engine->voiceState.sounding = false;
    p.timerCallback();
    EXPECT_FALSE (p.isTimerRunning());
}

TEST_F (Explorer, StoppingTheAnalysisKeepsWhatItFinished)
{
    const auto root = home().getChildFile ("lib");
    std::vector<juce::File> files;

    for (int i = 0; i < 40; ++i)
    {
        files.push_back (root.getChildFile ("f" + juce::String (i).paddedLeft ('0', 2) + ".wav"));
        writePlaceholder (files.back());
    }

    auto& p = make();
    // An explicit copy, since `files` is needed again for the checks below.
    p.fileList.setFiles (std::vector<juce::File> (files));
    p.handleParse();
    EXPECT_FALSE (p.stopParseButton.disabled);
    p.stopParseButton.onClick();
    EXPECT_TRUE (p.stopParseButton.disabled);
    EXPECT_FALSE (p.filter.isBusy);
    ASSERT_TRUE (analysisIdle());

    // Whatever the thread reached is shown and stored; the rest is queued again.
    auto& db = processor.context.mediaDatabase;
    std::vector<int> notReached;

    // How many of the forty files are reached before the stop depends on timing, so the checks
    // work for any number, 0 and 40 included. What is shown and what is stored must agree in both
    // directions: a result in the list without a record would be lost on the next visit.
    for (int i = 0; i < (int) files.size(); ++i)
    {
        MediaDatabase::Record stored;
        const bool analysed = p.fileList.getFileData (i).parsed;
        EXPECT_EQ (db.lookup (files[(size_t) i], stored), analysed) << i;

        if (! analysed)
            notReached.push_back (i);
    }

    p.handleParse();

    // When the thread got through all files in time, nothing is left to queue and no run starts.
    if (notReached.empty())
    {
        EXPECT_FALSE (p.parser.running.load());
    }
    else
        EXPECT_EQ (p.parseQueue, notReached);

    ASSERT_TRUE (analysisIdle());
}

TEST_F (Explorer, TheCompletionOfAnAnalysisLeftBehindNeverReachesTheNextFolder)
{
    const auto first = home().getChildFile ("first"), second = home().getChildFile ("second");
    std::vector<juce::File> firstFiles, secondFiles;
    MediaDatabase::Record known;
    known.data.parsed = true;
    known.data.bpm = 77;

    // Both folders hold the same names, so positions 0 to 2 exist in each, and a result applied by
    // position to the wrong list would hit a row. The second folder's records get matching times
    // and therefore need no analysis.
    for (const auto* name : { "a.wav", "b.wav", "c.wav" })
    {
        firstFiles.push_back (first.getChildFile (name));
        writePlaceholder (firstFiles.back());
        secondFiles.push_back (second.getChildFile (name));
        writePlaceholder (secondFiles.back());
        known.modTimeMs = MediaDatabase::modificationTimeMs (secondFiles.back());
        processor.context.mediaDatabase.store (secondFiles.back().getFullPathName(), known);
    }

    auto& config = processor.context.config;
    config.mediaExplorerFoldersSet = true;
    config.mediaExplorerFolders = first.getFullPathName() + ";" + second.getFullPathName();
    auto& p = make();
    // With the cache filled by hand both folders show at once, and no scan comes between the two
    // selections.
    p.folderCache[first.getFullPathName()] = firstFiles;
    p.folderCache[second.getFullPathName()] = secondFiles;

    // The first folder's files are analysed; the second's are known. Its run's completion is
    // still on its way when the second folder is shown.
    p.selectFolder (first.getFullPathName());
    EXPECT_EQ (p.parser.getRunNumber(), 1);
    p.selectFolder (second.getFullPathName());
    ASSERT_TRUE (analysisIdle());
    // Gives a late completion message time to arrive. If it were applied, an error record of the
    // first folder would replace the tempo of 77.
    velmor::test::pumpMessages (200);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (p.fileList.getFileData (i).bpm, 77) << i;
}

//==============================================================================
struct Preview : Explorer
{
    // Sets up five rows for the preview's cases, by position: 0 not analysed, 1 a loop at 100, 2 a
    // loop at 120, 3 an analysis error, 4 a one-shot. 120 is also the fake's project tempo. The
    // saved but empty folder list leaves the panel without roots, so no scan gets in the way.
    // `engine` is set by make(), so cases change its fields after this.
    Preview()
    {
        auto& config = processor.context.config;
        config.mediaExplorerFoldersSet = true;
        config.mediaExplorerFolders = {};
        make();

        panel->fileList.setFiles ({ juce::File ("/m/raw.wav"), juce::File ("/m/loop100.wav"), juce::File ("/m/loop120.wav"),
                                    juce::File ("/m/broken.wav"), juce::File ("/m/hit.wav") });
        std::vector<MediaExplorerFileData> records (5);
        records[1] = loop (100);
        records[2] = loop (120);
        records[3].parsed = true;
        records[3].error = true;
        records[3].isLoop = false;
        records[4].parsed = true;
        records[4].isLoop = false;
        panel->fileList.updateParsedData (records);
    }

    static MediaExplorerFileData loop (int bpm)
    {
        MediaExplorerFileData d;
        d.parsed = true;
        d.isLoop = true;
        d.bpm = bpm;
        return d;
    }

    // Stands in for a press on a row's preview button: it passes the position in the filtered
    // list, the file and the record's loop flag. The result is false when the panel refuses.
    bool toggle (int position)
    {
        const auto record = panel->fileList.getFileData (position);
        return panel->handlePreviewToggle (position, panel->fileList.getFile (position), record.isLoop);
    }
};

TEST_F (Preview, AFileNotAnalysedPlaysOnceAtOnceEvenWhileTheTransportRuns)
{
    // With the transport running an analysed loop would be held back until the next bar; a file
    // without analysis is not known to be a loop, so it starts at once and plays once.
    engine->running = true;
    EXPECT_TRUE (toggle (0));
    EXPECT_EQ (engine->takeCalls(), "load raw.wav, play 0 once");
    EXPECT_EQ (panel->currentPreviewPath, "/m/raw.wav");
    EXPECT_EQ (panel->fileList.previewPlayingIndex, 0);
    EXPECT_TRUE (panel->player.hasFile);
    // The strip's volume goes to the engine along with the start; 1 is the full volume it begins
    // with.
    EXPECT_FLOAT_EQ (engine->gain, 1.0f);

    // A second click on the playing row stops it; the next one starts it again.
    EXPECT_TRUE (toggle (0));
    EXPECT_EQ (engine->takeCalls(), "remove");
    EXPECT_TRUE (panel->currentPreviewPath.isEmpty());
    EXPECT_EQ (panel->fileList.previewPlayingIndex, -1);
    EXPECT_TRUE (toggle (0));
    EXPECT_EQ (engine->takeCalls(), "load raw.wav, play 0 once");
}

TEST_F (Preview, StateTable)
{
    struct Row
    {
        const char* what;
        bool running;
        int position;
        const char* calls;
        // At most one of the three is true in a row. `playing` means that a current preview path
        // is set, which a converting or waiting file does not have yet.
        bool converting, waiting, playing;
    };

    const Row rows[] {
        { "an analysed loop, transport stopped: loops at once", false, 1, "load loop100.wav, play 0 loop", false, false, true },
        { "an analysed loop of another tempo, transport running: converted", true, 1, "convert loop100.wav", true, false, false },
        { "an analysed loop of the project tempo, transport running: waits for the bar", true, 2, "load loop120.wav",
          false, true, false },
        { "a one-shot, transport running: at once, once", true, 4, "load hit.wav, play 0 once", false, false, true },
        { "a record with an error: nothing", false, 3, "", false, false, false },
    };

    for (const auto& row : rows)
    {
        // Stopping may log a remove, so the log is emptied after it and not before; each row then
        // starts from nothing.
        panel->stopPreviewPlayback();
        engine->takeCalls();
        engine->running = row.running;

        EXPECT_EQ (toggle (row.position), row.position != 3) << row.what;
        EXPECT_EQ (engine->takeCalls(), row.calls) << row.what;
        EXPECT_EQ (panel->stretchPending, row.converting) << row.what;
        EXPECT_EQ (panel->waitingForBar, row.waiting) << row.what;
        EXPECT_EQ (panel->currentPreviewPath.isNotEmpty(), row.playing) << row.what;
        // Converting and waiting share one mark in the list, -1 meaning that no row has it.
        EXPECT_EQ (panel->fileList.previewWaitingIndex, row.converting || row.waiting ? row.position : -1) << row.what;
    }
}

TEST_F (Preview, AConvertedLoopStartsAtTheNextBarAndStaleResultsAreIgnored)
{
    engine->running = true;
    engine->bar = 4.0;
    ASSERT_TRUE (toggle (1));
    // The ratio is the file's tempo divided by the project's, not the reverse: 100 / 120 is about
    // 0.83.
    EXPECT_DOUBLE_EQ ((double) engine->convertProperties[id_tempoRatio], 100.0 / 120.0);
    const int generation = engine->convertGeneration;

    // This reports success and is still dropped: the generation decides, not the outcome.
    engine->finishConversion (true, generation - 1);
    EXPECT_TRUE (panel->stretchPending) << "a result of an earlier request";

    engine->finishConversion (true, generation);
    EXPECT_FALSE (panel->stretchPending);
    EXPECT_TRUE (panel->waitingForBar);
    // Discards the conversion request, so the tick below has an empty log to start from.
    engine->takeCalls();

    panel->timerCallback();
    EXPECT_TRUE (panel->waitingForBar) << "still in bar 4";
    EXPECT_EQ (engine->takeCalls(), "");

    // The start depends on the bar moving on from the one in which the wait began. 4.0 was itself
    // a bar line, but the loop waits for the next one.
    engine->bar = 5.0;
    panel->timerCallback();
    EXPECT_FALSE (panel->waitingForBar);
    EXPECT_EQ (engine->takeCalls(), "play 0 loop");
    EXPECT_EQ (panel->currentPreviewPath, "/m/loop100.wav");
    EXPECT_EQ (panel->fileList.previewPlayingIndex, 1);
    EXPECT_EQ (panel->fileList.previewWaitingIndex, -1);
}

TEST_F (Preview, AClickOnAWaitingRowCancelsItAndTransportStopStartsIt)
{
    engine->running = true;
    ASSERT_TRUE (toggle (2));
    ASSERT_TRUE (panel->waitingForBar);
    EXPECT_TRUE (toggle (2));
    EXPECT_FALSE (panel->waitingForBar);
    // A waiting loop already has its voice loaded, so cancelling must remove it and not just
    // forget the wait.
    EXPECT_EQ (engine->takeCalls(), "load loop120.wav, remove");

    ASSERT_TRUE (toggle (2));
    // With the transport stopped no further bar would come, so the next tick starts the loop
    // instead of waiting on.
    engine->running = false;
    engine->takeCalls();
    panel->timerCallback();
    EXPECT_EQ (engine->takeCalls(), "play 0 loop");
    EXPECT_EQ (panel->currentPreviewPath, "/m/loop120.wav");
}

TEST_F (Preview, AFailedConversionLeavesNothingWaiting)
{
    engine->running = true;
    ASSERT_TRUE (toggle (1));
    // No voice comes with a failure, so the waiting mark and the pending path must go; otherwise
    // the row would look as if it were still about to play.
    engine->finishConversion (false, engine->convertGeneration);
    EXPECT_FALSE (panel->stretchPending);
    EXPECT_FALSE (panel->waitingForBar);
    EXPECT_EQ (panel->fileList.previewWaitingIndex, -1);
    EXPECT_TRUE (panel->pendingPath.isEmpty());
}

TEST_F (Preview, APreviewIsFollowedByItsPathThroughAFilterChangeAndEndsWithItsVoice)
{
    ASSERT_TRUE (toggle (4));
    MediaExplorerFilterState oneShots;
    oneShots.oneShots = true;
    // Drops row 0, which is not analysed, and the loops at 1 and 2. The mark has to be found anew
    // by path, since the old position 4 no longer exists.
    panel->filter.onFilterChanged (oneShots);

    EXPECT_EQ (panel->fileList.getNumFilteredFiles(), 2);   // broken.wav and hit.wav
    EXPECT_EQ (panel->fileList.previewPlayingIndex, 1) << "hit.wav moved up and keeps its mark";

    // The strip's button stops the preview wherever its row is now.
    panel->togglePreviewFromStrip();
    EXPECT_TRUE (panel->currentPreviewPath.isEmpty());
    // The strip keeps its file after a stop, so it can start the same one again.
    panel->togglePreviewFromStrip();
    EXPECT_EQ (panel->currentPreviewPath, "/m/hit.wav");

    // The end is noticed by polling: the tick finds a voice that no longer sounds, removes it,
    // clears the mark and lets the timer stop.
    engine->voiceState.sounding = false;
    engine->takeCalls();
    panel->timerCallback();
    EXPECT_TRUE (panel->currentPreviewPath.isEmpty());
    EXPECT_EQ (engine->takeCalls(), "remove");
    EXPECT_EQ (panel->fileList.previewPlayingIndex, -1);
    EXPECT_TRUE (panel->player.playButton.isVisible());
    EXPECT_FALSE (panel->isTimerRunning());
}

TEST_F (Preview, TheStripPlaysAFileNoLongerListed)
{
    ASSERT_TRUE (toggle (0));
    panel->stopPreviewPlayback();
    MediaExplorerFilterState hide;
    hide.text = "hit";
    panel->filter.onFilterChanged (hide);

    engine->takeCalls();
    // raw.wav has no row under this filter, so there is no position to look up; the strip has to
    // go by the file it kept.
    panel->togglePreviewFromStrip();
    EXPECT_EQ (engine->takeCalls(), "load raw.wav, play 0 once");
    EXPECT_EQ (panel->currentPreviewPath, "/m/raw.wav");

    panel->togglePreviewFromStrip();
    EXPECT_TRUE (panel->currentPreviewPath.isEmpty()) << "and stops it again";
}

TEST_F (Preview, SeekRestartsTheVoiceAtTheFraction)
{
    ASSERT_TRUE (toggle (1));
    engine->takeCalls();
    // 0.2506 of 1000 frames is 250.6 and goes to 251: the frame is rounded, not cut. The voice
    // keeps looping and is not loaded again.
    panel->seekPreview (0.2506f);
    EXPECT_EQ (engine->takeCalls(), "play 251 loop");

    panel->stopPreviewPlayback();
    engine->takeCalls();
    panel->seekPreview (0.5f);
    EXPECT_EQ (engine->takeCalls(), "") << "nothing without a current preview";
}

TEST_F (Preview, HoverPreviewsStopOnlyTheirOwnPreview)
{
    // hoverPreviewPath notes which preview the pointer started, and a stop from the pointer counts
    // for that one alone. Otherwise moving off a row would end a preview that a click had started.
    panel->hoverPreview (4, juce::File ("/m/hit.wav"), true);
    EXPECT_EQ (panel->currentPreviewPath, "/m/hit.wav");
    panel->hoverPreview (4, {}, false);
    EXPECT_TRUE (panel->currentPreviewPath.isEmpty());

    panel->hoverPreview (4, juce::File ("/m/hit.wav"), true);
    panel->hoverPreviewPath = {};                    // a click took the preview over
    panel->hoverPreview (4, {}, false);
    EXPECT_EQ (panel->currentPreviewPath, "/m/hit.wav");
}

TEST_F (Preview, FileInfoText)
{
    auto record = loop (128);
    record.key = "Am";
    record.seconds = 7.5;
    // A missing file gives a size of 0 instead of failing. The lines from the type on come from
    // the analysis record.
    EXPECT_EQ (MediaExplorer::fileInfoText (juce::File ("/no/such.wav"), record),
               "Path: /no/such.wav\nSize: 0 KB\nType: Loop\nBPM: 128\nKey: Am\nDuration: 7.50 s\n");

    // Tempo, key and length are still in the record but are left out: with an error set, the
    // warning takes their place.
    record.error = true;
    record.errorText = "Unreadable.";
    EXPECT_EQ (MediaExplorer::fileInfoText (juce::File ("/no/such.wav"), record),
               "Path: /no/such.wav\nSize: 0 KB\n\nWarning: Unreadable.\n");

    juce::String title, text;
    // Catches the title and text that showFileInfo passes on. The default record used below is not
    // analysed, so the text ends after the size.
    processor.alert = [&] (const juce::String& t, const juce::String& x) { title = t; text = x; };
    panel->showFileInfo (juce::File ("/no/such.wav"), {});
    EXPECT_EQ (title, "File Info");
    EXPECT_EQ (text, "Path: /no/such.wav\nSize: 0 KB\n");
}

TEST_F (Preview, TheStripSeeksOnlyInsideItsOverviewWhileTheTransportIsStopped)
{
    auto& strip = panel->player;
    strip.volumeKnob.onChange (50);
    EXPECT_FLOAT_EQ (engine->gain, -1.0f) << "no preview shown: no voice changes";

    ASSERT_TRUE (toggle (1));
    EXPECT_DOUBLE_EQ (strip.totalSamples, 1000.0);
    const auto l = strip.layout();
    const float x0 = (float) l.overviewX, wo = (float) l.overviewWidth;

    struct Row
    {
        const char* what;
        float x, y;
        bool running;
        const char* calls;
    };

    // Clicks count inside a band: y 2 and 25 miss it, 10 and 24 hit. The distance from the
    // overview's left edge divided by its width gives the fraction, so a quarter of the width asks
    // for frame 250 of the voice's 1000.
    const Row rows[] {
        { "1 px left of the overview", x0 - 1.0f, 10.0f, false, "" },
        { "above the band", x0 + 10.0f, 2.0f, false, "" },
        { "below the band", x0 + 10.0f, 25.0f, false, "" },
        { "while the transport runs", x0 + 10.0f, 10.0f, true, "" },
        { "the band's first pixel", x0, 24.0f, false, "play 0 loop" },
        { "a quarter in", x0 + wo / 4.0f, 10.0f, false, "play 250 loop" },
    };

    for (const auto& row : rows)
    {
        engine->running = row.running;
        engine->takeCalls();
        strip.mouseDown (mouseAt (strip, { row.x, row.y }));
        EXPECT_EQ (engine->takeCalls(), row.calls) << row.what;
    }

    // The same knob value as at the start, but now a preview is current, so 50 arrives as a gain
    // of 0.5.
    strip.volumeKnob.onChange (50);
    EXPECT_FLOAT_EQ (engine->gain, 0.5f);

    // Too narrow for a name: the overview keeps one pixel.
    strip.setSize (strip.layout().overviewX + 20, 29);
    // 20 px do not hold both parts. The overview is held at 1 while the name's width may be zero
    // or negative, which users of the layout must expect.
    EXPECT_EQ (strip.layout().overviewWidth, 1);
    EXPECT_LE (strip.layout().nameWidth, 0);
}
} // namespace

// "All Folders" counts every root or shows no number: a root not counted yet (never scanned, or
// just added) leaves the total unknown, and once every root is counted the total follows at once,
// without a click on the row.
TEST_F (Explorer, TheAllFoldersCountIsShownOnlyWhenEveryRootIsCounted)
{
    const auto one = home().getChildFile ("one"), two = home().getChildFile ("two"), three = home().getChildFile ("three");

    // The folders get 4, 6 and 8 files, three different numbers, so the list's length tells which
    // folder is shown.
    for (int i = 0; i < 4; ++i)
        writePlaceholder (one.getChildFile ("a" + juce::String (i) + ".wav"));
    for (int i = 0; i < 6; ++i)
        writePlaceholder (two.getChildFile ("b" + juce::String (i) + ".wav"));
    for (int i = 0; i < 8; ++i)
        writePlaceholder (three.getChildFile ("c" + juce::String (i) + ".wav"));

    auto& config = processor.context.config;
    config.mediaExplorerFoldersSet = true;
    config.mediaExplorerFolders = one.getFullPathName() + ";" + two.getFullPathName();
    auto& p = make();
    // Gives -1 for a missing entry. It uses find() because operator[] would add a zero and so
    // change the very map it looks at.
    const auto all = [&p]
    {
        const auto it = p.folderList.folderCounts.find (MediaFiles::allFoldersKey);
        return it == p.folderList.folderCounts.end() ? -1 : it->second;
    };

    p.folderList.selectRoot (one.getFullPathName());
    ASSERT_TRUE (tickUntil ([&] { return p.fileList.getNumFiles() == 4; }));
    EXPECT_EQ (all(), -1) << "the second root is not counted yet";

    p.folderList.selectRoot (two.getFullPathName());
    ASSERT_TRUE (tickUntil ([&] { return p.fileList.getNumFiles() == 6; }));
    // Both roots are counted now, 4 + 6 = 10, though All Folders itself was not selected.
    EXPECT_EQ (all(), 10);

    // Adding a root must withdraw the old total at once, since 10 no longer covers all roots. The
    // added folder is then scanned without a further selection, and its 8 files bring the total to
    // 18.
    p.addFolderChosen (three);
    EXPECT_EQ (all(), -1) << "the added folder is not counted yet";
    ASSERT_TRUE (tickUntil ([&] { return p.fileList.getNumFiles() == 8; }));
    EXPECT_EQ (all(), 18);
    ASSERT_TRUE (analysisIdle());
}
