#pragma once

// What the fuzz targets share: a check that aborts (so libFuzzer keeps the input) and a scratch
// folder of the process's own, in memory where the system has one.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <unistd.h>

namespace velmor::fuzz
{
inline void check (bool condition)
{
    if (! condition)
        std::abort();
}

inline juce::File scratchFolder()
{
    static const auto folder = []
    {
        const juce::File shm ("/dev/shm");
        auto f = (shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory))
                     .getChildFile ("velmor-fuzz-" + juce::String ((int) ::getpid()));
        f.createDirectory();
        return f;
    }();

    return folder;
}

/** The input written to a scratch file of the given name. */
inline juce::File inputFile (const juce::String& name, const uint8_t* data, size_t size)
{
    auto file = scratchFolder().getChildFile (name);
    check (file.replaceWithData (data, size));
    return file;
}
} // namespace velmor::fuzz
