#pragma once

#include <juce_core/juce_core.h>

/** The JSON texts built into the program: the beat catalogue and the drum key maps. */
namespace BuiltInData
{
    extern const char* const beatPresetsJson;        // the built-in beat presets
    extern const char* const defaultCollectionsJson; // "Default" and "User"
    extern const char* const keyMapsJson;            // the 11 built-in key maps
    extern const char* const mapTypesJson;           // the 38 drum sound types
    extern const char* const keyMapFoldersJson;      // "Generic" and "Battery 4"
    extern const char* const groupKeyMapsJson;       // every group on "General Midi"

    /** One of the texts above as a JSON value. */
    juce::var parse (const char* json);
}
