#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace velmor::test
{

/** The modification time of `file` to the nanosecond. */
inline timespec modifiedAt (const juce::File& file)
{
    struct stat info {};
    ::stat (file.getFullPathName().toRawUTF8(), &info);
    return info.st_mtim;
}

/** Gives `file` the modification time `time`, to the nanosecond, as cp -p and rsync -t do. */
inline bool setModified (const juce::File& file, timespec time)
{
    const timespec times[2] { time, time };
    return ::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0) == 0;
}

/** `time` moved on by `ms` milliseconds within its second, as a second write in that second. */
inline timespec laterInTheSameSecond (timespec time, int ms)
{
    time.tv_nsec = (time.tv_nsec + ms * 1000000L) % 1000000000L;
    return time;
}

} // namespace velmor::test
