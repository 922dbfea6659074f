#pragma once

#include <juce_core/juce_core.h>

namespace kv
{

/** One glyph of the icon font as a one-character string: its private-use code point
    (U+E000 to U+EB4C), three bytes in UTF-8.

    A glyph converts to `const juce::String&`, so it is drawn or stored like any text:
        g.setFont (kv::Fonts::materialDesign->withHeight (16.0f));
        g.drawText (kv::Mui::_play_arrow, area, juce::Justification::centred);
    The strings are made on first use, all at once, and shared afterwards: taking one costs a
    reference-count increment. */
class MuiGlyph
{
public:
    static constexpr juce::juce_wchar firstCodePoint = 0xE000;
    static constexpr juce::juce_wchar lastCodePoint = 0xEB4C;

    constexpr explicit MuiGlyph (juce::juce_wchar cp) noexcept
        : codePoint (cp),
          utf8 { (char) (0xE0 | ((cp >> 12) & 0x0F)), (char) (0x80 | ((cp >> 6) & 0x3F)),
                 (char) (0x80 | (cp & 0x3F)), 0 }
    {
    }

    constexpr juce::juce_wchar getCodePoint() const noexcept  { return codePoint; }

    /** The three UTF-8 bytes and a terminating zero. */
    constexpr const char* toUTF8() const noexcept  { return utf8; }

    /** The glyph as text; an empty string for a code point outside U+E000..U+EB4C. */
    const juce::String& toString() const;

    operator const juce::String&() const  { return toString(); }

private:
    juce::juce_wchar codePoint;
    char utf8[4];
};

} // namespace kv
