#pragma once

#include <juce_core/juce_core.h>

#include <array>

/**
    A fixed queue of up to N - 1 values handed from one moment to a later one without allocating:
    writers on any thread take a spin lock for one copy; one reader at a time (the owner makes
    sure of that) takes them out, oldest first. A value that finds the queue full is dropped.
*/
template <typename T, int N>
class HandOffQueue
{
public:
    /** Appends a copy; false when the queue is full. */
    bool push (const T& value) noexcept
    {
        const juce::SpinLock::ScopedLockType writer (writeLock);
        const auto scope = fifo.write (1);

        if (scope.blockSize1 <= 0)
            return false;

        slots[(size_t) scope.startIndex1] = value;
        return true;
    }

    /** Takes the oldest value out; false when there is none. */
    bool pop (T& value) noexcept
    {
        if (fifo.getNumReady() <= 0)
            return false;

        const auto scope = fifo.read (1);
        value = slots[(size_t) scope.startIndex1];
        return true;
    }

    bool isEmpty() const noexcept { return fifo.getNumReady() <= 0; }

private:
    juce::AbstractFifo fifo { N };
    std::array<T, (size_t) N> slots {};
    juce::SpinLock writeLock;
};
