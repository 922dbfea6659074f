/*
 * A timer that rests keeps its interval, and the bell it listens to sets it going again.
 */
#include "state/ActivityBell.h"

#include <algorithm>

void ActivityBell::watch (const juce::ValueTree& tree)
{
    watched.removeListener (this);
    watched = tree;
    watched.addListener (this);
}

//==============================================================================
RestingTimer::RestingTimer (ActivityBell& b, std::function<void()> onTick) : bell (b), tick (std::move (onTick))
{
    bell.addListener (this);
}

RestingTimer::~RestingTimer()
{
    bell.removeListener (this);
    stopTimer();
}

void RestingTimer::start (int ms)
{
    // At least 1, as 0 is what stop() leaves: start (0) runs at 1 ms.
    intervalMs = std::max (1, ms);
    startTimer (intervalMs);
}

void RestingTimer::stop()
{
    intervalMs = 0;
    stopTimer();
}

void RestingTimer::rest()
{
    // intervalMs stays, so wake() can resume at the same rate.
    stopTimer();
}

void RestingTimer::wake()
{
    if (isStarted() && ! isTimerRunning())
        startTimer (intervalMs);
}

void RestingTimer::activityStarted()
{
    if (! isResting())
        return;

    // Started before the tick, so that a tick calling rest() or stop() has the last word.
    startTimer (intervalMs);
    tick();
}
