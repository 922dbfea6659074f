#include "engine/SamplePlayerProcessor.h"
#include "samples/SampleBuffer.h"
#include "state/Context.h"

#include "support/TestHome.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockFrames = 256;
constexpr int outputChannels = 32;
constexpr int distinctBuffers = 16;
constexpr double blockSeconds = blockFrames / sampleRate;

// Mixes `voices` looping voices, mono and stereo, spread over 16 output pairs.
void BM_MixBlock (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    velmor::test::ScopedTempHome home; // the Context writes the settings file: keep it out of the real home
    juce::ScopedJuceInitialiser_GUI juce;
    auto context = std::make_unique<Context>();
    SamplePlayerProcessor player (*context);
    player.prepareToPlay (sampleRate, blockFrames, outputChannels);
    context->sampleOverallVol = 100.0f;

    for (int b = 0; b < distinctBuffers; ++b)
    {
        SampleBuffer buffer;
        buffer.audio.setSize (b % 2 + 1, (int) sampleRate * 2 + 977 * b);
        for (int ch = 0; ch < buffer.audio.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.audio.getNumSamples(); ++i)
                buffer.audio.setSample (ch, i, 0.5f * std::sin (0.013f * (float) (i * (b + 1) + ch)));
        buffer.length = buffer.audio.getNumSamples();
        buffer.numChannels = buffer.audio.getNumChannels();
        buffer.path = "/bench/" + juce::String (b) + ".wav";
        SampleBufferPool::store (context->sampleBuffers, buffer);
    }

    for (int v = 0; v < voices; ++v)
    {
        SampleData slot;
        slot.id = v + 1;
        slot.bufferIndex = v % distinctBuffers;
        slot.end = context->sampleBuffers[(size_t) slot.bufferIndex].length;
        slot.outputPair = v % (outputChannels / 2);
        slot.gainLeft = 0.3f + 0.01f * (float) (v % 50);
        slot.gainRight = 1.0f - slot.gainLeft;
        context->sampleSlots.push_back (slot);
        player.playSample (v + 1, (juce::uint8) (60 + v % 60), (juce::uint32) (v * 1111), 0, (juce::uint32) (v % blockFrames), true);
    }

    juce::AudioBuffer<float> out (outputChannels, blockFrames);

    const auto started = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        out.clear();
        player.processBlock (out);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;

    if (! player.voicesActive)
        state.SkipWithError ("the voices stopped sounding");

    // Share of one block's real-time budget (256 frames at 48 kHz), in percent.
    state.counters["budget_pct"] = 100.0 * elapsed.count() / ((double) state.iterations() * blockSeconds);
    state.counters["voices"] = voices;
}

BENCHMARK (BM_MixBlock)->Arg (8)->Arg (64)->Arg (256)->UseRealTime()->Unit (benchmark::kMicrosecond);

} // namespace
