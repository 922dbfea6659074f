/*
 * Checks how a sample's tempo is found, first from its names and then by weighing that against a
 * tag and the length. getBpmFromName searches the file name and then the folders, and answers 0 if
 * neither gives a tempo. getBpmCase_bpm_ and getBpmCasebpm_ read the number in front of the word
 * "bpm". getBpm combines the name's tempo with tag and length, and returns its last argument when
 * nothing else is usable.
 */
#include "TableCases.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using analysis_test::forEachRow;
using analysis_test::sharedTools;

struct NameTempoCase
{
    const char* what;
    const char* path;
    // Wins only if the name contains it and it lies within the limits. Otherwise the number
    // nearest to 120 is taken: for "Loop_96_128.wav" with 100 preferred that is 128, which is 8
    // away against 24.
    int preferred;
    int expected;
};

TEST (TempoFromNames, FileAndFolderNames)
{
    // The 20-digit number is 2 to the power of 64 plus 120. Arithmetic that wraps at 64 bits would
    // read it as 120, a plausible tempo, so the row fails if digits are added up without a guard.
    const std::vector<NameTempoCase> cases {
        { "bare number", "Kick_Loop_124.wav", 100, 124 },
        { "blank-separated 'BPM' after the number", "Drum Loop 124 BPM.wav", 100, 124 },
        { "'bpm' joined to the number", "Loop_124bpm.wav", 100, 124 },
        { "'bpm' joined, blank before", "Loop 124bpm.wav", 100, 124 },
        { "preferred tempo among two numbers (128)", "Loop_96_128.wav", 128, 128 },
        { "preferred tempo among two numbers (96)", "Loop_96_128.wav", 96, 96 },
        { "nearest to 120 when the preferred tempo is absent", "Loop_96_128.wav", 100, 128 },
        { "nearest to 120 by difference (20 against 24)", "Loop_96_140.wav", 100, 140 },
        { "tie keeps the earlier number", "Loop_110_130.wav", 100, 110 },
        { "zero-padded number is no tempo", "Loop_0120.wav", 100, 0 },
        { "number outside the limits sends the search to the folders", "Kit_2023_Kick.wav", 100, 0 },
        { "preferred tempo outside the limits is not chosen", "Loop_20_126.wav", 20, 126 },
        { "folder '120_bpm_Loops' inside another folder", "/Samples/120_bpm_Loops/Kick.wav", 100, 120 },
        { "folder text is not lower-cased: 'BPM' is not found", "/Samples/Loops_120_BPM/Kick.wav", 100, 0 },
        { "nearest folder ending in 'bpm' has no underscore behind it", "/Samples/Loops_120_bpm/Kick.wav", 100, 0 },
        { "a backslash separates no folders: a Windows folder's tempo is not read", "D:\\media\\Soundpack (Cm, 125bpm)\\Kick.wav", 100, 0 },
        { "Linux folder with a joined tempo", "/home/user/Soundpack (Cm, 125bpm)/Kick.wav", 100, 125 },
        { "name tempo wins over the folder", "/x/Loops_90bpm_/Kick_126.wav", 100, 126 },
        { "a 20-digit number does not wrap into the range", "Take_18446744073709551736.wav", 100, 0 },
        { "decimal tempo: the dot splits the number", "JOA_126.5_C.wav", 100, 126 },
        { "no name", "", 100, 0 },
        { "only the last extension is cut from a dot-file name", "/a/.126.wav", 100, 126 },
    };

    forEachRow (cases, [] (const NameTempoCase& c) { EXPECT_EQ (sharedTools().getBpmFromName (c.path, c.preferred), c.expected) << c.path; });
}

struct PatternCase
{
    const char* what;
    const char* text;
    // Result for a number and "bpm" parted by an underscore; the next field is for the two joined.
    // 0 means the form was not found.
    int underscoreBpm;
    int joinedBpm;
};

