#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The project settings that loading and importing read, copied from the settings tree.

    The settings tree belongs to the message thread. A loader task or a conversion worker
    gets a copy made on the message thread when it is requested and reads only that, so a
    settings change made while it runs never races with it (and does not reach it). */
struct SampleSettings
{
    /** A copy of the current settings (message thread). */
    static SampleSettings of (const juce::ValueTree& settings);

    bool relativePaths = false;
    bool hasDocFolder = false;
    juce::String docFolder; // "docFolder" as stored, empty when not set
    int timeSigNumerator = 4;
    int bpm = 100;
    bool autoConvertTempo = true;

    /** The text stored in a box's "filePath": relative to the document folder when the
        project asks for relative paths, else the path itself. */
    juce::String relOrAbsFilePath (const juce::String& path) const;

    /** The full path of a stored "filePath". */
    juce::String fullPath (const juce::String& stored) const;

    /** "docFolder", or the user's documents folder when it is not set. */
    juce::String documentFolder() const;

    /** True when `seconds` is `bars` bars at `loopBpm` within 0.01 %. */
    bool isLoopOK (double loopBpm, int bars, double seconds) const;
};
