// libFuzzer target for the processor state text (the holder's saved state, and the text inside
// a project file): any text must be read without harm, and a state that is read must write and
// read back to the same model.

#include "FuzzSupport.h"

#include "project/StateText.h"
#include "project/ProjectFile.h"
#include "state/ProgramData.h"
#include "state/TextFromBytes.h"

using velmor::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::ValueTree tree;
    juce::var model;

    if (ProjectFile::readState (textFromBytes (data, size), tree, model).failed())
        return 0;

    check (ProgramData::isProjectModel (model));

    const auto again = StateText::write (model, tree, {});
    juce::ValueTree tree2;
    juce::var model2;
    check (ProjectFile::readState (again, tree2, model2).wasOk());
    check (juce::JSON::toString (model2, true) == juce::JSON::toString (model, true));
    return 0;
}
