#pragma once

#include <juce_core/juce_core.h>

/**
    The one way into the program for JSON text that comes from a file or another program
    (project data, beats, key maps, tags).

    JUCE's parser recurses once per nesting level and accumulates integers in a signed 64-bit
    value without a check, so a hostile text can overflow the stack or an integer. The text is
    scanned first; nesting deeper than maxDepth, an integer part of more than maxIntegerDigits
    digits and an exponent of more than maxExponentDigits digits are refused with a clear message
    before JUCE parses anything.
*/
namespace SafeJson
{
    constexpr int maxDepth = 64;
    constexpr int maxIntegerDigits = 18;
    constexpr int maxExponentDigits = 4;

    /** Parses `text` into `result`. On failure `result` is void and the Result says why. */
    juce::Result parse (const juce::String& text, juce::var& result);

    /** The parsed value, or a void var for text that is refused or does not parse. */
    juce::var parse (const juce::String& text);

    /** Nesting depth of a value (0 for a scalar, 1 for a flat array or object), counted no
        further than `limit` + 1, so a value nested without bound costs no more than that. */
    int depthOf (const juce::var& value, int limit = maxDepth);

    /** A value as an int the way juce::var converts it (text by its leading digits, void,
        objects and arrays 0), but clamped to the int range and with NaN as 0, so a number
        from outside never reaches undefined behaviour. */
    int toInt (const juce::var& value) noexcept;

    /** A double as an int, clamped to the int range; NaN gives `fallback`. */
    int clampToInt (double value, int fallback = 0) noexcept;
}
