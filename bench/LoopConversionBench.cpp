#include "BenchLoops.h"

#include "app/MallocTuning.h"

#include "samples/SampleLoader.h"
#include "state/Context.h"

#include "support/TestHome.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

constexpr double sampleRate = 48000.0;
constexpr double loopSeconds = 32.0;
constexpr double ratio = 1.25;

// Times are CPU seconds (user and system) of the process doing the work, so other load on
// the machine does not count against either side.
struct Measured
{
    double seconds = 0.0;
    double peakMb = 0.0;
    double pageFaults = 0.0;   // minor page faults of our own work
    bool ok = false;
};

double since (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

double cpuSeconds (const rusage& usage)
{
    return (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6
         + (double) usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
}

double ownCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return cpuSeconds (usage);
}

// A "VmHWM" or "VmRSS" line of /proc/<pid>/status, in MiB.
double statusMb (const juce::String& pid, const char* key)
{
    const auto lines = juce::StringArray::fromLines (juce::File ("/proc/" + pid + "/status").loadFileAsString());
    for (const auto& line : lines)
        if (line.startsWith (key))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue() / 1024.0;
    return 0.0;
}

// Waits for the child, sampling its memory high-water mark (a process's own, so a spawned
// tool is not charged with the memory of the process that started it).
Measured waitFor (pid_t pid, std::chrono::steady_clock::time_point start)
{
    Measured m;

    if (pid <= 0)
        return m;

    int status = 0;
    rusage usage {};

    for (;;)
    {
        m.peakMb = std::max (m.peakMb, statusMb (juce::String (pid), "VmHWM"));
        const auto done = wait4 (pid, &status, WNOHANG, &usage);

        if (done == pid)
            break;
        if (done < 0)
            return {};

        usleep (5000);
    }

    juce::ignoreUnused (start);
    m.seconds = cpuSeconds (usage);
    m.ok = WIFEXITED (status) && WEXITSTATUS (status) == 0;
    return m;
}

// Runs work in a child process, so its time and peak memory are its own.
// Its peak counts only what the work added to the memory the child started with.
Measured inChild (const std::function<bool()>& work)
{
    int fds[2];
    if (pipe (fds) != 0)
        return {};

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();

    if (pid == 0)
    {
        const auto baseline = statusMb ("self", "VmRSS");
        rusage before {};
        getrusage (RUSAGE_SELF, &before);
        const auto began = ownCpuSeconds();
        const bool ok = work();
        rusage after {};
        getrusage (RUSAGE_SELF, &after);
        const double result[] = { ownCpuSeconds() - began, statusMb ("self", "VmHWM") - baseline,
                                  (double) (after.ru_minflt - before.ru_minflt) };
        [[maybe_unused]] auto written = write (fds[1], result, sizeof (result));
        _exit (ok ? 0 : 1);
    }

    auto m = waitFor (pid, start);
    double result[3] = {};
    if (read (fds[0], result, sizeof (result)) == (ssize_t) sizeof (result))
    {
        m.seconds = result[0];
        m.peakMb = result[1];
        m.pageFaults = result[2];
    }
    close (fds[0]);
    close (fds[1]);
    return m;
}

Measured runTool (const juce::StringArray& args)
{
    std::vector<std::string> storage;
    for (const auto& a : args)
        storage.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;

    if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return {};

    return waitFor (pid, start);
}

// Reads a 32 s stereo 48 kHz loop, converts it by 1.25 and writes the result, as the
// rubberband tool does with the same engine (R3, offline), and then loads it again from
// the conversion cache. Each runs in a process of its own: times and peaks are its own.
void BM_LoopConversion (benchmark::State& state)
{
    tuneMalloc();  // as the app runs
    velmor::test::ScopedTempHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = home.getHome().getChildFile ("bench");
    const auto cache = folder.getChildFile ("cache");
    cache.createDirectory();
    const auto source = velmor::bench::writeDrumLoop (folder.getChildFile ("loop.wav"), sampleRate, loopSeconds, 42, 55.0);
    const auto props = [] { auto* o = new juce::DynamicObject(); o->setProperty ("tempoRatio", ratio); return juce::var (o); }();

    Measured ours, tool, cached;
    std::vector<double> speedups;   // each iteration's conversion time over its cached reload's

    for (auto _ : state)
    {
        cache.deleteRecursively();
        cache.createDirectory();

        {
            Context context;
            context.config.cacheFolder = cache;
            SampleLoader loader (context);
            loader.outputSampleRate = sampleRate;
            ours = inChild ([&] { return loader.loadFileFromDisk (source.getFullPathName(), 1, props, false); });
        }

        tool = runTool ({ "rubberband", "-3", "-q", "-t", juce::String (ratio), source.getFullPathName(),
                          folder.getChildFile ("tool.wav").getFullPathName() });

        // Our conversion has written its cache file; a fresh loader now finds it there.
        {
            Context context;
            context.config.cacheFolder = cache;
            SampleLoader loader (context);
            loader.outputSampleRate = sampleRate;
            cached = inChild ([&]
            {
                const bool loaded = loader.loadFileFromDisk (source.getFullPathName(), 1, props, false);
                const auto& slot = context.getSample (1);
                return loaded && SampleBufferPool::contains (context.sampleBuffers, slot.bufferIndex)
                           && context.sampleBuffers[(size_t) slot.bufferIndex].fromCache;
            });
        }

        state.SetIterationTime (ours.seconds);
        speedups.push_back (ours.seconds / cached.seconds);
    }

    if (! ours.ok)
        state.SkipWithError ("the conversion failed");
    if (! cached.ok)
        state.SkipWithError ("the second load did not read the cache");
    if (! tool.ok)
        state.SkipWithError ("the rubberband tool did not run (Debian package rubberband-cli)");

    state.counters["realtime_factor"] = loopSeconds / ours.seconds;
    state.counters["peak_mb"] = ours.peakMb;
    state.counters["cli_realtime_factor"] = loopSeconds / tool.seconds;
    state.counters["cli_peak_mb"] = tool.peakMb;
    state.counters["ratio_vs_cli"] = ours.seconds / tool.seconds;
    // The median: a reload takes a few tens of milliseconds, so one iteration's ratio is noisy.
    std::sort (speedups.begin(), speedups.end());
    state.counters["cached_speedup"] = speedups.empty() ? 0.0 : speedups[speedups.size() / 2];
    state.counters["cached_page_faults"] = cached.pageFaults;
}

BENCHMARK (BM_LoopConversion)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);

} // namespace
