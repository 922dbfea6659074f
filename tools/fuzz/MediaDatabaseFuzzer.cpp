// libFuzzer target for the media database loader: any file must load without harm,
// and what it loads must save and load again to the same number of entries.

#include "FuzzSupport.h"

#include "analysis/MediaDatabase.h"

using velmor::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Every input is saved (and synced) once: the scratch folder in memory keeps that fast.
    const auto input = velmor::fuzz::inputFile ("input.bin", data, size);
    const auto output = velmor::fuzz::scratchFolder().getChildFile ("output.bin");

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
