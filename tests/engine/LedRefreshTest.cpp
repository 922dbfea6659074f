/*
 * Checks how refreshControllerLeds turns a snapshot of what plays and what is queued into lights.
 * The tests fill a LedPlayState, run a refresh against the grid model in the Context and the
 * panel's LED output, then look at the flash and pulse lists, the stop state of each group and the
 * queued notes. Results carry over between calls: a stop state that changes marks stop pads in one
 * refresh, and the marked pads flash in the next. A refresh needs the locks of both the grid model
 * and the LED output, and does nothing when either is busy.
 */
#include "engine/ControllerPanelProcessor.h"
#include "engine/LedRefresh.h"
#include "state/Context.h"
#include "state/Ids.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
struct LedRig
{
    LedRig()
    {
        context.settings.setProperty (id_launchpadType, 3, nullptr);
        // The type has to be in the settings before this call, or the output would stay silent and
        // the checks on queued notes would see nothing.
        panel.ledOut.reloadLaunchpadType();
        // Pads belonging to any page but 2 must not light up in these tests.
        panel.currentPage = 2;
    }

    // Empties the whole queue, so messages on other channels are gone afterwards, and calls made
    // for that effect alone ignore the result. The numbers returned are notes, not pad indexes.
    // isNoteOn() is false for velocity 0, so messages that darken a light are left out. Channel 2
    // carries flashing lights.
    std::vector<int> queuedNotesOn (int channel)
    {
        juce::MidiBuffer block;
        panel.ledOut.drainQueue (block);
        std::vector<int> pads;

        for (const auto m : block)
        {
            const auto message = m.getMessage();
            if (message.isNoteOn() && message.getChannel() == channel)
                pads.push_back (message.getNoteNumber());
        }

        return pads;
    }

    Context context;
    ControllerPanelProcessor panel { context };
    LedPlayState state;
};

// An end of -1.0 stands for a beat that plays on; a later position such as 8.0 marks one that is
// about to end.
LedPlayState::BeatBuffer beat (int pad, int page, bool playing, bool queued, double start, double end)
{
    return { pad, page, playing, queued, start, end };
}

TEST (LedRefresh, QueuedThingsFlashPlayingThingsPulseOnTheCurrentPageOnly)
{
    LedRig rig;
    rig.state.beatsRunning = true;
    rig.state.beatPosition = 4.0;
    rig.state.beatBuffers[0] = beat (10, 2, true, false, 0.0, -1.0);   // plays: pulses
    rig.state.beatBuffers[1] = beat (11, 2, false, true, 8.0, -1.0);   // queued after the position: flashes
    rig.state.beatBuffers[2] = beat (12, 2, false, true, 2.0, -1.0);   // queued but already passed: nothing
    rig.state.beatBuffers[3] = beat (13, 5, true, false, 0.0, -1.0);   // another page: nothing
    // The values are type, page and pad. Type 2 is a loop and type 3 a stop.
    rig.state.currentActions[0] = { 2, 2, 20 };                         // loop plays: pulses
    rig.state.pendingActions[1] = { 2, 2, 21 };                         // loop queued: flashes
    rig.state.pendingActions[2] = { 3, 2, 22 };                         // a stop: nothing
    // Indexed by page first and pad second.
    rig.panel.pendingStopPads[2][30] = true;                            // a stopping stop box flashes

    refreshControllerLeds (rig.state, rig.context.launchpadData, rig.panel);

    EXPECT_EQ (rig.context.launchpadData.getPulseValues(), (std::vector<int> { 10, 20 }));
    EXPECT_EQ (rig.context.launchpadData.getFlashValues(), (std::vector<int> { 11, 21, 30 }));
    EXPECT_TRUE (rig.panel.ledOut.pulsing[10] && rig.panel.ledOut.flashing[30]);

    // Discards the messages of the first refresh, so what is found below comes from the second
    // alone.
    rig.queuedNotesOn (1);
    // Starts as true, so the refresh has to write false itself.
    bool shownChanged = true;
    refreshControllerLeds (rig.state, rig.context.launchpadData, rig.panel, &shownChanged);
    EXPECT_TRUE (rig.queuedNotesOn (2).empty()) << "an unchanged state sends nothing";
    EXPECT_FALSE (shownChanged) << "and shows nothing new";

    // The loop starts playing: its pad pulses; then it stops: back to steady.
    rig.state.pendingActions[1] = {};
    rig.state.currentActions[1] = { 2, 2, 21 };
    refreshControllerLeds (rig.state, rig.context.launchpadData, rig.panel, &shownChanged);
    EXPECT_TRUE (rig.panel.ledOut.pulsing[21]);
    EXPECT_FALSE (rig.panel.ledOut.flashing[21]);
    EXPECT_TRUE (shownChanged) << "the grid has a new pulse to show";

    rig.state.currentActions[1] = {};
    refreshControllerLeds (rig.state, rig.context.launchpadData, rig.panel);
    EXPECT_FALSE (rig.panel.ledOut.pulsing[21]);
    // A pad that neither plays nor waits falls back to its steady light instead of going dark.
    EXPECT_TRUE (rig.panel.ledOut.lit[21]);
}

