#include "SampleFixtures.h"

#include "engine/SamplePlayerProcessor.h"
#include "samples/SampleTools.h"
#include "state/Ids.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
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

/** What the checks for a stop answered, thread by thread: how often they let the work go on,
    how often they did so while the stop was already there to see, and how often they stopped it. */
class StopChecks
{
public:
    void note (bool stopping, bool asked)
    {
        const std::lock_guard<std::mutex> held (lock);
        auto& thread = threads[std::this_thread::get_id()];
        ++(stopping ? thread.stopped : thread.wentOn);
        thread.wentOnAfterAsked += ! stopping && asked ? 1 : 0;

        if (! stopping)
            ++wentOn;
    }

    struct Thread
    {
        int wentOn = 0, wentOnAfterAsked = 0, stopped = 0;
    };

    std::map<std::thread::id, Thread> byThread() const
    {
        const std::lock_guard<std::mutex> held (lock);
        return threads;
    }

    std::atomic<int> wentOn { 0 };

private:
    mutable std::mutex lock;
    std::map<std::thread::id, Thread> threads;
};

// A stop of a long conversion, while two busy loops at normal priority share the cores of the
// loader's threads, is seen by the work at its next check, wherever it comes: once the stop is
// there to see, a thread's check lets the work go on at most once more (the check it was making
// as the stop came), a check stops it, and the work ends unfinished. A thread that did not look
// at the stop would go on check after check until its work was done.
TEST (LoaderStop, AStopWithEveryCoreBusyEndsTheWorkAtItsNextCheck)
{
    TempFolder files;
    const auto file = writeAudio (files / "long loop.wav", 2, 44100.0, 44100 * 40, sine (220.0, 44100.0));

    struct Kind
    {
        const char* shows;
        BoxType type;
        std::function<void (ConversionRig&)> start, stop;
        std::function<bool (ConversionRig&)> asked; // the flag the stop sets, as the work reads it
        std::function<bool (ConversionRig&)> landed; // the converted audio in the box's slot
    };

    const Kind kinds[] {
        { "the loader's load of the box", BoxType::loop,
          [] (ConversionRig& rig) { ASSERT_TRUE (rig.player.sampleLoader.loadBoxes ({ 1 })); },
          [] (ConversionRig& rig) { rig.player.sampleLoader.stopTask(); },
          [] (ConversionRig& rig) { return rig.player.sampleLoader.threadShouldExit(); },
          [] (ConversionRig& rig)
          {
              const juce::ScopedLock sl (rig.context.sampleLock);
              return &rig.context.getSample (1) != &rig.context.dummySlot;
          } },
        { "the loop conversion of a dropped file, which loads it converted", BoxType::sample,
          [] (ConversionRig& rig) { rig.tools.autoConvertToLoopsAsync ({ 1 }, {}); },
          [] (ConversionRig& rig) { rig.tools.stopConversion(); },
          [] (ConversionRig& rig) { return rig.tools.cancelRequested.load(); },
          nullptr },
    };

    // Raised, the threads get the cores the stop's thread gets; kept low they get a tenth of a
    // core against the busy loops. Either way they end at their next check.
    struct Mode
    {
        const char* shows;
        bool mayRaise;
    };

    const Mode modes[] {
        { "raised to the priority of the thread that stops it", true },
        { "kept low, where the user may not raise a thread", false },
    };

    // Stopped after so many checks that let the work go on: in the decode, the analysis, the
    // onsets and the stretch of the conversion (each does some 4,000 or more in all).
    const int stopAfterChecks[] { 1, 64, 1024, 2100 };

    const TwoCores twoCores;
    const BusyLoops busy;

    for (const auto& mode : modes)
    {
        std::unique_ptr<NoRaising> noRaising;

        if (! mode.mayRaise)
            noRaising = std::make_unique<NoRaising>();

        for (const auto& kind : kinds)
        {
            for (const int after : stopAfterChecks)
            {
                SCOPED_TRACE (juce::String (kind.shows) + ", " + mode.shows + ", stopped after " + juce::String (after) + " checks");
                ConversionRig rig (file, kind.type);
                StopChecks checks;
                rig.player.sampleLoader.onStopCheck = [&checks, &rig, &kind] (bool stopping)
                {
                    checks.note (stopping, kind.asked (rig));
                };

                // The guard only catches a hang: kept low behind the busy loops, on a machine busy
                // with other tests, the work may take minutes to come so far.
                kind.start (rig);
                ASSERT_TRUE (pumpUntil ([&] { return checks.wentOn.load() >= after; }, 900000));
                kind.stop (rig);
                EXPECT_FALSE (rig.player.sampleLoader.isThreadRunning());
                rig.player.sampleLoader.onStopCheck = nullptr;

                int stopped = 0;

                for (const auto& [id, thread] : checks.byThread())
                {
                    EXPECT_LE (thread.wentOnAfterAsked, 1) << "a thread went on after the stop, " << thread.wentOn << " checks in all";
                    stopped += thread.stopped;
                }

                EXPECT_GE (stopped, 1) << "no check saw the stop";
                EXPECT_TRUE (rig.cache.get().findChildFiles (juce::File::findFiles, false).isEmpty()) << "the conversion went on to its end";

                if (kind.landed != nullptr)
                {
                    EXPECT_FALSE (kind.landed (rig)) << "the load went on to its end";
                }
            }
        }
    }
}

} // namespace loader_stop_test
