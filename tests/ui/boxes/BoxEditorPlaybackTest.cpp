/*
 * Checks when a loop or sample editor starts, stops and reloads its box, with the engine, the
 * loader and the transport replaced by plain data. A test sets the transport and the voice table
 * by hand, then calls the playback or ticks it in place of a timer. What the playback does comes
 * back through the engine functions and callbacks as text lines, and take() hands over the lines
 * since the last call, so both the actions and their order are compared. Reload requests are kept
 * apart in the fake loader, whose busy and refusals values decide when a reload is taken and
 * finished.
 */
#include "../../samples/SampleFixtures.h"
#include "../main/GridTestRig.h"

#include "samples/SampleLoader.h"
#include "ui/boxes/BoxEditorPlayback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace velmor::test;

namespace
{

/** The playback of a loop or sample editor over a fake transport, voice table and loader,
    with every engine call and editor callback written down as a line. */
struct PlaybackRig
{
    // The box fields are filled in directly, with the same id, length and group as the JSON, so
    // tests that skip showBox still have box 9 to play.
    explicit PlaybackRig (bool loopEditor = true, bool compareAudio = false)
        : playback (loopEditor, loader, engine (compareAudio))
    {
        playback.onPlayingChanged = [this] (bool p) { lines.add (p ? "stop shown" : "play shown"); };
        playback.onPlayOpacity = [this] (float o) { lines.add ("opacity " + juce::String (o, 1)); };
        playback.onReloaded = [this] { lines.add ("reloaded"); };
        playback.onThumbReload = [this] { lines.add ("thumb"); };
        box = juce::JSON::parse (R"({"type":6,"id":9,"length":2,"group":3})");
        playback.boxId = 9;
        playback.boxObject = box;
        playback.length = 2;
        playback.group = 3;
        playback.initialised = true;
    }

    BoxEditorPlayback::Engine engine (bool compareAudio)
    {
        BoxEditorPlayback::Engine e;
        e.transport = [this] { return transport; };
        e.voice = [this] (int id) { return voices[id]; };
        e.playSample = [this] (int id, int start, int end, bool loop)
        {
            lines.add ("play " + juce::String (id) + " " + juce::String (start) + " " + juce::String (end) + (loop ? " loop" : ""));
            voices[id].playing = voices[id].exists;
            voices[id].position = start;
            return voices[id].exists;
        };
        e.playSync = [this] (int id, int bars, int group, bool loop)
        {
            lines.add ("sync " + juce::String (id) + " " + juce::String (bars) + " " + juce::String (group) + (loop ? " loop" : ""));
            voices[id].playing = voices[id].exists;
        };
        e.stopSample = [this] (int id) { lines.add ("stop " + juce::String (id)); };
        e.deleteCacheFile = [this] (int id) { lines.add ("delete cache " + juce::String (id)); };
        e.showSpinner = [this] (const juce::String& title) { lines.add ("spinner " + title); };
        e.hideSpinner = [this] { lines.add ("spinner hidden"); };
        e.alert = [this] (const juce::String& title, const juce::String&) { lines.add ("alert " + title); };

        // Without this function a changed file goes straight to a reload; with it the audio is
        // compared first, and unchanged audio is kept under its new names.
        if (compareAudio)
            e.keepAudio = [this] (const juce::String&, juce::int64 keyTimeBefore, const juce::StringPairArray&)
            {
                lines.add ("keep audio named at " + juce::String (keyTimeBefore));
            };

        return e;
    }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            playback.tick();
    }

    void run (double beats)
    {
        transport.running = true;
        transport.playPosition = beats;
    }

    juce::StringArray take()
    {
        auto taken = lines;
        lines.clear();
        return taken;
    }

    TransportState transport;
    std::map<int, BoxEditorPlayback::Voice> voices;
    juce::StringArray lines;
    FakeGridLoader loader;
    juce::var box;
    // Declared last, so it is built after the members its engine functions use and destroyed
    // before them.
    BoxEditorPlayback playback;
};

