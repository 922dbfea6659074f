/*
 * Exercises the transport bar and the master volume bar as real components on a plain context.
 * Tests set fields of the state, context or settings, call tick() so the bar takes them in, then
 * read its members or the pixels it paints. The transport tests share a rig that records the modal
 * and player events the bar sends, while the volume tests build their own context. Two tests let a
 * bar go to rest and then ring the context's activity bell; they wait for the effect by pumping
 * messages instead of ticking.
 */
#include "GridTestSupport.h"

#include "ui/main/MasterVolEditor.h"
#include "ui/main/PlayerEditor.h"
#include "support/MessagePump.h"
#include "ui/theme/Themes.h"

#include <thread>

namespace
{
using velmor::test::near;

//==============================================================================
struct TransportRig
{
    // Both callbacks capture this, so the rig must stay where it was built. The ring drawing test
    // relies on the 120 by 30 size for its pixel positions.
    TransportRig()
    {
        modalId = context.modalEvents.subscribe ([this] (ModalTypes t, juce::var) { modals.push_back (t); });
        playerId = PlayerEvents::subscribe ([this] (PlayerEvent& e) { playerEvents.emplace_back (e.type, e.group); });
        bar.setBounds (0, 0, 120, 30);
    }

    // PlayerEvents is reached through static calls, not through this rig's context, so a
    // subscription left behind could call into a destroyed rig in a later test. This body runs
    // before the members are destroyed, so both vectors still exist when the subscriptions end.
    ~TransportRig()
    {
        context.modalEvents.unsubscribe (modalId);
        PlayerEvents::unsubscribe (playerId);
    }

    Context context;
    TransportState state;
    // Declared after context and state because members are built in order and destroyed in
    // reverse. The callback returns a copy of state on each call, so a test changes what the bar
    // sees by assigning to state and ticking.
    PlayerEditor bar { context, [this] { return state; } };
    std::vector<ModalTypes> modals;
    std::vector<std::pair<int, int>> playerEvents;
    int modalId = -1, playerId = -1;
};

TEST (TransportBar, RingProgress)
{
    // The position wraps within the cycle: 5.0 in a cycle of 4 leaves 1.0, which is 0.25, and 4.5
    // in a cycle of 3 leaves 1.5, which is 0.5. A full cycle reads 0, not 1. A start at position 0
    // becomes -0.0625 after the display offset and must also read 0, where wrapping would show an
    // almost full ring.
    const struct { double position; float cycle; float expected; } cases[] {
        { 0.0, 4.0f, 0.0f }, { 1.0, 4.0f, 0.25f }, { 5.0, 4.0f, 0.25f }, { 4.5, 3.0f, 0.5f },
        { -0.0625, 4.0f, 0.0f }, { 2.0, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (PlayerEditor::ringProgress (c.position, c.cycle), c.expected, 1e-6f) << c.position << " / " << c.cycle;
}

// The bar rests while the transport stands; the bell brings it back for a start.
TEST (TransportBar, RestsWhileStoppedAndWakesForAStart)
{
    TransportRig rig;
    rig.bar.tick();
    EXPECT_TRUE (rig.bar.isResting());

    rig.state.running = true;
    // No tick() follows here, so playing can only turn true through the bell.
    rig.context.activity.ring();
    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return rig.bar.playing; }));
    EXPECT_FALSE (rig.bar.isResting());
    EXPECT_TRUE (rig.bar.stopButton.isVisible());

    rig.state.running = false;
    rig.bar.tick();
    EXPECT_TRUE (rig.bar.isResting());
}

TEST (TransportBar, StartsStoppedInSession)
{
    TransportRig rig;
    rig.bar.tick();
    EXPECT_TRUE (rig.bar.playButton.isVisible());
    EXPECT_FALSE (rig.bar.stopButton.isVisible());
    EXPECT_FALSE (rig.bar.playButton.disabled);
    EXPECT_FALSE (rig.bar.playing);
    EXPECT_EQ (rig.bar.indicatorText, "Session");

    rig.context.settings.setProperty (id_timelineActive, true, nullptr);
    rig.bar.tick();
    EXPECT_EQ (rig.bar.indicatorText, "Arrangement");
    EXPECT_TRUE (rig.bar.timelineBtn.on);
}

