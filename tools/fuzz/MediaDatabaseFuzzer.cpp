// libFuzzer target for the media database loader: any file must load without harm,
// and what it loads must save and load again to the same number of entries.
// Build and run with tools/fuzz/build_fuzzers.sh and tools/fuzz/run_fuzzers.sh.

#include "analysis/MediaDatabase.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace
{
void check (bool condition)
{
    if (! condition)
        std::abort();
}

juce::File scratchFile (const char* name)
{
    // Every input is saved (and synced) once: a memory-backed folder keeps that fast.
    static const auto folder = [] {
        const juce::File shm ("/dev/shm");
        auto f = (shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory))
                     .getChildFile ("velmor-mediadb-fuzz-" + juce::String ((int) ::getpid()));
        f.createDirectory();
        return f;
    }();

    return folder.getChildFile (name);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto input = scratchFile ("input.bin");
    const auto output = scratchFile ("output.bin");
    check (input.replaceWithData (data, size));

    MediaDatabase db;
    db.loadFile (input);
    check (db.getNumRecords() <= MediaDatabase::maxRecords);

    check (db.save (output));
    MediaDatabase again;
    again.loadFile (output);
    check (again.getNumRecords() == db.getNumRecords());
    check (again.getScannedFolders().size() == db.getScannedFolders().size());
    check (! again.isDirty());
    return 0;
}
