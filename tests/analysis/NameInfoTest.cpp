/*
 * Checks the whole way from a sample's path to its NameInfo: tempo, type, key, display name,
 * group, loop flag, colour and icon. Exact results are pinned first, mainly by a table, using the
 * one analyser from sharedTools(). Seeded random texts and odd inputs follow, for which
 * expectInRange only asks that each field stays within its limits. The last test builds its own
 * analyser, because it has to destroy it while a copy is still in use.
 */
#include "analysis/KeyScale.h"
#include "TableCases.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace
{
using analysis_test::forEachRow;

using analysis_test::sharedTools;

// Holds the fields that PathsToInfo compares. Colour and icon are not among them;
// ColourAndIconFollowTheType covers those.
struct InfoCase
{
    const char* what;
    const char* path;
    // 0 stands for no tempo found. The 100 that the test passes as second argument is not handed
    // back in its place.
    int bpm;
    int type;
    const char* key;
    const char* name;
    int group;
    bool isLoop;
};

TEST (NameInfo, PathsToInfo)
{
    // The display name is put together from the type's label, the key, the remaining words and the
    // number. "Thing_Am" becomes "MUS Am Thi": label, key and blanks use seven of ten characters,
    // so three letters of "Thing" fit. A type without a label, such as 97, starts directly with
    // the words.
    const std::vector<InfoCase> cases {
        { "empty path", "", 0, 0, "", "", 1, false },
        { "bass loop with key and tempo", "/home/user/Samples/Bass Loop_Bbm_134bpm_1.aif", 134, 17, "Bbm", "BS Bbm 1", 5, true },
        { "key at the very start is not found and leaves the display words", "/s/Am_Pad.wav", 0, 50, "", "PAD", 7, false },
        { "second, longer key spelling wins", "/s/Pad_C_Cm_.wav", 0, 50, "Cm", "PAD Cm", 7, false },
        { "alias reduced to its canonical name", "/s/Bass_Aminor_.wav", 0, 17, "Am", "BS Am", 5, false },
        { "a key alone gives melodic material", "/s/Thing_Am.wav", 0, 42, "Am", "MUS Am Thi", 6, false },
        { "type from a folder when the name has none", "/home/u/Bass/Thing.wav", 0, 17, "", "BS Thin", 5, false },
        { "folder holding 'bass_vs_kick' is passed over for the next folder", "/x/Drums/bass_vs_kick/Thing_01.wav", 0, 1, "", "DRM Thin 1", 1, false },
        { "drum loop stays drums in a bass folder", "/x/Bass/Drums_120.wav", 120, 1, "", "DRM", 1, true },
        { "percussion in a kick folder becomes a kick", "/x/Kicks/Perc_01.wav", 0, 3, "", "BD Perc 1", 1, false },
        { "number first moves to the end and a trailing number becomes the suffix", "/x/01 Kick Hard.wav", 0, 3, "", "BD Hard 1", 1, false },
        { "types above 91 have no label", "/x/Sub_Boom_Deep.wav", 0, 97, "", "Sub Boom D", 8, false },
        { "the word 'loop' marks a loop", "/x/Perc Loop 3.wav", 0, 12, "", "PRC 3", 4, true },
        { "a loop folder marks a loop", "/home/u/Drum Loops/Kick 3.wav", 0, 3, "", "BD 3", 1, true },
        { "tempo only in a folder still marks a loop", "/x/Pack (Cm, 125bpm)/Kick.wav", 125, 3, "", "BD", 1, true },
        { "Windows path: the file name is cut at the backslash, no folder words are read", "D:\\media\\Percussion\\Guiro\\Dravo\\Gyr_01.wav", 0, 0, "", "Gyr 01 1", 1, false },
        { "the same file seen with '/' takes the type of its folder", "/media/Percussion/Guiro/Dravo/Gyr_01.wav", 0, 85, "", "GUI Gyr 1", 3, false },
        { "groove with a key gets the melodic group", "/x/Groove_120_G.wav", 120, 2, "G", "GRV G", 6, true },
        { "bell without a key", "/x/Bell_1.wav", 0, 52, "", "BEL 1", 3, false },
        { "bell with a key", "/x/Bell_F_1.wav", 0, 52, "F", "BEL F 1", 6, false },
        { "cowbell: type 63 and its words leave the display name", "/x/Cowbell_Hi_2.wav", 0, 63, "", "CBL Hi 2", 3, false },
    };

    forEachRow (cases, [] (const InfoCase& c)
    {
        const auto info = sharedTools().getNameInfo (juce::String::fromUTF8 (c.path), 100);
        EXPECT_EQ (info.bpm, c.bpm);
        EXPECT_EQ ((int) info.type, c.type);
        EXPECT_EQ (info.key, juce::String (c.key));
        EXPECT_EQ (info.name, juce::String::fromUTF8 (c.name));
        EXPECT_EQ (info.group, c.group);
        EXPECT_EQ (info.isLoop, c.isLoop);
    });
}

TEST (NameInfo, ColourAndIconFollowTheType)
{
    // An empty path still gives a complete result, with the first colour and a blank icon, so a
    // caller can draw it without a special case.
    const auto empty = sharedTools().getNameInfo ({}, 120);
    EXPECT_EQ (empty.color, 1);
    EXPECT_EQ (empty.icon, kv::Icon::blank);

    const auto kick = sharedTools().getNameInfo ("/x/Kick_01.wav", 120);
    EXPECT_EQ ((int) kick.type, 3);
    EXPECT_EQ (kick.color, 5) << "type 3 takes entry 3 of the colour list";
    EXPECT_EQ ((int) kick.icon, 51);

    const auto groove = sharedTools().getNameInfo ("/x/Groove_120_G.wav", 120);
    EXPECT_EQ ((int) groove.icon, 192) << "a groove with a key shows notes";

    // Type 14 gets colour 1, the same as type 0 above: the type number is wrapped to the length of
    // the colour list instead of being read past its end.
    const auto sax = sharedTools().getNameInfo ("/x/Sax_1.wav", 120);
    EXPECT_EQ ((int) sax.type, 14);
    EXPECT_EQ (sax.color, 1) << "type 14 wraps around to the first colour";
}

TEST (NameInfo, DisplayNameIsCutToMakeRoomForTheNumber)
{
    // The number at the end is kept and the words give way. " 7" takes two of the ten characters,
    // which leaves eight for the label and the words.
    const auto longName = sharedTools().getNameInfo ("/x/Kick_Supercalifragilistic_Expialidocious_7.wav", 120);
    EXPECT_LE (longName.name.length(), 10);
    EXPECT_TRUE (longName.name.endsWith (" 7"));

    // A suffix of ten characters or more leaves only the suffix, starting with a blank.
    const auto hugeNumber = sharedTools().getNameInfo ("/x/Kick_123456789012.wav", 120);
    // Twelve digits and the blank make 13 characters, so ten is no firm upper limit for the length
    // of a display name.
    EXPECT_EQ (hugeNumber.name, juce::String (" 123456789012"));
}

//==============================================================================
void expectInRange (const NameInfo& info, const juce::String& input)
{
    // 0 means no tempo; any other value has to lie from 40 to 200, both ends included.
    EXPECT_TRUE (info.bpm == 0 || (info.bpm >= 40 && info.bpm <= 200)) << input;
    EXPECT_GE ((int) info.type, 0) << input;
    EXPECT_LE ((int) info.type, 106) << input;
    // A reported key must be one that keyScaleFromName knows, so that code converting the name to
    // a key scale does not end up with noKey.
    EXPECT_TRUE (info.key.isEmpty() || keyScaleFromName (info.key) != noKey) << input << " key " << info.key;
    EXPECT_GE (info.group, 1) << input;
    EXPECT_LE (info.group, 8) << input;
    EXPECT_GE ((int) info.icon, 0) << input;
    EXPECT_LT ((int) info.icon, kv::numIcons) << input;
}

TEST (NameInfo, RandomAndNonAsciiTextsGiveResultsInRange)
{
    // The fixed seed makes a build try the same texts on each run, so a text that fails can be
    // reproduced.
    std::mt19937 random (1234);

    // Characters that the rules care about, plus some outside ASCII.
    const std::vector<juce::juce_wchar> alphabet {
        '_', '-', '.', ' ', '/', '\\', '(', ')', '"', '#', '0', '1', '2', '4', '9', 'A', 'B', 'C', 'E', 'G',
        'M', 'a', 'b', 'd', 'h', 'i', 'k', 'm', 'n', 'o', 'p', 's', 't', 'B', 'P', 'M',
        0xe9, 0xdf, 0x3a9, 0x266f, 0x4e2d, 0x1f3b5, 0xfeff
    };

    // Whole words that the rules look for and that single random characters would seldom spell.
    // The twenty nines exceed the range of a 64-bit integer, which tests the reading of numbers.
    const std::vector<juce::String> fragments {
        "bpm", "_bpm_", "Loop", "Kick", "Bass", "Amin", "C#m7", "Bbmaj7", "hihat", "clsd", "120", "0120",
        "99999999999999999999", "bass_vs_kick", "(", ")", "\"", ".wav", ".WAV", "/", "\\", "__"
    };

    for (int round = 0; round < 3000; ++round)
    {
        juce::String text;
        // Gives 0 to 11 pieces, so empty texts occur as well.
        const auto parts = random() % 12;

        for (unsigned i = 0; i < parts; ++i)
        {
            if (random() % 3 == 0)
                text << fragments[random() % fragments.size()];
            else
                text << juce::String::charToString (alphabet[random() % alphabet.size()]);
        }

        // The second argument runs from -100 to 299 and so includes negative values. The cast
        // comes before the subtraction because the unsigned remainder would otherwise wrap around
        // below zero.
        expectInRange (sharedTools().getNameInfo (text, (int) (random() % 400) - 100), text);
        // Lengths run from 0 to 39.99 seconds and tags from 0 to 299, so tags outside 40 to 200
        // occur too. With 100 as fallback the answer must still be a tempo and not 0.
        const auto bpm = sharedTools().getBpm (text, (double) (random() % 4000) / 100.0, (int) (random() % 300), 100);
        EXPECT_TRUE (bpm == 100 || (bpm >= 40 && bpm <= 200)) << text;
    }
}

TEST (NameInfo, OddInputs)
{
    // The repeated texts are 10000 characters of a matching word and 500 opening brackets with
    // none closing, which strain loops that search and remove.
    const juce::StringArray inputs {
        "", "_", "__", ".", "..", "/", "\\", "///", "_.wav", ".wav", "bpm", "_bpm_", "0", "00000000000000000000",
        juce::String::fromUTF8 ("\xe4\xb8\xad\xe6\x96\x87_120_Am.wav"), juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5_Kick"),
        juce::String::repeatedString ("Kick_", 2000), juce::String::repeatedString ("(", 500),
    };

    for (const auto& input : inputs)
        expectInRange (sharedTools().getNameInfo (input, 120), input);
}
TEST (NameInfo, CopiedAnalyserWorksAfterTheOriginalIsGone)
{
    // Owners hold analysers by value; a copy must not lean on the original's tables.
    auto original = std::make_unique<SampleNameTools>();
    const SampleNameTools copy (*original);
    // Destroyed before the copy is first used, so a pointer the copy still held into the original
    // would now refer to freed memory.
    original.reset();

    const auto info = copy.getNameInfo ("/s/Bass_Aminor_.wav", 100);
    EXPECT_EQ (info.key, "Am");
    // Finding a key and naming it are two steps: "Bbmaj7" is returned as spelled in the text, and
    // getCanonicalKey then reduces it to "Bb7". Both must work from the copy's own data.
    EXPECT_EQ (copy.getRawKey ("Pad_Bbmaj7_"), "Bbmaj7");
    EXPECT_EQ (copy.getCanonicalKey ("Bbmaj7"), "Bb7");
}
} // namespace
