/*
 * Holds JSON texts for the default collections, drum sound types, map folders and group
 * assignment, and turns such a text into a value. Beats and MidiMappings parse them during set-up
 * and put the results in the settings tree, where later edits leave the texts unchanged.
 */
#include "beats/BuiltInData.h"

namespace BuiltInData
{
// Beats relies on both ids: "1" is the starting collection, and "2" must stay equal to
// userCollectionId.
const char* const defaultCollectionsJson = R"json([
    {"id": "1", "name": "Default", "readOnly": true, "system": true},
    {"id": "2", "name": "User", "readOnly": false, "system": true}
])json";

// The ids are not positions, since they jump from 33 to 100, and colours can't be worked out from
// them: 29 and 30 both have 13. Id 0 is left free because parseData uses it for a note without a
// type.
const char* const mapTypesJson = R"json([
    {"id": 1, "type": "kick", "color": 1},
    {"id": 2, "type": "snare", "color": 2},
    {"id": 3, "type": "hihat", "color": 3},
    {"id": 4, "type": "tom", "color": 4},
    {"id": 5, "type": "cymbal", "color": 5},
    {"id": 6, "type": "ride", "color": 6},
    {"id": 7, "type": "clap", "color": 7},
    {"id": 8, "type": "rim", "color": 8},
    {"id": 9, "type": "stick", "color": 9},
    {"id": 10, "type": "click", "color": 10},
    {"id": 11, "type": "tambourine", "color": 11},
    {"id": 12, "type": "bell", "color": 12},
    {"id": 13, "type": "gong", "color": 13},
    {"id": 14, "type": "triangle", "color": 14},
    {"id": 15, "type": "shaker", "color": 15},
    {"id": 16, "type": "rattle", "color": 16},
    {"id": 17, "type": "perc", "color": 1},
    {"id": 18, "type": "wood", "color": 2},
    {"id": 19, "type": "metal", "color": 3},
    {"id": 20, "type": "whistle", "color": 4},
    {"id": 21, "type": "noise", "color": 5},
    {"id": 22, "type": "bass", "color": 6},
    {"id": 23, "type": "guitar", "color": 7},
    {"id": 24, "type": "slam", "color": 8},
    {"id": 25, "type": "crash", "color": 9},
    {"id": 26, "type": "hit", "color": 10},
    {"id": 27, "type": "splash", "color": 11},
    {"id": 28, "type": "vox", "color": 12},
    {"id": 29, "type": "sfx", "color": 13},
    {"id": 30, "type": "sweep", "color": 13},
    {"id": 31, "type": "ambience", "color": 14},
    {"id": 32, "type": "slap", "color": 15},
    {"id": 33, "type": "scratch", "color": 16},
    {"id": 100, "type": "special 1", "color": 1},
    {"id": 101, "type": "special 2", "color": 2},
    {"id": 102, "type": "special 3", "color": 3},
    {"id": 103, "type": "special 4", "color": 4},
    {"id": 104, "type": "special 5", "color": 5}
])json";

const char* const keyMapFoldersJson = R"json([
    {"name": "Generic", "id": 1},
    {"name": "Battery 4", "id": 2}
])json";

const char* const groupKeyMapsJson = R"json(["1", "1", "1", "1", "1", "1", "1", "1"])json";

// Each call builds a new value, so callers may edit the result. Malformed JSON gives a void value.
juce::var parse (const char* json)
{
    return juce::JSON::parse (juce::String::fromUTF8 (json));
}
}
