#pragma once

#include <juce_core/juce_core.h>

/** What a file on disk is, as far as stat tells: a later stamp that differs means the file
    may hold other bytes. Its size, its modification and inode change times to the precision
    the file system keeps, and its inode: a file rewritten within one second, given its old
    time back (cp -p, rsync -t), made readable again or replaced by a rename all differ. A
    path that is no regular file (missing, a folder, a dangling link) stamps as missing. */
struct FileStamp
{
    bool exists = false;
    juce::int64 size = 0;
    juce::int64 modifiedNs = 0, changedNs = 0;
    juce::uint64 device = 0, inode = 0;

    /** The stamp of the file at `path`, following links; missing for a relative path. */
    static FileStamp of (const juce::String& path);

    bool operator== (const FileStamp&) const = default;
};
