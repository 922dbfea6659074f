/*
 * Takes a snapshot of a slot's audio in steps: a first hold of the sample lock reads what
 * identifies the buffer and its size, then each further hold checks that identity again and copies
 * one piece. Between pieces the lock is free for the audio thread. A changed identity discards the
 * copy and starts a new attempt.
 */
#include "engine/SlotAudio.h"

#include "state/Context.h"

#include <algorithm>

namespace
{
    constexpr int framesPerPiece = 32768;
    constexpr int attempts = 3;

    /** What identifies the buffer a slot plays, read under the sample lock. */
    struct Source
    {
        int index = -1, channels = 0, frames = 0;
        double rate = 0.0;
        juce::String path;

        bool operator== (const Source& o) const noexcept
        {
            return index == o.index && channels == o.channels && frames == o.frames && rate == o.rate && path == o.path;
        }
    };

    Source sourceOf (Context& context, int slotId)
    {
        const auto& slot = context.getSample (slotId);

        // The empty Source keeps index -1, which copyOf takes as nothing to copy.
        if (slot.id != slotId || ! SampleBufferPool::contains (context.sampleBuffers, slot.bufferIndex))
            return {};

        const auto& buffer = context.sampleBuffers[(size_t) slot.bufferIndex];
        // The smaller count keeps the copy inside the allocated samples if the two differ.
        const int frames = std::min (buffer.length, buffer.audio.getNumSamples());
        return { slot.bufferIndex, buffer.audio.getNumChannels(), frames, buffer.sampleRate, buffer.path };
    }
}

std::optional<SlotAudio> SlotAudio::copyOf (Context& context, int slotId)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        Source source;
        {
            const juce::ScopedLock lock (context.sampleLock);
            source = sourceOf (context, slotId);
        }

        if (source.index < 0 || source.channels <= 0 || source.frames <= 0)
            return std::nullopt;

        SlotAudio copy;
        copy.audio.setSize (source.channels, source.frames);
        copy.sampleRate = source.rate;
        bool intact = true;

        for (int start = 0; start < source.frames && intact; start += framesPerPiece)
        {
            const juce::ScopedLock lock (context.sampleLock);

            if (! (sourceOf (context, slotId) == source))
            {
                intact = false;
                break;
            }

            const auto& buffer = context.sampleBuffers[(size_t) source.index].audio;
            // The last piece is shorter: 70000 frames are copied as 32768, 32768 and 4464.
            const int n = std::min (framesPerPiece, source.frames - start);

            for (int ch = 0; ch < source.channels; ++ch)
                copy.audio.copyFrom (ch, start, buffer, ch, start, n);
        }

        if (intact)
            return copy;
    }

    // Reached when the buffer changed during every attempt; the caller sees the same result as for
    // a slot without audio.
    return std::nullopt;
}
