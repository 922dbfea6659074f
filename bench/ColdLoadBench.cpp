// The cold load of a project's loops: every loop converted to the project's tempo through
// Rubber Band, the conversion cache empty, by the loader's task on one core and on every core
// (the loader runs one thread per core it may use). Times are wall-clock seconds of the whole
// task; `speedup` is one core's time over all cores' time.

#include "BenchLoops.h"

#include "app/MallocTuning.h"

#include "samples/LoaderThreads.h"
#include "samples/SampleLoader.h"
#include "state/BoxObjects.h"
#include "state/Context.h"
#include "state/Ids.h"

#include "support/MessagePump.h"
#include "support/TestHome.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <thread>

#include <sched.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double loopSeconds = 4.0;
constexpr int numLoops = 24;

// The first core of `cores`, alone.
cpu_set_t firstOf (const cpu_set_t& cores)
{
    cpu_set_t one;
    CPU_ZERO (&one);

    for (size_t core = 0; core < (size_t) CPU_SETSIZE; ++core)
    {
        if (CPU_ISSET (core, &cores))
        {
            CPU_SET (core, &one);
            break;
        }
    }

    return one;
}

// Loads every loop of `loops` on the cores `cores` (this thread and the loader's threads it
// starts run there) into a fresh Context with an empty cache; returns the seconds the task took,
// or a negative number when a loop did not load.
double coldLoad (const juce::Array<juce::File>& loops, const juce::File& cache, const cpu_set_t& cores)
{
    if (sched_setaffinity (0, sizeof (cores), &cores) != 0)
        return -1.0;

    cache.deleteRecursively();
    cache.createDirectory();

    Context context;
    context.config.cacheFolder = cache;
    SampleLoader loader (context);
    loader.outputSampleRate = sampleRate;
    loader.audioReady = true;

    juce::Array<int> ids;

    for (int i = 0; i < loops.size(); ++i)
    {
        const int id = i + 1;
        auto* box = BoxObjects::getBoxById (context.data, id).getDynamicObject();
        box->setProperty (id_type, (int) BoxType::loop);
        box->setProperty (id_id, id);
        box->setProperty (id_filePath, loops[i].getFullPathName());
        box->setProperty (id_tempoRatio, 1.25);
        ids.add (id);
    }

    const auto start = std::chrono::steady_clock::now();

    if (! loader.loadBoxes (ids))
        return -1.0;

    const bool done = velmor::test::pumpMessagesUntil ([&]
    {
        return ! loader.busy.load() && ! loader.isThreadRunning() && ! loader.boxEdits.hasPending();
    }, 600000);

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    for (const auto id : ids)
        if (&context.getSample (id) == &context.dummySlot)
            return -1.0;

    return done ? seconds : -1.0;
}

void BM_ColdLoad (benchmark::State& state)
{
    tuneMalloc();  // as the app runs
    velmor::test::ScopedTempHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = home.getHome().getChildFile ("bench");
    folder.createDirectory();
    const auto cache = folder.getChildFile ("cache");

    juce::Array<juce::File> loops;

    for (int i = 0; i < numLoops; ++i)
        loops.add (velmor::bench::writeDrumLoop (folder.getChildFile ("loop" + juce::String (i) + ".wav"), sampleRate, loopSeconds,
                                                 i + 1, 55.0 * (1 + i % 5)));

    cpu_set_t all;
    CPU_ZERO (&all);
    sched_getaffinity (0, sizeof (all), &all);
    const auto first = firstOf (all);
    const int cores = LoaderThreads::availableCores();
    double one = 0.0, many = 0.0;

    for (auto _ : state)
    {
        one = coldLoad (loops, cache, first);
        many = coldLoad (loops, cache, all);
        state.SetIterationTime (many);
    }

    sched_setaffinity (0, sizeof (all), &all);

    if (one <= 0.0 || many <= 0.0)
        state.SkipWithError ("a loop did not load");

    state.counters["cores"] = cores;
    state.counters["one_thread_s"] = one;
    state.counters["all_threads_s"] = many;
    state.counters["speedup"] = one / many;
    state.counters["speedup_per_core"] = one / many / cores;
}

BENCHMARK (BM_ColdLoad)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);

} // namespace
