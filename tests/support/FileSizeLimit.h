#pragma once

#include <csignal>
#include <sys/resource.h>

namespace velmor::test
{

/** A disk that fills up part-way: while the object lives, this process cannot make a file larger
    than the given size. SIGXFSZ is ignored, so a write past the limit is cut short or fails with
    EFBIG, as one on a full disk is cut short or fails with ENOSPC. Works as any user. */
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        ::getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        active = ::setrlimit (RLIMIT_FSIZE, &limit) == 0;
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool active = false;

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;
};

} // namespace velmor::test
