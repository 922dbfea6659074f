/*
 * Converts between key values, their canonical texts and the looser key texts of file metadata.
 * Both exact conversions search one table, so they are each other's inverse for the 68 listed
 * keys. The metadata reader instead splits the text into root and mode and computes the value from
 * the position of the root.
 */
#include "analysis/KeyScale.h"

// The order is part of the numbering: a root's index is added to the first value of a block. "Eb"
// at index 5 gives 1 + 5 = 6 for major and 21 + 5 = 26 for minor.
const std::array<const char*, 17> keyRootNames {
    "C", "C#", "Db", "D", "D#", "Eb", "E", "F", "F#", "Gb", "G", "G#", "Ab", "A", "A#", "Bb", "B"
};

// Values have gaps between the blocks, so a value is no index: Dm7 is 64 but sits at index 54.
const std::array<KeyScaleName, 68> keyScaleNames { {
    { KeyScale (1), "C" },     { KeyScale (2), "C#" },    { KeyScale (3), "Db" },    { KeyScale (4), "D" },
    { KeyScale (5), "D#" },    { KeyScale (6), "Eb" },    { KeyScale (7), "E" },     { KeyScale (8), "F" },
    { KeyScale (9), "F#" },    { KeyScale (10), "Gb" },   { KeyScale (11), "G" },    { KeyScale (12), "G#" },
    { KeyScale (13), "Ab" },   { KeyScale (14), "A" },    { KeyScale (15), "A#" },   { KeyScale (16), "Bb" },
    { KeyScale (17), "B" },

    { KeyScale (21), "Cm" },   { KeyScale (22), "C#m" },  { KeyScale (23), "Dbm" },  { KeyScale (24), "Dm" },
    { KeyScale (25), "D#m" },  { KeyScale (26), "Ebm" },  { KeyScale (27), "Em" },   { KeyScale (28), "Fm" },
    { KeyScale (29), "F#m" },  { KeyScale (30), "Gbm" },  { KeyScale (31), "Gm" },   { KeyScale (32), "G#m" },
    { KeyScale (33), "Abm" },  { KeyScale (34), "Am" },   { KeyScale (35), "A#m" },  { KeyScale (36), "Bbm" },
    { KeyScale (37), "Bm" },

    { KeyScale (41), "C7" },   { KeyScale (42), "C#7" },  { KeyScale (43), "Db7" },  { KeyScale (44), "D7" },
    { KeyScale (45), "D#7" },  { KeyScale (46), "Eb7" },  { KeyScale (47), "E7" },   { KeyScale (48), "F7" },
    { KeyScale (49), "F#7" },  { KeyScale (50), "Gb7" },  { KeyScale (51), "G7" },   { KeyScale (52), "G#7" },
    { KeyScale (53), "Ab7" },  { KeyScale (54), "A7" },   { KeyScale (55), "A#7" },  { KeyScale (56), "Bb7" },
    { KeyScale (57), "B7" },

    { KeyScale (61), "Cm7" },  { KeyScale (62), "C#m7" }, { KeyScale (63), "Dbm7" }, { KeyScale (64), "Dm7" },
    { KeyScale (65), "D#m7" }, { KeyScale (66), "Ebm7" }, { KeyScale (67), "Em7" },  { KeyScale (68), "Fm7" },
    { KeyScale (69), "F#m7" }, { KeyScale (70), "Gbm7" }, { KeyScale (71), "Gm7" },  { KeyScale (72), "G#m7" },
    { KeyScale (73), "Abm7" }, { KeyScale (74), "Am7" },  { KeyScale (75), "A#m7" }, { KeyScale (76), "Bbm7" },
    { KeyScale (77), "Bm7" },
} };

juce::String KeyScaleToString (KeyScale value)
{
    for (const auto& row : keyScaleNames)
        if (row.value == value)
            return row.text;

    return {};
}

KeyScale keyScaleFromName (const juce::String& text)
{
    for (const auto& row : keyScaleNames)
        if (text == row.text)
            return row.value;

    return noKey;
}

KeyScale cafKeySigToKeyScale (const juce::String& text)
{
    if (text.isEmpty())
        return noKey;

    // Text of blanks only becomes empty here, matches no root and ends as noKey.
    const auto t = text.trim();
    const auto lower = t.toLowerCase();
    // "A min" and "Ebm" count as minor; "Amaj7" matches neither test and gives A major, 14.
    const bool isMinor = lower.contains ("min") || lower.endsWith ("m");

    // The root is the first code point, or the first two when the second is '#' or 'b'.
    juce::String root;

    // Taken from the text in its original case, because the root names are compared
    // case-sensitively and only a small 'b' means flat. "ebm" therefore gives noKey, as does "Cb",
    // which is not among the 17 spellings.
    if (t.length() >= 2 && (t[1] == '#' || t[1] == 'b'))
        root = t.substring (0, 2);
    else
        root = t.substring (0, 1);

    for (size_t i = 0; i < keyRootNames.size(); ++i)
        if (root == keyRootNames[i])
            return KeyScale ((isMinor ? firstMinor : firstMajor) + (int) i);

    return noKey;
}
