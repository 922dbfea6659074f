// libFuzzer target for project files (".vlm"): any file must open without harm, a state that
// opens must be a project model of 8 pages of 64 boxes, and a project that opens must save and
// open again, signed, to the same state.

#include "FuzzSupport.h"

#include "project/ProjectFile.h"
#include "project/StateText.h"
#include "state/Encryption.h"
#include "state/Ids.h"
#include "state/ProgramData.h"

using velmor::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const Encryption signer;
    const auto file = velmor::fuzz::inputFile ("input.vlm", data, size);

    juce::String signedText;

    if (ProjectFile::read (file, signedText).failed())
        return 0;

    signer.checkSignature (signedText);

    const auto stateText = ProjectFile::withoutSignature (signedText);
    juce::ValueTree tree;
    juce::var model;

    if (ProjectFile::readState (stateText, tree, model).failed())
        return 0;

    check (ProgramData::isProjectModel (model) && tree.isValid());

    // Saved as the program saves it (the model and the tree's properties written anew), it
    // opens again, signed, to the same model and properties.
    std::vector<juce::Identifier> ids;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (const auto id = tree.getPropertyName (i); id != id_data && id != id_version)
            ids.push_back (id);

    const auto saved = velmor::fuzz::scratchFolder().getChildFile ("saved.vlm");
    check (ProjectFile::write (saved, StateText::write (model, tree, ids), signer).wasOk());

    juce::String savedText;
    check (ProjectFile::read (saved, savedText).wasOk());
    check (signer.checkSignature (savedText));

    juce::ValueTree savedTree;
    juce::var savedModel;
    check (ProjectFile::readState (ProjectFile::withoutSignature (savedText), savedTree, savedModel).wasOk());
    check (juce::JSON::toString (savedModel, true) == juce::JSON::toString (model, true));

    for (const auto& id : ids)
        check (savedTree.getProperty (id).toString() == tree.getProperty (id).toString());

    return 0;
}
