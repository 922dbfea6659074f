#pragma once

#include "samples/SampleFile.h"

#include <juce_core/juce_core.h>

/** The program's description of a box, as carried in the tags of an audio file, and the
    way an imported file takes it back. Stateless. */
namespace MetadataWriter
{
    /** The embedded description as a value: void for an empty text, a text that does not
        start with "{" (after leading white space) or one that does not parse. */
    juce::var parseMetadataJson (const juce::String& text);

    /** Copies the keys a description holds ("name", "icon", "color", "instrument", "key",
        "group", "length", "obpm", "loop") into the record; nothing unless it is an object.
        Numbers outside the ranges a box accepts are ignored. */
    void applySampleFileOverrides (SampleFile& file, const juce::var& description);
}