// Waiting is not playing: play() leaves the button showing play at full opacity and starts
// nothing. Ticks 2 and 4 then switch the opacity to 0.2 and back to 1.0.
TEST (BoxEditorPlayback, PlayWaitsForTheNextBarBlinking)
{
    PlaybackRig rig;
    rig.voices[9] = { true, false, 0, 88200, 2.0 };
    rig.run (1.5);

    rig.playback.play();
    EXPECT_TRUE (rig.playback.waitingForBar);
    EXPECT_EQ (rig.take(), (juce::StringArray { "opacity 1.0", "play shown" }));

    rig.ticks (4);
    EXPECT_EQ (rig.take(), (juce::StringArray { "opacity 0.2", "opacity 1.0" })) << "every second tick";

    rig.transport.playPosition = 4.1;   // the next bar began
    // The tick that sees the new bar first restores the opacity, so the button cannot stay dimmed,
    // then starts the loop in sync with the box's length 2 and group 3.
    rig.ticks (1);
    EXPECT_EQ (rig.take(), (juce::StringArray { "opacity 1.0", "sync 9 2 3 loop", "stop shown" }));
    EXPECT_FALSE (rig.playback.waitingForBar);
    EXPECT_TRUE (rig.playback.isPlaying);
}

TEST (BoxEditorPlayback, TheTransportStoppingStartsTheLoopAtOnce)
{
    PlaybackRig rig;
    rig.voices[9] = { true, false, 0, 88200, 2.0 };
    rig.playback.showBox (9, rig.box, {});
    rig.run (0.0);
    rig.playback.play();
    rig.take();

    rig.transport.running = false;
    rig.ticks (1);
    // With no bar left to wait for, the loop starts through playSample instead of playSync. Start
    // 0 and end 0 play the whole file.
    EXPECT_EQ (rig.take(), (juce::StringArray { "opacity 1.0", "play 9 0 0 loop", "stop shown" }));

    PlaybackRig stopped;
    stopped.voices[9] = { true, false, 0, 88200, 2.0 };
    stopped.playback.showBox (9, stopped.box, {});
    stopped.playback.play();
    EXPECT_EQ (stopped.take(), (juce::StringArray { "play 9 0 0 loop", "stop shown" }));
}

TEST (BoxEditorPlayback, ALoopLongerThanItsBarsEndsAtThem)
{
    // An end of 0 stands for the file's own end. In the first case 176400 frames in 4 s are 44100
    // a second, so 2 s of bars end at frame 88200. At 4 s or 8 s the bars reach or pass the end of
    // the file, so nothing is cut. The last case has 0 seconds, which must give 0 and not a
    // division by zero.
    struct Case { const char* shows; double duration; bool matches; double frames, seconds; int end; };

    const Case cases[] {
        { "half the file", 2.0, false, 176400, 4.0, 88200 },
        { "the whole file", 4.0, false, 176400, 4.0, 0 },
        { "shorter file", 8.0, false, 176400, 4.0, 0 },
        { "lengths match", 2.0, true, 176400, 4.0, 0 },
        { "no buffer", 2.0, false, 0, 0.0, 0 },
    };

    for (const auto& c : cases)
    {
        PlaybackRig rig;
        rig.playback.playDuration = c.duration;
        // A match overrides the two durations: the fourth case has the same numbers as the first,
        // yet ends at 0.
        rig.playback.lengthMatches = c.matches;
        EXPECT_EQ (rig.playback.loopEnd (c.frames, c.seconds), c.end) << c.shows;
    }
}

