/*
 * Checks how dropped files and folders turn into sample boxes: which paths count as audio, how a
 * drop is sorted into lists, how the report is worded and how an import runs from drop to report.
 * Most of the import tests use a fake loader whose importDone and detectDone callbacks the test
 * calls itself, so the test decides when an import or an analysis ends. The outcome is read from
 * the hook log (spinner and alert lines), the event counts on the context and the fake's last
 * request. The last two tests put a real loader behind the same drop code and pump until the
 * report line arrives.
 */
#include "GridTestRig.h"

#include "samples/SampleFixtures.h"
#include "samples/SampleLoader.h"
#include "support/ProjectFixture.h"
#include "ui/main/PadFileDrop.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace velmor::test;

namespace
{

// Creates the parent folders first, because the paths given here may lie in folders that do not
// exist yet. The content is a single "x", so a file named .wav made this way passes a check by
// name but holds no audio to decode.
juce::File touch (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("x");
    return file;
}

// Nested audio, a file that is not audio and a link back to the top: root/a/b.WAV,
// root/a/deep/c.ogg, root/notes.txt, root/a/loop -> root.
struct DropFolders
{
    // "silent" lies beside "root", not inside it, so a search of root does not meet it. The link
    // must be made after the files, whose creation makes the folder "a" that holds it. A failed
    // symlink is reported with EXPECT, since a fatal assertion cannot be used in a constructor.
    DropFolders()
    {
        touch (root.getChildFile ("a/b.WAV"));
        touch (root.getChildFile ("a/deep/c.ogg"));
        touch (root.getChildFile ("notes.txt"));
        touch (silent.getChildFile ("readme.md"));
        EXPECT_EQ (symlink (root.getFullPathName().toRawUTF8(), root.getChildFile ("a/loop").getFullPathName().toRawUTF8()), 0);
    }

    // Must stay above root and silent: members are initialised in the order of declaration, and
    // both paths are built from this folder.
    TempFolder folder;
    juce::File root = folder / "root";
    juce::File silent = folder / "silent";
};

/** A drop imported by the real sample loader. */
struct LoaderDrop
{
    // A low rate keeps the long test files small: 32 seconds are 256000 frames here.
    static constexpr double rate = 8000.0;

    juce::File tone (const juce::String& name, double seconds)
    {
        return writeAudio (rig.files / name, 1, rate, (int) (seconds * rate), sine (200.0, rate), {}, 16);
    }

    int typeOf (int boxId) const { return BoxObjects::getType (BoxObjects::getBoxById (rig.context.data, boxId)); }

    // The order matters: the drop is built from the rig, the access and the log, so it is declared
    // after them and destroyed before them.
    LoaderRig rig;
    SampleLoaderAccess access { rig.loader, nullptr };
    HookLog log;
    PadFileDrop drop { rig.context, access, log.hooks };
};

/** A drop of these files alone. */
PadFileDrop::DropList only (juce::Array<juce::File> files)
{
    // The lists of other types, audio-less folders and missing files stay empty, so a report can
    // speak of the import's own skips alone.
    PadFileDrop::DropList list;
    list.files = std::move (files);
    return list;
}

struct Drop
{
    Context context;
    FakeGridLoader loader;
    HookLog log;
    // Held by pointer so that a test can destroy the drop while the loader, with its stored
    // callbacks, lives on.
    std::unique_ptr<PadFileDrop> drop = std::make_unique<PadFileDrop> (context, loader, log.hooks);
};

} // namespace

TEST (PadFileDrop, AudioExtensionsInAnyCase)
{
    // The last extension alone decides: "a.wav.txt" is a text file, and "wav" without a dot has no
    // extension at all. None of these paths is created, so the answer comes from the text of the
    // path.
    const std::vector<std::pair<const char*, bool>> rows {
        { "/x/a.wav", true }, { "/x/a.WAV", true }, { "/x/a.Aif", true }, { "/x/a.aiff", true }, { "/x/a.mp3", true },
        { "/x/a.OGG", true }, { "/x/a.caf", true }, { "/x/a.flac", false }, { "/x/a.wav.txt", false }, { "/x/wav", false },
    };

    for (const auto& [path, audio] : rows)
        EXPECT_EQ (PadFileDrop::isAudioPath (path), audio) << path;
}