TEST (LedRefresh, APadBothQueuedAndPlayingEndsPulsing)
{
    LedRig rig;
    rig.state.beatsRunning = true;
    // The same pad plays until 16.0 and is queued again from 16.0, so it qualifies for both
    // lights.
    rig.state.beatBuffers[0] = beat (7, 2, true, false, 0.0, 16.0);
    rig.state.beatBuffers[1] = beat (7, 2, false, true, 16.0, -1.0);

    // Repeated because the remembered state feeds the next refresh: the pad must not switch
    // between flashing and pulsing from call to call.
    for (int i = 0; i < 3; ++i)
    {
        refreshControllerLeds (rig.state, rig.context.launchpadData, rig.panel);
        EXPECT_TRUE (rig.panel.ledOut.pulsing[7]);
        EXPECT_FALSE (rig.panel.ledOut.flashing[7]);
    }
}

TEST (LedRefresh, GroupStopStatesFollowTheRules)
{
    struct Row
    {
        const char* shows;
        bool running;
        LedPlayState::BeatBuffer a, c;
        // Action type 1 means no action, 2 a loop and 3 a stop. The states before and after are 0
        // for nothing playing, 1 for playing and 2 for stopping. They differ in all rows but the
        // last, so a refresh that writes nothing would fail.
        int current, pending, before, after;
    };

    const auto idle = beat (-1, -1, false, false, 0.0, -1.0);
    const auto playing = beat (1, 0, true, false, 0.0, -1.0);
    const auto ending = beat (1, 0, true, false, 0.0, 8.0);
    const auto queued = beat (2, 0, false, true, 8.0, -1.0);

    const std::vector<Row> rows {
        { "both idle and no loop action: nothing plays", true, idle, idle, 1, 1, 1, 0 },
        { "a playing buffer: playing", true, playing, idle, 1, 1, 0, 1 },
        { "one ending, the other queued: playing on", true, ending, queued, 1, 1, 0, 1 },
        { "one ending, the other idle: stopping", true, ending, idle, 1, 1, 0, 2 },
        { "a loop playing without a pending stop: playing", true, idle, idle, 2, 1, 0, 1 },
        { "a loop with a pending stop: stopping", true, idle, idle, 2, 3, 0, 2 },
        { "the beat player not running counts as idle", false, playing, playing, 1, 1, 1, 0 },
        { "a queued beat alone keeps the state", true, queued, idle, 1, 1, 2, 2 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.shows);
        LedRig rig;
        // Group g uses beat buffers 2 * (g - 1) and the one after it, and action g - 1. For group
        // 4 these are buffers 6 and 7 and action 3.
        rig.context.launchpadData.setStopState (4, row.before);
        rig.state.beatsRunning = row.running;
        rig.state.beatBuffers[6] = row.a;
        rig.state.beatBuffers[7] = row.c;
        rig.state.currentActions[3].type = row.current;
        rig.state.pendingActions[3].type = row.pending;

        refreshControllerLeds (rig.state, rig.context.launchpadData, rig.panel);
        EXPECT_EQ (rig.context.launchpadData.getStopState (4), row.after);
    }
}

