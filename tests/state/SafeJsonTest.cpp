/*
 * Exercises the checks made before JSON text is handed to JUCE's parser, and two helpers for
 * values that are already parsed. SafeJson::parse reports a failure through its result and leaves
 * the output void; depthOf measures nesting with a bound on its own walk; toInt turns any var into
 * an int without overflow. The tables place their inputs on both sides of each limit, so moving a
 * limit by one makes a row fail.
 */
#include "state/SafeJson.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Puts all opening pieces before all closing ones: 2 levels of "[" and "]" give "[[]]".
juce::String nested (int levels, const char* open, const char* close)
{
    return juce::String::repeatedString (open, levels) + juce::String::repeatedString (close, levels);
}

TEST (SafeJson, RefusesWhatJucesParserCannotTakeAndReadsTheRest)
{
    struct Row { const char* shows; juce::String text; bool accepted; const char* errorPart; };

    // The digit limit concerns the integer part: 18 digits always fit into 64 bits, while
    // 9999999999999999999 is above the largest int64, 9223372036854775807. Digits after the point
    // are not counted. Brackets and minus signs inside strings must be skipped, and that requires
    // following escaped quotes to find where a string really ends.
    const std::vector<Row> rows {
        { "an ordinary project-like text", R"({"pages":[[{"type":5,"vol":-3.5e2,"name":"a [ { \" b"}]]})", true, "" },
        { "nesting at the limit", nested (SafeJson::maxDepth, "[", "]"), true, "" },
        { "nesting one past the limit", nested (SafeJson::maxDepth + 1, "[", "]"), false, "nested more than 64" },
        { "10,000 nested arrays", nested (10000, "[", "]"), false, "nested" },
        { "10,000 nested objects", juce::String::repeatedString ("{\"a\":", 10000) + "1" + juce::String::repeatedString ("}", 10000), false, "nested" },
        { "brackets inside strings do not count", "[\"" + juce::String::repeatedString ("[", 100) + "\"]", true, "" },
        { "an escaped quote does not end the string", R"(["\"[[[[", 1])", true, "" },
        { "18 digits", "[123456789012345678]", true, "" },
        { "19 digits overflow the parser", "[9999999999999999999]", false, "more than 18 digits" },
        { "a negative number with blanks after the sign", "[- 99999999999999999999]", false, "digits" },
        { "a long integer part before a fraction", "[123456789012345678901.5]", false, "digits" },
        { "a long fraction is fine", "[0.12345678901234567890123456789]", true, "" },
        { "an exponent of 4 digits", "[1e-1000]", true, "" },
        { "an exponent of 11 digits", "[1e99999999999]", false, "exponent" },
        { "the line of the fault is named", "{\n\"a\":\n[99999999999999999999]}", false, "Line 3" },
        { "broken JSON still fails in JUCE's parser", "{\"a\":", false, "" },
        { "a sign at the end of the text would be read past its end", "[-", false, "'-' is not followed by a digit" },
        { "a sign and blanks at the end", "[1, - \n", false, "'-' is not followed by a digit" },
        { "a sign before a letter is no number", R"({"a":-x})", false, "'-' is not followed by a digit" },
        { "a sign before a bracket is no number", "[-]", false, "'-' is not followed by a digit" },
        { "blanks between the sign and the digits are read as JUCE reads them", "[- 5]", true, "" },
        { "a minus inside a string is text", R"(["a-", "-"])", true, "" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.shows);
        // Starts with a value that no row produces, so a void result after a refusal proves that
        // parse reset it and did not just leave it alone.
        juce::var result (42);
        const auto outcome = SafeJson::parse (row.text, result);

        EXPECT_EQ (outcome.wasOk(), row.accepted) << outcome.getErrorMessage();

        if (! row.accepted)
        {
            EXPECT_TRUE (result.isVoid());
            // The message is checked by a fragment, which leaves its full wording free to change.
            EXPECT_TRUE (outcome.getErrorMessage().contains (row.errorPart)) << outcome.getErrorMessage();
        }
    }
}

TEST (SafeJson, DepthOfStopsCountingPastItsLimit)
{
    // A plain value has no container around it and counts as 0.
    EXPECT_EQ (SafeJson::depthOf (juce::var (3)), 0);
    // Object, array, object, array: an empty container at the bottom counts as a level too, which
    // makes 4.
    EXPECT_EQ (SafeJson::depthOf (SafeJson::parse (R"({"a":[1,{"b":[]}]})")), 4);

    // Built in memory, because a text this deep would be refused by parse. The loop wraps the
    // first array 5000 times.
    juce::var deep = juce::Array<juce::var>();

    for (int i = 0; i < 5000; ++i)
        deep = juce::Array<juce::var> { deep };

    // Past its limit the function need not know the true depth, only that it is more than 10. The
    // upper bound below keeps its recursion short however deep the value goes.
    EXPECT_GT (SafeJson::depthOf (deep, 10), 10);
    EXPECT_LE (SafeJson::depthOf (deep, 10), 12) << "no walk below the limit";
}

// Converting a double outside the range of int is undefined in C++, so values are clamped to the
// nearest end and NaN becomes 0.
TEST (SafeJson, ToIntClampsEveryNumberAndReadsTextLikeJuce)
{
    constexpr int maxInt = std::numeric_limits<int>::max();
    constexpr int minInt = std::numeric_limits<int>::min();

    struct Row { const char* shows; juce::var value; int expected; };

    // 1 shifted by 40 is 1099511627776, too large for an int, and must give the maximum rather
    // than its low 32 bits, which are 0. Containers and void have no number and read as 0.
    const std::vector<Row> rows {
        { "an int", 42, 42 },
        { "a double is truncated", 2.9, 2 },
        { "a huge double", 1e300, maxInt },
        { "a huge negative double", -1e300, minInt },
        { "infinity", std::numeric_limits<double>::infinity(), maxInt },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), 0 },
        { "an int64 beyond int", (juce::int64) 1 << 40, maxInt },
        { "true", true, 1 },
        { "text by its leading digits", "12abc", 12 },
        { "text of 20 digits", "99999999999999999999", maxInt },
        { "the smallest int as text", "-2147483648", minInt },
        { "text without digits", "abc", 0 },
        { "void", juce::var(), 0 },
        { "an array", juce::Array<juce::var> { 5 }, 0 },
    };

    for (const auto& row : rows)
        EXPECT_EQ (SafeJson::toInt (row.value), row.expected) << row.shows;
}
} // namespace