TEST (BoxEditorPlayback, FollowsTheVoice)
{
    PlaybackRig rig (false);
    // Nothing calls play() here: the voice is already running, and the tick alone has to notice it
    // and take over its position.
    rig.voices[9] = { true, true, 300, 1000, 1.0 };
    rig.ticks (1);
    EXPECT_EQ (rig.take(), (juce::StringArray { "stop shown" }));
    EXPECT_EQ (rig.playback.playPosition, 300);

    // The position stays 300 in the table, so the 0 expected below comes from the playback and not
    // from the voice.
    rig.voices[9].playing = false;
    rig.ticks (1);
    EXPECT_EQ (rig.take(), (juce::StringArray { "play shown" }));
    EXPECT_EQ (rig.playback.playPosition, 0) << "the cursor goes back to the start";
}

TEST (BoxEditorPlayback, ClicksPlayFromThePointClicked)
{
    PlaybackRig loop;
    loop.voices[9] = { true, false, 0, 2000, 1.0 };
    loop.playback.playDuration = 0.5;
    loop.playback.showBox (9, loop.box, {});
    // The click counts along the nominal 0.5 s, not along the 1 s file: half of it is 0.25 s, a
    // quarter of the 2000 frames, so frame 500.
    loop.playback.clickedAt (0.5);
    EXPECT_EQ (loop.take(), (juce::StringArray { "stop 9", "play 9 500 0 loop" })) << "half the nominal length";

    loop.run (1.0);
    loop.playback.clickedAt (0.5);
    EXPECT_TRUE (loop.take().isEmpty()) << "not while the transport runs";

    PlaybackRig sample (false);
    sample.voices[9] = { true, false, 0, 2000, 1.0 };
    sample.playback.showBox (9, sample.box, {});
    sample.run (1.0);
    // For a sample the click is a share of the whole file: 0.25 of 2000 frames is 500. A running
    // transport does not hold it back.
    sample.playback.clickedAt (0.25);
    EXPECT_EQ (sample.take(), (juce::StringArray { "stop 9", "play 9 500 0" }));
}

TEST (BoxEditorPlayback, AChangedFileIsReloadedOnceASecond)
{
    TempFolder folder;
    const auto file = writeAudio (folder / "a.wav", 1, 8000.0, 800, sine (200.0, 8000.0), {}, 16);
    const auto time = file.getLastModificationTime();

    PlaybackRig rig;
    rig.playback.showBox (9, rig.box, file.getFullPathName());
    EXPECT_EQ (rig.playback.fileStamp, FileStamp::of (file.getFullPathName()));

    ASSERT_TRUE (file.setLastModificationTime (time + juce::RelativeTime::seconds (5)));
    rig.ticks (14);
    EXPECT_TRUE (rig.loader.requests.isEmpty()) << "the file is looked at every 15th tick";

    rig.loader.busy = true;   // from the moment it takes the reload
    rig.ticks (1);
    EXPECT_EQ (rig.loader.requests, (juce::StringArray { "reload 9 forced" }));
    // The stale cache file is deleted before the reload is asked for: once the loader takes it,
    // the box's audio, and the file's name with it, may already be gone.
    EXPECT_EQ (rig.take(), (juce::StringArray { "delete cache 9", "spinner Reloading File" }));
    EXPECT_EQ (rig.playback.fileStamp, FileStamp::of (file.getFullPathName()));
    EXPECT_EQ (rig.playback.fileStamp.modifiedNs / 1000000, (time + juce::RelativeTime::seconds (5)).toMilliseconds());

    // The loader works, then is done: the reload completes on the next tick.
    rig.ticks (3);
    EXPECT_TRUE (rig.lines.isEmpty());
    rig.loader.busy = false;
    rig.ticks (1);
    EXPECT_EQ (rig.take(), (juce::StringArray { "thumb", "spinner hidden", "reloaded" }));
    EXPECT_FALSE (rig.playback.reloadPending);
}

