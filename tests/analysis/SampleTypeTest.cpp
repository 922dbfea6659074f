/*
 * Pins the type number that the word rules give to a sample name, and which rule wins when several
 * match. getType reads a name and two flags, cleanType removes from a name the words belonging to
 * a type, and getSampleTypeLabel turns a type into its short label. The same type numbers run
 * through all three, so renumbering a type changes expectations in more than one test.
 */
#include "TableCases.h"

#include <gtest/gtest.h>

namespace
{
using analysis_test::forEachRow;

struct TypeCase
{
    const char* what;
    const char* name;
    // The two flags select rules and are not derived from the name here. "fill_pad" is a drum loop
    // (1) with a tempo alone, but falls through to 50 when a key is present as well.
    bool hasTempo;
    bool hasKey;
    int expected;
};

// Many rows contain words of two types on purpose, so moving a rule can break rows that seem to be
// about another word.
TEST (SampleTypeClassification, WordRulesInOrder)
{
    // The first matching rule decides: "deep_sub_bass" gives 17 for bass, although "808_sub" shows
    // that "sub" alone gives 93. Some words also match inside longer ones, others only as a whole
    // piece: "x_bd_01" gives 3 while "abd" gives 0. A tempo can tighten a match, as with
    // "vsd_kick": without one, the "sd" inside "vsd" makes it a snare (4); with one, that is
    // ignored and "kick" gives 3.
    const std::vector<TypeCase> cases {
        { "empty name, no flags", "", false, false, 0 },
        { "empty name, both flags", "", true, true, 0 },
        { "whole word 'hat' with 'open'", "hi_hat_open", false, false, 6 },
        { "'clsd' holds 'sd': closed hi-hat without a tempo", "snare_clsd", false, false, 7 },
        { "'clsd' with a tempo is a snare", "snare_clsd", true, false, 4 },
        { "'sd' inside a word is a snare without a tempo", "vsd_kick", false, false, 4 },
        { "with a tempo 'sd' inside a word is ignored", "vsd_kick", true, false, 3 },
        { "drum with a tempo is a drum loop early", "drum_pad", true, false, 1 },
        { "drum without a tempo only counts after every other rule", "drum_pad", false, false, 50 },
        { "drum fill either way (with tempo)", "drum_fill", true, false, 1 },
        { "drum fill either way (without tempo)", "drum_fill", false, false, 1 },
        { "fill with a tempo and no key is a drum loop", "fill_pad", true, false, 1 },
        { "fill with a tempo and a key is not", "fill_pad", true, true, 50 },
        { "bass rule comes before the sub rule", "deep_sub_bass", false, false, 17 },
        { "sub alone", "808_sub", false, false, 93 },
        { "'sharp' holds 'arp'", "c_sharp_lead", false, false, 48 },
        { "harp", "harp_gliss", false, false, 96 },
        { "female choir is a female vocal", "female_choir", false, false, 25 },
        { "male choir is a male vocal", "male_choir", false, false, 24 },
        { "choir", "choir_aah", false, false, 56 },
        { "'ahh' holds 'hh'", "choir_ahh", false, false, 5 },
        { "vocal rule before the effect rules (chop)", "vox_chop", false, false, 23 },
        { "vocal rule before the effect rules (reverse)", "reverse_vocal", false, false, 23 },
        { "orchestra hit", "orch_hit", false, false, 68 },
        { "impact rule skips 'orch'; orchestra", "orchestra_hit", false, false, 40 },
        { "brushed drums with kick and snare", "kick_snare_brush", false, false, 35 },
        { "brushed snare: 'kik' is not 'kick'", "kik_snare_brush", false, false, 38 },
        { "brushed kick", "brush_kick", false, false, 36 },
        { "bd alone", "bd", false, false, 3 },
        { "bd as a word", "x_bd_01", false, false, 3 },
        { "bd inside a word", "abd", false, false, 0 },
        { "sn as a word", "sn_01", false, false, 4 },
        { "upper case is lowered first", "KICK_01", false, false, 3 },
        { "electric guitar", "elec_gtr", false, false, 19 },
        { "guitar", "warm_guitar", false, false, 18 },
        { "bass with kick is a kick", "bass_drum", false, false, 3 },
        { "synth bass", "syn_bass", false, false, 16 },
        { "upright bass", "upright_bass", false, false, 92 },
        { "vocal with 'fem'", "vox_fem", false, false, 25 },
        { "half-open hat", "hat_hlf", false, false, 9 },
        { "cowbell reaches its own type, not the bell", "Cowbell_Hi", false, false, 63 },
        { "'cow' alone is still a cowbell", "808_cow_long", false, false, 63 },
        { "bell without 'cow' stays a bell", "bell_tree", false, false, 52 },
        { "rules before the bell still win over a cowbell", "vox_cowbell", false, false, 23 },
        { "whole word 'op' opens the hat", "hat_op", false, false, 6 },
        { "whole word 'cl' closes the hat", "hat_cl", false, false, 7 },
        { "pedal hat", "hihat_pedal", false, false, 8 },
        { "'chat' is a hi-hat word", "chat_1", false, false, 5 },
        { "'ride' via 'rid'", "ride_1", false, false, 45 },
        { "synth chord is a stab", "synth_chord", false, false, 94 },
        { "key chord is a stab", "key_chord", false, false, 94 },
        { "keys", "electric_keys", false, false, 15 },
        { "flam is a snare", "flam_1", false, false, 4 },
        { "groove", "groove_1", false, false, 2 },
        { "reverb is not reverse", "reverb_tail", false, false, 0 },
        { "reverse", "reverse_1", false, false, 101 },
        { "percussion", "mixed_perc", false, false, 12 },
        { "beat is a drum loop", "beat_1", false, false, 1 },
        { "non-ASCII letters match nothing", "\xc3\xa9t\xc3\xa9", false, false, 0 },
    };

    forEachRow (cases, [] (const TypeCase& c)
    {
        // The name is added to the message because `what` often describes the rule without quoting
        // the text. Decoding as UTF-8 matters for the last row, whose letters lie outside ASCII.
        EXPECT_EQ ((int) SampleNameTools::getType (juce::String::fromUTF8 (c.name), c.hasTempo, c.hasKey), c.expected) << c.name;
    });
}

struct CleanTypeCase
{
    const char* what;
    const char* name;
    // Selects the list of words to remove. It is a plain int, so rows can also pass numbers that
    // belong to no type.
    int type;
    const char* expected;
};

TEST (SampleTypeClassification, CleanTypeRemovesTheTypesWords)
{
    // Words are cut inside longer ones too. For type 6, "Open_Hat_Top" loses "Open", "Hat" and the
    // "op" of "Top"; the "__T" left over collapses to "_T". Where a type has no words, or the
    // number is out of range, the name comes back unchanged, so callers need not check the type
    // first.
    const std::vector<CleanTypeCase> cases {
        { "leading underscore stays", "Kick_Punchy", 3, "_Punchy" },
        { "'op' removed inside 'Top' too", "Open_Hat_Top", 6, "_T" },
        { "'Melodic' removed, case kept for the rest", "Melodic_Piano", 42, "_Piano" },
        { "no words for type 0", "Kick_Punchy", 0, "Kick_Punchy" },
        { "no words for type 13", "Kick_Punchy", 13, "Kick_Punchy" },
        { "no words for types above 91", "Sub_Bass", 93, "Sub_Bass" },
        { "out of range types leave the name alone", "Kick", 1000, "Kick" },
        { "negative types leave the name alone", "Kick", -4, "Kick" },
    };

    forEachRow (cases, [] (const CleanTypeCase& c) { EXPECT_EQ (SampleNameTools::cleanType (c.name, c.type), juce::String (c.expected)); });
}

// Several types may share one label, so a label cannot be turned back into a type.
TEST (SampleTypeClassification, LabelsFollowTheTypeTable)
{
    EXPECT_EQ (getSampleTypeLabel (0), juce::String());
    // Comparing two labels with each other pins that they are shared, whatever their wording is.
    EXPECT_EQ (getSampleTypeLabel (24), getSampleTypeLabel (23)) << "male vocal shares the vocal label";
    EXPECT_EQ (getSampleTypeLabel (44), getSampleTypeLabel (22)) << "siren shares the effect label";
    EXPECT_EQ (getSampleTypeLabel (38), getSampleTypeLabel (59)) << "brushed snare and brass share a label";
    // 91 is the last type with a label and 92 the first without, so these two lines mark the upper
    // edge of the table. The -1 below probes the lower edge, where the answer is empty text as
    // well.
    EXPECT_EQ (getSampleTypeLabel (91), juce::String ("SCR"));
    EXPECT_EQ (getSampleTypeLabel (92), juce::String()) << "types above 91 have no label";
    EXPECT_EQ (getSampleTypeLabel (-1), juce::String());
}
} // namespace
