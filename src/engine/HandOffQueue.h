#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

/**
    A fixed queue of up to N - 1 values handed from one moment to a later one without allocating:
    writers on any thread take a spin lock for one copy; one reader at a time (the owner makes
    sure of that) takes them out, oldest first.

    A value that finds the queue full waits in an overflow store of `Spill` more values, which the
    reader takes after the queue, so the order holds and the value is carried out late rather than
    lost; such values are counted. Only a value that finds the overflow full too is refused (and
    counted as lost).
*/
template <typename T, int N, int Spill = 4 * N>
class HandOffQueue
{
public:
    /** Appends a copy; false only when the queue and its overflow are both full. */
    bool push (const T& value) noexcept
    {
        const juce::SpinLock::ScopedLockType writer (writeLock);

        // While values wait in the overflow, later ones queue behind them there.
        if (spillCount == 0)
        {
            const auto scope = fifo.write (1);

            if (scope.blockSize1 > 0)
            {
                slots[(size_t) scope.startIndex1] = value;
                return true;
            }
        }

        if (spillCount >= Spill)
        {
            lost.fetch_add (1, std::memory_order_relaxed);
            return false;
        }

        spill[(size_t) ((spillStart + spillCount) % Spill)] = value;
        ++spillCount;
        overflowed.fetch_add (1, std::memory_order_relaxed);
        return true;
    }

    /** Takes the oldest value out; false when there is none. */
    bool pop (T& value) noexcept
    {
        if (fifo.getNumReady() > 0)
        {
            const auto scope = fifo.read (1);
            value = slots[(size_t) scope.startIndex1];
            return true;
        }

        const juce::SpinLock::ScopedLockType writer (writeLock);

        if (spillCount == 0)
        {
            // A writer may have queued one since the look above.
            if (fifo.getNumReady() <= 0)
                return false;

            const auto scope = fifo.read (1);
            value = slots[(size_t) scope.startIndex1];
            return true;
        }

        value = spill[(size_t) spillStart];
        spillStart = (spillStart + 1) % Spill;
        --spillCount;
        return true;
    }

    bool isEmpty() const noexcept
    {
        const juce::SpinLock::ScopedLockType writer (writeLock);
        return fifo.getNumReady() <= 0 && spillCount == 0;
    }

    /** Values that found the queue full and waited in the overflow, since construction. */
    int getOverflowCount() const noexcept { return overflowed.load (std::memory_order_relaxed); }

    /** Values refused because the overflow was full as well, since construction. */
    int getLostCount() const noexcept { return lost.load (std::memory_order_relaxed); }

private:
    juce::AbstractFifo fifo { N };
    std::array<T, (size_t) N> slots {};
    std::array<T, (size_t) Spill> spill {};
    int spillStart = 0, spillCount = 0; // under writeLock
    mutable juce::SpinLock writeLock;
    std::atomic<int> overflowed { 0 }, lost { 0 };
};
