/*
 * Tests the TempoEditor component by calling its callbacks, timers and ticks by hand, so that the
 * tests set the pace. The smaller tests build it without a player and look at the field, the
 * stored tempo, the Apply button and the painted pixels. The last test joins it to a mixer and a
 * loop player, runs audio blocks and bar ticks in turn on the test thread, and follows a tempo
 * typed during playback until after Stop. Only there is the message loop pumped, to see the
 * resting bar woken by a new start.
 */
#include "GridTestRig.h"

#include "engine/LoopPlayerProcessor.h"
#include "engine/SamplePlayerProcessor.h"
#include "support/MessagePump.h"
#include "support/ProjectFixture.h"
#include "ui/main/TempoEditor.h"
#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace velmor::test;

namespace
{

// File-wide state, because a plain function has no captures to carry it; a test sets it before the
// button reads the clock.
juce::uint32 fakeNow = 0;
juce::uint32 fakeClock() { return fakeNow; }

struct Bar
{
    Bar()
    {
        context.settings.setProperty (id_bpm, 120, nullptr);
        bar = std::make_unique<TempoEditor> (context, nullptr, log.hooks);
        bar->setBounds (0, 0, 140, 30);
        bar->tick();
    }

    juce::String field() const { return bar->bpmField.editor.getText(); }
    int bpm() const { return context.settings.getProperty (id_bpm); }

    Context context;
    HookLog log;
    std::unique_ptr<TempoEditor> bar;
};

} // namespace

TEST (TempoEditor, HoldingAStepButtonRepeatsAfterHalfASecondThenEveryTenth)
{
    Bar t;
    auto& up = t.bar->increaseButton;
    up.clock = &fakeClock;
    fakeNow = 1000;
    up.mouseEnter (mouseAt (up, { 2.0f, 2.0f }));
    up.mouseDown (mouseAt (up, { 2.0f, 2.0f }));
    EXPECT_EQ (t.field(), "121") << "at once";

    juce::StringArray seen;

    // Entry i holds the time (i + 1) * 50, so seen[9] is the callback at 500 ms. The press gives
    // 121, then 500, 600, 700 and 800 ms add one each, ending at 125.
    for (juce::uint32 ms = 50; ms <= 800; ms += 50)
    {
        fakeNow = 1000 + ms;
        up.timerCallback();
        seen.add (juce::String (ms) + ":" + t.field());
    }

    up.mouseUp (mouseAt (up, { 2.0f, 2.0f }));
    EXPECT_EQ (seen[8], "450:121");
    EXPECT_EQ (seen[9], "500:122");
    EXPECT_EQ (seen[11], "600:123");
    EXPECT_EQ (seen[15], "800:125");
    EXPECT_EQ (t.bpm(), 125);
}

TEST (TempoEditor, ReturnPutsTheShownTempoBackForOutOfRangeEntries)
{
    for (const auto* typed : { "250", "0", "" })
    {
        SCOPED_TRACE (typed);
        Bar t;
        // Sends no change notification, so the entry reaches the bar through the Return handler
        // alone.
        t.bar->bpmField.editor.setText (typed, juce::dontSendNotification);
        t.bar->bpmField.onReturnKey();
        EXPECT_EQ (t.field(), "120");
        EXPECT_EQ (t.bpm(), 120);
    }

    Bar t;
    t.bar->bpmField.editor.setText ("99", juce::dontSendNotification);
    t.bar->bpmField.onReturnKey();
    EXPECT_EQ (t.bpm(), 99);
}

TEST (TempoEditor, ApplyAppearsOnlyForLoopsThatWouldChange)
{
    Bar t;
    EXPECT_FALSE (t.bar->applyButton.isVisible());

    setBox (t.context, 3, { { id_type, 6 }, { id_bpm, 90 }, { id_filePath, "l.wav" }, { id_error, true } });
    t.bar->updateApplyVisibility();
    EXPECT_FALSE (t.bar->applyButton.isVisible()) << "a loop marked with an error never counts";

    setBox (t.context, 4, { { id_type, 6 }, { id_bpm, 90 }, { id_filePath, "l.wav" } });
    t.bar->updateApplyVisibility();
    EXPECT_TRUE (t.bar->applyButton.isVisible());

    t.bar->onApply();
    // Calling an empty answer function would throw, so the test stops here when no question was
    // asked.
    ASSERT_TRUE (t.log.pendingAnswer != nullptr);
    t.log.pendingAnswer (true);
    EXPECT_FALSE (t.bar->applyButton.isVisible());
}

TEST (TempoEditor, TheChangeNoticeIsPaintedInTheWarningColour)
{
    Bar t;
    t.bar->model.blinkPhase = true;
    const auto image = paintToImage (*t.bar);
    const auto warning = kv::Themes::getInstance().getCurrent().warningColour;
    bool found = false;

    // Searches x 7 to 68 and y 4 to 25 and accepts a near match, since the antialiased edges of
    // text blend with the background.
    for (int y = 4; y < 26 && ! found; ++y)
        for (int x = 7; x < 69 && ! found; ++x)
            found = closeColours (image.getPixelAt (x, y), warning, 40);

    EXPECT_TRUE (found);
}

