#pragma once

#include "analysis/MediaExplorerFileData.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The media explorer's filter criteria; every field at its empty value lets every file through. */
struct MediaExplorerFilterState
{
    juce::String text;       // search words, matched against file names and instrument names
    int bpmMin = 0;          // lowest tempo of analysed loops, 0 = no bound
    int bpmMax = 0;          // highest tempo of analysed loops, 0 = no bound
    bool loops = false;      // keep loops only
    bool oneShots = false;   // keep one-shots only
    int instrument = 0;      // instrument category code, 0 = any
    juce::String key;        // key name as in keyScaleNames, empty = any
    int group = 0;           // group of the file's record, 0 = any

    bool isEmpty() const noexcept;

    /** The number of active kinds of criteria, 0 to 6 (the tempo bounds count once, and so do
        loops and one-shots). */
    int getActiveFilterCount() const noexcept;

    /** The positions in `files` that pass, in file order. `records` holds one record per file;
        a missing record counts as one not analysed. */
    std::vector<int> apply (const std::vector<juce::File>& files,
                            const std::vector<MediaExplorerFileData>& records) const;

    /** Whether one file passes; `lowerCaseTokens` are the search words (see tokens). */
    bool passes (const juce::String& lowerCaseName, const MediaExplorerFileData& record,
                 const juce::StringArray& lowerCaseTokens) const;

    /** The lower-cased search words of `text`: split at spaces, blank pieces dropped. */
    juce::StringArray tokens() const;

    /** The instrument name searched for a record: empty when not analysed, else the display name
        of the category of its sample type. */
    static juce::String instrumentNameOf (const MediaExplorerFileData& record);
};
