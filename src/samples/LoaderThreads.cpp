#include "samples/LoaderThreads.h"

namespace LoaderThreads
{
namespace
{
    thread_local const std::atomic<bool>* threadStopFlag = nullptr;

   #if defined (__linux__)
    long currentThread() noexcept
    {
        return (long) syscall (SYS_gettid);
    }

    // The nice value of a thread; `fallback` when it cannot be read.
    int niceOf (long thread, int fallback) noexcept
    {
        errno = 0;
        const int nice = getpriority (PRIO_PROCESS, (id_t) thread);
        return errno == 0 ? nice : fallback;
    }

    void setNice (long thread, int nice) noexcept
    {
        // Refused (EACCES) where the user may not raise a thread: it stays where it is.
        setpriority (PRIO_PROCESS, (id_t) thread, nice);
    }
   #else
    long currentThread() noexcept { return 0; }
   #endif
}

//==============================================================================
Group::Member::Member (Group& g) : group (g), thread (currentThread())
{
    const std::lock_guard<std::mutex> held (group.lock);

   #if defined (__linux__)
    if (group.raised)
        setNice (thread, group.raisedNice);
    else
        runInBackground();
   #else
    runInBackground();
   #endif

    group.threads.push_back (thread);
}

Group::Member::~Member()
{
    const std::lock_guard<std::mutex> held (group.lock);
    const auto it = std::find (group.threads.begin(), group.threads.end(), thread);

    if (it != group.threads.end())
        group.threads.erase (it);
}

void Group::lowerNewMembers()
{
    const std::lock_guard<std::mutex> held (lock);
    raised = false;
}

void Group::raiseToCaller()
{
   #if defined (__linux__)
    const int nice = niceOf (currentThread(), 0);

    // Under the lock no member can end, so no thread id is reused meanwhile.
    const std::lock_guard<std::mutex> held (lock);
    raised = true;
    raisedNice = nice;

    for (const auto thread : threads)
        if (niceOf (thread, nice) > nice)
            setNice (thread, nice);
   #endif
}

//==============================================================================
StopFlag::StopFlag (const std::atomic<bool>& flag) noexcept : previous (threadStopFlag)
{
    threadStopFlag = &flag;
}

StopFlag::~StopFlag()
{
    threadStopFlag = previous;
}

bool StopFlag::isSet() noexcept
{
    return threadStopFlag != nullptr && threadStopFlag->load();
}
} // namespace LoaderThreads
