/*
 * Checks the text steps that turn a sample's file name or path into words: replacing characters,
 * cutting tempo and noise words, removing word lists, finding whole words, picking folders and
 * splitting. Most tests build a table of rows and hand it to forEachRow, whose lambda compares the
 * result with the row's `expected` field. cleanFileName is called on the shared analyser, the
 * other functions on the class itself. Folder functions treat only '/' as a separator, so rows
 * with backslashes pin that behaviour too.
 */
#include "TableCases.h"

#include <gtest/gtest.h>

namespace
{
using analysis_test::forEachRow;
using analysis_test::sharedTools;

// Used by both CleanCharacters and LastTwoFolders, as each maps one text to another. forEachRow
// reads `what` from the row for its failure trace, so a row type without a member of that name
// does not compile.
struct TextCase
{
    const char* what;
    const char* input;
    const char* expected;
};

TEST (NameCleaning, CleanCharacters)
{
    // A cleaned text can still hold a double underscore: five in a row end as two, not one. Code
    // that splits the result at "_" must therefore cope with empty pieces.
    const std::vector<TextCase> cases {
        { "blanks, brackets and '!' become single underscores", "Drum Loops (Wet)!", "Drum_Loops_Wet_" },
        { "blank-hyphen-blank collapses to one underscore", "a - b", "a_b" },
        { "a run of five underscores leaves two", "a_____b", "a__b" },
        { "apostrophe, colon and dots", "Beggar's Cup: v1.2", "Beggar_s_Cup_v1_2" },
        { "slashes are left alone", "a/b\\c", "a/b\\c" },
        { "empty stays empty", "", "" },
    };

    forEachRow (cases, [] (const TextCase& c) { EXPECT_EQ (SampleNameTools::cleanCharacters (c.input), juce::String (c.expected)); });
}

struct CleanNameCase
{
    const char* what;
    const char* input;
    // Tempo whose digits are cut from the name. With 120, "BassLoop_120bpm" loses both "120" and
    // "bpm", while "Perc 95 bpm" keeps both because 95 is not 120. Rows without a tempo pass 0.
    int tempo;
    const char* expected;
};

TEST (NameCleaning, CleanFileName)
{
    // Underscores left at the ends by a removal do not survive: "_Loop_" ends as empty text, not
    // as "__". This differs from removeWordsFromStr, which keeps a leading underscore.
    const std::vector<CleanNameCase> cases {
        { "camel case split, tempo and 'bpm' and the word 'loop' removed", "BassLoop_120bpm", 120, "Bass" },
        { "first bracketed part removed", "Kick (Hard) 01", 0, "Kick_01" },
        { "digits split from letters", "808Kick", 0, "808_Kick" },
        { "extension cut", "Snare.wav", 0, "Snare" },
        { "extension compared with its letter case; camel split before 'W'", "Snare.WAV", 0, "Snare._WAV" },
        { "only a noise word", "_Loop_", 0, "" },
        { "tempo digits absent: 'bpm' stays", "Perc 95 bpm", 120, "Perc_95_bpm" },
        { "tempo and 'BPM' removed case-insensitively", "Perc 120 BPM", 120, "Perc" },
        { "closing bracket before the opening one: both stay", "Kick)(x", 0, "Kick)(x" },
        { "two upper-case letters in a row are one piece", "SnareBD", 0, "Snare_BD" },
        { "a piece shorter than two characters is not cut", "aB", 0, "aB" },
        { "HiHat splits", "HiHat", 0, "Hi_Hat" },
        { "noise words removed inside longer words", "MediaVarious_Kick", 0, "Kick" },
        { ".aif does not end the name, .aiff does", "Pad.aiff", 0, "Pad" },
        { "empty name", "", 0, "" },
        { "non-ASCII letters pass through", "Caf\xc3\xa9Kick", 0, "Caf\xc3\xa9_Kick" },
    };

    forEachRow (cases, [] (const CleanNameCase& c)
    {
        // The row with bytes above 0x7f holds UTF-8, while juce::String's plain const char*
        // constructor is meant for ASCII, so both sides are decoded explicitly.
        EXPECT_EQ (sharedTools().cleanFileName (juce::String::fromUTF8 (c.input), c.tempo), juce::String::fromUTF8 (c.expected));
    });
}

struct RemoveCase
{
    const char* what;
    const char* input;
    juce::StringArray words;
    const char* expected;
};

TEST (NameCleaning, RemoveWordsFromStr)
{
    // "Hats_Open" loses "Hats" as the plural of "hat" and then "Open"; the "_" that remains alone
    // becomes empty text. With other text left the underscore stays, as in "_Punchy".
    const std::vector<RemoveCase> cases {
        { "plural form and whole word; lone underscore dropped", "Hats_Open", { "hat", "open" }, "" },
        { "removed inside longer words", "Top", { "op" }, "T" },
        { "'es' form", "Boxes_Kick", { "box" }, "_Kick" },
        { "a leading underscore stays", "Kick_Punchy", { "kick" }, "_Punchy" },
        { "doubled underscores collapse", "a_kick_kick_b", { "kick" }, "a_b" },
        { "case-insensitive", "KICK_x", { "kick" }, "_x" },
    };

    forEachRow (cases, [] (const RemoveCase& c) { EXPECT_EQ (SampleNameTools::removeWordsFromStr (c.input, c.words), juce::String (c.expected)); });
}

struct EqualsCase
{
    const char* what;
    const char* text;
    const char* word;
    bool expected;
};

TEST (NameCleaning, WholeWordTest)
{
    // The text is compared as it stands, piece by piece between underscores, so a caller who wants
    // "BD" to match "bd" has to lower the text first.
    const std::vector<EqualsCase> cases {
        { "between underscores", "kick_bd_01", "bd", true },
        { "the whole text", "bd", "bd", true },
        { "at the start", "bd_kick", "bd", true },
        { "at the end", "kick_bd", "bd", true },
        { "inside a word", "abd_x", "bd", false },
        { "letter case counts", "BD_x", "bd", false },
        { "empty text", "", "bd", false },
    };

    forEachRow (cases, [] (const EqualsCase& c) { EXPECT_EQ (SampleNameTools::equals (c.text, c.word), c.expected); });
}

struct FoldersCase
{
    const char* what;
    const char* path;
    juce::StringArray expected;
};

TEST (NameCleaning, FoldersOfAPath)
{
    // At most three folders come back: "/home/user/Samples/Bass/b.wav" has four, and "home", the
    // topmost, is the one left out. Order matters to the comparison, with the folder nearest the
    // file at index 0.
    const std::vector<FoldersCase> cases {
        { "three deepest, cleaned, deepest first", "/Users/me/Samples/Drum Loops/Kicks/kick.wav", { "Kicks", "Drum_Loops", "Samples" } },
        { "relative path: topmost folder has no separator before it", "Drums/kick.wav", {} },
        { "a backslash separates no folders", "C:\\Samples\\kick.wav", {} },
        { "a backslash stays inside a folder name", "/x/Perc\\Guiro/Dravo/Gyr_01.wav", { "Dravo", "Perc\\Guiro", "x" } },
        { "empty folder names are dropped", "/A//kick.wav", { "A" } },
        { "Linux home path", "/home/user/Samples/Bass/b.wav", { "Bass", "Samples", "user" } },
        { "no separator", "kick.wav", {} },
    };

    forEachRow (cases, [] (const FoldersCase& c)
    {
        const auto folders = SampleNameTools::getFoldersArr (c.path);
        // The '|' shows in the failure text where one folder ends and the next begins.
        EXPECT_EQ (folders, c.expected) << "got '" << folders.joinIntoString ("|") << "'";
    });
}

TEST (NameCleaning, LastTwoFolders)
{
    // Unlike getFoldersArr, the outer folder comes first and the blanks inside a name stay, so
    // "Drum Loops" is not turned into "Drum_Loops".
    const std::vector<TextCase> cases {
        { "two deepest, as written", "/Users/me/Drum Loops/Kicks/kick.wav", "Drum Loops_Kicks" },
        { "exactly two", "/A/B/kick.wav", "A_B" },
        { "one absolute folder gives nothing", "/Kicks/kick.wav", "" },
        { "one relative folder", "Kicks/kick.wav", "Kicks" },
        { "relative: the topmost folder alone", "A/B/kick.wav", "A" },
        { "no folder", "kick.wav", "" },
        { "a backslash separates no folders", "D:\\media\\Soundpack (Cm, 125bpm)\\x.wav", "" },
        { "a backslash stays inside a folder name", "/home/u/Loops\\Bass/x.wav", "u_Loops\\Bass" },
    };

    forEachRow (cases, [] (const TextCase& c) { EXPECT_EQ (SampleNameTools::getLast2Folders (c.input), juce::String (c.expected)); });
}

TEST (NameCleaning, SplitKeepsEmptyTokens)
{
    // Two separators in a row and one at the end each leave an empty token, so three underscores
    // give four tokens.
    EXPECT_EQ (SampleNameTools::splitStr ("a__b_", "_"), (juce::StringArray { "a", "", "b", "" }));
    // Empty text is the exception: it gives no token at all, not a single empty one.
    EXPECT_TRUE (SampleNameTools::splitStr ("", "_").isEmpty());
    EXPECT_EQ (SampleNameTools::splitStr ("a_\"b_c\"_d", "_"), (juce::StringArray { "a", "\"b_c\"", "d" }))
        << "a separator between double quotes does not split";
}
} // namespace
