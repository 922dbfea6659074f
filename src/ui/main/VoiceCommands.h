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
