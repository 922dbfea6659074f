#pragma once

#include <juce_events/juce_events.h>

#include <vector>

class Context;
class SampleLoader;

/** Keeps every box's voice slot playing what the box asks for, whatever changed the box.

    The project model's edits report the boxes they changed (Context::onBoxesChanged). Soon
    after, on the message thread, each changed sample or loop box whose slot holds other audio,
    or none, is loaded again with its own settings through the loader; one whose slot plays its
    audio gets the box's gains and output. A box held by a running load or conversion waits
    until it is let go, and all of them wait for the audio device and for a busy loader: what
    those loads bring lands first, then the box is looked at again. A box whose load of that
    very audio failed is not tried again until it asks for other audio or its file changes.

    The boxes of a load that a stop cut short are looked at the same way once the loader is
    free; while the pads are hidden (the instrument panel stops the loader as it shows), they
    wait for the pads to show again.
*/
class SlotSync : private juce::Timer
{
public:
    SlotSync (Context& context, SampleLoader& loader);
    ~SlotSync() override;

    /** Message thread: looks at these boxes soon. */
    void boxesChanged (const std::vector<int>& ids);

    /** Message thread: boxes marked with a failed load that were pressed, looked at as changed
        boxes; a load of one of them that fails again is reported at once. */
    void boxesPressed (const std::vector<int>& ids);

    /** Message thread: looks at the changed boxes now; those that must wait stay changed. */
    void syncNow();

    /** True while changed boxes wait to be looked at (message thread). */
    bool hasPending() const noexcept { return ! pending.empty(); }

    /** Message thread: the boxes of a load that a stop cut short; looked at as changed boxes,
        once the pads show. */
    void loadsStopped (const std::vector<int>& ids);

    /** Message thread: while the pads are hidden, the boxes of stopped loads wait; once they
        show, those boxes are looked at. */
    void setPadsShown (bool shown);

    /** True while boxes of stopped loads wait for the pads (message thread). */
    bool hasStoppedWaiting() const noexcept { return ! stopped.empty(); }

private:
    /** A box to look at; `reported` shows a failure of its load at once. */
    struct Look
    {
        int id = 0;
        bool reported = false;
    };

    void timerCallback() override;
    void lookAgainSoon (int ms);
    void look (const Look& look);

    Context& context;
    SampleLoader& loader;
    std::vector<Look> pending; // each box once
    std::vector<int> stopped; // box ids of stopped loads while the pads are hidden
    bool padsShown = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotSync)
};