TEST (LedRefresh, StopStatusChangesRelightStopPadsAndTopButtons)
{
    LedRig rig;
    rig.context.launchpadData.boxes[40].type = 3;
    // Ties the pad to the group that beat buffer 2 belongs to, as 2 * (2 - 1) = 2.
    rig.context.launchpadData.boxes[40].stopGroup = 2;
    rig.state.beatsRunning = true;
    rig.state.beatBuffers[2] = beat (1, 0, true, false, 0.0, 8.0); // group 2 ending

    refreshControllerLeds (rig.state, rig.context.launchpadData, rig.panel);
    EXPECT_TRUE (rig.panel.pendingStopPads[2][40]) << "a stop pending: the stop pad waits to flash";
    // The top button of group 2 is note 91 + 1 = 92. Pad 40, note 31, is missing from the list
    // because it has only been marked so far and flashes with the next refresh.
    EXPECT_EQ (rig.queuedNotesOn (2), (std::vector<int> { 92 })) << "the group's top button flashes";

    refreshControllerLeds (rig.state, rig.context.launchpadData, rig.panel);
    EXPECT_TRUE (rig.panel.ledOut.flashing[40]);
    rig.queuedNotesOn (2);

    rig.state.beatBuffers[2] = beat (1, 0, true, false, 0.0, -1.0); // plays on
    refreshControllerLeds (rig.state, rig.context.launchpadData, rig.panel);
    EXPECT_FALSE (rig.panel.pendingStopPads[2][40]);
    // Back to steady velocity 5, the colour of an active stop box, once the group plays on.
    EXPECT_EQ (rig.panel.ledOut.ledColors[40], 5);
    EXPECT_EQ (rig.panel.ledOut.topStates[1], 7);
}

// Holds a lock on a thread of its own (the locks are re-entrant, so the test's thread would get it).
class HeldElsewhere
{
public:
    // Returns only after the other thread reports that it has the lock; otherwise the test could
    // reach its refresh while the lock is still free.
    explicit HeldElsewhere (const juce::CriticalSection& lock)
        : thread ([this, &lock]
          {
              const juce::ScopedLock sl (lock);
              taken.signal();
              release.wait (-1);
          })
    {
        taken.wait (-1);
    }

    // Wakes the thread, whose ScopedLock then lets go, and joins it, so the lock is free once this
    // returns.
    ~HeldElsewhere()
    {
        release.signal();
        thread.join();
    }

private:
    // The events are declared before the thread because members are constructed in this order and
    // the thread uses both as soon as it starts.
    juce::WaitableEvent taken, release;
    std::thread thread;
};

// The audio thread never waits for the grid model (a refill on the message thread holds it while it
// reads a page) or the LED output: the step is not taken at all and reports it, and the next call,
// with the lock free, takes it whole.
TEST (LedRefresh, AStepThatFindsALockBusyIsLeftWholeForTheNextBlock)
{
    // A function rather than a reference, since each case builds its own rig and the lock does not
    // exist before that. The explicit return types below keep the lambdas from returning a copy.
    struct Case { const char* holder; std::function<const juce::CriticalSection& (LedRig&)> lock; };
    const Case cases[] = {
        { "a grid model refill", [] (LedRig& rig) -> const juce::CriticalSection& { return rig.context.launchpadData.getLock(); } },
        { "a writer of the LED output", [] (LedRig& rig) -> const juce::CriticalSection& { return rig.panel.ledOut.getLock(); } },
    };

    for (const auto& c : cases)
    {
        LedRig rig;
        rig.context.launchpadData.boxes[40].type = 3;
        rig.context.launchpadData.boxes[40].stopGroup = 2;
        rig.state.beatsRunning = true;
        rig.state.beatBuffers[2] = beat (1, 0, true, false, 0.0, 8.0); // group 2 ending
        rig.state.currentActions[0] = { 2, 2, 20 };                     // loop plays: pulses

        {
            // Lives only to the end of this block, so the second refresh finds the lock free.
            const HeldElsewhere held (c.lock (rig));
            EXPECT_FALSE (refreshControllerLeds (rig.state, rig.context.launchpadData, rig.panel)) << c.holder;
        }

        // The group's ending beat would have made this 2, and the playing loop would have set pad
        // 20 pulsing.
        EXPECT_EQ (rig.context.launchpadData.getStopState (2), 0) << c.holder << ": nothing of the step was taken";
        EXPECT_FALSE (rig.context.launchpadData.pulsing[20]) << c.holder;
        EXPECT_TRUE (rig.queuedNotesOn (2).empty()) << c.holder;

        // The play state is the same as before, so whatever the refused step would have done has
        // to happen now.
        EXPECT_TRUE (refreshControllerLeds (rig.state, rig.context.launchpadData, rig.panel)) << c.holder;
        EXPECT_EQ (rig.context.launchpadData.getStopState (2), 2) << c.holder;
        EXPECT_TRUE (rig.panel.pendingStopPads[2][40]) << c.holder;
        EXPECT_TRUE (rig.context.launchpadData.pulsing[20]) << c.holder;
        EXPECT_EQ (rig.queuedNotesOn (2), (std::vector<int> { 92 })) << c.holder;
    }
}
} // namespace
