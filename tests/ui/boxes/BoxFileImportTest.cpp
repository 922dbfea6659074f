/*
 * Exercises importing audio files into boxes from the editor, with the real loader and temporary
 * WAV files. Each import test builds a rig, starts an import with chosen files or a folder, then
 * ticks it until its loading flag clears. Hooks and the result callback append to one shared list
 * of lines, so a single comparison checks both which calls came and in what order. Box contents
 * and the remembered folder are read back from the context. The tempo rule is checked on its own,
 * against a bare settings tree.
 */
#include "../../samples/SampleFixtures.h"

#include "engine/SamplePlayerProcessor.h"
#include "samples/SampleTools.h"
#include "state/Ids.h"
#include "ui/boxes/BoxFileImport.h"
#include "ui/main/PadFileDrop.h"

#include <gtest/gtest.h>

using namespace velmor::test;

namespace box_file_import_test
{

namespace
{

constexpr double rate = 8000.0;

/** A Context with the real loader and SampleTools behind an editor's import; the hooks are
    written down as lines. */
struct ImportRig
{
    // The hooks are built while the members are still being initialised. They capture only this,
    // and the import comes last in the class, so all they write to already exists.
    explicit ImportRig (bool loop)
        : import (loop, tools, hooks())
    {
        context.config.cacheFolder = cache.get();
        import.onResult = [this] (const SampleFile& f)
        {
            // The result is kept as well as logged, so a test can check both its contents and its
            // place among the hook calls.
            results.push_back (f);
            lines.add ("result");
        };
    }

    BoxFileImport::Hooks hooks()
    {
        BoxFileImport::Hooks h;
        h.silenceAllVoices = [this] { lines.add ("silence"); };
        h.hostPlaying = [this] { return hostPlaying; };
        h.updateSpinner = [this] { ++spinnerUpdates; };
        h.finishLoading = [this] { lines.add ("finish"); };
        h.hideSpinner = [this] { lines.add ("spinner hidden"); };
        h.alert = [this] (const juce::String& title, const juce::String& text) { lines.add (title + "|" + text); };
        return h;
    }

    juce::File audio (const juce::String& name, double seconds)
    {
        // The length is given in frames: 33 seconds at 8000 Hz is 264000. The low rate keeps even
        // the overlong files small.
        return writeAudio (files / name, 1, rate, (int) (seconds * rate), sine (200.0, rate), {}, 16);
    }

    /** Ticks until the import ended. */
    bool finishImport()
    {
        // Each pass ticks once and then looks at the flag. Tests assert the returned value before
        // they read results, so an import that never ends fails there and not on a missing
        // element.
        return pumpUntil ([this]
        {
            import.tick();
            return ! import.loadingFile;
        });
    }

    juce::var box (int id) { return BoxObjects::getBoxById (context.data, id); }

