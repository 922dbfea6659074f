/*
 * Turns one stat call on an absolute path into a comparable stamp, or into the default one, whose
 * exists is false, when no regular file is found.
 */
#include "samples/FileStamp.h"

#include <sys/stat.h>

FileStamp FileStamp::of (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};

    struct stat info {};

    if (::stat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};

    // Seconds are widened before multiplying, as a 32-bit product would overflow beyond two
    // seconds.
    auto nanoseconds = [] (const timespec& t) { return (juce::int64) t.tv_sec * 1000000000 + (juce::int64) t.tv_nsec; };

    FileStamp stamp;
    stamp.exists = true;
    stamp.size = (juce::int64) info.st_size;
   #if JUCE_MAC
    stamp.modifiedNs = nanoseconds (info.st_mtimespec);
    stamp.changedNs = nanoseconds (info.st_ctimespec);
   #else
    stamp.modifiedNs = nanoseconds (info.st_mtim);
    stamp.changedNs = nanoseconds (info.st_ctim);
   #endif
    stamp.device = (juce::uint64) info.st_dev;
    stamp.inode = (juce::uint64) info.st_ino;
    return stamp;
}
