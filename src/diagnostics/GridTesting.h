#pragma once

#include "state/LaunchpadInEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ZBAudioProcessor;

/**
    Developer stress tester of the grid input path: every 500 ms, while running, presses and at
    once releases a random pad, with a chance of 1 in 20 also a random top-row button and of 1 in
    10 a random side button. The events go to the subscribers of the Context's LaunchpadInEvents,
    the path of controller and on-screen presses, always with velocity 0. Message thread only.
*/
class GridTesting : public juce::Component, public juce::Timer
{
public:
    explicit GridTesting (ZBAudioProcessor& processor);
    ~GridTesting() override;

    /** One tick: the pad pair, then maybe the top-row pair, then maybe the side pair. */
    void timerCallback() override;

    /** A uniform whole number from 0 to n - 1; the message thread's system generator unless a
        test puts its own in place. */
    std::function<int (int)> draw;

private:
    void deliver (LaunchpadEvent& event, int type, int index);

    ZBAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GridTesting)
};