    TempFolder files, cache;
    Context context;
    SamplePlayerProcessor player { context };
    SampleTools tools { context, player };
    // Read through the hook at the time of the call, so a test can change it after the rig is
    // built.
    bool hostPlaying = false;
    int spinnerUpdates = 0;
    juce::StringArray lines;
    std::vector<SampleFile> results;
    // Must stay the last member: it holds tools and hooks that refer to the members above, so it
    // has to be built after them and destroyed before them.
    BoxFileImport import;
};

TEST (BoxFileImport, ThreeFilesFillTheBoxThenTheNextFreeOnes)
{
    ImportRig rig (false);
    // Giving box 6 a type makes it taken. Starting at box 5, the three files must therefore land
    // in 5, 7 and 8.
    rig.box (6).getDynamicObject()->setProperty (id_type, (int) BoxType::note);
    const juce::Array<juce::File> chosen { rig.audio ("a.wav", 1), rig.audio ("b.wav", 1), rig.audio ("c.wav", 1) };

    rig.import.filesChosen (5, chosen);
    ASSERT_TRUE (rig.finishImport());

    EXPECT_EQ (rig.box (5)[id_filePath].toString(), chosen[0].getFullPathName());
    EXPECT_EQ ((int) rig.box (6)[id_type], (int) BoxType::note) << "a taken box is passed over";
    EXPECT_EQ (rig.box (7)[id_filePath].toString(), chosen[1].getFullPathName());
    EXPECT_EQ (rig.box (8)[id_filePath].toString(), chosen[2].getFullPathName());

    ASSERT_EQ (rig.results.size(), 1u);
    EXPECT_TRUE (BoxFileImport::succeeded (rig.results[0]));
    EXPECT_EQ (rig.results[0].path, chosen[0].getFullPathName()) << "the editor gets its own box's file";
    EXPECT_EQ (rig.lines, (juce::StringArray { "finish", "result" })) << "the loader's job ends before the result is applied";
    EXPECT_EQ (rig.context.settings[id_lastLoopFolder].toString(), rig.files.get().getFullPathName());
}

TEST (BoxFileImport, FilesTooLongAreReportedByNameOrCount)
{
    struct Case { const char* shows; bool loop; int longFiles; const char* report; };

    // Up to two skipped files are listed by name without extension, while three give only a count.
    // The loop flag picks the word used in title and text.
    const Case cases[] {
        { "one loop", true, 1, "Loops Skipped|The following loops exceeded the 32-second limit and were skipped:\n\n- long0\n" },
        { "two samples", false, 2,
          "Samples Skipped|The following samples exceeded the 32-second limit and were skipped:\n\n- long0\n- long1\n" },
        { "three loops", true, 3, "Loops Skipped|3 loops exceeded the 32-second limit and were skipped." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        // A fresh rig for each case, so lines and skipped files from the one before cannot leak
        // in.
        ImportRig rig (c.loop);
        juce::Array<juce::File> chosen { rig.audio ("short.wav", 1) };

        // 33 seconds is just over the limit of 32. The short file comes first, so the import still
        // has something to load and the report follows its result.
        for (int i = 0; i < c.longFiles; ++i)
            chosen.add (rig.audio ("long" + juce::String (i) + ".wav", 33));

        rig.import.filesChosen (20, chosen);
        ASSERT_TRUE (rig.finishImport());
        EXPECT_EQ (rig.lines, (juce::StringArray { "finish", "result", c.report }));
        EXPECT_TRUE (rig.import.skippedFiles.isEmpty()) << "reported once";
    }
}

TEST (BoxFileImport, ACancelledChooserOnlyEndsTheImport)
{
    ImportRig rig (true);
    // A value set beforehand shows that a cancel leaves the setting untouched; an empty one could
    // not tell.
    rig.context.settings.setProperty (id_lastLoopFolder, "/kept", nullptr);

    rig.import.filesChosen (5, {});
    ASSERT_TRUE (rig.finishImport());
    ASSERT_EQ (rig.results.size(), 1u);
    EXPECT_FALSE (BoxFileImport::succeeded (rig.results[0]));
    EXPECT_EQ (rig.context.settings[id_lastLoopFolder].toString(), "/kept");

    rig.import.folderChosen (5, rig.files / "missing");
    ASSERT_TRUE (rig.finishImport());
    EXPECT_EQ (rig.context.settings[id_lastLoopFolder].toString(), "/kept") << "not a folder: as a cancel";
    // The lines of both imports add up, one pair each, and no alert is among them.
    EXPECT_EQ (rig.lines, (juce::StringArray { "finish", "result", "finish", "result" }));
}

TEST (BoxFileImport, AFolderImportRemembersItsParent)
{
    ImportRig rig (true);
    auto kit = rig.files / "kit";
    kit.createDirectory();
    rig.audio ("kit/a.wav", 1);

    rig.import.folderChosen (40, kit);
    ASSERT_TRUE (rig.finishImport());
    // The parent is stored, not the chosen folder itself.
    EXPECT_EQ (rig.context.settings[id_lastLoopFolder].toString(), rig.files.get().getFullPathName());
    EXPECT_EQ ((int) rig.box (40)[id_type], (int) BoxType::loop);
}

TEST (BoxFileImport, WhileTheHostPlaysTheButtonsOnlySilence)
{
    ImportRig rig (true);
    rig.hostPlaying = true;
    EXPECT_FALSE (rig.import.open (5, false));
    EXPECT_FALSE (rig.import.loadingFile);
    // Neither finish nor result appears, since no import was begun.
    EXPECT_EQ (rig.lines, (juce::StringArray { "silence" }));
}

TEST (BoxFileImport, ARefusedImportIsTriedAgainOnTheTicks)
{
    ImportRig rig (false);
    const auto file = rig.audio ("a.wav", 1);
    // Set by hand, so the refusal lasts exactly until the test clears it.
    rig.player.sampleLoader.busy = true;   // as while another task runs

    rig.import.filesChosen (5, { file });
    EXPECT_TRUE (rig.import.loadingFile);
    rig.import.tick();
    rig.import.tick();
    // One update per waiting tick; the refused first attempt adds none.
    EXPECT_EQ (rig.spinnerUpdates, 2) << "the spinner stays up while it waits";
    EXPECT_TRUE (rig.results.empty());

    rig.player.sampleLoader.busy = false;
    ASSERT_TRUE (rig.finishImport());
    ASSERT_EQ (rig.results.size(), 1u);
    EXPECT_EQ (rig.results[0].path, file.getFullPathName());
}

TEST (BoxFileImport, ALoaderBusyForEverEndsTheImportAndSaysSo)
{
    ImportRig rig (false);
    rig.player.sampleLoader.busy = true;
    rig.import.filesChosen (5, { rig.audio ("a.wav", 1) });

    // The bound keeps the test from hanging if the import never gives up. The flag stays set
    // throughout, so each retry is refused.
    for (int i = 0; i < BoxFileImport::retryTicks && rig.import.loadingFile; ++i)
        rig.import.tick();

    EXPECT_FALSE (rig.import.loadingFile);
    // No finish line here, because that hook would end a job this import never got, and no result
    // either.
    EXPECT_EQ (rig.lines, (juce::StringArray { "spinner hidden", juce::String (LoaderRetry::busyTitle) + "|" + LoaderRetry::busyText }))
        << "the loader's own task goes on";
    rig.player.sampleLoader.busy = false;
}

TEST (BoxFileImport, ALoopOfAnotherTempoTakesTheProjectTempo)
{
    // A void value means the setting is left out, and a bpm of 0 means no change is expected. The
    // ratio is source over project tempo: 90 / 120 = 0.75 and 125 / 100 = 1.25. A source of 120.2
    // counts as equal to 120.
    struct Case { const char* shows; juce::var convert; juce::var projectBpm; double source; int bpm; double ratio; };

    const Case cases[] {
        { "90 at 120", true, 120, 90.0, 120, 0.75 },
        { "conversion on when unset", juce::var(), 120, 90.0, 120, 0.75 },
        { "project tempo 100 when unset", true, juce::var(), 125.0, 100, 1.25 },
        { "conversion off", false, 120, 90.0, 0, 0.0 },
        { "same tempo", true, 120, 120.2, 0, 0.0 },
        { "no tempo", true, 120, 0.0, 0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        juce::ValueTree settings ("settings");
        // Leaving the property out, rather than storing a void, brings the defaults into play:
        // conversion on and a tempo of 100.
        if (! c.convert.isVoid())
            settings.setProperty (id_autoConvertTempo, c.convert, nullptr);
        if (! c.projectBpm.isVoid())
            settings.setProperty (id_bpm, c.projectBpm, nullptr);

        const auto change = BoxFileImport::autoTempo (settings, c.source);
        EXPECT_EQ (change.has_value(), c.bpm > 0);

        if (change)
        {
            EXPECT_EQ (change->bpm, c.bpm);
            EXPECT_DOUBLE_EQ (change->ratio, c.ratio);
        }
    }
}

} // namespace

} // namespace box_file_import_test
