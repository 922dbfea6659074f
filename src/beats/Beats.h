#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <utility>
#include <vector>

class Context;

/**
    The beat library: built-in and saved beat presets, grouped into collections and, inside a
    collection, by name into presets with variants.

    The catalogue lives in the Context's settings tree ("defaultBeats", "collections",
    "lastCollectionId", "lastBeatPresetId", "lastBeatVariantId"); construction installs the
    built-in one. Nothing of it is written to a file, so saved presets last until the
    application quits. Message thread only; nothing is locked.
*/
class Beats
{
public:
    explicit Beats (Context& context);

    /** Gives presets without an id the next free ids, files presets under collections
        (creating missing ones) and sorts both lists by name, in place. */
    void initBeats();

    /** The preset with this id as a new beat: only the carried keys, its older tracks
        expanded. A beat with an empty "g" when no preset has the id; void when
        "defaultBeats" is not a list. */
    juce::var getBeat (int id) const;

    /** The preset's "y"; "Not Selected" when it has none, "Not Found" when no preset has the id. */
    juce::String getPresetName (int id) const;

    /** Every collection's "name" in list order ("Undefined" for one without). */
    juce::StringArray getColNames() const;

    /** The "id" of the collection at this position; "-1" for -1, for a position outside the
        list and for a collection without an id. */
    juce::String getColIdByIdx (int index) const;

    /** Position of the first collection with this id; -1 for "-1" and for an unknown id. */
    int getColIdxById (const juce::String& id) const;

    /** Position of the collection named by "lastCollectionId"; -1 when it is not set. */
    int getCurrentColIdx() const;

    /** Sets "lastCollectionId" to the id of the collection at this position. */
    void saveCurrentCollection (int index);

    /** Run-length step data of a step mask given as hexadecimal text. */
    juce::var getDataFromHexStr3 (const juce::String& hexText) const;

    /** Orders beats by "y" and collections by "name" (a missing key counts as empty text). */
    struct BeatNameComparator { bool operator() (const juce::var& a, const juce::var& b) const; };
    struct ObjNameComparator  { bool operator() (const juce::var& a, const juce::var& b) const; };

    /** The pairs of long name and short key of the beat format. */
    const std::vector<std::pair<juce::Identifier, juce::Identifier>> keyPairs;

    /** Beat and track keys that getBeat carries, in order. */
    const std::vector<juce::Identifier> beatKeys, trackKeys;

    /** The collection that saved presets without a collection ("c" = "-1") go into. */
    static constexpr const char* userCollectionId = "2";

private:
    juce::var newObject() const { return objectTemplate.clone(); }
    juce::var newList() const   { return listTemplate.clone(); }

    Context& context;
    juce::ValueTree& settings;
    const juce::var objectTemplate, listTemplate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Beats)
};
