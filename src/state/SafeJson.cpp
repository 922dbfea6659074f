#include "state/SafeJson.h"

#include <cmath>
#include <limits>

namespace SafeJson
{
namespace
{
    bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    // Finds what JUCE's parser cannot take safely. Outside strings it counts brackets and reads
    // each number as JUCE would: an optional '-', blanks, digits, then '.', 'e' or 'E' parts.
    // The text ends at its NUL here as in the parser, which stops there everywhere except
    // right after a '-'.
    juce::Result check (const juce::String& text)
    {
        auto p = text.getCharPointer();
        int depth = 0, line = 1;

        const auto fail = [&line] (const juce::String& what)
        {
            return juce::Result::fail ("Line " + juce::String (line) + ": " + what);
        };

        while (! p.isEmpty())
        {
            const auto c = p.getAndAdvance();

            if (c == '\n')
            {
                ++line;
            }
            else if (c == '"' || c == '\'')
            {
                // Skip the string; an escape hides the next character.
                while (! p.isEmpty())
                {
                    const auto s = p.getAndAdvance();

                    if (s == '\\' && ! p.isEmpty())
                        p.getAndAdvance();
                    else if (s == c)
                        break;
                    else if (s == '\n')
                        ++line;
                }
            }
            else if (c == '[' || c == '{')
            {
                if (++depth > maxDepth)
                    return fail ("the data is nested more than " + juce::String (maxDepth) + " levels deep");
            }
            else if (c == ']' || c == '}')
            {
                --depth;
            }
            else if (c == '-' || isDigit (c))
            {
                int digits = isDigit (c) ? 1 : 0;

                if (c == '-')
                {
                    // JUCE's parser takes whatever follows the sign as a digit, the
                    // terminating NUL included, and then reads on past the text's end.
                    p = p.findEndOfWhitespace();

                    if (! isDigit (*p))
                        return fail ("a '-' is not followed by a digit");
                }

                while (isDigit (*p))
                {
                    p.getAndAdvance();
                    ++digits;
                }

                if (digits > maxIntegerDigits)
                    return fail ("a number has more than " + juce::String (maxIntegerDigits) + " digits");

                if (*p == '.')
                {
                    p.getAndAdvance();

                    while (isDigit (*p))
                        p.getAndAdvance();
                }

                if (*p == 'e' || *p == 'E')
                {
                    p.getAndAdvance();

                    if (*p == '+' || *p == '-')
                        p.getAndAdvance();

                    int exponentDigits = 0;

                    while (isDigit (*p))
                    {
                        p.getAndAdvance();
                        ++exponentDigits;
                    }

                    if (exponentDigits > maxExponentDigits)
                        return fail ("a number has an exponent of more than " + juce::String (maxExponentDigits) + " digits");
                }
            }
        }

        return juce::Result::ok();
    }

    int depthBelow (const juce::var& value, int limit)
    {
        int deepest = 0;

        if (const auto* array = value.getArray())
        {
            for (const auto& element : *array)
            {
                if (deepest > limit)
                    break;

                deepest = std::max (deepest, depthBelow (element, limit - 1));
            }

            return deepest + 1;
        }

        if (auto* object = value.getDynamicObject())
        {
            for (const auto& property : object->getProperties())
            {
                if (deepest > limit)
                    break;

                deepest = std::max (deepest, depthBelow (property.value, limit - 1));
            }

            return deepest + 1;
        }

        return 0;
    }
} // namespace

juce::Result parse (const juce::String& text, juce::var& result)
{
    result = juce::var();

    if (auto checked = check (text); checked.failed())
        return checked;

    return juce::JSON::parse (text, result);
}

juce::var parse (const juce::String& text)
{
    juce::var result;
    return parse (text, result).wasOk() ? result : juce::var();
}

int depthOf (const juce::var& value, int limit)
{
    // Recursion stops one level past the limit, so its depth is bounded by the limit.
    return depthBelow (value, std::max (0, limit));
}

int clampToInt (double value, int fallback) noexcept
{
    if (std::isnan (value))
        return fallback;

    if (value >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();

    if (value <= (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();

    return (int) value;
}

int toInt (const juce::var& value) noexcept
{
    if (value.isInt())
        return (int) value;

    if (value.isBool())
        return (bool) value ? 1 : 0;

    if (value.isInt64())
    {
        const auto v = (juce::int64) value;
        return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v);
    }

    if (value.isDouble())
        return clampToInt ((double) value);

    if (value.isString())
    {
        // As juce::String::getIntValue reads it (leading digits), without its overflow.
        const auto text = value.toString().trimStart();
        auto p = text.getCharPointer();
        const bool negative = *p == '-';

        if (negative)
            p.getAndAdvance();

        double v = 0.0;

        while (isDigit (*p))
            v = v * 10.0 + (double) (p.getAndAdvance() - '0');

        return clampToInt (negative ? -v : v);
    }

    // Void, objects and arrays read as 0, as juce::var's own conversion has it.
    return 0;
}
} // namespace SafeJson
