/*
 * Steps the launchpad grid's animation by calling tick() directly, so that blinking, pulsing and
 * voice display can be checked tick by tick without real time. Input comes through the launchpad
 * data, published events and the voice states the mixer hands out; a tick carries them into the
 * cells, and the paint tests read the result as pixels. A tick that refreshes ends before the
 * animation step, so a test may need a tick to settle before it measures. One test runs the
 * message loop as well, to see the resting timer woken.
 */
#include "GridTestSupport.h"

#include "support/MessagePump.h"
#include "ui/theme/Themes.h"

#include <thread>

namespace
{
using velmor::test::GridRig;
using velmor::test::setBox;
using velmor::test::addLoadedSlot;

TEST (LaunchpadEditorTimer, BlinkEveryFifthTickAndPulseCycle)
{
    GridRig rig;
    rig.grid.tick();
    rig.grid.tickCount = 0;
    rig.grid.pulseLevel = 0.0f;
    rig.grid.pulseRising = true;

    std::vector<bool> blink;
    std::vector<float> levels;

    for (int i = 0; i < 20; ++i)
    {
        rig.grid.tick();
        blink.push_back (rig.grid.blinkOn);
        levels.push_back (rig.grid.pulseLevel);
    }

    // Integer division makes a phase last five ticks: tick 4 gives 0, off; ticks 5 to 9 give 1,
    // on; ticks 10 to 14 give 2, off again.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (blink[(size_t) i], ((i + 1) / 5) % 2 == 1) << "tick " << i + 1;

    // Up by 0.075 to 0.75 in 10 ticks, then down by 0.15 to 0 in 5.
    EXPECT_NEAR (levels[0], 0.075f, 1e-5f);
    // The turning points are compared exactly, so the level has to land on 0.75 and 0 themselves.
    // A running float sum may miss them by a rounding error, which the tolerance on the other
    // steps allows for.
    EXPECT_EQ (levels[9], 0.75f);
    EXPECT_NEAR (levels[10], 0.6f, 1e-5f);
    EXPECT_EQ (levels[14], 0.0f);
    EXPECT_NEAR (levels[15], 0.075f, 1e-4f);
}

TEST (LaunchpadEditorTimer, PageButtonsFollowPageColoursAndPresses)
{
    GridRig rig;
    rig.context.settings.setProperty (id_pageNo, 2, nullptr);
    rig.context.launchpadData.sideColors[5] = 9;
    // The press marks button 4 as held without making page 4 current: the current page follows the
    // setting, which stays at 2.
    rig.context.launchpadInEvents.publish (LaunchpadEvent { 6, 4, 127, 0 });
    rig.grid.tick();

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (rig.grid.pageButtons[(size_t) i]->current, i == 2);
        EXPECT_EQ (rig.grid.pageButtons[(size_t) i]->colourIndex, i == 5 ? 9 : 0);
        EXPECT_EQ (rig.grid.pageButtons[(size_t) i]->pressed, i == 4);
    }
}

TEST (LaunchpadEditorTimer, RefreshEndsTheTickWithoutAnimating)
{
    GridRig rig;
    rig.grid.tick();
    const int ticks = rig.grid.tickCount;

    rig.context.launchpadInEvents.publish (LaunchpadEvent { 16, 0, 0, 0 });
    rig.grid.tick();
    EXPECT_EQ (rig.grid.tickCount, ticks) << "a refresh tick does not advance the animation";
    EXPECT_FALSE (rig.grid.refreshAll);

    rig.grid.tick();
    EXPECT_EQ (rig.grid.tickCount, ticks + 1);
}

TEST (LaunchpadEditorTimer, FlashOffIsRepaintedAtOnce)
{
    GridRig rig;
    rig.grid.tick();
    // The count is put one short of a multiple of five, so the next tick is a blink step: 4 goes
    // to 5 and switches on, 9 to 10 and off, 14 to 15 and on.
    rig.grid.tickCount = 4;
    rig.context.launchpadData.flashing[7] = true;
    rig.grid.tick();
    ASSERT_TRUE (rig.grid.blinkOn);
    EXPECT_TRUE (rig.grid.padCells[7]->state.flashOn);

    rig.grid.tickCount = 9;
    rig.grid.tick();
    ASSERT_FALSE (rig.grid.blinkOn);
    EXPECT_FALSE (rig.grid.padCells[7]->state.flashOn);

    rig.grid.tickCount = 14;
    rig.grid.tick();
    ASSERT_TRUE (rig.grid.blinkOn);
    // Tick 16 is no blink step and blinkOn stays true, so the cell is cleared because the pad
    // stopped flashing, not because the phase changed.
    rig.context.launchpadData.flashing[7] = false;
    rig.grid.tick();
    EXPECT_FALSE (rig.grid.padCells[7]->state.flashOn) << "not left in the off phase";
    EXPECT_TRUE (rig.grid.flashingCells.empty());
}