// A tempo typed while the transport plays is the project tempo at once and stays it, however
// the field is left: the bar shows the tempo playing until Stop and the typed one after it,
// when Apply offers to convert the loops, which play on at their own tempo meanwhile.
TEST (TempoEditor, ATempoTypedWhilePlayingIsStoredAndKept)
{
    constexpr double rate = 44100.0;
    constexpr int blockFrames = 512;
    // The cast drops the fraction of a frame and the integer division the unfinished block, so one
    // tick of play covers at most timerMs of audio. The result has to be 1 or more, or no audio
    // would run between ticks.
    constexpr int blocksPerTick = (int) (rate * TempoEditor::timerMs / 1000.0) / blockFrames;

    const struct { const char* shows; bool arrangement; } modes[] {
        { "pads playing", false },
        { "arrangement playing", true },
    };

    for (const auto& mode : modes)
    {
        SCOPED_TRACE (mode.shows);
        Context context;
        context.settings.setProperty (id_bpm, 120, nullptr);
        // The player is built on the mixer and the bar on the player, so this order of declaration
        // also destroys them safely in reverse, the bar first.
        SamplePlayerProcessor mixer { context };
        LoopPlayerProcessor player { context, context.settings, mixer, context.modalEvents };
        mixer.prepareToPlay (rate, blockFrames, 2);
        player.prepareToPlay (rate, blockFrames);
        juce::AudioBuffer<float> output (2, blockFrames);

        // Loops of one bar at 120 bpm.
        for (const int id : { 1, 2 })
        {
            setBox (context, id, { { id_type, 6 }, { id_id, id }, { id_group, id }, { id_length, 1 }, { id_bpm, 120 },
                                   { id_loop, true }, { id_filePath, "loop.wav" } });
            // One bar of four beats at 120 bpm lasts 2 s, which is 88200 frames at 44100 Hz.
            addLoadedSlot (context, id, 88200);
        }

        HookLog log;
        TempoEditor bar (context, &player, log.hooks);
        bar.setBounds (0, 0, 140, 30);
        bar.tick();

        const auto sounds = [&context]
        {
            const juce::ScopedLock sl (context.sampleLock);
            return context.getSample (1).playing;
        };

        // The bar ticks after that tick's audio blocks, so it reads a transport that has already
        // moved on.
        const auto play = [&] (int ticks)
        {
            for (int t = 0; t < ticks; ++t)
            {
                for (int b = 0; b < blocksPerTick; ++b)
                {
                    mixer.processBlock (output);
                    player.processBlock (blockFrames);
                }

                bar.tick();
            }
        };

        if (mode.arrangement)
        {
            // Loop 2 joins at bar 2, as the song goes on.
            setTimeline (context, R"([{"l": [1]}, {}, {"l": [0, 2]}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}])");
            context.settings.setProperty (id_timelineActive, true, nullptr);
            context.updateTimes();
            player.startLocalPlay (-1);
        }
        else
        {
            player.handleLoopClick (BoxObjects::getBoxById (context.data, 1));
        }

        play (12);
        ASSERT_TRUE (bar.model.playing);
        ASSERT_TRUE (sounds());

        bar.bpmField.editor.setText ("125", juce::dontSendNotification);
        bar.bpmField.onTextChange ("125");
        bar.bpmField.onReturnKey();
        EXPECT_EQ ((int) context.settings.getProperty (id_bpm), 125) << "stored at once";

        // Three bars on, with the field left (the user clicks elsewhere) meanwhile.
        play (5);
        bar.bpmField.onFocusLost();
        play (25);
        // The field is back at 120 while 125 is stored, so a focus loss that committed the field's
        // text would overwrite the typed tempo.
        bar.bpmField.onFocusLost();

        EXPECT_EQ ((int) context.settings.getProperty (id_bpm), 125) << "nothing wrote the tempo back";
        EXPECT_EQ (player.getTransport().bpm, 120) << "the loops play on at their own tempo";
        EXPECT_TRUE (sounds()) << "the loop still plays";
        EXPECT_EQ (bar.bpmField.editor.getText(), "120") << "while playing, the tempo playing";
        EXPECT_FALSE (bar.applyButton.isVisible()) << "no Apply while playing";

        player.stopLocalPlay();
        bar.tick();
        EXPECT_EQ (bar.bpmField.editor.getText(), "125") << "stopped, the project tempo";
        EXPECT_EQ ((int) context.settings.getProperty (id_bpm), 125);
        EXPECT_TRUE (bar.applyButton.isVisible()) << "the loop at 120 can be converted";

        // Stopped, the bar rests; the player rings for the next start.
        EXPECT_TRUE (bar.isResting());
        // No tick is called by hand from here on, so playing can turn true only if the bar wakes
        // through the message loop.
        player.startLocalPlay (-1);
        player.processBlock (blockFrames);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return bar.model.playing; })) << "the start woke the bar";
        EXPECT_FALSE (bar.isResting());
        player.stopLocalPlay();
    }
}
