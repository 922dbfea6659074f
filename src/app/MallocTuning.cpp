/*
 * Fixes glibc's mmap and trim thresholds, which also ends their automatic adjustment at run time.
 */
#include "app/MallocTuning.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined (__GLIBC__)
 #include <malloc.h>
#endif

void tuneMalloc() noexcept
{
   #if defined (__GLIBC__)
    mallopt (M_MMAP_THRESHOLD, 32 << 20);
    mallopt (M_TRIM_THRESHOLD, 128 << 10);
   #endif
}
