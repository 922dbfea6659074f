#include "support/VoiceFixture.h"

#include "engine/SamplePlayerProcessor.h"
#include "samples/SampleBuffer.h"
#include "state/Context.h"

#include <cmath>

namespace velmor::test
{

void startLoopingVoices (Context& context, SamplePlayerProcessor& player, int voices, int outputChannels,
                         double sampleRate, int blockFrames)
{
    constexpr int distinctBuffers = 16;

    for (int b = 0; b < distinctBuffers; ++b)
    {
        SampleBuffer buffer;
        buffer.audio.setSize (b % 2 + 1, (int) sampleRate * 2 + 977 * b);

        for (int ch = 0; ch < buffer.audio.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.audio.getNumSamples(); ++i)
                buffer.audio.setSample (ch, i, 0.5f * std::sin (0.013f * (float) (i * (b + 1) + ch)));

        buffer.length = buffer.audio.getNumSamples();
        buffer.numChannels = buffer.audio.getNumChannels();
        buffer.sampleRate = sampleRate;
        buffer.path = "/fixture/" + juce::String (b) + ".wav";

        const juce::ScopedLock sl (context.sampleLock);
        SampleBufferPool::store (context.sampleBuffers, buffer);
    }

    for (int v = 0; v < voices; ++v)
    {
        SampleData slot;
        slot.id = v + 1;
        slot.bufferIndex = v % distinctBuffers;
        slot.end = context.sampleBuffers[(size_t) slot.bufferIndex].length;
        slot.outputPair = v % std::max (1, outputChannels / 2);
        slot.gainLeft = 0.3f + 0.01f * (float) (v % 50);
        slot.gainRight = 1.0f - slot.gainLeft;

        {
            const juce::ScopedLock sl (context.sampleLock);
            context.sampleSlots.push_back (slot);
        }

        player.playSample (v + 1, (juce::uint8) (60 + v % 60), (juce::uint32) (v * 1111), 0,
                           (juce::uint32) (v % std::max (1, blockFrames)), true);
    }
}

} // namespace velmor::test
