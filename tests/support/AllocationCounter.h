#pragma once

#include <functional>

namespace velmor::test
{

/** Runs `work` on this thread and returns how many heap allocations it made (malloc and every form
    of operator new), or -1 when this build cannot count them. Counting goes through
    AddressSanitizer's allocator hooks, so the global allocation functions stay ASan's own and its
    new/delete mismatch checks keep working. */
int allocationsDuring (const std::function<void()>& work);

/** Runs `work` on this thread and returns how many bytes its heap allocations asked for in all
    (at least the most it held at once), or -1 when this build cannot count them. */
long long bytesAllocatedDuring (const std::function<void()>& work);

/** Runs `work` on this thread; when any thread frees a heap block that starts at most 256 bytes
    before `inside`, calls `onFree` there, once, before the block is freed. Returns false when
    this build cannot watch frees (`work` then does not run). */
bool watchingFreeOf (const void* inside, const std::function<void()>& onFree, const std::function<void()>& work);

} // namespace velmor::test
