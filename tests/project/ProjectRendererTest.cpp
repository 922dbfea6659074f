/*
 * Renders small arrangements through the Render command into real files and checks the muting
 * handshake that keeps the audio callback off the players meanwhile. A fixture builds the players,
 * the mute and the renderer around one Context, and its hooks answer inside the call, so a test
 * can inspect files, alerts and mute state as soon as renderProject returns. The hooks read their
 * answers during that call, so boxes, rows, format and chosen file must be set before it. Audio
 * goes first into a temporary spool and from there into the chosen file; two tests cut these steps
 * short with a file size limit. A second fixture renders a longer song and compares passages of
 * it.
 */
#include "project/ProjectRenderer.h"

#include "engine/LoopPlayerProcessor.h"
#include "engine/SamplePlayerProcessor.h"
#include "project/OutputMute.h"
#include "project/RenderSpool.h"
#include "project/RenderTestSupport.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "state/WholeFileWrite.h"
#include "support/FileSizeLimit.h"
#include "support/ProjectFixture.h"
#include "support/WrittenFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <thread>
#include <vector>

namespace project_renderer_test
{

namespace
{

using namespace velmor::test;

constexpr double rate = 48000.0;
constexpr int blockFrames = 480;
// At 120 bpm a beat lasts half a second, so 48000 / 2 = 24000 frames, times four beats. It must
// change together with the rate above and the tempo set in the fixture.
constexpr int framesPerBar = 96000;   // 120 bpm, 4 beats

// The Render command with its hooks standing in for the dialogs: the render dialog answers
// at once with `format` and `bitrate`, the save chooser with `chosen`.
class RenderCommand : public ::testing::Test
{
protected:
    RenderCommand()
    {
        // This tempo has to agree with framesPerBar, from which the tests work out the expected
        // file lengths.
        context.settings.setProperty (id_bpm, 120, nullptr);
        context.settings.setProperty (id_docFolder, folder.get().getFullPathName(), nullptr);
        context.sampleOverallVol = 100.0f;
        mixer.prepareToPlay (rate, blockFrames, 32);
        player.prepareToPlay (rate, blockFrames);
        // The spool gets a folder apart from the saved files, so a test can check that it is empty
        // after a render.
        renderer.spoolFolder = spool.get();

        // Alerts and save errors share one list as "title / text", so a single check for an empty
        // list covers both kinds of message.
        renderer.hooks.alert = [this] (const juce::String& title, const juce::String& text) { alerts.add (title + " / " + text); };
        renderer.hooks.showSaveError = [this] (const juce::String& title, const juce::String& text) { alerts.add (title + " / " + text); };
        // The format and bitrate are read when the dialog opens, so a test can change them between
        // two renders.
        renderer.hooks.openRenderDialog = [this] (std::function<void (juce::String, int)> onRender)
        {
            ++dialogs;
            onRender (format, bitrate);
        };
        renderer.hooks.chooseSaveFile = [this] (const juce::String& title, const juce::File& initial, const juce::String& pattern,
                                                std::function<void (const juce::File&)> done)
        {
            offered.add (title + " | " + initial.getFullPathName() + " | " + pattern);
            // Sampled at the moment of choosing, because the mute may have changed again by the
            // time the render returns.
            mutedWhileChoosing = mute.isMuted();
            // An empty file here is how the chooser reports that the user cancelled.
            done (chosen);
        };

        // The show event carries JSON text with the title. Noting the mute state next to it lets a
        // test see which of the two spinners ran with the output silenced.
        modalId = context.modalEvents.subscribe ([this] (ModalTypes type, juce::var payload)
        {
            if (type == ModalTypes::spinnerShow)
                spinner.add ("show " + juce::JSON::parse (payload.toString())["title"].toString()
                             + (mute.isMuted() ? " (muted)" : ""));
            else if (type == ModalTypes::spinnerHide)
                spinner.add ("hide");
        });
    }

    // The subscriber captures this fixture and writes to its members, so it has to go before they
    // are destroyed.
    ~RenderCommand() override { context.modalEvents.unsubscribe (modalId); }

    // A two-bar loop box with sound all through, in group 1.
    void loopBox (int id)
    {
        // The length of 2 is in bars and matches the 2 * 96000 = 192000 frames loaded below at the
        // same tempo.
        setBox (context, id, { { id_type, 6 }, { id_id, id }, { id_group, 1 }, { id_length, 2 }, { id_bpm, 120 } });
        addLoadedSlot (context, id, 2 * framesPerBar, rate, 0.5f);
    }

