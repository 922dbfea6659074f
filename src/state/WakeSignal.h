#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/**
    Wakes the message thread for work that another thread has left for it, instead of a timer
    that looks for it every few milliseconds whether there is any or not.

    `signal` may be called from any thread, the audio thread included: it neither allocates nor
    locks (on Linux it adds one to an event counter that the message loop watches). Signals
    made before the callback has run come to one call. The callback runs on the message thread
    and never after the destructor, which runs there too. Without a message manager the
    callback never runs.
*/
class WakeSignal
{
public:
    explicit WakeSignal (std::function<void()> onWake);
    ~WakeSignal();

    /** Asks for the callback to run soon on the message thread. */
    void signal() noexcept;

private:
    struct Shared;
    std::shared_ptr<Shared> shared;
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WakeSignal)
};
