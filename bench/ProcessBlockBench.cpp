// The whole audio callback: 64 voices mixed into 16 stereo pairs, controller presses of real boxes
// of every kind (sample, loop, note, beat, stop) decoded and carried out, the loop sequencer and the
// beat player running, the LED queue drained and the LED step run every period with pads changing
// between flashing and steady (48 kHz, 256-frame blocks).

#include "app/PluginProcessor.h"
#include "state/Ids.h"

#include "support/TestHome.h"
#include "support/VoiceFixture.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockFrames = 256;
constexpr double blockSeconds = blockFrames / sampleRate;

void BM_ProcessBlock (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    velmor::test::ScopedTempHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<ZBAudioProcessor>();
    auto& p = *processor;

    p.settings.setProperty (id_launchpadType, 3, nullptr);
    p.controllerPanel.ledOut.reloadLaunchpadType();
    p.prepareToPlay (sampleRate, blockFrames);
    velmor::test::startLoopingVoices (p.context, p.samplePlayer, voices, p.getTotalNumOutputChannels(), sampleRate, blockFrames);

    velmor::test::fillPageWithEveryKind (p.context);

    // The sequencer's transport and the beat player run from the start.
    p.beatPlayer.startLocalPlay();

    juce::AudioBuffer<float> out (p.getTotalNumOutputChannels(), blockFrames);
    juce::MidiBuffer midi;
    int block = 0;

    const auto started = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        // A controller press and release every fourth block, over the 40 boxes of the page.
        midi.clear();
        if (block % 4 == 0)
        {
            const int pad = (block / 4) % 40;
            midi.addEvent (juce::MidiMessage::noteOn (1, LaunchpadData::padNote (pad), (juce::uint8) 100), 10);
            midi.addEvent (juce::MidiMessage::noteOff (1, LaunchpadData::padNote (pad)), 200);
        }

        // Stop pads of page 0 start and stop flashing, so the LED step has changes to send.
        p.controllerPanel.pendingStopPads[0][(size_t) (block % 64)] = (block / 64) % 2 == 0;

        p.processBlock (out, midi);
        benchmark::DoNotOptimize (out.getReadPointer (0));
        ++block;
    }

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;

    if (! p.samplePlayer.voicesActive)
        state.SkipWithError ("the voices stopped sounding");

    if (! p.loopPlayer.getTransport().running || ! p.beatPlayer.running.load())
        state.SkipWithError ("the sequencer or the beat player stopped");

    state.counters["budget_pct"] = 100.0 * elapsed.count() / ((double) state.iterations() * blockSeconds);
    state.counters["voices"] = voices;
}

BENCHMARK (BM_ProcessBlock)->Arg (64)->UseRealTime()->Unit (benchmark::kMicrosecond);
} // namespace