TEST (LaunchpadEditorTimer, PulsingCellsAreDroppedAfterOneMoreRepaint)
{
    GridRig rig;
    rig.grid.tick();
    rig.context.launchpadData.pulsing[3] = true;
    rig.grid.tick();
    EXPECT_EQ (rig.grid.pulsingCells, std::vector<int> { 3 });
    EXPECT_TRUE (rig.grid.padCells[3]->state.pulsing);
    EXPECT_NEAR (rig.grid.padCells[3]->state.pulseLevel, rig.grid.pulseLevel, 1e-6f);

    // Dropping the cell from the list without a last update would leave its pulse showing, so the
    // tick that removes it also clears its state.
    rig.context.launchpadData.pulsing[3] = false;
    rig.grid.tick();
    EXPECT_TRUE (rig.grid.pulsingCells.empty());
    EXPECT_FALSE (rig.grid.padCells[3]->state.pulsing);
}

TEST (LaunchpadEditorTimer, OnlyVoicesOfTheShownPageAnimate)
{
    GridRig rig;
    rig.context.settings.setProperty (id_pageNo, 1, nullptr);
    // Ids run on through the pages, 64 to each: (70 - 1) / 64 is page 1, and the remainder 5 is
    // the pad. Id 3 is pad 2 of page 0, so voices[2] would show it if the page were ignored.
    addLoadedSlot (rig.context, 64 + 6, 1000);      // page 1, pad 5
    rig.context.sampleSlots.back().playing = true;
    addLoadedSlot (rig.context, 3, 1000);           // page 0
    rig.context.sampleSlots.back().playing = true;
    rig.mixBlock();
    rig.grid.tick();
    rig.grid.tick();

    EXPECT_EQ (rig.grid.playingCells, std::vector<int> { 5 });
    EXPECT_TRUE (rig.grid.voices[5].play.playing);
    EXPECT_FALSE (rig.grid.voices[2].play.playing);
}

// The grid reads the voice states the mixer publishes after each block, never the voice table:
// a tick completes while another thread holds the sample lock, and shows the last block's states.
TEST (LaunchpadEditorTimer, VoicesComeFromTheTableTheMixerPublishes)
{
    GridRig rig;
    addLoadedSlot (rig.context, 8, 1000);           // page 0, pad 7
    rig.context.sampleSlots.back().playing = true;
    rig.grid.tick();
    EXPECT_FALSE (rig.grid.voices[7].play.playing) << "no block has been mixed since it started";

    rig.mixBlock();
    {
        juce::WaitableEvent taken, release;
        // Another thread has to hold the lock, since a juce::CriticalSection lets its owner enter
        // again and a tick that took it would pass unnoticed. The taken event makes sure it is
        // held before the tick; a grid that needed it would hang here, not fail.
        std::thread holder ([&]
        {
            const juce::ScopedLock sl (rig.context.sampleLock);
            taken.signal();
            release.wait (-1);
        });
        taken.wait (-1);
        rig.grid.tick();
        release.signal();
        holder.join();
    }

    EXPECT_TRUE (rig.grid.voices[7].play.playing);
    EXPECT_EQ (rig.grid.voices[7].play.position, 64u) << "one block played";
    EXPECT_EQ (rig.grid.voices[7].play.end, 1000u);
    EXPECT_EQ (rig.grid.playingCells, std::vector<int> { 7 });

    rig.mixBlock();
    rig.grid.tick();
    EXPECT_EQ (rig.grid.voices[7].play.position, 128u);

    // No block is mixed between this call and the tick, so removeVoice itself has to update the
    // published states.
    rig.mixer.removeVoice (8);
    rig.grid.tick();
    EXPECT_FALSE (rig.grid.voices[7].play.playing) << "a voice taken out reads as none";
    EXPECT_EQ (rig.grid.voices[7].play.end, 0u);
    EXPECT_TRUE (rig.grid.playingCells.empty());
}

TEST (LaunchpadEditorTimer, GroupStatesFollowTheModel)
{
    GridRig rig;
    rig.context.launchpadData.setStopState (3, 2);
    rig.grid.tick();
    rig.grid.tick();
    EXPECT_EQ (rig.grid.groupStates[2], 2);
}