TEST (BoxEditorPlayback, AChangedFileIsComparedWithTheLoadedOneBeforeAReload)
{
    TempFolder folder;
    const auto file = writeAudio (folder / "a.wav", 1, 8000.0, 800, sine (200.0, 8000.0), {}, 16);
    const auto time = file.getLastModificationTime();
    // Read before the time is changed: the kept audio is still named after the old time, which
    // keepAudio has to be given.
    const auto keyTime = SampleLoader::keyTimeOf (file);

    PlaybackRig rig (true, true);
    rig.playback.showBox (9, rig.box, file.getFullPathName());
    // The digest arrives some time after showBox, so the test ticks until it is known. Changing
    // the file earlier would leave nothing to compare it with.
    ASSERT_TRUE (pumpUntil ([&] { rig.ticks (1); return rig.playback.knowsLoadedAudio(); })) << "the loaded file's digest";

    // The same audio with a new time: the loader keeps it under the new time's names.
    ASSERT_TRUE (file.setLastModificationTime (time + juce::RelativeTime::seconds (5)));
    // A full watch period includes one look at the file, however many ticks the waiting above used
    // up.
    rig.ticks (BoxEditorPlayback::fileWatchPeriod);
    ASSERT_TRUE (pumpUntil ([&] { rig.ticks (1); return ! rig.playback.isComparingAudio(); }));
    EXPECT_TRUE (rig.loader.requests.isEmpty()) << "reloaded";
    EXPECT_EQ (rig.take(), (juce::StringArray { "keep audio named at " + juce::String (keyTime) }));
    EXPECT_EQ (rig.playback.fileStamp, FileStamp::of (file.getFullPathName()));
    EXPECT_TRUE (rig.playback.knowsLoadedAudio());

    // Another take: reloaded, and its digest made once the loader took it.
    writeAudio (file, 1, 8000.0, 800, sine (300.0, 8000.0), {}, 16);
    // The new tone has as many samples as the old one, so the audio itself has to tell them apart.
    // Staying busy holds the reload open and keeps its closing lines out of the check below.
    rig.loader.busy = true;
    rig.ticks (BoxEditorPlayback::fileWatchPeriod);
    ASSERT_TRUE (pumpUntil ([&] { rig.ticks (1); return ! rig.playback.isComparingAudio(); }));
    EXPECT_EQ (rig.loader.requests, (juce::StringArray { "reload 9 forced" }));
    EXPECT_EQ (rig.take(), (juce::StringArray { "delete cache 9", "spinner Reloading File" }));
    rig.loader.busy = false;
    ASSERT_TRUE (pumpUntil ([&] { rig.ticks (1); return rig.playback.knowsLoadedAudio(); })) << "the new take's digest";
}

TEST (BoxEditorPlayback, AFileMissingAtTheStartIsReloadedOnceItComesBack)
{
    TempFolder folder;
    PlaybackRig rig;
    rig.playback.showBox (9, rig.box, (folder / "late.wav").getFullPathName());
    EXPECT_FALSE (rig.playback.fileStamp.exists);

    rig.ticks (45);
    EXPECT_TRUE (rig.loader.requests.isEmpty()) << "nothing to load while it is missing";

    const auto file = writeAudio (folder / "late.wav", 1, 8000.0, 800, sine (200.0, 8000.0), {}, 16);
    rig.loader.busy = true;
    rig.ticks (15);
    EXPECT_EQ (rig.loader.requests, (juce::StringArray { "reload 9 forced" }));
    EXPECT_EQ (rig.playback.fileStamp, FileStamp::of (file.getFullPathName()));

    rig.loader.busy = false;
    rig.ticks (1);
    rig.loader.requests.clear();
    rig.ticks (45);
    EXPECT_TRUE (rig.loader.requests.isEmpty()) << "once only";
}