TEST (PadFileDrop, FolderSearchFindsNestedAudioAndFollowsNoLinks)
{
    DropFolders f;

    // The exact list also proves that the link is not followed: a search going through a/loop
    // would come back to root and find a/b.WAV a second time under a longer path.
    EXPECT_EQ (PadFileDrop::findAudioFiles (f.root),
               (juce::Array<juce::File> { f.root.getChildFile ("a/b.WAV"), f.root.getChildFile ("a/deep/c.ogg") }));
    EXPECT_EQ (PadFileDrop::findAudioFiles (f.root, 1).size(), 1) << "capped; on hover the first file is enough";

    // Every drop is taken, so that the report can name what is not imported.
    EXPECT_TRUE (PadFileDrop::isInterestedInFiles ({ f.silent.getFullPathName() }));
    EXPECT_TRUE (PadFileDrop::isInterestedInFiles ({ f.root.getChildFile ("notes.txt").getFullPathName() }));
    EXPECT_FALSE (PadFileDrop::isInterestedInFiles ({}));

    // A folder is replaced, at its place in the drop, by the audio files found in it, which is why
    // b.WAV and c.ogg come after z.mp3. The /nowhere paths do not exist, yet they are sorted by
    // extension and the missing list stays empty.
    const auto list = PadFileDrop::collectDroppedFiles ({ "/nowhere/z.mp3", f.root.getFullPathName(), "/nowhere/y.txt",
                                                          f.silent.getFullPathName(), "/nowhere/take.voc" });
    EXPECT_EQ (list.files, (juce::Array<juce::File> { juce::File ("/nowhere/z.mp3"), f.root.getChildFile ("a/b.WAV"),
                                                      f.root.getChildFile ("a/deep/c.ogg") }))
        << "a file path is judged by its name";
    EXPECT_EQ (list.otherTypes, juce::StringArray ("y.txt", "take.voc")) << "files inside a folder are not listed";
    EXPECT_EQ (list.foldersWithoutAudio, juce::StringArray ("silent"));
    EXPECT_TRUE (list.missing.isEmpty());
}

TEST (PadFileDrop, ExplorerItemsMustBeExistingAudioFiles)
{
    DropFolders f;
    const auto wav = f.root.getChildFile ("a/b.WAV").getFullPathName();
    // One item for each outcome. The empty string and the relative path end up in none of the
    // three lists checked below; the folder is not searched, as a dropped one would be, but listed
    // by name under other types; the absent file goes to the missing list.
    juce::Array<juce::var> items { wav, "", "relative.wav", f.root.getFullPathName(), f.root.getChildFile ("notes.txt").getFullPathName(),
                                   f.root.getChildFile ("gone.wav").getFullPathName() };

    const auto list = PadFileDrop::collectExplorerFiles (items);
    EXPECT_EQ (list.files, (juce::Array<juce::File> { juce::File (wav) }));
    EXPECT_EQ (list.otherTypes, juce::StringArray ("root", "notes.txt"));
    EXPECT_EQ (list.missing, juce::StringArray ("gone.wav"));
    EXPECT_TRUE (PadFileDrop::isInterestedInDescription (items));
    EXPECT_FALSE (PadFileDrop::isInterestedInDescription (juce::Array<juce::var>()));
    // A drag description must be an array: the same valid path as a bare string is refused.
    EXPECT_FALSE (PadFileDrop::isInterestedInDescription (wav));
}

