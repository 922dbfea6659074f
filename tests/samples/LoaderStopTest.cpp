#include "SampleFixtures.h"

#include "engine/SamplePlayerProcessor.h"
#include "samples/SampleTools.h"
#include "state/Ids.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace velmor::test;

namespace loader_stop_test
{

/** Pins the calling thread, and with it every thread it starts from now on, to the first two
    of its cores; its own cores come back at the end. */
class TwoCores
{
public:
    TwoCores()
    {
        CPU_ZERO (&own);
        sched_getaffinity (0, sizeof (own), &own);

        cpu_set_t two;
        CPU_ZERO (&two);

        for (size_t cpu = 0, taken = 0; cpu < (size_t) CPU_SETSIZE && taken < 2; ++cpu)
        {
            if (CPU_ISSET (cpu, &own))
            {
                CPU_SET (cpu, &two);
                ++taken;
            }
        }

        sched_setaffinity (0, sizeof (two), &two);
    }

    ~TwoCores() { sched_setaffinity (0, sizeof (own), &own); }

private:
    cpu_set_t own;
};

/** Two threads that keep the cores of the thread that starts them busy, at its priority. */
class BusyLoops
{
public:
    BusyLoops()
    {
        for (int i = 0; i < 2; ++i)
        {
            threads.emplace_back ([this]
            {
                volatile double x = 1.0;

                while (! done.load (std::memory_order_relaxed))
                    x = x * 1.0000001 + 1e-9;
            });
        }
    }

    ~BusyLoops()
    {
        done = true;

        for (auto& thread : threads)
            thread.join();
    }

private:
    std::atomic<bool> done { false };
    std::vector<std::thread> threads;
};

/** While it lives, the calling thread and the threads it starts may not raise another thread's
    priority, as for a user without the right to and with a nice limit of 0 (the default):
    CAP_SYS_NICE is left out of the thread's effective capabilities. */
class NoRaising
{
public:
    NoRaising()
    {
        if (syscall (SYS_capget, &header, data) != 0)
            return;

        const auto bit = 1u << (CAP_SYS_NICE % 32);
        auto& word = data[CAP_SYS_NICE / 32];
        hadIt = (word.effective & bit) != 0;
        word.effective &= ~bit;
        syscall (SYS_capset, &header, data);

        getrlimit (RLIMIT_NICE, &limit);
        const rlimit none { 0, limit.rlim_max };
        setrlimit (RLIMIT_NICE, &none);
    }

    ~NoRaising()
    {
        setrlimit (RLIMIT_NICE, &limit);

        if (hadIt)
        {
            data[CAP_SYS_NICE / 32].effective |= 1u << (CAP_SYS_NICE % 32);
            syscall (SYS_capset, &header, data);
        }
    }

private:
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[2] {};
    rlimit limit {};
    bool hadIt = false;
};

/** A project with box 1 on a long file that converts for many seconds, and the loop conversion
    of the grid's file drops. */
struct ConversionRig
{
    ConversionRig (const juce::File& file, BoxType type)
    {
        context.config.cacheFolder = cache.get();
        player.sampleLoader.outputSampleRate = 48000.0; // the conversion resamples too
        auto box = BoxObjects::getBoxById (context.data, 1);
        auto* object = box.getDynamicObject();
        object->setProperty (id_type, (int) type);
        object->setProperty (id_id, 1);
        object->setProperty (id_filePath, file.getFullPathName());
        object->setProperty (id_tempoRatio, 1.25);
    }

    TempFolder cache;
    Context context;
    SamplePlayerProcessor player { context };
    SampleTools tools { context, player };
};

// A stop of a long conversion, while two busy loops at normal priority share the cores of the
// loader's threads, returns in a moment: the window that waits for it never freezes. The limit
// only guards against waits of seconds; the times are printed.
TEST (LoaderStop, AStopWithEveryCoreBusyReturnsSoon)
{
    TempFolder files;
    const auto file = writeAudio (files / "long loop.wav", 2, 44100.0, 44100 * 40, sine (220.0, 44100.0));

    struct Kind
    {
        const char* shows;
        BoxType type;
        std::function<void (ConversionRig&)> start, stop;
    };

    const Kind kinds[] {
        { "the loader's load of the box", BoxType::loop,
          [] (ConversionRig& rig) { ASSERT_TRUE (rig.player.sampleLoader.loadBoxes ({ 1 })); },
          [] (ConversionRig& rig) { rig.player.sampleLoader.stopTask(); } },
        { "the loop conversion of a dropped file, which loads it converted", BoxType::sample,
          [] (ConversionRig& rig) { rig.tools.autoConvertToLoopsAsync ({ 1 }, {}); },
          [] (ConversionRig& rig) { rig.tools.stopConversion(); } },
    };

    // Raised, the threads stop within a fraction of a second. Kept low they get a tenth of a
    // core against the busy loops (less on a machine busy with other tests too), and the stop
    // waits for a few milliseconds of their work: the limit leaves room for that, far below the
    // minutes the loop conversion took when its load did not look at the stop.
    struct Mode
    {
        const char* shows;
        bool mayRaise;
        double limitMs;
    };

    const Mode modes[] {
        { "raised to the priority of the thread that stops it", true, 2500.0 },
        { "kept low, where the user may not raise a thread", false, 5000.0 },
    };

    const int stopAfterMs[] { 50, 400, 1500, 3000 };

    const TwoCores twoCores;
    const BusyLoops busy;

    for (const auto& mode : modes)
    {
        std::unique_ptr<NoRaising> noRaising;

        if (! mode.mayRaise)
            noRaising = std::make_unique<NoRaising>();

        for (const auto& kind : kinds)
        {
            for (const int after : stopAfterMs)
            {
                SCOPED_TRACE (juce::String (kind.shows) + ", " + mode.shows + ", stopped after " + juce::String (after) + " ms");
                ConversionRig rig (file, kind.type);

                kind.start (rig);
                pumpUntil ([] { return false; }, after);

                const auto begin = std::chrono::steady_clock::now();
                kind.stop (rig);
                const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - begin).count();

                std::cout << "stop of " << kind.shows << ", " << mode.shows << ", after " << after << " ms: " << ms
                          << " ms\n";
                EXPECT_LT (ms, mode.limitMs) << "the window would freeze";
                EXPECT_FALSE (rig.player.sampleLoader.isThreadRunning());
            }
        }
    }
}

} // namespace loader_stop_test
