#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** One instrument category: its code (the box property "instrument") and display name. */
struct InstrumentName
{
    int code;
    const char* name;
};

/** The 61 named categories in display order (not sorted by code). */
extern const std::array<InstrumentName, 61> instrumentNames;

/** The category code of each sample type 1..106, at index type - 1. Code 48 (used by
    sixteen percussion types) has no entry in instrumentNames. */
extern const std::array<int, 106> sampleTypeInstruments;

/** The category of a sample type; 0 ("Other") for anything outside 1..106. */
int getInstrumentForType (int sampleType);

/** The name of a category code, or an empty text when no category has that code. */
juce::String getInstrumentName (int code);

/** The name shown for a category in the media explorer: "Unknown" for a code without a name. */
juce::String getInstrumentDisplayName (int code);
