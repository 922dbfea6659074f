/*
 * Times the offline render of a generated 64-bar song at four depths: the pass alone, the pass
 * into a spool, and the spool written on as a WAV or an MP3 file. buildProject fills the context
 * once with loops, a one-shot and a timeline; in each iteration OfflineRenderer drives the loop
 * player and the mixer and hands its blocks to a callback. Comparing two modes shows what the
 * added stage costs.
 */
#include "engine/LoopPlayerProcessor.h"
#include "engine/SamplePlayerProcessor.h"
#include "project/OfflineRenderer.h"
#include "project/RenderFileWriter.h"
#include "project/RenderSpool.h"
#include "samples/SampleBuffer.h"
#include "state/Context.h"
#include "state/Ids.h"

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
constexpr int bpm = 120;
constexpr int bars = 64;
constexpr int loopBars = 2;
// 48000 * 60 / 120 * 4 = 96000 frames.
constexpr int framesPerBar = (int) (sampleRate * 60.0 / bpm * 4);
// 64 bars of 4 beats at 120 bpm: 128 seconds.
constexpr double songSeconds = bars * 4 * 60.0 / bpm;

// The values travel as benchmark arguments and are cast back in BM_RenderArrangement.
enum Output { passOnly, spool, wavFile, mp3File };

// A 64-bar arrangement: 8 groups of generated two-bar loops entering and leaving in turn,
// with a one-shot on a sample track every bar.
void buildProject (Context& context)
{
    context.settings.setProperty (id_bpm, bpm, nullptr);
    context.sampleOverallVol = 100.0f;

    const auto addSlot = [&context] (int id, int frames, int seed)
    {
        SampleBuffer buffer;
        buffer.audio.setSize (2, frames);

        // A sine whose frequency grows with the seed, the right channel slightly shifted in phase.
        // The level falls from 1 towards 0 every 12000 frames; a loop of 192000 frames holds
        // exactly 16 such ramps, so the pattern carries on evenly across the loop point.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                buffer.audio.setSample (ch, i, 0.2f * std::sin (0.002f * (float) (i * (seed + 1) + 31 * ch))
                                               * (1.0f - (float) (i % 12000) / 12000.0f));

        buffer.length = frames;
        buffer.numChannels = 2;
        buffer.path = "/bench/" + juce::String (id) + ".wav";

        SampleData slot;
        slot.id = id;
        slot.bufferIndex = SampleBufferPool::store (context.sampleBuffers, buffer);
        slot.end = frames;
        // Spreads the slots over pairs 0 to 3: loops 1 and 5 share pair 1, loops 4 and 8 pair 0.
        slot.outputPair = id % 4;
        context.sampleSlots.push_back (slot);
    };

    const auto setBox = [&context] (int id, std::initializer_list<std::pair<juce::Identifier, juce::var>> values)
    {
        // The id must belong to a box that context.data already holds, as its object is written to
        // directly.
        auto* box = BoxObjects::getBoxById (context.data, id).getDynamicObject();
        for (const auto& [key, value] : values)
            box->setProperty (key, value);
    };

    for (int g = 1; g <= 8; ++g)
    {
        // Box, slot and group share the number g. The box length of two bars matches the two bars
        // of audio stored in the slot.
        setBox (g, { { id_type, 6 }, { id_id, g }, { id_group, g }, { id_length, loopBars }, { id_bpm, bpm }, { id_loop, true } });
        addSlot (g, loopBars * framesPerBar, g);
    }

    setBox (20, { { id_type, 5 }, { id_id, 20 } });
    addSlot (20, 8000, 9);

    juce::Array<juce::var> rows;

    for (int row = 0; row < bars; ++row)
    {
        auto* object = new juce::DynamicObject();
        // One entry per group: g starts it, -1 stops it, 0 changes nothing. Group 3 has 3 in row 8
        // and -1 in row 40. All eight sound together in rows 28 to 31, and from row 60 only the
        // one-shot is left.
        juce::Array<juce::var> loops;

        // Group g plays from bar 4 g for 32 bars.
        for (int g = 1; g <= 8; ++g)
            loops.add (row == 4 * (g - 1) ? g : row == 4 * (g - 1) + 32 ? -1 : 0);

        object->setProperty ("l", loops);

        auto* hit = new juce::DynamicObject();
        hit->setProperty ("i", 20);
        object->setProperty ("s", juce::Array<juce::var> { juce::var (hit) });
        rows.add (juce::var (object));
    }

    context.data.getDynamicObject()->setProperty (id_timeline, rows);
}

void BM_RenderArrangement (benchmark::State& state)
{
    const auto output = (Output) state.range (0);
    // Must come before the Context, which writes its settings file into the home folder.
    velmor::test::ScopedTempHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("velmor-render-bench-XXXXXX").getFullPathName().toStdString();
    // mkdtemp replaces the X characters in place, which is why the pattern is a writable
    // std::string.
    const juce::File folder (::mkdtemp (pattern.data()) != nullptr ? juce::String (pattern) : juce::String());

    auto context = std::make_unique<Context>();
    SamplePlayerProcessor mixer (*context);
    LoopPlayerProcessor player (*context, context->settings, mixer, context->modalEvents);
    mixer.prepareToPlay (sampleRate, blockFrames, outputChannels);
    player.prepareToPlay (sampleRate, blockFrames);
    buildProject (*context);

    OfflineRenderer renderer (*context, player, mixer);
    juce::int64 frames = 0;
    // Summed over all iterations for realtime_x: three renders of 128 s in 6 s of work give 64.
    double seconds = 0.0;

    for (auto _ : state)
    {
        const auto started = std::chrono::steady_clock::now();
        // Built in every mode, so its set-up cost is part of passOnly too. It is destroyed after
        // `seconds` is updated, so clean-up counts in the benchmark's own time but not in
        // realtime_x.
        RenderSpool audio (sampleRate, 2, folder);

        frames = renderer.render ([&] (const juce::AudioBuffer<float>& block, int n)
        {
            benchmark::DoNotOptimize (block.getReadPointer (0));
            return output == passOnly || audio.append (block, n);
        });

        // The spool has to be finished after the last append and before createSource reads it
        // back.
        if (output != passOnly && ! audio.finish())
            state.SkipWithError ("the spool could not be written");

        if (output == wavFile || output == mp3File)
        {
            auto source = audio.createSource();
            const auto error = RenderFileWriter::write (*source, folder.getChildFile (output == wavFile ? "song.wav" : "song.mp3"), 256);

            if (error.isNotEmpty())
                state.SkipWithError (error.toRawUTF8());
        }

        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    }

    // 64 * 96000 = 6144000 frames; the value checked is that of the last iteration.
    if (frames != (juce::int64) bars * framesPerBar)
        state.SkipWithError ("the render has the wrong length");

    // Seconds of song rendered per second of work.
    state.counters["realtime_x"] = songSeconds * (double) state.iterations() / seconds;
    folder.deleteRecursively();
}

} // namespace

// A fixed count of three renders replaces the library's search for one, and wall-clock time also
// counts waiting for the disk.
BENCHMARK (BM_RenderArrangement)->ArgName ("output")->Arg (passOnly)->Arg (spool)->Arg (wavFile)->Arg (mp3File)
    ->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();