TEST (TransportBar, PlayAndStopClicks)
{
    TransportRig rig;
    // The click only sends events, and both lists are checked without pumping, so the bar must
    // publish before onClick returns. The buttons swap later, once the state reports running and
    // the bar ticks.
    rig.bar.playButton.onClick();
    EXPECT_EQ (rig.playerEvents, (std::vector<std::pair<int, int>> { { 1, 1 } }));
    EXPECT_EQ (rig.modals, std::vector<ModalTypes> { ModalTypes::projectRefresh });

    rig.state.running = true;
    rig.state.playPosition = 1.0;
    rig.bar.tick();
    EXPECT_FALSE (rig.bar.playButton.isVisible());
    EXPECT_TRUE (rig.bar.stopButton.isVisible());
    EXPECT_NEAR (rig.bar.ringPosition, 1.0 - 0.0625, 1e-9);

    rig.bar.stopButton.onClick();
    EXPECT_EQ (rig.playerEvents.back(), (std::pair<int, int> { 3, 1 }));
}

TEST (TransportBar, HostPlaybackDisablesTheButtonsAndDrivesTheRing)
{
    TransportRig rig;
    rig.context.settings.setProperty (id_offsetSteps, 2.0, nullptr);
    rig.context.timeSigNumerator = 0;

    std::thread audio ([&rig]
    {
        juce::AudioPlayHead::CurrentPositionInfo info;
        info.isPlaying = true;
        info.ppqPosition = 6.0;
        PosInfoEvents::publish (info);
    });
    // Joining first guarantees that the position published on the other thread is in place before
    // tick() reads it.
    audio.join();

    rig.state.running = rig.state.hostPlaying = true;
    rig.bar.tick();

    EXPECT_TRUE (rig.bar.playButton.disabled);
    EXPECT_TRUE (rig.bar.stopButton.disabled);
    EXPECT_TRUE (rig.bar.playButton.isVisible()) << "host playback does not swap the buttons";
    // Two offset steps take 0.5 off the host position, so 6.0 shows as 5.5. The 0.0625 taken off
    // for the bar's own playback is not applied here.
    EXPECT_NEAR (rig.bar.ringPosition, 6.0 - 0.5, 1e-9);
    EXPECT_EQ (rig.bar.host->beatsPerCycle.load(), 1.0f) << "a numerator of 0 counts as 1";

    rig.state = {};
    rig.bar.tick();
    EXPECT_FALSE (rig.bar.playButton.disabled);
}

TEST (TransportBar, UnmovedPositionRepaintsNothing)
{
    TransportRig rig;
    rig.state.running = true;
    rig.state.playPosition = 2.0;
    rig.bar.tick();
    // 99.0 is a marker: a tick that treated the following change of 1e-7 as movement would
    // overwrite it with about 1.9375.
    rig.bar.ringPosition = 99.0;
    rig.state.playPosition = 2.0 + 1e-7;
    rig.bar.tick();
    EXPECT_EQ (rig.bar.ringPosition, 99.0);
}

TEST (TransportBar, DrawsTheRingWhileRunning)
{
    TransportRig rig;
    const auto& theme = kv::Themes::getInstance().getCurrent();
    rig.state.running = true;
    rig.state.playPosition = 2.0625;   // half a turn after the display offset
    rig.bar.tick();

    // The image starts cleared, so an unpainted pixel is transparent and cannot match the accent
    // colour by chance. The inner scope ends the Graphics before the pixels are read.
    juce::Image image (juce::Image::ARGB, 120, 30, true);
    {
        juce::Graphics g (image);
        rig.bar.paintOverChildren (g);
    }

    // Three o'clock is filled, nine o'clock is track only.
    EXPECT_TRUE (near (image.getPixelAt (27, 15), theme.accentColour, 40)) << image.getPixelAt (27, 15).toDisplayString (true);
    EXPECT_FALSE (near (image.getPixelAt (4, 15), theme.accentColour, 40));
}

