#pragma once

#include <juce_core/juce_core.h>

/**
    The beat codec: expands a beat's tracks into their cell rows and builds the compact export
    copy of a beat. The beat box editor and the load-beat preview derive from it and keep the
    beat they show in `beat` and its rows in `notesTable`.

    Every object or list it builds is a deep copy of its object or list template, so a result
    never shares storage with the templates or with the source beat. Message thread only.
*/
class BeatEncoder
{
public:
    BeatEncoder();

    /** One row of 64 integer cells per track of the beat's "g", in order. Tracks in the older
        text form and hexadecimal step masks are expanded; a track without step data gives an
        empty row, and "g" that is not a list an empty table. */
    juce::var getNotesTable (const juce::var& beat) const;

    /** The compact copy of `beat`: only the keys that differ from their defaults, in a fixed
        order, and "g" last. `beat` itself is not changed. */
    juce::var prepareBeatForExport() const;

    juce::var notesTable;
    juce::var beat;

protected:
    juce::var newObject() const { return objectTemplate.clone(); }
    juce::var newList() const   { return listTemplate.clone(); }

private:
    juce::var objectTemplate, listTemplate;
};
