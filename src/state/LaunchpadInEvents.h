#pragma once

#include <cstdint>
#include <functional>

#include <juce_data_structures/juce_data_structures.h>

#include "state/EventBus.h"

/** A pad, page or internal event, from the controller, the on-screen grid or the program itself. */
struct LaunchpadEvent
{
    enum Type : int32_t
    {
        none         = 1,  // decoder result for a message that is no event; never published
        padPress     = 2,  // index 0..63
        padRelease   = 3,
        topPress     = 4,  // index = column
        topRelease   = 5,
        sidePress    = 6,  // index = row
        sideRelease  = 7,
        keyboardPart = 8,
        startup      = 9,  // modules initialise and the controller is redrawn
        modelChanged = 16  // the project model changed outside the grid: re-read the page and redraw
    };

    int32_t type = none;
    int32_t index = 0;
    int32_t velocity = 0;
    int32_t samplePos = 0;
};

/**
    Bus of pad, page and internal events, one per Context. Published on the
    audio thread (controller presses) and on the message thread (mouse, page
    buttons, start-up and redraw events); handlers run on the publisher's thread.
*/
class LaunchpadInEvents
{
public:
    using Handler = std::function<void (LaunchpadEvent&)>;

    explicit LaunchpadInEvents (juce::ValueTree& settingsTree) : settings (settingsTree) {}

    int subscribe (const Handler& handler) { return bus.subscribe (handler); }
    void unsubscribe (int id) { bus.unsubscribe (id); }

    /** Calls every handler with the same record, in subscription order. */
    void publish (LaunchpadEvent& event) { bus.publish (event); }

    void publish (const LaunchpadEvent& event)
    {
        auto copy = event;
        bus.publish (copy);
    }

    juce::ValueTree& getSettings() const noexcept { return settings; }

private:
    juce::ValueTree& settings;
    EventBus<LaunchpadEvent&> bus;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaunchpadInEvents)
};
