#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/**
    The processor's state text: the tree "saveData" with the project model as JSON text under
    "data", "version" 1 and the listed settings properties, written as XML with CR LF line
    ends. The holder's saved state and a project file carry the same text; ProjectFile::readState
    reads it back.
*/
namespace StateText
{
    constexpr int version = 1;

    /** The state text of a project model and the listed settings the tree holds, in list order. */
    juce::String write (const juce::var& model, const juce::ValueTree& settings, const std::vector<juce::Identifier>& ids);

    /** A restored setting held to the range its editor allows ("minTimelineLen", "bpm", the
        time signature, the arrangement's start and end bars, "pageNo", "sampleMasterVol");
        a value in range, or of any other setting, is kept as it is. */
    juce::var heldToRange (const juce::Identifier& id, const juce::var& value);

    /** The name without its extension: up to its last ".", or empty when it has no "." or only
        one at its start ("Live.Set.vlm" gives "Live.Set", "Song" and ".vlm" give ""). */
    juce::String newProjectNameFor (const juce::String& fileName);

    /** The 12 track play flags (loop groups 1 to 8, then sample tracks 1 to 4) from the mute and
        solo settings: with any solo set a track plays when soloed and not muted, otherwise when
        not muted. */
    juce::Array<bool> trackPlaysFrom (const juce::ValueTree& settings);
}
