#pragma once

// What the fuzz targets share: a check that aborts (so libFuzzer keeps the input) and a scratch
// folder of the process's own, in memory where the system has one.

#include <juce_core/juce_core.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace velmor::fuzz
{
inline void check (bool condition)
{
    if (! condition)
        std::abort();
}

/** "velmor-fuzz-<pid>" in shared memory (or the temporary folder), made on first use and
    deleted when the process ends normally. A job that crashed cannot delete its own, so the
    folders of processes that no longer run are deleted when the next one is made. */
class ScratchFolder
{
public:
    static constexpr const char* prefix = "velmor-fuzz-";

    ScratchFolder()
    {
        const juce::File shm ("/dev/shm");
        const auto parent = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);

        for (const auto& stale : parent.findChildFiles (juce::File::findDirectories, false, juce::String (prefix) + "*"))
        {
            const auto pid = stale.getFileName().fromFirstOccurrenceOf (prefix, false, false).getIntValue();

            if (pid > 0 && ::kill (pid, 0) != 0 && errno == ESRCH)
                stale.deleteRecursively();
        }

        folder = parent.getChildFile (prefix + juce::String ((int) ::getpid()));
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    const juce::File& get() const noexcept { return folder; }

private:
    juce::File folder;
};

inline juce::File scratchFolder()
{
    static const ScratchFolder folder;
    return folder.get();
}

/** Points HOME and XDG_CONFIG_HOME into the scratch folder, so that what a target's program
    parts keep in the user's folders goes with it. Call before anything looks a user folder up. */
inline void scratchHome()
{
    const auto home = scratchFolder().getChildFile ("home");
    home.getChildFile (".config").createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
}

/** A member to put first in a target's rig, so that its home is in place before the rest. */
struct ScratchHome
{
    ScratchHome() { scratchHome(); }
};

/** The input written to a scratch file of the given name. */
inline juce::File inputFile (const juce::String& name, const uint8_t* data, size_t size)
{
    auto file = scratchFolder().getChildFile (name);
    check (file.replaceWithData (data, size));
    return file;
}
} // namespace velmor::fuzz
