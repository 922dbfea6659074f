#pragma once

#include "state/Context.h"

/*
    What the main screen's controls do to the engine, in one place. The loop player is reached
    only when the processor has one: until it is wired in, the internal transport never runs.
*/

/** Silences every voice slot at once, without a fade: the slots and their buffers stay. */
inline void silenceAllVoices (Context& context)
{
    const juce::ScopedLock lock (context.sampleLock);

    for (auto& slot : context.sampleSlots)
    {
        slot.playing = false;
        slot.tailPlaying = false;
    }
}

/** True while the processor's own transport plays. */
template <typename Processor>
bool internalTransportRunning (Processor& processor)
{
    if constexpr (requires { processor.loopPlayer.viewRunning; })
        return processor.loopPlayer.viewRunning.load();
    else
        return false;
}

/** Stops the processor's own transport. */
template <typename Processor>
void stopLocalPlay (Processor& processor)
{
    if constexpr (requires { processor.loopPlayer.stopLocalPlay(); })
        processor.loopPlayer.stopLocalPlay();
}
