#pragma once

#include "state/WakeSignal.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

/**
    Tells the views that stop their timers while nothing moves that something started: a voice,
    the transport, sound at the output, a controller press, a setting.

    `ring` may be called from any thread, the audio thread included: it neither allocates nor
    locks. Rings made before the listeners heard the last one come to one call. Listeners are
    added, removed and called on the message thread.
*/
class ActivityBell : private juce::ValueTree::Listener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void activityStarted() = 0;
    };

    ActivityBell() = default;
    ~ActivityBell() override { watched.removeListener (this); }

    void ring() noexcept { wake.signal(); }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Also rings on every change to this tree and its children (message thread). */
    void watch (const juce::ValueTree& tree);

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ring(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { ring(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { ring(); }
    void valueTreeRedirected (juce::ValueTree&) override { ring(); }

    juce::ListenerList<Listener> listeners;
    juce::ValueTree watched;
    WakeSignal wake { [this] { listeners.call ([] (Listener& l) { l.activityStarted(); }); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActivityBell)
};

/**
    A view's refresh timer that stops while the view has nothing to show and starts again when
    the bell rings.

    The view's tick calls `rest` when it found nothing that moves; a ring then runs the tick at
    once and restarts the timer, and `wake` (for the view's own input) restarts it. `stop` ends
    the ticks until the next `start`, rings included. Message thread only.
*/
class RestingTimer : private juce::Timer,
                     private ActivityBell::Listener
{
public:
    RestingTimer (ActivityBell& bell, std::function<void()> tick);
    ~RestingTimer() override;

    void start (int intervalMs);
    void stop();
    void rest();

    /** Ticks again within one interval; nothing while stopped. */
    void wake();

    bool isStarted() const noexcept { return intervalMs > 0; }
    bool isResting() const noexcept { return isStarted() && ! isTimerRunning(); }
    int getInterval() const noexcept { return intervalMs; }

private:
    void timerCallback() override { tick(); }
    void activityStarted() override;

    ActivityBell& bell;
    std::function<void()> tick;
    int intervalMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RestingTimer)
};
