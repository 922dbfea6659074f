#pragma once

#include "state/Context.h"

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

/** Stops the voice slot `slotId` at once, without a fade; the slot and its buffer stay. */
inline void silenceVoice (Context& context, int slotId)
{
    const juce::ScopedLock lock (context.sampleLock);

    for (auto& slot : context.sampleSlots)
    {
        if (slot.id == slotId)
        {
            slot.playing = false;
            slot.tailPlaying = false;
            return;
        }
    }
}
