/*
 * Checks how a key is found in a file name and reduced to its table spelling. getRawKey returns
 * the key as it is written between two underscores, and getCanonicalKey turns an alias such as
 * "Amin" into "Am". The other tests guard the keyNames and keyAliases lists, which must stay in
 * step with the key table in keyScaleNames.
 */
#include "analysis/KeyScale.h"
#include "TableCases.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using analysis_test::forEachRow;

using analysis_test::sharedTools;

// raw is the spelling as it stands in text, canonical the key name it is reduced to; both are
// empty when no key is found.
struct KeyCase
{
    const char* what;
    const char* text;
    const char* raw;
    const char* canonical;
};

TEST (KeySpellings, FoundBetweenUnderscoresAndReduced)
{
    const std::vector<KeyCase> cases {
        { "short minor", "Pad_Am_", "Am", "Am" },
        { "'min' alias", "Pad_Amin_", "Amin", "Am" },
        { "'minor' alias", "Pad_Aminor_", "Aminor", "Am" },
        { "'Minor' alias", "Pad_AMinor_", "AMinor", "Am" },
        { "'Min' alias", "Pad_AMin_", "AMin", "Am" },
        { "'mn' alias", "Pad_Amn_", "Amn", "Am" },
        { "major seventh maps to the seventh name", "Pad_Bbmaj7_", "Bbmaj7", "Bb7" },
        { "sharp 'Major'", "Pad_C#Major_", "C#Major", "C#" },
        { "flat 'Major'", "Pad_DbMajor_", "DbMajor", "Db" },
        { "D# 'Major'", "Pad_D#Major_", "D#Major", "D#" },
        { "'mn7' alias", "Pad_Gmn7_", "Gmn7", "Gm7" },
        { "lower-case root is no key", "Pad_am_", "", "" },
        { "capital M alone is no suffix", "Pad_AM_", "", "" },
        { "key at the start has no underscore before it", "Am_Pad_", "", "" },
        { "lone letter is a major key", "Pad_A_", "A", "A" },
        { "list order wins, not text order", "Loop_C_Bass_Am_", "C", "C" },
        { "canonical name anywhere wins over an alias", "Pad_Amin_x_G_", "G", "G" },
        { "Cb is not a root", "Pad_Cbmaj_", "", "" },
        { "E# is not a root", "Pad_E#m_", "", "" },
    };

    forEachRow (cases, [] (const KeyCase& c)
    {
        const auto raw = sharedTools().getRawKey (c.text);
        EXPECT_EQ (raw, juce::String (c.raw));
        // For an empty raw key the canonical one is taken as empty without asking getCanonicalKey.
        EXPECT_EQ (raw.isEmpty() ? juce::String() : sharedTools().getCanonicalKey (raw), juce::String (c.canonical));
    });
}

TEST (KeySpellings, AliasTableIsUniqueAndDisjointFromKeyNames)
{
    // Asserted, not just expected, because a shorter list would be read out of range at the fixed
    // positions below.
    ASSERT_EQ (sharedTools().keyAliases.size(), 306u);
    EXPECT_EQ (sharedTools().keyAliases.front(), (juce::StringArray { "Cmn", "Cm" }));
    EXPECT_EQ (sharedTools().keyAliases[34], (juce::StringArray { "Cmajor", "C" }));
    EXPECT_EQ (sharedTools().keyAliases.back(), (juce::StringArray { "BMin7", "Bm7" }));

    std::set<juce::String> aliases;

    for (const auto& pair : sharedTools().keyAliases)
    {
        ASSERT_EQ (pair.size(), 2);
        // second is false when the alias was in the set already; two entries for one alias could
        // name different targets.
        EXPECT_TRUE (aliases.insert (pair[0]).second) << "duplicate alias " << pair[0];
        EXPECT_FALSE (sharedTools().keyNames.contains (pair[0])) << pair[0] << " is also a key name";
        EXPECT_NE (keyScaleFromName (pair[1]), noKey) << "alias target " << pair[1] << " must be a key name";
    }
}

TEST (KeySpellings, KeyNamesFollowTheKeyTable)
{
    // The sizes must match before the loop indexes both lists with one counter.
    ASSERT_EQ (sharedTools().keyNames.size(), (int) keyScaleNames.size());

    for (int i = 0; i < sharedTools().keyNames.size(); ++i)
        EXPECT_EQ (sharedTools().keyNames[i], juce::String (keyScaleNames[(size_t) i].text));
}
} // namespace
