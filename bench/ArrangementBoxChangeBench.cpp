#include "samples/SampleBuffer.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "ui/arrangement/TimelineDnD.h"

#include "support/TestHome.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>

/*
    One step of a knob drag in the box editor while the arrangement is open: the box changes and
    the arrangement hears it on the Context's box changes. A volume or a pan changes nothing the
    arrangement draws or plays, on a box that its runs name or on one they do not; a new name is
    drawn, so the arrangement is parsed again. Songs of 128 and 512 bars: eight loop groups
    whose four-bar runs follow each other, a one-shot on a sample track at every bar.
*/

namespace
{

constexpr int namedLoop = 1;
constexpr int namedSample = 20;
constexpr int unnamedBox = 100;

void addSlot (Context& context, int id, int frames)
{
    SampleBuffer buffer;
    buffer.audio.setSize (2, frames);
    buffer.length = frames;
    buffer.numChannels = 2;
    buffer.sampleRate = 48000.0;
    buffer.path = "/bench/" + juce::String (id) + ".wav";

    SampleData slot;
    slot.id = id;
    slot.bufferIndex = SampleBufferPool::store (context.sampleBuffers, buffer);
    slot.end = frames;
    context.sampleSlots.push_back (slot);
}

void putBox (Context& context, int id, const juce::String& json)
{
    context.setBox (id, juce::JSON::parse (json));
}

void buildSong (Context& context, int bars)
{
    context.settings.setProperty (id_bpm, 120, nullptr);

    for (int g = 1; g <= 8; ++g)
    {
        putBox (context, g, R"({"type": 6, "id": )" + juce::String (g) + R"(, "group": )" + juce::String (g)
                                + R"(, "length": 4, "loop": true, "bpm": 120, "vol": 100, "name": "Loop )" + juce::String (g) + "\"}");
        addSlot (context, g, 4 * 96000);
    }

    putBox (context, namedSample, R"({"type": 5, "id": 20, "name": "Kick", "vol": 100})");
    addSlot (context, namedSample, 8000);
    putBox (context, unnamedBox, R"({"type": 5, "id": 100, "name": "Aside", "vol": 100})");
    addSlot (context, unnamedBox, 8000);

    juce::Array<juce::var> rows;

    for (int row = 0; row < bars; ++row)
    {
        juce::Array<juce::var> loops;

        for (int g = 1; g <= 8; ++g)
            loops.add (row % 4 == 0 ? g : 0);

        auto* hit = new juce::DynamicObject();
        hit->setProperty (id_i, namedSample);

        auto* object = new juce::DynamicObject();
        object->setProperty (id_l, loops);
        object->setProperty (id_s, juce::Array<juce::var> { juce::var (hit), juce::var (new juce::DynamicObject()),
                                                            juce::var (new juce::DynamicObject()), juce::var (new juce::DynamicObject()) });
        rows.add (juce::var (object));
    }

    context.data.getDynamicObject()->setProperty (id_timeline, rows);
}

enum Step { volumeOnNamedLoop, volumeOnNamedSample, volumeOnUnnamedBox, panOnNamedLoop, renameNamedLoop };

void BM_ArrangementBoxStep (benchmark::State& state, Step step)
{
    const int bars = (int) state.range (0);
    velmor::test::ScopedTempHome home;
    juce::ScopedJuceInitialiser_GUI gui;

    auto context = std::make_unique<Context>();
    buildSong (*context, bars);

    TimelineDnD grid { ArrangementEngine { *context, nullptr, nullptr, {}, {} } };
    grid.setBounds (0, 0, 462, 530);
    grid.updateTimes (false);
    grid.projectReady = true;

    if (context->timelineRuns.size() != bars)
        state.SkipWithError ("the song was not parsed");

    const int box = step == volumeOnNamedSample ? namedSample : step == volumeOnUnnamedBox ? unnamedBox : namedLoop;
    const int parsesBefore = context->timelineParser.getParseCount();
    int n = 0;

    for (auto _ : state)
    {
        ++n;
        context->editBox (box, [step, n] (juce::DynamicObject& o)
        {
            if (step == renameNamedLoop)
                o.setProperty (id_name, n % 2 == 0 ? "Take A" : "Take B");
            else if (step == panOnNamedLoop)
                o.setProperty (id_pan, n % 2 == 0 ? 10 : -10);
            else
                o.setProperty (id_vol, n % 2 == 0 ? 80 : 81);
        });
    }

    // Parses a step: 1 where the arrangement reads what changed, else 0.
    state.counters["parses_per_step"] = (double) (context->timelineParser.getParseCount() - parsesBefore) / std::max (1, n);
}

} // namespace

BENCHMARK_CAPTURE (BM_ArrangementBoxStep, VolumeOfANamedLoop, volumeOnNamedLoop)->ArgName ("bars")->Arg (128)->Arg (512)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_ArrangementBoxStep, VolumeOfANamedSample, volumeOnNamedSample)->ArgName ("bars")->Arg (128)->Arg (512)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_ArrangementBoxStep, PanOfANamedLoop, panOnNamedLoop)->ArgName ("bars")->Arg (128)->Arg (512)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_ArrangementBoxStep, VolumeOfAnUnnamedBox, volumeOnUnnamedBox)->ArgName ("bars")->Arg (128)->Arg (512)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_ArrangementBoxStep, NameOfANamedLoop, renameNamedLoop)->ArgName ("bars")->Arg (128)->Arg (512)
    ->Unit (benchmark::kMicrosecond);
