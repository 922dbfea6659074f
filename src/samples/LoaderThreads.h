#pragma once

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#if defined (__linux__)
 #include <sched.h>
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

/** How many threads the sample loader spreads a list of boxes over, and how they yield to
    the audio and message threads. */
namespace LoaderThreads
{
    /** The nice value that loading and conversion threads run at on Linux, where JUCE's
        thread priorities change nothing: below the audio and message threads, so a cold load
        of many loops takes the cores those leave and never delays a block. */
    constexpr int backgroundNice = 10;

    /** Lowers the calling thread to backgroundNice (Linux; elsewhere its threads start at
        JUCE's background priority). A thread already lower is left as it is. */
    inline void runInBackground() noexcept
    {
       #if defined (__linux__)
        const auto thread = (id_t) syscall (SYS_gettid);
        errno = 0;
        const int current = getpriority (PRIO_PROCESS, thread);

        if (errno == 0 && current < backgroundNice)
            setpriority (PRIO_PROCESS, thread, backgroundNice);
       #endif
    }

    /** The threads that one owner runs at backgroundNice: a loader's task and its helpers, a
        loop conversion, a preview load. Each counts itself in while it runs, so that a stop
        can raise them back to the priority of the thread that waits for them: with every core
        busy, a thread at backgroundNice gets a tenth of a core, and the stop would wait ten
        times as long as the work to the next check takes. A system that lets no thread raise
        another (an unprivileged user on Linux without a nice limit) keeps them where they are;
        the work then still looks at the stop flag every few milliseconds. */
    class Group
    {
    public:
        /** Counts the calling thread in until destroyed, at backgroundNice, or at the raised
            priority once a stop raised the group. */
        class Member
        {
        public:
            explicit Member (Group& group);
            ~Member();

        private:
            Group& group;
            long thread = 0;

            Member (const Member&) = delete;
            Member& operator= (const Member&) = delete;
        };

        /** A new run: threads that count in from now on run at backgroundNice again. */
        void lowerNewMembers();

        /** Raises every thread counted in, and every one that counts in until the next run, to
            the nice value of the calling thread, as far as the system allows. */
        void raiseToCaller();

    private:
        std::mutex lock;
        std::vector<long> threads;
        bool raised = false;
        int raisedNice = 0;
    };

    /** Makes `flag` a stop request for the loads the calling thread makes while this lives,
        as the loader's own stop request is (a worker thread of another owner, which has a
        flag of its own). */
    class StopFlag
    {
    public:
        explicit StopFlag (const std::atomic<bool>& flag) noexcept;
        ~StopFlag();

        /** True when the calling thread has a stop flag and it is set. */
        static bool isSet() noexcept;

    private:
        const std::atomic<bool>* previous;

        StopFlag (const StopFlag&) = delete;
        StopFlag& operator= (const StopFlag&) = delete;
    };

    /** The cores the calling thread may run on (its affinity), at least 1. */
    inline int availableCores() noexcept
    {
       #if defined (__linux__)
        cpu_set_t set;
        CPU_ZERO (&set);

        if (sched_getaffinity (0, sizeof (set), &set) == 0)
            return std::max (1, CPU_COUNT (&set));
       #endif

        return std::max (1, (int) std::thread::hardware_concurrency());
    }

    /** Helper threads beside the loader's own for `groups` files on `cores` cores: one thread per
        core in all, never more threads than files. */
    inline int helpersFor (int groups, int cores) noexcept
    {
        return std::max (0, std::min (groups, cores) - 1);
    }
}