    // The rows are JSON with one object per bar: "l" lists loop box ids, "s" holds one entry per
    // sample track with the box id in "i", and {} is a bar in which nothing starts. The times are
    // updated after the rows are in place.
    void arrangement (const char* rows)
    {
        setTimeline (context, rows);
        context.updateTimes();
    }

    // The order matters: the players, the mute and the renderer hold on to objects declared above
    // them, so those are built first and destroyed last.
    TempFolder folder, spool;
    Context context;
    SamplePlayerProcessor mixer { context };
    LoopPlayerProcessor player { context, context.settings, mixer, context.modalEvents };
    OutputMute mute { context.muteOutput };
    ProjectRenderer renderer { context, player, mixer, mute };

    juce::String format = "WAV";
    int bitrate = 256;
    juce::File chosen;
    juce::StringArray alerts, offered, spinner;
    int dialogs = 0;
    // Starts as true, so a test that expects false also fails when the chooser was never reached.
    bool mutedWhileChoosing = true;
    int modalId = -1;
};

TEST_F (RenderCommand, RendersTheArrangementIntoTheChosenFile)
{
    loopBox (1);
    arrangement (R"([{"l": [1]}, {}, {}])");
    chosen = folder / "song.wav";

    renderer.renderProject();

    EXPECT_EQ (dialogs, 1);
    EXPECT_TRUE (alerts.isEmpty()) << alerts.joinIntoString ("\n");
    EXPECT_EQ (offered, juce::StringArray ("Save Rendered Audio | " + (folder / "MySong.wav").getFullPathName() + " | *.wav"));
    // The first spinner is up while the output is muted; the second has no "(muted)", so the file
    // is written with the output already playing again.
    EXPECT_EQ (spinner, juce::StringArray ({ "show Rendering project... (muted)", "hide", "show Saving file...", "hide" }));
    EXPECT_FALSE (mutedWhileChoosing) << "the output plays again while the user chooses";
    EXPECT_FALSE (mute.isMuted());

    // The loop has two bars of audio but the arrangement has three rows, and the file covers them
    // all: 3 * 96000 = 288000 frames.
    EXPECT_EQ (soxi (chosen, "-s"), juce::String (3 * framesPerBar));
    EXPECT_EQ (soxi (chosen, "-r"), "48000");
    EXPECT_EQ (soxi (chosen, "-b"), "24");
    EXPECT_TRUE (spool.get().findChildFiles (juce::File::findFiles, false).isEmpty()) << "the spool is gone";

    // A project folder that is gone: the chooser offers the name in the home folder.
    context.settings.setProperty (id_docFolder, (folder / "Documents").getFullPathName(), nullptr);
    offered.clear();
    renderer.renderProject();
    EXPECT_EQ (offered, juce::StringArray ("Save Rendered Audio | "
                                           + juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                                 .getChildFile ("MySong.wav").getFullPathName() + " | *.wav"));
}

TEST_F (RenderCommand, TheFormatChoosesTheOfferedFileAndTheEncoding)
{
    loopBox (1);
    arrangement (R"([{"l": [1]}, {}])");

    // The offered name serves twice: as the suggestion the chooser must receive and as the file
    // the test then picks. The bits are text because soxi answers in text; it gives 0 for an MP3,
    // which has no fixed sample size.
    struct Case { const char* what; const char* format; const char* name; const char* offered; const char* pattern; const char* bits; };

    const Case cases[] = {
        { "AIF",                           "AIF", "Demo", "Demo.aiff",   "*.aif;*.aiff", "24" },
        { "MP3",                           "MP3", "Demo", "Demo.mp3",    "*.mp3",        "0" },
        { "anything else is WAV",          "OGG", "Demo", "Demo.wav",    "*.wav",        "24" },
        { "format names are case-sensitive", "mp3", "Demo", "Demo.wav",  "*.wav",        "24" },
        { "a name with a slash stays in the folder", "WAV", "a/b", "ab.wav", "*.wav",  "24" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        offered.clear();
        format = c.format;
        bitrate = 192;
        context.settings.setProperty (id_newProjectName, c.name, nullptr);
        // The extension of the picked file decides the encoding: saveChosen is given a file, the
        // audio and a bitrate, but no format. The "OGG" case therefore ends up as 24-bit WAV
        // through its offered name Demo.wav.
        chosen = folder / c.offered;

        renderer.renderProject();

        EXPECT_EQ (offered, juce::StringArray ("Save Rendered Audio | " + (folder / c.offered).getFullPathName() + " | " + c.pattern));
        EXPECT_EQ (soxi (chosen, "-b"), c.bits);
        EXPECT_TRUE (alerts.isEmpty()) << alerts.joinIntoString ("\n");
    }
}

TEST_F (RenderCommand, NothingToRenderSaysSo)
{
    loopBox (1);

    // Rows without any box stop the command before the render dialog opens.
    arrangement (R"([{}, {}])");
    renderer.renderProject();
    EXPECT_EQ (dialogs, 0) << "no dialog without content";

    // Here the rows do hold a loop, but the start marker at 3 lies behind the end marker at 2,
    // which leaves no bars between them. That gives a different message, still ahead of the
    // chooser.
    arrangement (R"([{"l": [1]}, {}, {}, {}])");
    context.settings.setProperty (id_timelineStartActive, true, nullptr);
    context.settings.setProperty (id_timelineStart, 3, nullptr);
    context.settings.setProperty (id_timelineEndActive, true, nullptr);
    context.settings.setProperty (id_timelineEnd, 2, nullptr);
    renderer.renderProject();

    EXPECT_EQ (alerts, juce::StringArray ({ "No content to render / Please add loops or samples to the Arrangement window to begin.",
                                            "Render Project / The project is empty. Nothing to render." }));
    EXPECT_TRUE (offered.isEmpty()) << "no chooser";
    EXPECT_FALSE (mute.isMuted());
}

TEST_F (RenderCommand, CancelAndFailedSavesLeaveTheOldFile)
{
    loopBox (1);
    arrangement (R"([{"l": [1]}, {}])");
    const auto old = folder / "old.wav";
    ASSERT_TRUE (old.replaceWithText ("an earlier render"));

    // An empty file stands for a cancelled chooser.
    chosen = juce::File();
    renderer.renderProject();
    EXPECT_TRUE (alerts.isEmpty()) << "cancelling says nothing";
    EXPECT_FALSE (mute.isMuted());

    // No audio format goes with this extension, so the save must fail before it touches the text
    // already in the file.
    chosen = folder / "old.xyz";
    ASSERT_TRUE (chosen.replaceWithText ("an earlier render"));
    renderer.renderProject();
    EXPECT_EQ (alerts, juce::StringArray ("Save Error / Unknown audio format."));
    EXPECT_EQ (chosen.loadFileAsString(), "an earlier render");

    EXPECT_EQ (old.loadFileAsString(), "an earlier render");
    // The two files are old.wav and old.xyz, so neither the cancelled nor the failed save left a
    // temporary behind.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 2);
    EXPECT_FALSE (mute.isMuted());
}

TEST_F (RenderCommand, ARenderRunsOnlyOnceTheAudioCallbackHasLeftThePlayers)
{
    loopBox (1);
    arrangement (R"([{"l": [1]}, {}, {}, {}])");

    // A render while no audio callback runs is the reference.
    chosen = folder / "quiet.wav";
    // Later rounds are compared with this file, so it is made before the audio thread exists.
    renderer.renderProject();
    const auto reference = readAudio (chosen);
    ASSERT_EQ (reference.getNumSamples(), 4 * framesPerBar);

    // The audio callback: while unmuted it drives the same players (TSan and the sequencer's
    // lock checks would catch it touching them during the pass).
    std::atomic<bool> stop { false };
    std::atomic<int> mutedBlocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> out (32, blockFrames);

        while (! stop.load())
        {
            {
                // The scope has to enclose the whole use of the players: the renderer waits for it
                // to end before it drives them itself. A block that finds the mute set leaves them
                // alone.
                const OutputMute::BlockScope scope (mute);

                if (scope.isMuted())
                {
                    ++mutedBlocks;
                }
                else
                {
                    out.clear();
                    mixer.processBlock (out);
                    player.processBlock (blockFrames);
                }
            }

            // The pause lies outside the scope, so that a render waiting for the block to end does
            // not wait for the sleep too.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // The player is already running when the first render begins, so the render has to come out
    // the same whatever position live playing had reached.
    player.startLocalPlay (120);
    juce::Thread::sleep (20);

    // Between rounds the callback drives the players again, so each render after the first also
    // starts from what live blocks left behind.
    for (int round = 0; round < 3; ++round)
    {
        chosen = folder / ("live" + juce::String (round) + ".wav");
        renderer.renderProject();

        const auto rendered = readAudio (chosen);
        ASSERT_EQ (rendered.getNumSamples(), reference.getNumSamples());

        // Checking one frame in 61 keeps the loop short. As 61 shares no factor with the block
        // length of 480, the checked frames move through the positions within a block instead of
        // hitting the same few.
        for (int i = 0; i < rendered.getNumSamples(); i += 61)
            ASSERT_EQ (rendered.getSample (0, i), reference.getSample (0, i)) << "frame " << i;
    }

    stop = true;
    audio.join();

    EXPECT_GT (mutedBlocks.load(), 0) << "the callback was silent during the pass";
    EXPECT_TRUE (alerts.isEmpty()) << alerts.joinIntoString ("\n");
}

// A 16-bar song rendered through the Render command: a kick on sample track 1 at bars 1, 5, 9 and
// 13; a four-bar loop run from bar 1 to the end, so that it starts again with each kick; a held
// pad on sample track 2 from bar 2 to the middle of bar 4.
class RenderedSong : public RenderCommand
{
protected:
    static constexpr int kickFrames = 14400;    // 0.3 s
    static constexpr int padFrames = 240000;    // two and a half bars

    RenderedSong()
    {
        // A kick as loud as a mastered one: played twice over itself, it clips.
        sound (20, BoxType::sample, kickFrames, [] (int i) { return 0.87 * std::exp (-i / 2500.0) * std::sin (i * 0.012); });
        sound (21, BoxType::sample, padFrames, [] (int i) { return 0.2 * std::sin (i * 0.031); });
        // The loop dies away within its first bar, as exp(-96000 / 6000) is about 0.0000001, so a
        // start at the wrong place or a missing restart shows up as a clear difference.
        sound (1, BoxType::loop, 4 * framesPerBar, [] (int i) { return 0.3 * std::exp (-i / 6000.0) * std::sin (i * 0.05); });
        setBox (context, 1, { { id_group, 1 }, { id_length, 4 }, { id_bpm, 120 }, { id_loop, true } });

        // Sixteen rows, with the kick in rows 0, 4, 8 and 12. The {} before box 21 is an empty
        // entry for track 1, which puts the pad on track 2. The loop is listed once and repeats
        // because id_loop is set.
        arrangement (R"([{"l": [1], "s": [{"i": 20}]}, {"s": [{}, {"i": 21}]}, {}, {},
                         {"s": [{"i": 20}]}, {}, {}, {}, {"s": [{"i": 20}]}, {}, {}, {},
                         {"s": [{"i": 20}]}, {}, {}, {}])");
    }

    // Fills a loaded slot with a computed wave, the same on each channel. The wave is a plain
    // function pointer, so the lambdas passed in cannot capture anything.
    void sound (int id, BoxType type, int frames, double (*wave) (int))
    {
        setBox (context, id, { { id_type, (int) type }, { id_id, id }, { id_name, "Sound" } });
        const int index = addLoadedSlot (context, id, frames, rate, 0.0f);
        auto& audio = context.sampleBuffers[(size_t) index].audio;

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < frames; ++i)
                audio.setSample (ch, i, (float) wave (i));
    }

    // The song from the start marker `startRow` (-1: none) in `fileFormat`, read back (an MP3
    // decoded by sox).
    juce::AudioBuffer<float> renderSong (const char* fileFormat, int startRow)
    {
        // Both settings are written on each call, so a marker from an earlier render does not
        // carry over; -1 switches it off and stores row 0.
        context.settings.setProperty (id_timelineStartActive, startRow >= 0, nullptr);
        context.settings.setProperty (id_timelineStart, std::max (0, startRow), nullptr);
        format = fileFormat;
        bitrate = 320;
        // The counter gives each render its own file, and the extension must fit the format
        // because it selects the encoder.
        chosen = folder / (juce::String ("song") + juce::String (++renders) + (format == "MP3" ? ".mp3" : format == "AIF" ? ".aiff" : ".wav"));

        renderer.renderProject();
        EXPECT_TRUE (alerts.isEmpty()) << alerts.joinIntoString ("\n");
        return readAudio (format == "MP3" ? soxDecode (chosen) : chosen);
    }

    int renders = 0;
};

// The largest difference between `a` from frame `atA` and `b` from frame `atB`, over `frames` frames.
float largestDifference (const juce::AudioBuffer<float>& a, int atA, const juce::AudioBuffer<float>& b, int atB, int frames)
{
    float largest = 0.0f;

    // Channels are limited to those both buffers have, but frames are not checked: the caller must
    // keep both ranges inside their buffers.
    for (int ch = 0; ch < std::min (a.getNumChannels(), b.getNumChannels()); ++ch)
        for (int i = 0; i < frames; ++i)
            largest = std::max (largest, std::abs (a.getSample (ch, atA + i) - b.getSample (ch, atB + i)));

    return largest;
}

TEST_F (RenderedSong, TheFirstHitSoundsOnceAsTheSameHitLaterInTheSong)
{
    // The tolerance is in sample values from -1 to 1. A 24-bit sample has 8388608 steps on each
    // side of zero, so 2 / 8388608 allows two steps of rounding.
    struct Case { const char* what; const char* format; int startRow; float tolerance; };

    // A 24-bit file holds the same hit to its last bit; an MP3's coding noise (below 0.001 at
    // 320 kbit/s) differs between its frames, far below a hit played over itself.
    const Case cases[] = {
        { "WAV from the song's start",          "WAV", -1, 2.0f / 8388608.0f },
        { "WAV from a start marker on bar 5",   "WAV",  4, 2.0f / 8388608.0f },
        { "AIFF from the song's start",         "AIF", -1, 2.0f / 8388608.0f },
        { "MP3 from the song's start",          "MP3", -1, 0.01f },
        { "MP3 from a start marker on bar 5",   "MP3",  4, 0.01f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto song = renderSong (c.format, c.startRow);
        // A start marker on row 4 leaves 16 - 4 = 12 bars, so the first hit is compared with those
        // 4 and 8 bars on; without a marker it is also compared with the one 12 bars on.
        const int bars = 16 - std::max (0, c.startRow);
        // At least this long rather than exactly, since a decoded MP3 can carry padding.
        ASSERT_GE (song.getNumSamples(), bars * framesPerBar);

        // The kick with the loop's start under it: the whole hit, and the loop on after it.
        for (int later = 4; later < bars; later += 4)
            EXPECT_LE (largestDifference (song, 0, song, later * framesPerBar, 2 * kickFrames), c.tolerance)
                << "the render's first hit against the one " << later << " bars on";

        EXPECT_LT (song.getMagnitude (0, 2 * kickFrames), 0.99f) << "nothing clips";
    }
}

TEST_F (RenderedSong, ARenderFromAStartMarkerHoldsWhatTheSongHoldsFromThere)
{
    const auto whole = renderSong ("WAV", -1);
    ASSERT_EQ (whole.getNumSamples(), 16 * framesPerBar);

    struct Case { const char* what; int startRow; };

    // Row 2 lies one bar into the pad and two bars into the loop, so the pad must sound for
    // another bar and a half. Row 6 lies two bars into the loop's second run, after the pad has
    // ended at row 3.5.
    const Case cases[] = {
        { "on a bar with a kick: the kick once",                                  4 },
        { "inside the loop's run and the pad's span: both from where they are",  2 },
        { "inside the loop's run, the pad over",                                  6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto part = renderSong ("WAV", c.startRow);
        ASSERT_EQ (part.getNumSamples(), (16 - c.startRow) * framesPerBar);

        EXPECT_LE (largestDifference (part, 0, whole, c.startRow * framesPerBar, part.getNumSamples()), 2.0f / 8388608.0f)
            << "sample for sample";
    }
}

TEST (OutputMuteHandshake, WaitsForABlockThatMissedTheFlag)
{
    std::atomic<bool> flag { false };
    OutputMute mute (flag);

    EXPECT_TRUE (mute.muteAndWait (0)) << "no block running: at once";
    EXPECT_TRUE (flag.load());
    mute.unmute();

    // A block that began before the mute holds the wait until it ends.
    std::atomic<bool> release { false }, inside { false }, sawMute { false };
    std::thread audio ([&]
    {
        {
            const OutputMute::BlockScope scope (mute);
            // Set once the scope is open, so the main thread cannot mute before this block has
            // begun.
            inside = true;
            while (! release.load())
                std::this_thread::yield();
        }

        // Nothing lifts the mute before the thread is joined, so this second block must find it
        // set.
        const OutputMute::BlockScope next (mute);
        sawMute = next.isMuted();
    });

    while (! inside.load())
        std::this_thread::yield();

    // The block is released further down, so this wait has to run out its 30 ms and report
    // failure.
    EXPECT_FALSE (mute.muteAndWait (30)) << "still inside a block that missed the flag";

    // The release must come from another thread because the main one is blocked in the wait. The
    // 5000 ms is just an upper bound; the wait should end after about 20.
    std::thread releaser ([&] { juce::Thread::sleep (20); release = true; });
    EXPECT_TRUE (mute.muteAndWait (5000));
    releaser.join();
    audio.join();
    EXPECT_TRUE (sawMute.load()) << "the next block is silent";
}

TEST (OutputMuteHandshake, EachReasonLiftsOnlyItsOwnMute)
{
    // Both orders are tried, since the flag must stay set for whichever reason is left.
    struct Case { const char* shows; OutputMute::Reason first, second; };
    const Case cases[] = {
        { "a render lifted during a conversion", OutputMute::tempoConversion, OutputMute::render },
        { "a conversion lifted during a render", OutputMute::render, OutputMute::tempoConversion },
    };

    for (const auto& c : cases)
    {
        std::atomic<bool> flag { false };
        OutputMute mute (flag);

        mute.mute (c.first);
        EXPECT_TRUE (mute.muteAndWait (0, c.second)) << c.shows;
        mute.unmute (c.second);
        EXPECT_TRUE (flag.load()) << c.shows << ": the other reason still holds";
        EXPECT_TRUE (mute.isMutedFor (c.first)) << c.shows;
        EXPECT_FALSE (mute.isMutedFor (c.second)) << c.shows;

        // Reasons are held separately, not counted: a plain count would go from 2 to 1 to 0 here
        // and let the output play while the first reason still holds.
        mute.unmute (c.second);
        EXPECT_TRUE (flag.load()) << c.shows << ": lifting a reason twice lifts no other";

        mute.unmute (c.first);
        EXPECT_FALSE (flag.load()) << c.shows;
    }
}

// The rendered audio waits in the spool while the user chooses a file: a disk that filled in
// the spool's last bytes used to pass for whole, and the render was saved with its end silent.
TEST_F (RenderCommand, ASpoolTheDiskCutsShortStopsTheRenderAndSaysWhy)
{
    loopBox (1);
    arrangement (R"([{"l": [1]}, {}, {}])");
    chosen = folder / "song.wav";

    rlim_t size = 0;
    {
        // Finds the size of a spool with the same channels and length as the render's. The block
        // ends its life before the renders, since the checks below expect an empty spool folder.
        RenderSpool measured (rate, 2, spool.get());
        juce::AudioBuffer<float> silence (2, 3 * framesPerBar);
        silence.clear();
        ASSERT_TRUE (measured.append (silence, silence.getNumSamples()));
        ASSERT_TRUE (measured.finish());
        size = (rlim_t) measured.getFile().getSize();
    }

    // With limits one and forty bytes short, nearly the whole spool fits and the failure falls at
    // its very end.
    for (const auto limit : { size - 1, size - 40 })
    {
        SCOPED_TRACE ((juce::int64) limit);
        alerts.clear();
        offered.clear();
        {
            // The limit covers the render alone and is lifted before the checks. If it were not
            // active, the render would succeed and the test would prove nothing.
            FileSizeLimit full (limit);
            ASSERT_TRUE (full.active);
            renderer.renderProject();
        }

        ASSERT_EQ (alerts.size(), 1);
        // The start and end are checked apart because the temporary file's name stands between
        // them.
        EXPECT_TRUE (alerts[0].startsWith ("Render Project / The rendered audio could not be stored in the temporary file "))
            << alerts[0];
        // EFBIG is the error for a write past the process's file size limit, which plays the part
        // of the full disk here.
        EXPECT_TRUE (alerts[0].endsWith (".\n" + WholeFileWrite::describeError (EFBIG))) << alerts[0];
        EXPECT_TRUE (offered.isEmpty()) << "nothing is offered to save";
        EXPECT_FALSE (chosen.exists());
        EXPECT_TRUE (spool.get().findChildFiles (juce::File::findFiles, false).isEmpty()) << "the spool is gone";
        EXPECT_FALSE (mute.isMuted());
    }

    alerts.clear();
    // The same renderer must work again once there is room, so the failed attempts may leave
    // nothing behind that blocks it.
    renderer.renderProject();
    EXPECT_TRUE (alerts.isEmpty()) << alerts.joinIntoString ("\n");
    EXPECT_EQ (soxi (chosen, "-s"), juce::String (3 * framesPerBar));
}

// The render dialog's writer on a disk that fills in the file's last bytes: the old file stays
// and the save's error says why.
TEST_F (RenderCommand, ASaveTheDiskCutsShortKeepsTheOldFileAndSaysWhy)
{
    // Held by a shared pointer because the same finished spool is handed to two saves.
    auto audio = std::make_shared<RenderSpool> (rate, 2, spool.get());
    const auto tone = makeAudio (2, 100000, [] (int ch, int i) { return 0.3f * (float) std::sin (0.01 * i + ch); });
    ASSERT_TRUE (audio->append (tone, tone.getNumSamples()));
    ASSERT_TRUE (audio->finish());

    const auto measured = folder / "measured.wav";
    // The first save runs without a limit to learn the size of the finished file; the same audio
    // saved again needs as many bytes.
    renderer.saveChosen (measured, audio, 256);
    ASSERT_TRUE (alerts.isEmpty()) << alerts.joinIntoString ("\n");
    const auto size = (rlim_t) measured.getSize();
    // Removed so that the folder listing at the end shows old.wav alone unless the failed save
    // left something.
    ASSERT_TRUE (measured.deleteFile());

    const auto old = folder / "old.wav";
    ASSERT_TRUE (old.replaceWithText ("an earlier render"));
    {
        FileSizeLimit full (size - 1);
        ASSERT_TRUE (full.active);
        renderer.saveChosen (old, audio, 256);
    }

    EXPECT_EQ (alerts, juce::StringArray ("Save Error / Could not write the file: " + old.getFullPathName() + "\n"
                                          + WholeFileWrite::describeError (EFBIG)));
    EXPECT_EQ (old.loadFileAsString(), "an earlier render");
    EXPECT_EQ (folderListing (folder.get()), juce::StringArray ("old.wav")) << "no temporary is left";
    EXPECT_FALSE (mute.isMuted());
}

TEST_F (RenderCommand, ARenderLeavesTheMuteOfAConversionInPlace)
{
    loopBox (1);
    arrangement (R"([{"l": [1]}, {}])");
    chosen = folder / "song.wav";
    // The conversion's mute is in place before the render adds its own, so the render may lift no
    // more than its own reason.
    mute.mute (OutputMute::tempoConversion);

    renderer.renderProject();

    EXPECT_TRUE (alerts.isEmpty()) << alerts.joinIntoString ("\n");
    EXPECT_TRUE (chosen.existsAsFile());
    // This flag starts as true, so it is the saved file checked above that shows the chooser was
    // reached.
    EXPECT_TRUE (mutedWhileChoosing) << "the conversion still runs while the user chooses";
    EXPECT_TRUE (mute.isMuted());
    EXPECT_FALSE (mute.isMutedFor (OutputMute::render));

    mute.unmute (OutputMute::tempoConversion);
    EXPECT_FALSE (mute.isMuted());
}

TEST_F (RenderCommand, ACallbackThatNeverLetsGoStopsTheRender)
{
    loopBox (1);
    arrangement (R"([{"l": [1]}, {}])");
    chosen = folder / "never.wav";

    std::atomic<bool> release { false }, inside { false };
    std::thread audio ([&]
    {
        const OutputMute::BlockScope scope (mute);
        inside = true;
        while (! release.load())
            std::this_thread::yield();
    });

    while (! inside.load())
        std::this_thread::yield();

    // Calls the render directly, without the dialog. The block stays open until this returns, so
    // the render can end only by giving up its wait.
    renderer.render ("WAV", 128);
    release = true;
    audio.join();

    EXPECT_EQ (alerts, juce::StringArray ("Render Project / The audio output could not be paused for the render. Please try again."));
    EXPECT_FALSE (chosen.exists());
    // Giving up must also take back the render's mute, or the output would stay silent after the
    // message.
    EXPECT_FALSE (mute.isMuted());
}

} // namespace

} // namespace project_renderer_test
