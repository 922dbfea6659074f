// Helper of the end-to-end tests: writes a signed project file, reads back what the app saved as
// its processor state in the holder's settings file, and reads a saved project file.
//
//   velmor_project_probe write <file.vlm> <name of box 1>
//   velmor_project_probe saved <Velmor.settings> <state property>
//   velmor_project_probe saved-box <Velmor.settings> <box id>     prints the box's name
//   velmor_project_probe mediadb <mediadb.bin> count   prints the number of records of a media database
//   velmor_project_probe loops <file.vlm> <count>   a project of <count> loop boxes, each with a
//                                                   WAV file of its own beside the project, played
//                                                   at 100 BPM from 120 BPM files, as the import and
//                                                   the tempo conversion write them
//   velmor_project_probe vlm <file.vlm> <what>...   prints from a saved project file, whose
//                                                   signature must hold, a line for each <what>:
//       <property>          a saved settings property ("projectNotes", "timelineEnd", "soloGroup1")
//       model:<key>         a key of the project model as JSON ("model:timeline")
//       box:<id>            box <id> (1 to 512) as JSON
//       box:<id>:<key>      one property of box <id>, JSON for a list or an object

#include "analysis/MediaDatabase.h"
#include "project/ProjectFile.h"
#include "project/StateText.h"
#include "state/BoxObjects.h"
#include "state/Encryption.h"
#include "state/Ids.h"
#include "state/ProgramData.h"
#include "support/LoopProject.h"

#include <cstdio>

namespace
{
int usage()
{
    std::fputs ("usage: velmor_project_probe write <file.vlm> <box name> | saved <settings> <property> | "
                "saved-box <settings> <box id> | mediadb <mediadb.bin> count | loops <file.vlm> <count> | "
                "vlm <file.vlm> <what>...\n", stderr);
    return 2;
}

int write (const juce::File& file, const juce::String& boxName)
{
    auto model = ProgramData::createDefault();

    if (auto* box = BoxObjects::getBoxById (model, 1).getDynamicObject())
    {
        box->setProperty (id_type, 7);
        box->setProperty (id_name, boxName);
    }

    juce::ValueTree settings ("settings");
    settings.setProperty (id_fileName, "Name Inside.vlm", nullptr);

    const auto result = ProjectFile::write (file, StateText::write (model, settings, { id_fileName }), Encryption());

    if (result.failed())
        std::fprintf (stderr, "%s\n", result.getErrorMessage().toRawUTF8());

    return result.wasOk() ? 0 : 1;
}

/** A value as the probe prints it: text as it is, lists and objects as one line of JSON. */
juce::String printable (const juce::var& value)
{
    return value.isArray() || value.isObject() ? juce::JSON::toString (value, true) : value.toString();
}

/** Prints what each of `whats` names from the project file `file`, a line each (see the usage at
    the top): one read answers all the questions a test has about a saved file. */
int readProjectFile (const juce::File& file, const juce::StringArray& whats)
{
    juce::String signedText;

    if (const auto read = ProjectFile::read (file, signedText); read.failed())
    {
        std::fprintf (stderr, "%s\n", read.getErrorMessage().toRawUTF8());
        return 1;
    }

    if (! Encryption().checkSignature (signedText))
    {
        std::fputs ("the project file's signature does not hold\n", stderr);
        return 1;
    }

    juce::ValueTree tree;
    juce::var model;

    if (const auto state = ProjectFile::readState (ProjectFile::withoutSignature (signedText), tree, model); state.failed())
    {
        std::fprintf (stderr, "%s\n", state.getErrorMessage().toRawUTF8());
        return 1;
    }

    juce::String printed;

    for (const auto& what : whats)
    {
        juce::var value;

        if (what.startsWith ("model:"))
        {
            value = model[juce::Identifier (what.fromFirstOccurrenceOf (":", false, false))];
        }
        else if (what.startsWith ("box:"))
        {
            const auto rest = what.fromFirstOccurrenceOf (":", false, false);
            const auto id = rest.upToFirstOccurrenceOf (":", false, false).getIntValue();
            const auto box = BoxObjects::getBoxById (model, id);

            if (box.getDynamicObject() == nullptr)
            {
                std::fprintf (stderr, "no box %d\n", id);
                return 1;
            }

            value = rest.containsChar (':') ? box[juce::Identifier (rest.fromFirstOccurrenceOf (":", false, false))] : box;
        }
        else if (what.isNotEmpty())
        {
            value = tree.getProperty (juce::Identifier (what));
        }

        printed << printable (value) << "\n";
    }

    std::printf ("%s", printed.toRawUTF8());
    return 0;
}

/** The processor state the holder saved under "filterState". */
std::unique_ptr<juce::XmlElement> savedState (const juce::File& settingsFile)
{
    const auto properties = juce::parseXML (settingsFile);

    if (properties == nullptr)
        return nullptr;

    for (auto* value : properties->getChildWithTagNameIterator ("VALUE"))
    {
        if (value->getStringAttribute ("name") != "filterState")
            continue;

        juce::MemoryBlock block;

        if (! block.fromBase64Encoding (value->getStringAttribute ("val")))
            return nullptr;

        return juce::parseXML (juce::String::fromUTF8 ((const char*) block.getData(), (int) strnlen ((const char*) block.getData(), block.getSize())));
    }

    return nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4 || (argc > 4 && juce::String (argv[1]) != "vlm"))
        return usage();

    const juce::String command (argv[1]), path (argv[2]), argument (argv[3]);
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (path));

    if (command == "write")
        return write (file, argument);

    if (command == "loops")
    {
        const auto result = velmor::test::LoopProject::write (file, argument.getIntValue());

        if (result.failed())
            std::fprintf (stderr, "%s\n", result.getErrorMessage().toRawUTF8());

        return result.wasOk() ? 0 : 1;
    }

    if (command == "vlm")
        return readProjectFile (file, juce::StringArray (argv + 3, argc - 3));

    if (command == "mediadb")
    {
        MediaDatabase database;
        database.loadFile (file);
        std::printf ("%d\n", (int) database.getNumRecords());
        return 0;
    }

    if (command != "saved" && command != "saved-box")
        return usage();

    const auto state = savedState (file);

    if (state == nullptr)
    {
        std::fputs ("no saved state\n", stderr);
        return 1;
    }

    if (command == "saved")
    {
        std::printf ("%s\n", state->getStringAttribute (argument).toRawUTF8());
        return 0;
    }

    const auto model = juce::JSON::parse (state->getStringAttribute (id_data.toString()));
    std::printf ("%s\n", BoxObjects::getBoxById (model, argument.getIntValue())[id_name].toString().toRawUTF8());
    return 0;
}