TEST (BoxEditorPlayback, ARefusedReloadWaitsAndItsFlagsChangeOnlyWhenTaken)
{
    TempFolder folder;
    const auto file = writeAudio (folder / "a.wav", 1, 8000.0, 800, sine (200.0, 8000.0), {}, 16);
    const auto before = FileStamp::of (file.getFullPathName());

    PlaybackRig rig;
    rig.playback.showBox (9, rig.box, file.getFullPathName());
    ASSERT_TRUE (file.setLastModificationTime (file.getLastModificationTime() + juce::RelativeTime::seconds (5)));

    rig.loader.refusals = 3;   // the try on the 15th tick and two more
    // Tick 15 finds the change and is refused, ticks 16 and 17 use up the other two refusals, and
    // tick 18 gets through.
    rig.ticks (15);
    // Waiting means the loader has yet to accept the request; pending means it did and has not
    // finished. One follows the other.
    EXPECT_TRUE (rig.playback.isReloadWaiting());
    EXPECT_FALSE (rig.playback.reloadPending);
    EXPECT_EQ (rig.playback.fileStamp, before) << "unchanged until the loader takes the reload";

    rig.ticks (2);
    EXPECT_TRUE (rig.loader.requests.isEmpty());
    rig.loader.busy = true;
    rig.ticks (1);
    EXPECT_EQ (rig.loader.requests, (juce::StringArray { "reload 9 forced" }));
    EXPECT_TRUE (rig.playback.reloadPending);
    EXPECT_NE (rig.playback.fileStamp, before);
    EXPECT_EQ (std::count (rig.lines.begin(), rig.lines.end(), juce::String ("spinner Reloading File")), 1) << "one spinner for all tries";
}

TEST (BoxEditorPlayback, ALoaderBusyForEverTakesTheSpinnerDown)
{
    PlaybackRig rig;
    // More refusals than retryTicks allows tries, so the loader does not give in and the last tick
    // has to end the waiting.
    rig.loader.refusals = 100000;
    rig.playback.requestReload ("Applying Filters", false, false);
    rig.ticks (BoxEditorPlayback::retryTicks - 1);
    EXPECT_TRUE (rig.playback.isReloadWaiting());

    rig.ticks (1);
    EXPECT_FALSE (rig.playback.isReloadWaiting());
    EXPECT_EQ (rig.take(), (juce::StringArray { "spinner Applying Filters", "spinner hidden",
                                                "alert " + juce::String (LoaderRetry::busyTitle) }));
}

TEST (BoxEditorPlayback, AFinishedReloadPlaysOnWhereItWas)
{
    struct Case { const char* shows; bool loopEditor; bool running; const char* started; };

    const Case cases[] {
        { "loop, transport stopped", true, false, "play 9 50 0 loop" },
        { "loop, transport running", true, true, "sync 9 2 3 loop" },
        { "sample", false, false, "play 9 50 0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        PlaybackRig rig (c.loopEditor);
        rig.voices[9] = { true, true, 25, 100, 1.0 };
        // This tick lets the playback learn position 25 of 100 from the voice, the two numbers
        // behind the resume position.
        rig.ticks (1);

        rig.playback.resumeAfterReload();
        rig.playback.requestReload ("Applying Filters", false, false);
        // Kept as a share and not as a frame, since the new buffer may have another length: 25 /
        // 100 = 0.25, and 0.25 of the new 200 frames is 50.
        EXPECT_DOUBLE_EQ (rig.playback.resumePosition, 0.25);

        // The reload replaced the buffer by one twice as long; the voice stopped meanwhile.
        rig.voices[9] = { true, false, 0, 200, 2.0 };
        // Beat 2 lies inside a bar, yet the loop is expected on the next tick: a resumed loop
        // joins through playSync without the wait of play(), and no start frame is passed.
        if (c.running)
            rig.run (2.0);
        rig.take();
        rig.ticks (1);

        EXPECT_TRUE (rig.lines.contains (c.started)) << rig.lines.joinIntoString (", ");
        EXPECT_EQ (rig.playback.numSamples, 200.0);
    }
}

} // namespace
