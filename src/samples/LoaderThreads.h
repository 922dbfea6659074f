#pragma once

#include <algorithm>
#include <thread>

#if defined (__linux__)
 #include <sched.h>
#endif

/** How many threads the sample loader spreads a list of boxes over. */
namespace LoaderThreads
{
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