// With nothing moving the grid's timer rests. A controller press handed over by the audio
// thread, a voice the mixer starts and a blinking pad each bring the ticks back, and they stay
// while the press is held, the voice plays or the pad blinks.
TEST (LaunchpadEditorTimer, RestsWhileNothingMovesAndWakesForWork)
{
    using velmor::test::pumpMessagesUntil;
    GridRig rig;
    rig.grid.focusTaken = true;
    const auto resting = [&] { return rig.grid.ticker.isResting(); };
    const auto settle = [&]
    {
        // The limit of three ticks makes a grid that never comes to rest fail the test instead of
        // looping for ever.
        for (int i = 0; i < 3 && ! resting(); ++i)
            rig.grid.tick();

        return resting();
    };

    ASSERT_TRUE (settle());

    // After join() the event is published, but this thread has not ticked the grid. The wake-up
    // arrives through the message loop, so the test has to pump it.
    std::thread ([&]
    {
        LaunchpadEvent press { LaunchpadEvent::padPress, 5, 127, 0 };
        rig.context.launchpadInEvents.publish (press);
    }).join();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! rig.grid.pressedPads.empty(); }))
        << "the bell ticks the grid, which takes the press from its inbox";
    EXPECT_FALSE (resting()) << "a held pad keeps it ticking";

    rig.grid.applyGridEvent (LaunchpadEvent { LaunchpadEvent::padRelease, 5, 0, 0 });
    ASSERT_TRUE (settle()) << "released";

    addLoadedSlot (rig.context, 8, 100000);           // page 0, pad 7
    rig.context.sampleSlots.back().playing = true;
    rig.mixBlock();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.grid.playingCells == std::vector<int> { 7 }; }))
        << "the mixer rang for the voice";
    EXPECT_FALSE (resting());

    rig.mixer.removeVoice (8);
    ASSERT_TRUE (settle()) << "the voice ended";

    rig.context.launchpadData.flashing[3] = true;
    // The flag is written straight into the data, so the test wakes the ticker itself. The tick
    // that follows could put the timer back to rest; the blinking pad is what prevents it.
    rig.grid.ticker.wake();
    rig.grid.tick();
    EXPECT_FALSE (resting()) << "a blinking pad keeps it ticking";
    rig.context.launchpadData.flashing[3] = false;
    EXPECT_TRUE (settle());
}

//==============================================================================
TEST (LaunchpadEditorPaint, UnknownKindShowsErrAndReadyFollowsTheOutputPair)
{
    GridRig rig;
    BoxContent unknown;
    unknown.type = 9;
    rig.context.launchpadData.updateBox (4, unknown);

    BoxContent sample;
    sample.type = 5;
    sample.sampleColor = 5;
    rig.context.launchpadData.updateBox (6, sample);
    addLoadedSlot (rig.context, 7, 100);
    rig.context.sampleSlots.back().outputPair = 5;   // 4 output channels: pairs 0 and 1 only
    rig.mixBlock();
    rig.context.launchpadInEvents.publish (LaunchpadEvent { 2, 6, 127, 0 });
    rig.grid.tick();

    const auto err = rig.grid.padCells[4]->createComponentSnapshot ({ 0, 0, 60, 60 });
    EXPECT_TRUE (velmor::test::near (err.getPixelAt (6, 50), juce::Colour (0xff555555), 2));
    // Glyph edges are smoothed and vary with the font, so pixels near the text colour are counted
    // instead of naming one.
    int pink = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            pink += velmor::test::near (err.getPixelAt (x, y), juce::Colours::lightpink, 20) ? 1 : 0;
    EXPECT_GT (pink, 20) << "\"ERR\" in light pink";

    // Pad 6 is held, but its slot, id 7, asks for an output pair the rig lacks, so the outline is
    // red rather than white.
    const auto held = rig.grid.padCells[6]->createComponentSnapshot ({ 0, 0, 60, 60 });
    EXPECT_TRUE (velmor::test::near (held.getPixelAt (2, 30), juce::Colour (0xffff4444), 6))
        << held.getPixelAt (2, 30).toDisplayString (true);
}

TEST (LaunchpadEditorPaint, DropOutlineColours)
{
    const struct { bool allowed, clipped; juce::Colour colour; } cases[] {
        { true, true, juce::Colour (0xffffea8a) },
        { true, false, juce::Colours::white },
        { false, false, juce::Colour (0xfff01c00) },
    };

    for (const auto& c : cases)
    {
        GridRig rig;
        rig.grid.dragging = true;
        rig.grid.pressedPads = { 20 };
        rig.grid.dropAllowed = c.allowed;
        rig.grid.dropClipped = c.clipped;

        juce::Image image (juce::Image::ARGB, 583, 583, true);
        {
            juce::Graphics g (image);
            rig.grid.paintOverChildren (g);
        }

        const auto o = GridGeometry::cellOrigin (20);
        EXPECT_TRUE (velmor::test::near (image.getPixelAt (o.x - 2, o.y + 30), c.colour, 40))
            << image.getPixelAt (o.x - 2, o.y + 30).toDisplayString (true);
    }
}

TEST (LaunchpadEditorPaint, WholeGridInBothThemes)
{
    for (const char* name : { "Dark", "Light" })
    {
        auto& theme = kv::Themes::getInstance().select (name);
        GridRig rig;
        setBox (rig.context, 1, { { id_type, 5 }, { id_id, 1 }, { id_color, 5 }, { id_name, "Kick" } });
        rig.parsePage();
        rig.grid.tick();

        const auto image = rig.grid.createComponentSnapshot (rig.grid.getLocalBounds());
        EXPECT_TRUE (velmor::test::near (image.getPixelAt (580, 300), theme.pageBoxColour, 3)) << name;
        EXPECT_TRUE (velmor::test::near (image.getPixelAt (12, 120), theme.padColours[5], 4)) << name;
        EXPECT_TRUE (velmor::test::near (image.getPixelAt (520, 74 + 30), theme.pageBoxSelectedTextColour, 3))
            << name << ": page 1 is current";
    }

    // The selected theme is shared by the whole process, so it is put back for the tests that
    // follow.
    kv::Themes::getInstance().select ("Dark");
}
} // namespace
