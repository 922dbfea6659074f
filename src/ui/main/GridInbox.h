#pragma once

#include "state/LaunchpadInEvents.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

/**
    What reaches the pad grid from other threads: controller presses, the host's play flag and
    refresh requests. Bus handlers running on the audio thread only write here, without waiting
    and without allocating; the grid's timer reads it on the message thread.

    The grid and its bus handlers share it through a shared pointer, so a handler that runs
    after the grid is gone still writes into a live inbox that nobody reads.
*/
class GridInbox
{
public:
    static constexpr int capacity = 256;

    /** Queues an event (any thread). False, and counted as dropped, when the queue is full. */
    bool push (const LaunchpadEvent& event) noexcept
    {
        const juce::SpinLock::ScopedLockType writer (writeLock);
        const auto scope = fifo.write (1);

        if (scope.blockSize1 + scope.blockSize2 == 0)
        {
            dropped.fetch_add (1);
            return false;
        }

        slots[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = event;
        return true;
    }

    /** Hands every queued event, oldest first, to `apply` (message thread). */
    template <typename Apply>
    int drain (Apply&& apply)
    {
        int count = 0;

        for (;;)
        {
            LaunchpadEvent event;

            {
                const auto scope = fifo.read (1);

                if (scope.blockSize1 + scope.blockSize2 == 0)
                    break;

                event = slots[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
            }

            apply (event);
            ++count;
        }

        return count;
    }

    int getNumQueued() const noexcept { return fifo.getNumReady(); }
    int getNumDropped() const noexcept { return dropped.load(); }

    std::atomic<bool> hostPlaying { false };
    std::atomic<bool> refreshRequested { false };

private:
    juce::AbstractFifo fifo { capacity };
    std::array<LaunchpadEvent, capacity> slots {};
    juce::SpinLock writeLock;
    std::atomic<int> dropped { 0 };
};