TEST (PadFileDrop, SkippedFilesReport)
{
    // The arguments are the files that were too long, then those that failed to load. A section
    // lists up to two names and from three on gives a count instead. The listed form ends with a
    // newline and the counted form does not, so the joint between two sections differs while the
    // result shows one blank line either way.
    EXPECT_EQ (PadFileDrop::skippedReport ({}), "");
    EXPECT_EQ (PadFileDrop::skippedReport ({ "long" }),
               "The following samples exceeded the 32-second limit and were skipped:\n\n- long\n");
    EXPECT_EQ (PadFileDrop::skippedReport ({ "one", "two" }),
               "The following samples exceeded the 32-second limit and were skipped:\n\n- one\n- two\n");
    EXPECT_EQ (PadFileDrop::skippedReport ({ "a", "b", "c" }), "3 samples exceeded the 32-second limit and were skipped.");
    EXPECT_EQ (PadFileDrop::skippedReport ({}, { "notes.wav" }),
               "The following files could not be loaded and were skipped:\n\n- notes.wav\n");
    EXPECT_EQ (PadFileDrop::skippedReport ({}, { "a.wav", "b.caf", "c.wav" }), "3 files could not be loaded and were skipped.");
    EXPECT_EQ (PadFileDrop::skippedReport ({ "long" }, { "a.wav", "b.caf", "c.wav" }),
               "The following samples exceeded the 32-second limit and were skipped:\n\n- long\n\n"
               "3 files could not be loaded and were skipped.");

    PadFileDrop::DropList left;
    left.otherTypes = { "take.voc" };
    EXPECT_EQ (PadFileDrop::skippedReport ({}, {}, false, left),
               "The following files are not WAV, AIFF, MP3, Ogg or CAF files and were skipped:\n\n- take.voc\n");
    // Each section chooses its form by itself: three other types are counted, while the single
    // failed file and the single folder are still named.
    left.otherTypes = { "a.txt", "b.voc", "c.mid" };
    left.foldersWithoutAudio = { "Docs" };
    EXPECT_EQ (PadFileDrop::skippedReport ({}, { "Empty.wav" }, false, left),
               "The following files could not be loaded and were skipped:\n\n- Empty.wav\n\n"
               "3 files are not WAV, AIFF, MP3, Ogg or CAF files and were skipped.\n\n"
               "The following folders hold no WAV, AIFF, MP3, Ogg or CAF files and were skipped:\n\n- Docs\n");
}

TEST (PadFileDrop, SkippedLoopsReportNamesLoops)
{
    // The third argument changes the noun in both the listed and the counted form.
    EXPECT_EQ (PadFileDrop::skippedReport ({ "one", "two" }, {}, true),
               "The following loops exceeded the 32-second limit and were skipped:\n\n- one\n- two\n");
    EXPECT_EQ (PadFileDrop::skippedReport ({ "a", "b", "c" }, {}, true), "3 loops exceeded the 32-second limit and were skipped.");
}

TEST (PadFileDrop, ImportRunsFromDropToReport)
{
    Drop t;
    BusLog bus (t.context);
    // Two ways of being occupied: box 4 has a type other than 0, box 6 has no type property at
    // all. Reading a missing type as 0 would let a drop overwrite box 6.
    setBox (t.context, 4, { { id_type, 1 } });
    BoxObjects::getBoxById (t.context.data, 6).getDynamicObject()->removeProperty (id_type);
    const juce::Array<juce::File> files { juce::File ("/x/a.wav"), juce::File ("/x/b.wav") };

    EXPECT_FALSE (t.drop->importFiles (4, only (files))) << "an occupied box refuses";
    EXPECT_FALSE (t.drop->importFiles (6, only (files))) << "a box without a type counts as occupied";
    EXPECT_FALSE (t.drop->importFiles (5, only ({})));
    // Box ids start at 1 (pad 0 of page 0 holds box 1), so 0 names no box. The refusals are
    // silent: no spinner has been shown and no alert raised.
    EXPECT_FALSE (t.drop->importFiles (0, only (files)));
    EXPECT_TRUE (t.log.lines.isEmpty());

    ASSERT_TRUE (t.drop->importFiles (5, only (files)));
    EXPECT_EQ (t.loader.importFirst, 5);
    EXPECT_EQ (t.loader.importFiles, files);

    // The skipped names are in place before importDone is called, because the drop may read them
    // from then on. The ids passed to importDone are the boxes then handed to the analysis.
    t.loader.skipped = { "long one" };
    t.loader.importDone ({}, { 5 });
    EXPECT_EQ (t.loader.detectIds, (juce::Array<int> { 5 }));

    t.loader.detectDone();
    EXPECT_EQ (bus.count (bus.pad, LaunchpadEvent::modelChanged), 1);
    EXPECT_EQ (bus.count (bus.modal, (int) ModalTypes::spinnerHide), 1);
    EXPECT_EQ (t.log.lines, juce::StringArray ("spinner Loading samples", "spinner Analyzing samples...",
                                               "alert Samples Skipped|" + PadFileDrop::skippedReport ({ "long one" })));

    // The next drop reports only what its own import skipped: nothing.
    t.loader.skipped.clear();
    ASSERT_TRUE (t.drop->importFiles (7, only (files)));
    t.loader.importDone ({}, { 7 });
    t.loader.detectDone();
    // Three lines from the first drop and two spinner lines from the second make five; a sixth
    // would be a report repeating "long one".
    EXPECT_EQ (t.log.lines.size(), 5) << t.log.lines.joinIntoString ("\n");
}

