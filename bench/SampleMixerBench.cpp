#include "engine/SamplePlayerProcessor.h"
#include "state/Context.h"

#include "support/TestHome.h"
#include "support/VoiceFixture.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockFrames = 256;
constexpr int outputChannels = 32;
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

    velmor::test::startLoopingVoices (*context, player, voices, outputChannels, sampleRate, blockFrames);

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
