#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** A musical key and scale as one small integer.

    1..17 major, 21..37 minor, 41..57 dominant seventh, 61..77 minor seventh; 0 is
    no key. Inside each block the roots run C, C#, Db, D, D#, Eb, E, F, F#, Gb, G, G#,
    Ab, A, A#, Bb, B (black keys twice: sharp spelling, then flat spelling).
    18..20, 38..40 and 58..60 are unassigned.
*/
enum KeyScale : int
{
    noKey = 0,
    firstMajor = 1,
    firstMinor = 21,
    firstSeventh = 41,
    firstMinorSeventh = 61
};

/** One row of the key table: a key value and its canonical text. */
struct KeyScaleName
{
    KeyScale value;
    const char* text;
};

/** The 68 keys in ascending value order ("C" .. "B", "Cm" .. "Bm", "C7" .. "B7", "Cm7" .. "Bm7"). */
extern const std::array<KeyScaleName, 68> keyScaleNames;

/** The 17 root spellings in table order. */
extern const std::array<const char*, 17> keyRootNames;

/** The text of a key value, or an empty text for any value not in the table. */
juce::String KeyScaleToString (KeyScale value);

/** The value whose canonical text equals `text` exactly (case-sensitive), or 0. */
KeyScale keyScaleFromName (const juce::String& text);

/** Reads a free key-signature text as found in file metadata ("A min", "Ebm", "Amaj7")
    and returns a major or minor key, or 0 when the root is not recognised. */
KeyScale cafKeySigToKeyScale (const juce::String& text);
