#pragma once

#include <atomic>
#include <memory>

/**
    The host's play position as the audio thread hands it over to the user interface: a
    PosInfoEvents subscriber stores it in single atomics while the host plays, and message-thread
    timers read it. The subscriber holds the object through a shared pointer, so a publish that
    is still running when its owner unsubscribes never writes into freed memory.
*/
struct HostPosition
{
    std::atomic<double> position { 0.0 };    // quarter notes
    std::atomic<float> beatsPerCycle { 4.0f };

    /** Subscribes a handler that stores the position (and the beats per bar of `timeSigNumerator`)
        whenever the host reports a new one while playing; returns the subscription's id. */
    static int subscribe (std::shared_ptr<HostPosition> host, const std::atomic<int>& timeSigNumerator);

    /** Unsubscribes `id` when it is not -1 and sets it to -1. */
    static void unsubscribe (int& id);
};