TEST (TempoFromNames, NumberBeforeTheTempoWord)
{
    // Both forms need an underscore before the number, and neither lowers the text, so the caller
    // has to pass it in lower case.
    const std::vector<PatternCase> cases {
        { "separate word", "loop_124_bpm_", 124, 0 },
        { "joined word", "loop_124bpm_", 0, 124 },
        { "non-digits before the word", "loop_x124bpm_", 0, 0 },
        { "nothing before", "bpm_", 0, 0 },
        { "no underscore before the number", "124bpm_", 0, 0 },
        { "below the limits", "loop_39bpm_", 0, 0 },
        { "above the limits", "loop_201bpm_", 0, 0 },
        { "leading zeros are allowed", "loop_0124bpm_", 0, 124 },
        { "case-sensitive", "loop_124BPM_", 0, 0 },
    };

    forEachRow (cases, [] (const PatternCase& c)
    {
        // Both functions read every text, which also shows that neither one answers for the
        // other's form.
        EXPECT_EQ (sharedTools().getBpmCase_bpm_ (c.text), c.underscoreBpm);
        EXPECT_EQ (sharedTools().getBpmCasebpm_ (c.text), c.joinedBpm);
    });
}

struct ChoiceCase
{
    const char* what;
    const char* path;
    double seconds;
    // 0 means that the file carries no tag.
    int tagTempo;
    int fallback;
    double expected;
};

TEST (TempoChoice, NameTagAndLength)
{
    // A tempo fits when the length holds its beats. Sixteen beats at 124 last 16 * 60 / 124 =
    // 7.7419354... seconds, so 7.74194 fits and 7.741935 falls just short. A tag of 120 is
    // believed over other sources only if it fits, while 90 is taken even if it does not. With
    // neither name nor tag the tempo is estimated: 16 * 60 / 7.3 = 131.5, given as 131.
    const std::vector<ChoiceCase> cases {
        { "name tempo that fits the length wins over the tag (a hair over 16 beats)", "Loop_124.wav", 7.74194, 90, 100, 124 },
        { "name tempo a hair short of 16 beats does not fit: the tag wins", "Loop_124.wav", 7.741935, 90, 100, 90 },
        { "a hair short, tag 120 that does not fit is not trusted: the name wins", "Loop_124.wav", 7.741935, 120, 100, 124 },
        { "no name tempo, tag 120 fits 8 seconds", "Loop.wav", 8.0, 120, 100, 120 },
        { "no name tempo, tag 120 does not fit: estimate 16 beats in 7.3 s", "Loop.wav", 7.3, 120, 100, 131 },
        { "too short for any candidate: fallback", "Loop.wav", 0.4, 0, 100, 100 },
        { "estimate above the limits: fallback", "Loop.wav", 0.55, 0, 100, 100 },
        { "estimate above the limits with a tag 120: the tag", "Loop.wav", 0.55, 120, 100, 120 },
        { "tag 90 taken although it does not fit", "Loop.wav", 7.3, 90, 100, 90 },
        { "name tempo that does not fit, no tag", "Loop_124.wav", 7.3, 0, 100, 124 },
        { "zero length: every tempo fits", "Loop_124.wav", 0.0, 90, 100, 124 },
        { "zero length and no name or tag: fallback", "Loop.wav", 0.0, 0, 100, 100 },
        { "negative length is not estimated", "Loop.wav", -3.0, 0, 100, 100 },
        { "tag outside the limits falls back", "Loop.wav", 7.3, 500, 100, 100 },
        { "negative tag falls back", "Loop.wav", 7.3, -90, 100, 100 },
        { "119.996 rounds to 120 (64 beats)", "Loop.wav", 64 * 60.0 / 119.996, 0, 100, 120 },
        { "119.994 stays 119 (64 beats)", "Loop.wav", 64 * 60.0 / 119.994, 0, 100, 119 },
        { "not a number as length", "Loop.wav", std::nan (""), 0, 100, 100 },
        { "infinite length", "Loop.wav", HUGE_VAL, 0, 100, 100 },
    };

    // Exact comparison of doubles works because each expected tempo is a whole number. The NaN and
    // infinity rows matter since converting such a value to an integer is undefined in C++.
    forEachRow (cases, [] (const ChoiceCase& c) { EXPECT_EQ (sharedTools().getBpm (c.path, c.seconds, c.tagTempo, c.fallback), c.expected); });
}
} // namespace