TEST (PadFileDrop, ARefusedImportIsRetriedOrGivenUpAndLateResultsAreIgnored)
{
    Drop t;
    // The one refusal is used up by importFiles, which still returns true because the request is
    // kept; the tick then tries again and succeeds. importFirst is 0 as long as the fake has taken
    // no import.
    t.loader.refusals = 1;
    ASSERT_TRUE (t.drop->importFiles (1, only ({ juce::File ("/x/a.wav") })));
    EXPECT_EQ (t.loader.importFirst, 0);
    t.drop->tick();
    EXPECT_EQ (t.loader.importFirst, 1);

    Drop busy;
    // More refusals than there are ticks, so no retry can succeed and the drop has to give up: it
    // ends the spinner first ("finish") and then tells the user.
    busy.loader.refusals = 100000;
    busy.drop->importFiles (1, only ({ juce::File ("/x/a.wav") }));

    for (int i = 0; i < LoaderRetry::defaultMaxTicks; ++i)
        busy.drop->tick();

    EXPECT_EQ (busy.log.lines, juce::StringArray ("spinner Loading samples", "finish",
                                                  juce::String ("alert ") + LoaderRetry::busyTitle + "|" + LoaderRetry::busyText));

    // The callback is called after the drop it was made for is destroyed, so it has to notice that
    // itself and must not reach into the dead object.
    auto done = t.loader.importDone;
    t.drop.reset();
    done ({}, { 1 });
    EXPECT_TRUE (t.loader.detectIds.isEmpty()) << "the grid is gone: nothing runs";
}

