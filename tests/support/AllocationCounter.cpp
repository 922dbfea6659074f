/*
 * Counts allocations and watches for a free through hooks that AddressSanitizer calls on
 * allocating and freeing. Once installed, the hooks stay in place, so thread-local counters and an
 * atomic pointer decide whether a call matters. In other builds the functions return -1 or false
 * without running work.
 */
#include "support/AllocationCounter.h"

#include <atomic>
#include <cstddef>

// gcc names AddressSanitizer with a macro, clang as a feature.
#if defined(__SANITIZE_ADDRESS__)
 #define VELMOR_COUNTS_ALLOCATIONS 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define VELMOR_COUNTS_ALLOCATIONS 1
 #endif
#endif

#if defined(VELMOR_COUNTS_ALLOCATIONS)
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                         void (*) (const volatile void*));
#endif

namespace velmor::test
{

#if defined(VELMOR_COUNTS_ALLOCATIONS)
namespace
{
    // Kept per thread, so what other threads allocate while work runs is not counted.
    thread_local bool counting = false;
    thread_local int count = 0;
    thread_local long long bytes = 0;

    void onAllocation (const volatile void*, size_t size)
    {
        if (counting)
        {
            ++count;
            bytes += (long long) size;
        }
    }

    std::atomic<const char*> watched { nullptr };
    const std::function<void()>* watcher = nullptr;

    void onFree (const volatile void* block)
    {
        const auto* inside = watched.load();

        if (inside == nullptr || block == nullptr)
            return;

        // The hook is given no block size, so distance decides: with a block at 1000, an inside of
        // 1040 matches (offset 40) and 1300 does not (offset 300).
        const auto offset = inside - (const char*) block;

        // Clearing watched in one atomic step before the call keeps it to one call, even when
        // threads free together or the watcher itself frees memory.
        if (offset >= 0 && offset <= 256 && watched.compare_exchange_strong (inside, nullptr))
            (*watcher)();
    }

    bool installHooks()
    {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks (onAllocation, onFree) != 0;
        return installed;
    }

    // Runs `work` with the allocations of this thread counted.
    void countDuring (const std::function<void()>& work)
    {
        count = 0;
        bytes = 0;
        counting = true;
        work();
        counting = false;
    }
}

int allocationsDuring (const std::function<void()>& work)
{
    if (! installHooks())
        return -1;

    countDuring (work);
    return count;
}

long long bytesAllocatedDuring (const std::function<void()>& work)
{
    if (! installHooks())
        return -1;

    countDuring (work);
    return bytes;
}

bool watchingFreeOf (const void* inside, const std::function<void()>& onFree, const std::function<void()>& work)
{
    if (! installHooks())
        return false;

    watcher = &onFree;
    // Set after watcher, since a hook on another thread may call through watcher as soon as it
    // sees this pointer.
    watched.store ((const char*) inside);
    work();
    watched.store (nullptr);
    watcher = nullptr;
    return true;
}
#else
int allocationsDuring (const std::function<void()>& work)
{
    (void) work;
    return -1;
}

long long bytesAllocatedDuring (const std::function<void()>& work)
{
    (void) work;
    return -1;
}

bool watchingFreeOf (const void* inside, const std::function<void()>& onFree, const std::function<void()>& work)
{
    (void) inside;
    (void) onFree;
    (void) work;
    return false;
}
#endif

} // namespace velmor::test
