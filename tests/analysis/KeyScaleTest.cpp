/*
 * Checks the conversions between key numbers and key texts, the looser reading of key signatures,
 * and the naming of MIDI notes. Major keys start at 1 and dominant sevenths at 41, with unused
 * numbers between the blocks; in the tested rows a minor key is its major plus 20, as with A at 14
 * and Am at 34. Lookup by name wants the exact table text, while cafKeySigToKeyScale accepts outer
 * blanks and longer suffixes.
 */
#include "analysis/KeyScale.h"
#include "analysis/Tools.h"
#include "TableCases.h"

#include <gtest/gtest.h>

namespace
{
using analysis_test::forEachRow;

// Serves both directions: value is the input when a number is turned into text and the expected
// result when text is read.
struct KeyTextCase
{
    const char* what;
    int value;
    const char* text;
};

TEST (KeyScale, ValueToText)
{
    const std::vector<KeyTextCase> cases {
        { "no key has no text", 0, "" },
        { "gap after the major block", 18, "" },
        { "gap before the minor-seventh block", 58, "" },
        { "above the table", 78, "" },
        { "negative value", -1, "" },
        { "flat spelling of a black key", 3, "Db" },
        { "sharp minor", 22, "C#m" },
        { "last minor seventh", 77, "Bm7" },
        { "first dominant seventh", 41, "C7" },
    };

    forEachRow (cases, [] (const KeyTextCase& c) { EXPECT_EQ (KeyScaleToString (KeyScale (c.value)), juce::String (c.text)); });
}

TEST (KeyScale, EveryTextLooksUpItsOwnValue)
{
    for (const auto& row : keyScaleNames)
        EXPECT_EQ (keyScaleFromName (row.text), row.value) << row.text;

    EXPECT_EQ (keyScaleFromName ("c#m"), noKey) << "lookup is case-sensitive";
    EXPECT_EQ (keyScaleFromName (""), noKey);
}

TEST (KeyScale, KeySignatureText)
{
    // The root comes first, with its '#' or 'b', and the rest decides minor: it holds 'min' or
    // ends in 'm'. 'Amin' is 14 + 20 = 34, while 'Amaj7' meets neither condition and stays 14.
    const std::vector<KeyTextCase> cases {
        { "empty text", 0, "" },
        { "only blanks", 0, "   " },
        { "plain major root", 1, "C" },
        { "blanks around a minor key", 26, " Ebm " },
        { "sharp root", 2, "C#" },
        { "flat root", 3, "Db" },
        { "spelled-out minor with a blank", 36, "Bb minor" },
        { "short minor with a blank", 31, "G min" },
        { "minor seventh reads as major: no 'min', does not end in 'm'", 1, "Cm7" },
        { "major suffix after the root", 14, "Amaj" },
        { "major seventh is still A major", 14, "Amaj7" },
        { "lower-case root is not a root", 0, "am" },
        { "seventh suffix is ignored", 1, "C7" },
        { "'dim' ends in m and so reads as minor", 34, "Adim" },
        { "root outside the table", 0, "H" },
        { "Cb is not a root", 0, "Cb" },
        { "E# is not a root", 0, "E#" },
        { "Amin", 34, "Amin" },
    };

    forEachRow (cases, [] (const KeyTextCase& c) { EXPECT_EQ ((int) cafKeySigToKeyScale (c.text), c.value) << "'" << c.text << "'"; });
}

TEST (KeyScale, KeySignatureCountsCodePointsNotBytes)
{
    // A multi-byte first character must not be split into a bogus two-byte root.
    EXPECT_EQ ((int) cafKeySigToKeyScale (juce::String::fromUTF8 ("\xc3\xa9m")), 0);
    EXPECT_EQ ((int) cafKeySigToKeyScale (juce::String::fromUTF8 ("A\xe2\x99\xaf")), 14) << "a music sharp sign is not '#'";
}

struct NoteCase
{
    const char* what;
    int note;
    const char* name;
};

TEST (NoteNames, NoteWithOctave)
{
    // The name follows note % 12 and the octave note / 12 - 1: for 200 the remainder 8 is G#, and
    // 16 - 1 gives octave 15.
    const std::vector<NoteCase> cases {
        { "lowest MIDI note", 0, "C-1" },
        { "sharp in octave 1", 34, "A#1" },
        { "middle C", 60, "C4" },
        { "last note of octave 5", 83, "B5" },
        { "highest MIDI note", 127, "G9" },
        { "the rule continues above 127", 200, "G#15" },
    };

    forEachRow (cases, [] (const NoteCase& c) { EXPECT_EQ (Tools::getNoteWithScale (c.note), juce::String (c.name)); });
}

TEST (NoteNames, NameAndOctaveSeparately)
{
    const std::vector<NoteCase> names {
        { "C", 0, "C" }, { "G", 7, "G" }, { "A#", 10, "A#" }, { "B", 11, "B" }, { "wraps to C", 72, "C" },
    };

    forEachRow (names, [] (const NoteCase& c) { EXPECT_EQ (Tools::getNoteName (c.note), juce::String (c.name)); });

    // 11 and 12 lie on either side of an octave change: 11 / 12 - 1 is -1, and 12 / 12 - 1 is 0.
    const std::vector<std::pair<int, int>> octaves { { 0, -1 }, { 11, -1 }, { 12, 0 }, { 108, 8 }, { 120, 9 } };

    for (const auto& [note, octave] : octaves)
        EXPECT_EQ (Tools::getScale (note), octave) << "note " << note;
}

TEST (NoteNames, NegativeNumbersStayInsideTheTable)
{
    // Never passed by callers; must not read outside the name table.
    EXPECT_FALSE (Tools::getNoteWithScale (-1).isEmpty());
    // In C++ -5 % 12 is -5, so a bare remainder would index before the table. Which name comes
    // back is left open.
    EXPECT_FALSE (Tools::getNoteName (-5).isEmpty());
}
} // namespace