//==============================================================================
TEST (MasterVolumeBar, MeterBallistics)
{
    // A rising level closes 80 percent of the gap: from 0.5 to a peak of 1.0 it gains 0.4 and
    // reads 0.9. A falling one keeps 92 percent per tick. From 1.0 to a peak of 2.0 the rise would
    // give 1.8, hence the clamp. An undefined peak needs its own case because NaN would otherwise
    // carry over into later levels.
    const struct { float level, peak, expected; const char* what; } cases[] {
        { 0.0f, 1.0f, 0.8f, "fast attack" },
        { 0.5f, 1.0f, 0.9f, "attack from a level" },
        { 1.0f, 0.0f, 0.92f, "decay" },
        { 1.0f, 2.0f, 1.5f, "clamped to 1.5" },
        { 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, "an undefined peak reads as 0" },
        { -1.0f, -2.0f, 0.0f, "negative levels read as 0" },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (MasterVolEditor::nextLevel (c.level, c.peak), c.expected, 1e-6f) << c.what;

    float level = 1.0f;
    int ticks = 0;

    // 0.92 to the power 55 is about 0.0102 and to the power 56 about 0.0094, so the level first
    // drops below 0.01 on tick 56.
    while (level >= 0.01f)
    {
        level = MasterVolEditor::nextLevel (level, 0.0f);
        ++ticks;
    }

    EXPECT_EQ (ticks, 56);
}

TEST (MasterVolumeBar, KnobReadsAndWritesTheSetting)
{
    Context context;
    {
        MasterVolEditor bar (context);
        EXPECT_EQ (bar.volumeKnob.value, 100);
        EXPECT_FALSE (context.settings.hasProperty (id_sampleMasterVol)) << "nothing written until the knob moves";
        EXPECT_EQ (bar.volumeKnob.minValue, 0);
        EXPECT_EQ (bar.volumeKnob.maxValue, 200);
        EXPECT_FALSE (bar.volumeKnob.logarithmic);

        bar.volumeKnob.onChange (0);
        EXPECT_EQ ((int) context.settings[id_sampleMasterVol], 0);
        bar.volumeKnob.onChange (200);
        EXPECT_EQ ((int) context.settings[id_sampleMasterVol], 200);
    }

    context.settings.setProperty (id_sampleMasterVol, 150, nullptr);
    MasterVolEditor bar (context);
    EXPECT_EQ (bar.volumeKnob.value, 150);
    context.settings.setProperty (id_sampleMasterVol, 20, nullptr);
    EXPECT_EQ (bar.volumeKnob.value, 150) << "read only when the bar is built";
}

TEST (MasterVolumeBar, ClipLampsLatchUntilClicked)
{
    Context context;
    MasterVolEditor bar (context);
    bar.setBounds (0, 0, 110, 30);
    // A peak of exactly 1.0 already counts as clipping. The second tick sees silence, which shows
    // that the flag is held and not recomputed.
    context.outputPeakRight = 1.0f;
    bar.tick();
    context.outputPeakRight = 0.0f;
    bar.tick();
    EXPECT_EQ (bar.clipFlags, (std::array<bool, 2> { false, true }));

    const auto click = [&bar] (int x, int y)
    {
        bar.mouseDown (velmor::test::mouseOn (bar, { x, y }, { x, y }));
    };

    // The clicks mark out the edges of the lamp area: y 9 hits while y 10 misses, and one pixel
    // left of the meters still hits. A single hit clears both flags, whichever lamp was lit.
    click (bar.meterXLeft + 4, 10);
    EXPECT_TRUE (bar.clipFlags[1]) << "a click on the meter column keeps the lamps";
    click (bar.meterXLeft + 2 * bar.meterWidth + 3, 6);
    EXPECT_TRUE (bar.clipFlags[1]) << "right of the lamps";
    click (bar.meterXLeft + 18, 9);
    EXPECT_EQ (bar.clipFlags, (std::array<bool, 2> { false, false }));

    context.outputPeakLeft = 1.2f;
    bar.tick();
    click (bar.meterXLeft - 1, 4);
    EXPECT_FALSE (bar.clipFlags[0]);
}

TEST (MasterVolumeBar, MeterColumnRows)
{
    Context context;
    MasterVolEditor bar (context);
    const auto background = kv::Themes::getInstance().getCurrent().meterColour;

    const auto column = [&bar] (float level)
    {
        juce::Image image (juce::Image::ARGB, 8, 100, true);
        juce::Graphics g (image);
        bar.drawMeter (g, 0, 0, 8, 100, level);
        return image;
    };

    const auto quiet = column (0.004f);
    EXPECT_TRUE (near (quiet.getPixelAt (4, 99), background, 1)) << "a level of 0.004 lights no row";

    const auto full = column (2.0f);
    EXPECT_EQ (full.getPixelAt (4, 99), juce::Colour (0xff00cc44));
    EXPECT_EQ (full.getPixelAt (4, 30), juce::Colour (0xffcccc00));
    EXPECT_EQ (full.getPixelAt (4, 0), juce::Colour (0xffff3333));

    // Half level lights the lower 50 of 100 rows, y 50 to 99, so y 60 is lit and y 40 is not.
    const auto half = column (0.5f);
    EXPECT_EQ (half.getPixelAt (4, 60), juce::Colour (0xff00cc44));
    EXPECT_TRUE (near (half.getPixelAt (4, 40), background, 1));
}

// The meter is read only while it moves: a dark meter over a silent output rests, and the bell
// the mixer rings for sound reads it again at once.
TEST (MasterVolumeBar, QuietMeterRestsUntilSound)
{
    Context context;
    MasterVolEditor bar (context);
    bar.setBounds (0, 0, 110, 50);

    context.outputPeakLeft = 0.5f;
    bar.tick();
    EXPECT_FALSE (bar.isResting());

    context.outputPeakLeft = 0.0f;
    int ticks = 0;

    for (; ticks < 200 && ! bar.isResting(); ++ticks)
    {
        // The bar must rest as soon as no row is lit, without waiting for the level to reach zero.
        // The first tick above lifted the level to 0.4, which then decays by 8 percent a tick; the
        // limit of 200 ends the loop if the bar never rests.
        bar.tick();
        EXPECT_TRUE (bar.isResting() || MasterVolEditor::litRows (bar.meterLevels[0], bar.meterHeight) > 0
                     || ticks == 0)
            << "still reading a dark meter";
    }

    EXPECT_TRUE (bar.isResting()) << "the meter went dark after the sound";
    EXPECT_EQ (MasterVolEditor::litRows (bar.meterLevels[0], bar.meterHeight), 0);

    context.outputPeakRight = 0.5f;
    context.activity.ring();
    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return bar.meterLevels[1] > 0.0f; }))
        << "the bell reads the meter at once";
    EXPECT_FALSE (bar.isResting()) << "sound brings the reading back";
}

TEST (MasterVolumeBar, LayoutFollowsTheKnob)
{
    Context context;
    MasterVolEditor bar (context);
    bar.setBounds (0, 0, 110, 50);
    EXPECT_EQ (bar.volumeKnob.getX(), 37);
    // The meters are placed from the knob's right edge, so moving or resizing the knob shifts them
    // and the clickable lamp area too.
    EXPECT_EQ (bar.meterXLeft, bar.volumeKnob.getRight() + 6);
    EXPECT_EQ (bar.meterXRight, bar.meterXLeft + 10);
    EXPECT_EQ (bar.meterHeight, 36);
    EXPECT_EQ (bar.clipLampTop, 5);
}
} // namespace
