#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <vector>

class Context;

/**
    The drum key maps of the 8 beat groups.

    A key map names, for each note a drum instrument plays, the sound ("Acoustic Snare"), a
    short label of at most 5 characters ("AC SN") and a sound type (an id of "mapTypes", 0 for
    none). The maps and the group assignment live in the Context's settings tree ("keyMaps",
    "keyMapFolders", "mapTypes", "groupKeyMaps", "group1name" to "group8name"); parseData
    derives from them, per group, the 128 note names, labels and types that the editors show.

    A key map's "midiMappings" lists, per source kit, pairs of a source note and the note on
    which this kit plays the same sound; getMidiMappings and the translation table carry a beat
    written for one kit over to another. Message thread only; nothing is locked.
*/
class MidiMappings
{
public:
    static constexpr int numGroups = 8;
    static constexpr int numNotes = 128;
    using TranslationTable = std::array<int, numNotes>;

    explicit MidiMappings (Context& context);

    /** Installs the built-in maps in the settings tree ("groupKeyMaps", "mapTypes",
        "keyMapFolders", "keyMaps", in that order, each notifying the tree's listeners),
        then runs parseData. The processor calls it once while it is constructed. */
    void seedSettings();

    /** Rebuilds groupKeyMapIds and the three per-group tables from the settings tree. */
    void parseData();

    /** The key-map object of group 1 to 8 inside "keyMaps" (shared, not copied); the first
        map when the group's id names none, void when there are no maps. */
    juce::var getKeyMapByGroupNo (int groupNo) const;

    /** The group's own display name, else its key map's "name", else "Undefined". */
    juce::String getGroupNameByGrouNo (int groupNo) const;

    /** The note pairs that carry `beat` (written for the key map in its "m", "1" when absent)
        over to group groupNo's key map; false when that map has none for it. */
    juce::var getMidiMappings (const juce::var& beat, int groupNo) const;

    /** The identity, changed by every pair of `mappings` whose notes are both within 0 to
        127 (a later pair for a source note wins). */
    static TranslationTable makeTranslationTable (const juce::var& mappings);

    /** Rewrites, in place, the note "n" of every track of the beat's "g" through the table.
        Tracks without a note, or with one outside 0 to 127, keep it. */
    static void translateBeat (const juce::var& beat, const TranslationTable& table);

    //==============================================================================
    const std::array<juce::Identifier, numGroups> groupNameIds;
    const std::array<juce::Identifier, numGroups> groupChannelIds;
    const std::array<juce::Identifier, 3> clickIds;

    juce::StringArray noteNames;       // "C-1" to "G9"
    juce::StringArray groupKeyMapIds;  // the id of the map each group uses
    std::vector<juce::StringArray> groupNoteNames, groupNoteAbbrs; // [group - 1][note]
    std::vector<std::vector<int>> groupNoteTypes;                  // [group - 1][note]
    int timesParsed = 0;               // runs of parseData, so start-up can be checked for repeats

private:
    juce::String wantedMapId (int groupNo) const;
    juce::var findKeyMap (const juce::String& id) const;

    Context& context;
    juce::ValueTree& settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMappings)
};
