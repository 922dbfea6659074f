/*
 * Checks that a slot's audio can be copied whole out of the shared pool, with its sample rate,
 * even while another thread keeps taking the same lock. The tests fill a context with ramps and
 * ask for a copy by slot id; a slot that is missing or has no buffer must yield no value.
 */
#include "engine/SlotAudio.h"
#include "samples/SampleBuffer.h"
#include "state/Context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

/** Puts a ramp of `frames` frames (`channels` channels, the right one negated) into the pool
    and binds slot `id` to it. */
void addRamp (Context& context, int id, int channels, int frames, double sampleRate)
{
    SampleBuffer b;
    b.audio.setSize (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            b.audio.setSample (ch, i, (ch == 0 ? 1.0f : -1.0f) * (float) i / (float) frames);
    b.length = frames;
    b.numChannels = channels;
    b.sampleRate = sampleRate;
    b.path = "/samples/ramp" + juce::String (id) + ".wav";

    // One lock covers both the pool and the slot table, so a reader holding it sees the buffer and
    // the slot that refers to it together.
    const juce::ScopedLock lock (context.sampleLock);
    SampleData slot;
    slot.bufferIndex = SampleBufferPool::store (context.sampleBuffers, b);
    slot.id = id;
    slot.end = frames;
    context.sampleSlots.push_back (slot);
}

TEST (SlotAudio, CopiesTheSlotsWholeBuffer)
{
    struct Case { const char* shows; int channels, frames; double rate; };
    const Case cases[] { { "short mono", 1, 1500, 44100.0 }, { "long stereo, copied in pieces", 2, 100001, 48000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        Context context;
        // Takes the pool's first place, so that copying the wrong buffer for slot 7 would show as
        // 10 frames.
        addRamp (context, 3, 1, 10, 44100.0);
        addRamp (context, 7, c.channels, c.frames, c.rate);

        const auto copy = SlotAudio::copyOf (context, 7);
        ASSERT_TRUE (copy.has_value());
        EXPECT_EQ (copy->sampleRate, c.rate);
        ASSERT_EQ (copy->audio.getNumChannels(), c.channels);
        ASSERT_EQ (copy->audio.getNumSamples(), c.frames);

        // Both ends, and two neighbouring frames inside the long copy, where a piece joined
        // wrongly would show. The short case skips those two, as 32767 is past its 1500 frames.
        for (int i : { 0, 32767, 32768, c.frames - 1 })
            if (i < c.frames)
            {
                EXPECT_FLOAT_EQ (copy->audio.getSample (c.channels - 1, i), (c.channels == 1 ? 1.0f : -1.0f) * (float) i / (float) c.frames);
            }
    }
}

TEST (SlotAudio, NoneForAnUnknownOrSilentSlot)
{
    Context context;
    EXPECT_FALSE (SlotAudio::copyOf (context, 5).has_value());

    SampleData empty;
    empty.id = 5;
    context.sampleSlots.push_back (empty);
    EXPECT_FALSE (SlotAudio::copyOf (context, 5).has_value()) << "a slot without a buffer";
}

TEST (SlotAudio, AnAudioThreadHoldingTheLockOnlyDelaysTheCopy)
{
    Context context;
    addRamp (context, 7, 2, 200000, 44100.0);
    std::atomic<bool> done { false };

    // A stand-in for the mixer: takes the lock again and again for short spells.
    std::thread mixer ([&]
    {
        while (! done.load())
        {
            const juce::ScopedLock lock (context.sampleLock);
            context.getSample (7).position++;
        }
    });

    const auto copy = SlotAudio::copyOf (context, 7);
    // Set before the join, or the mixer's loop would not end. The join in turn comes before the
    // ASSERT, whose early return would destroy a joinable thread and terminate the program.
    done = true;
    mixer.join();

    ASSERT_TRUE (copy.has_value());
    EXPECT_EQ (copy->audio.getNumSamples(), 200000);
}

} // namespace
