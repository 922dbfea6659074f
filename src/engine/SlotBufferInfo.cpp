/*
 * Copies a slot's voice flags and buffer figures under one hold of the sample lock, so they all
 * belong to the same moment.
 */
#include "engine/SlotBufferInfo.h"

#include "state/Context.h"

SlotBufferInfo SlotBufferInfo::of (Context& context, int slotId)
{
    SlotBufferInfo info;
    const juce::ScopedLock sl (context.sampleLock);
    const auto& slot = context.getSample (slotId);

    if (&slot == &context.dummySlot)
        return info;

    info.exists = true;
    info.sounding = slot.playing || slot.tailPlaying;

    // Without a buffer in the pool, the length, seconds and tempo stay 0.
    if (SampleBufferPool::contains (context.sampleBuffers, slot.bufferIndex))
    {
        const auto& buffer = context.sampleBuffers[(size_t) slot.bufferIndex];
        info.length = buffer.length;
        info.seconds = buffer.duration;
        info.acidTempo = buffer.acidTempo;
    }

    return info;
}
