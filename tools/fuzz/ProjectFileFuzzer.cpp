// libFuzzer target for project files (".vlm"): any file must open without harm, and a state
// that opens must be a project model of 8 pages of 64 boxes.
// Build and run with tools/fuzz/build_fuzzers.sh and tools/fuzz/run_fuzzers.sh.

#include "FuzzSupport.h"

#include "project/ProjectFile.h"
#include "state/Encryption.h"
#include "state/ProgramData.h"

using velmor::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = velmor::fuzz::inputFile ("input.vlm", data, size);

    juce::String signedText;

    if (ProjectFile::read (file, signedText).failed())
        return 0;

    Encryption().checkSignature (signedText);

    juce::ValueTree tree;
    juce::var model;

    if (ProjectFile::readState (ProjectFile::withoutSignature (signedText), tree, model).wasOk())
        check (ProgramData::isProjectModel (model) && tree.isValid());

    return 0;
}
