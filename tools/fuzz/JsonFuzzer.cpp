// libFuzzer target for JSON from outside (project data, beats, key maps, tag descriptions):
// any text must be refused or parsed without harm, and what parses must write and parse again.

#include "FuzzSupport.h"

#include "samples/MetadataWriter.h"
#include "state/SafeJson.h"
#include "state/TextFromBytes.h"

using velmor::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = textFromBytes (data, size);
    MetadataWriter::parseMetadataJson (text);

    juce::var value;

    // An empty (or blank) text parses to nothing, which has no text of its own to write.
    if (SafeJson::parse (text, value).failed() || value.isVoid())
        return 0;

    check (SafeJson::depthOf (value) <= SafeJson::maxDepth);
    juce::var again;
    check (SafeJson::parse (juce::JSON::toString (value, true), again).wasOk());
    SafeJson::toInt (value);
    return 0;
}
