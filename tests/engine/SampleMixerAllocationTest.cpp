/*
 * Checks that playing, looping, stopping and mixing samples request no heap memory through
 * operator new. The global allocation operators are replaced by ones that forward to malloc and
 * aligned_alloc and add to a shared counter while a flag of the calling thread is set. A scoped
 * object resets the counter and holds that flag. One test proves that the counter works, and the
 * other prepares a player with its samples first, then counts across 40 mixed blocks.
 */
#include "engine/SamplePlayerProcessor.h"
#include "samples/SampleBuffer.h"
#include "state/Context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>
#include <cstdlib>
#include <new>

// Every global allocation function is replaced so that allocations made on a thread while
// it counts are seen, whichever variant the code uses.
namespace
{
// Being per thread, the flag keeps allocations of other threads out of the count.
thread_local bool countingAllocations = false;
// Both variables have constant initial values, so they are ready even when a static initialiser
// allocates before main.
std::atomic<int> allocationCount { 0 };

void* allocate (std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;
    // malloc (0) may return null, which the throwing operators would take for a failure, so at
    // least one byte is requested.
    return std::malloc (size == 0 ? 1 : size);
}

void* allocateAligned (std::size_t size, std::align_val_t align)
{
    if (countingAllocations)
        ++allocationCount;
    // Raises small alignments to pointer size, for example 4 to 8 on a 64-bit platform.
    const auto alignment = std::max ((std::size_t) align, sizeof (void*));
    // aligned_alloc expects a size that is a multiple of the alignment: 100 bytes at 64 become
    // (100 + 63) / 64 * 64 = 128. A size of 0 stays 0 and is replaced by one full alignment below.
    const auto rounded = (size + alignment - 1) / alignment * alignment;
    return std::aligned_alloc (alignment, rounded == 0 ? alignment : rounded);
}

void* allocateOrThrow (std::size_t size)
{
    if (auto* p = allocate (size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t align)
{
    if (auto* p = allocateAligned (size, align))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size)                                              { return allocateOrThrow (size); }
void* operator new[] (std::size_t size)                                            { return allocateOrThrow (size); }
// The nothrow forms pass a null result on to the caller, where the forms above throw
// std::bad_alloc.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept              { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept            { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a)                          { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)                        { return allocateAlignedOrThrow (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept   { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAligned (size, a); }

// Memory from malloc and from aligned_alloc may both go to std::free, so every form ends there and
// ignores size and alignment. Releases are not counted.
void operator delete (void* p) noexcept                                            { std::free (p); }
void operator delete[] (void* p) noexcept                                          { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                               { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                             { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept                     { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept                   { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                          { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                        { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept             { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept           { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept   { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }

namespace
{

// Use one at a time: a second one inside the first would reset the count, and its end would switch
// counting off for both.
struct CountAllocations
{
    CountAllocations()  { allocationCount = 0; countingAllocations = true; }
    ~CountAllocations() { countingAllocations = false; }
    int count() const   { return allocationCount.load(); }
};

TEST (SampleMixerAllocation, CountingSeesAnAllocation)
{
    // Without this the test below would pass with a counter that never counts.
    int seen = 0;
    {
        CountAllocations counting;
        auto* p = new std::vector<float> (64);
        // Read inside the scope, while the expectation stays outside it, so allocations made by
        // the test framework cannot mix in.
        seen = counting.count();
        delete p;
    }
    EXPECT_GE (seen, 1);
}

TEST (SampleMixerAllocation, MixingAndStartingVoicesOnTheAudioThreadAllocateNothing)
{
    Context context;
    SamplePlayerProcessor player (context);
    // 32 channels form 16 output pairs, so the 64 slots spread four to a pair.
    constexpr int channels = 32, frames = 256, voices = 64;
    player.prepareToPlay (48000.0, frames, channels);

    for (int v = 0; v < voices; ++v)
    {
        SampleBuffer b;
        // Even voices are mono and odd ones stereo. Lengths run from 3000 to 5331 frames, so they
        // differ per voice and do not end on a multiple of the 256-frame block together.
        b.audio.setSize (v % 2 + 1, 3000 + 37 * v);
        for (int ch = 0; ch < b.audio.getNumChannels(); ++ch)
            for (int i = 0; i < b.audio.getNumSamples(); ++i)
                b.audio.setSample (ch, i, std::sin (0.01f * (float) (i + v)));
        b.length = b.audio.getNumSamples();
        b.numChannels = b.audio.getNumChannels();
        b.path = "/samples/" + juce::String (v) + ".wav";

        SampleData slot;
        slot.id = v + 1;
        slot.bufferIndex = SampleBufferPool::store (context.sampleBuffers, b);
        // The length is read from the pool through the returned index, so the slot's end matches
        // the stored buffer.
        slot.end = context.sampleBuffers[(size_t) slot.bufferIndex].length;
        slot.outputPair = v % (channels / 2);
        context.sampleSlots.push_back (slot);
    }

    juce::AudioBuffer<float> out (channels, frames);

    int allocations = 0;
    {
        // Counting starts only after the samples, slots and output buffer exist, since setting
        // those up allocates.
        CountAllocations counting;

        // Cover plain spans, end fades with declick, retrigger tails, loop crossfades, stops and repeats.
        for (int v = 0; v < voices; ++v)
            player.playSample (v + 1, (juce::uint8) (40 + v), 0, v % 3 == 0 ? 2000u : 0u, (juce::uint32) (v * 3), v % 5 == 0);

        for (int block = 0; block < 40; ++block)
        {
            out.clear();
            player.processBlock (out);

            // With 40 blocks and 64 voices this equals block, so ids 1 to 40 each get one command
            // and ids 41 to 64 get none after their start.
            const int v = block % voices;
            // Commands come after the mix and so are first heard in the next block. Block 5, for
            // instance, gives 5 % 4 = 1 and loops id 6.
            switch (block % 4)
            {
                case 0: player.playSample (v + 1, 100, 10, 0, 17, false); break;
                case 1: player.playLoop (v + 1, 64, 0, 31, false); break;
                case 2: player.stopSample (v + 1); break;
                default: player.stopNow (v + 1); break;
            }
        }

        allocations = counting.count();
    }

    EXPECT_EQ (allocations, 0);
    // A player with no running voice would also allocate nothing, so the zero is paired with this
    // check.
    EXPECT_TRUE (player.voicesActive);
}

} // namespace
