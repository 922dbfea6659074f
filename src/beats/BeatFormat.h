#pragma once

#include <juce_core/juce_core.h>

// Beat keys that the shared schema stores under other names: a beat's carried tempo is "tt" and
// its default flag "dt"; "t" (id_tt) is the older tempo key that loading and export drop.
inline const juce::Identifier id_beatTempo { "tt" };
inline const juce::Identifier id_beatDefault { "dt" };

/**
    The beat format's step data and its value readers.

    A track's steps are a row of 64 integer cells, two per step: cell 2k is the velocity of step
    k (0 = no hit), cell 2k + 1 its timing offset in 1/200 of a step. The step data "d" stores a
    row run-length coded: a value below 128 is one cell, a value v of 128 or more stands for
    v - 127 empty cells, and cells after the end of the list are empty.

    The readers never fail: a missing key gives its default, numbers are truncated toward zero
    and held to the int range, and a text counts as its leading integer.
*/
namespace BeatFormat
{
    constexpr int maxSteps = 32;
    constexpr int cellsPerRow = 2 * maxSteps;
    constexpr int firstRunValue = 128;
    constexpr int hitVelocity = 100; // velocity of a step set in a step mask

    /** The usual integer conversion, saturating at the int range (NaN gives 0). */
    int toInt (const juce::var& value) noexcept;

    /** Truth of a value; a text is true when its leading integer is not 0 or it reads "true". */
    bool toBool (const juce::var& value) noexcept;

    /** The key's value as an integer, `fallback` when the object lacks it (or holds null). */
    int readInt (const juce::var& object, const juce::Identifier& key, int fallback) noexcept;

    /** The key's value rounded to the nearest integer (halves away from zero). */
    int readRounded (const juce::var& object, const juce::Identifier& key, int fallback) noexcept;

    bool readBool (const juce::var& object, const juce::Identifier& key, bool fallback) noexcept;

    juce::String readText (const juce::var& object, const juce::Identifier& key, const juce::String& fallback);

    /** True when the object holds the key with a value other than null. */
    bool hasValue (const juce::var& object, const juce::Identifier& key) noexcept;

    //==============================================================================
    /** Expands run-length step data into numCells cells. Values past the last cell are cut, a
        list that ends early leaves the rest empty, and anything but a list gives an empty row. */
    void decodeSteps (const juce::var& stepData, int* cells, int numCells) noexcept;

    /** Run-length step data of a row; empty cells at its end are not written. */
    juce::var encodeRow (const int* cells, int numCells);

    /** A step mask from hexadecimal text: other characters are skipped and only the last
        eight digits count. Bit k is step k. */
    juce::uint32 parseStepMask (const juce::String& hexText) noexcept;

    /** Run-length step data of the row a step mask describes: every set step a hit of
        velocity 100 with offset 0. */
    juce::var expandStepMask (const juce::String& hexText);

    /** Step data as a list from any track form: a list as it is, a hexadecimal mask text
        expanded, anything else empty. */
    juce::var stepDataOf (const juce::var& stepData);

    /** Cells of any form of step data: a run-length list or a hexadecimal mask text; anything
        else gives an empty row. Allocates nothing. */
    void decodeStepData (const juce::var& stepData, int* cells, int numCells) noexcept;

    /** Cells of a track in the older text form; returns its note. Allocates nothing. */
    int decodeLegacyTrack (const juce::String& text, int* cells, int numCells) noexcept;

    /** A track in the older text form: the note is the hexadecimal value of its first two
        characters, the step data the expansion of the next eight at most. */
    struct LegacyTrack
    {
        int note = 0;
        juce::var stepData;
    };

    LegacyTrack readLegacyTrack (const juce::String& text);
}
