#pragma once

#include "state/Context.h"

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
