#pragma once

#include <algorithm>
#include <cerrno>
#include <thread>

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
