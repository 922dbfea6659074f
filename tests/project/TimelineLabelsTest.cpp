/*
 * Checks how TimelineParser breaks a box name into the short lines of a grid label. The first test
 * runs whole names through processName; the second calls the joining and the cutting step by
 * themselves.
 */
#include "project/TimelineParser.h"

#include <gtest/gtest.h>

namespace
{

struct LabelCase
{
    const char* shows;
    juce::String name;
    juce::String label;
};

TEST (TimelineLabels, BreakNamesIntoShortLines)
{
    // Two words share a line when their lengths add up to less than 5, the blank not counted: "Hi"
    // and "Hat" make 5 and stay apart, "Hat" and "2" make 4 and join.
    const LabelCase cases[] = {
        { "two words that do not fit on one line", "Box empty", "Box\nempty" },
        { "4 + 2 characters are not less than 5", "Kick 01", "Kick\n01" },
        { "a short pair joins, the first word stays alone", "Hi Hat 2", "Hi\nHat 2" },
        { "neighbours join pairwise", "a b c d", "a b\nc d" },
        { "a long word is cut after five characters", "Ambient Pad", "Ambie\nnt\nPad" },
        { "13 letters give 5, 5 and 3", "Abcdefghijklm", "Abcde\nfghij\nklm" },
        { "20 letters keep a 10-letter tail", "Abcdefghijklmnopqrst", "Abcde\nfghij\nklmnopqrst" },
        { "two blanks keep the empty word, which joins both sides", "a  b", "a  b" },
        { "a quoted blank does not split", "\"Big Kick\" x", "\"Big \nKick\"\nx" },
        { "an empty name gives the empty label", "", "" },
        { "accented letters count as one character each", juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9s\xc3\xa9")),
          juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9s\xc3\xa9")) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TimelineParser::processName (c.name), c.label) << c.shows;
}

TEST (TimelineLabels, OneWalkJoinsAndSplitsOnce)
{
    // One walk joins each word at most once, so "c" is left over, and cuts each long word once, so
    // "fghijklm" stays whole although it has 8 letters.
    EXPECT_EQ (TimelineParser::compressNameArr (juce::StringArray { "a", "b", "c" }),
               (juce::StringArray { "a b", "c" }));
    EXPECT_EQ (TimelineParser::shortenName (juce::StringArray { "Abcdefghijklm", "ab" }),
               (juce::StringArray { "Abcde", "fghijklm", "ab" }));
}

} // namespace
