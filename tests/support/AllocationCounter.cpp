#include "support/AllocationCounter.h"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                         void (*) (const volatile void*));
#endif

namespace velmor::test
{

#if defined(__SANITIZE_ADDRESS__)
namespace
{
    thread_local bool counting = false;
    thread_local int count = 0;

    void onAllocation (const volatile void*, size_t)
    {
        if (counting)
            ++count;
    }

    void onFree (const volatile void*) {}

    bool installHooks()
    {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks (onAllocation, onFree) != 0;
        return installed;
    }
}

int allocationsDuring (const std::function<void()>& work)
{
    if (! installHooks())
        return -1;

    count = 0;
    counting = true;
    work();
    counting = false;
    return count;
}
#else
int allocationsDuring (const std::function<void()>& work)
{
    (void) work;
    return -1;
}
#endif

} // namespace velmor::test