// A drop made while the previous one's boxes are being analysed is imported at once, and its
// boxes are analysed once the earlier analysis ends, not skipped: the spinner stays up until the
// last analysis, whose end brings one report for both drops.
TEST (PadFileDrop, ADropDuringAnotherDropsAnalysisIsImportedAndAnalysedInTurn)
{
    Drop t;
    BusLog bus (t.context);
    const auto hides = [&bus] { return bus.count (bus.modal, (int) ModalTypes::spinnerHide); };

    ASSERT_TRUE (t.drop->importFiles (7, only ({ juce::File ("/x/loop_safari.wav") })));
    t.loader.skipped = { "long one" };
    t.loader.importDone ({}, { 7 });
    ASSERT_EQ (t.loader.detectIds, (juce::Array<int> { 7 }));
    // Kept as a copy because ending the first analysis starts the second within the same call,
    // which gives the fake a new detectDone.
    const auto firstDone = t.loader.detectDone;

    ASSERT_TRUE (t.drop->importFiles (9, only ({ juce::File ("/x/kick_tek.aiff") })));
    EXPECT_EQ (t.loader.importFirst, 9) << "imported at once";
    t.loader.skipped = { "long two" };
    t.loader.importDone ({}, { 9 });
    EXPECT_EQ (t.loader.detectIds, (juce::Array<int> { 7 })) << "its analysis waits for the first one's";

    firstDone();
    EXPECT_EQ (t.loader.detectIds, (juce::Array<int> { 9 })) << "then its own boxes are analysed";
    // The spinner must not be hidden between the two analyses, although the first drop's boxes are
    // already redrawn.
    EXPECT_EQ (hides(), 0);
    EXPECT_EQ (bus.count (bus.pad, LaunchpadEvent::modelChanged), 1) << "the first drop's boxes are drawn";

    t.loader.detectDone();
    EXPECT_EQ (hides(), 1);
    EXPECT_EQ (bus.count (bus.pad, LaunchpadEvent::modelChanged), 2);
    // One alert carries both reports in the order of the drops, with "\n\n" between the two
    // complete texts.
    EXPECT_EQ (t.log.lines, juce::StringArray ("spinner Loading samples", "spinner Analyzing samples...", "spinner Loading samples",
                                               "spinner Analyzing samples...",
                                               "alert Samples Skipped|" + PadFileDrop::skippedReport ({ "long one" }) + "\n\n"
                                                   + PadFileDrop::skippedReport ({ "long two" })));

    // A drop imported into a project closed since has no boxes left to analyse.
    ASSERT_TRUE (t.drop->importFiles (20, only ({ juce::File ("/x/a.wav") })));
    t.loader.importDone ({}, { 20 });
    ASSERT_TRUE (t.drop->importFiles (30, only ({ juce::File ("/x/b.wav") })));
    t.loader.importDone ({}, { 30 });
    // The round trip through JSON gives a project of equal content, so what differs is that the
    // data was replaced. Box 30 was waiting for the analysis of box 20; when that ends, 30 is
    // dropped from the queue but the spinner is still hidden.
    ASSERT_TRUE (t.context.replaceData (juce::JSON::parse (juce::JSON::toString (t.context.data))));
    t.loader.detectDone();
    EXPECT_EQ (t.loader.detectIds, (juce::Array<int> { 20 }));
    EXPECT_EQ (hides(), 2);
}

// A drop that waited for a busy loader looks again before it imports: its pad may have been
// filled, or another project opened, meanwhile. Nothing is then imported, and the report says why.
TEST (PadFileDrop, ADropThatWaitedForTheLoaderChecksItsPadAndProjectFirst)
{
    struct Row
    {
        const char* shows;
        std::function<void (Context&)> meanwhile;
        juce::String report;   // empty: the files are imported
    };
    const Row rows[] {
        { "nothing happened meanwhile", [] (Context&) {}, {} },
        { "the pad was filled", [] (Context& c) { setBox (c, 9, { { id_type, 5 } }); },
          "Nothing was imported: the pad holds a sample box now, filled while the files waited for the sample loader. "
          "Drop these files on an empty pad:\n\n- kick_tek.aiff\n" },
        { "another project was opened", [] (Context& c) { c.replaceData (juce::JSON::parse (juce::JSON::toString (c.data))); },
          "Nothing was imported: another project was opened while the files waited for the sample loader. "
          "Drop these files again:\n\n- kick_tek.aiff\n" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.shows);
        Drop t;
        BusLog bus (t.context);
        // The first refusal meets importFiles, the second meets the first tick. The second tick is
        // thus the first try that could succeed, and "meanwhile" runs just before it.
        t.loader.refusals = 2;
        auto list = only ({ juce::File ("/x/kick_tek.aiff") });
        // The report lists these names, which the helper leaves empty.
        list.dropped = { "kick_tek.aiff" };

        ASSERT_TRUE (t.drop->importFiles (9, list));
        t.drop->tick();
        EXPECT_EQ (t.loader.importFirst, 0) << "waits while the loader is busy";
        EXPECT_TRUE (t.drop->isBusy());

        row.meanwhile (t.context);
        t.drop->tick();
        EXPECT_FALSE (t.drop->isBusy());
        EXPECT_EQ (t.loader.importFirst, row.report.isEmpty() ? 9 : 0);

        if (row.report.isNotEmpty())
        {
            EXPECT_EQ (t.log.lines, juce::StringArray ("spinner Loading samples", "alert Samples Skipped|" + row.report));
            EXPECT_EQ (bus.count (bus.modal, (int) ModalTypes::spinnerHide), 1);
        }
    }
}

