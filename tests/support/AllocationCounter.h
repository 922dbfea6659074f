#pragma once

#include <functional>

namespace velmor::test
{

/** Runs `work` on this thread and returns how many heap allocations it made (malloc and every form
    of operator new), or -1 when this build cannot count them. Counting goes through
    AddressSanitizer's allocator hooks, so the global allocation functions stay ASan's own and its
    new/delete mismatch checks keep working. */
int allocationsDuring (const std::function<void()>& work);

} // namespace velmor::test
