#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** A message-thread timer that calls `tick` on each beat, for owners that keep more than one
    timer or start one only now and then. */
struct CallbackTimer : juce::Timer
{
    std::function<void()> tick;

    void timerCallback() override
    {
        if (tick != nullptr)
            tick();
    }
};
