#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

/**
    The processor's mute flag with a hand-shake, so that the message thread can drive the
    players itself (offline rendering) once the audio callback is sure to have left them.

    The audio callback holds a BlockScope for the whole of every block and, while it says
    muted, outputs silence and touches no player but the beat player, which an offline render
    does not use and which only sends the note-offs of its sounding notes. muteAndWait() raises the flag and returns
    only when no block that missed it can still be running: either no block is running at
    all (a block that starts later sees the flag), or a block has started since and
    confirmed the mute.

    Each user mutes for a reason of its own (an offline render, a conversion of the loops
    to a new tempo) and lifts only that reason: the flag stays raised while any is left.
    Reasons change on other threads than the audio thread; the audio thread reads only
    the flag.
*/
class OutputMute
{
public:
    enum Reason : uint32_t
    {
        render = 1,
        tempoConversion = 2
    };

    /** Wraps the flag that the audio callback reads (the Context's muteOutput). */
    explicit OutputMute (std::atomic<bool>& flag) noexcept : muted (flag) {}

    /** Audio thread: held for the whole of one audio callback. Allocates nothing, never waits. */
    class BlockScope
    {
    public:
        explicit BlockScope (OutputMute& m) noexcept : mute (m)
        {
            mute.inBlock.store (true);
            silent = mute.muted.load();

            if (silent)
                mute.confirmed.store (mute.requested.load());
        }

        ~BlockScope() { mute.inBlock.store (false); }

        /** True when the block must output silence and leave the players alone. */
        bool isMuted() const noexcept { return silent; }

    private:
        OutputMute& mute;
        bool silent = false;

        JUCE_DECLARE_NON_COPYABLE (BlockScope)
    };

    /** Raises the flag and waits until the audio callback is out of the players. False
        when a block that began before the flag is still running after timeoutMs (the flag
        stays raised; the caller lowers it). */
    bool muteAndWait (int timeoutMs = 2000, Reason reason = render)
    {
        const auto token = requested.fetch_add (1) + 1;
        raise (reason);

        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

        for (;;)
        {
            if (! inBlock.load() || confirmed.load() == token)
                return true;

            if (juce::Time::getMillisecondCounter() >= deadline)
                return false;

            juce::Thread::sleep (1);
        }
    }

    /** Raises the flag for `reason` without waiting for the audio callback. */
    void mute (Reason reason) noexcept { raise (reason); }

    /** Lifts `reason`: the next block plays again unless another reason is left. */
    void unmute (Reason reason = render) noexcept
    {
        const juce::SpinLock::ScopedLockType sl (reasonLock);
        reasons &= ~(uint32_t) reason;
        muted.store (reasons != 0);
    }

    bool isMuted() const noexcept { return muted.load(); }

    /** True while `reason` holds the output muted. */
    bool isMutedFor (Reason reason) const noexcept
    {
        const juce::SpinLock::ScopedLockType sl (reasonLock);
        return (reasons & (uint32_t) reason) != 0;
    }

    /** True while an audio callback holds a block scope. */
    bool isInBlock() const noexcept { return inBlock.load(); }

private:
    void raise (Reason reason) noexcept
    {
        const juce::SpinLock::ScopedLockType sl (reasonLock);
        reasons |= (uint32_t) reason;
        muted.store (true);
    }

    std::atomic<bool>& muted;
    juce::SpinLock reasonLock; // never taken by the audio thread
    uint32_t reasons = 0;
    std::atomic<bool> inBlock { false };
    std::atomic<uint32_t> requested { 0 }, confirmed { 0 };

    JUCE_DECLARE_NON_COPYABLE (OutputMute)
};