// Two drops while the loader is busy both wait, in turn: the later one does not take the
// earlier one's place.
TEST (PadFileDrop, DropsWaitingForTheLoaderAreEachImportedInTurn)
{
    Drop t;
    // One refusal goes to the first drop and one to the first tick. The second drop joins the
    // queue without asking the loader; if it asked, it would use up the second refusal and box 7
    // would be imported one tick early.
    t.loader.refusals = 2;
    ASSERT_TRUE (t.drop->importFiles (7, only ({ juce::File ("/x/loop_safari.wav") })));
    ASSERT_TRUE (t.drop->importFiles (9, only ({ juce::File ("/x/kick_tek.aiff") })));
    t.drop->tick();
    EXPECT_EQ (t.loader.importFirst, 0);

    t.drop->tick();
    EXPECT_EQ (t.loader.importFirst, 7) << "the first drop first";
    EXPECT_TRUE (t.drop->isBusy()) << "the second one still waits";

    t.loader.busy = true;   // the first one's import runs
    t.drop->tick();
    EXPECT_EQ (t.loader.importFirst, 7);

    t.loader.busy = false;
    t.drop->tick();
    EXPECT_EQ (t.loader.importFirst, 9);
    EXPECT_EQ (t.loader.importFiles, (juce::Array<juce::File> { juce::File ("/x/kick_tek.aiff") }));
    EXPECT_FALSE (t.drop->isBusy());
}

TEST (PadFileDrop, FilesOverTheLengthLimitAreSkippedAndNamed)
{
    LoaderDrop t;
    // The limit is inclusive: exactly 32.0 seconds is imported into box 10, while 32.1 seconds
    // leaves box 11 empty. The wait is for three log lines: two for the spinner, then the alert.
    const auto exact = t.tone ("exact.wav", 32.0);
    const auto over = t.tone ("over.wav", 32.1);

    ASSERT_TRUE (t.drop.importFiles (10, only ({ exact, over })));
    ASSERT_TRUE (pumpUntil ([&] { return t.log.lines.size() == 3; }));

    EXPECT_EQ (t.typeOf (10), 5);
    EXPECT_EQ (t.typeOf (11), 0);
    EXPECT_EQ (t.log.lines[2], "alert Samples Skipped|" + PadFileDrop::skippedReport ({ "over" }));
}

// Dropped files that cannot be loaded (not audio, empty, a format the import does not read) are
// named in the report; the file that loads takes the drop box and theirs stay empty.
TEST (PadFileDrop, FilesThatCannotBeLoadedAreReportedByName)
{
    LoaderDrop t;
    const auto good = t.tone ("good.wav", 1.0);
    const auto text = touch (t.rig.files / "notes.wav");
    const auto empty = t.rig.files / "empty.wav";
    ASSERT_TRUE (empty.create());
    const auto caf = touch (t.rig.files / "take.caf");

    // A file's box is the drop box plus its position in the list, whether or not earlier files
    // load: notes.wav would take box 10, so good.wav goes to box 11.
    ASSERT_TRUE (t.drop.importFiles (10, only ({ text, good, empty, caf })));
    ASSERT_TRUE (pumpUntil ([&] { return t.log.lines.size() == 3; }));

    EXPECT_EQ (t.typeOf (10), 0) << "the failed file's box stays empty";
    EXPECT_EQ (t.typeOf (11), 5);
    // Three failures are above the two that a report names, so the expected text is the counted
    // form.
    EXPECT_EQ (t.log.lines[2], "alert Samples Skipped|" + PadFileDrop::skippedReport ({}, { "notes.wav", "empty.wav", "take.caf" }));

    // The next import starts with an empty list.
    ASSERT_TRUE (t.drop.importFiles (20, only ({ good })));
    ASSERT_TRUE (pumpUntil ([&] { return t.log.lines.size() == 5; }));
    // The condition is never met, so this pumps until the timeout and gives a late alert time to
    // arrive before the lines are counted.
    pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (t.log.lines.size(), 5) << "no report for an import without failures";
}
