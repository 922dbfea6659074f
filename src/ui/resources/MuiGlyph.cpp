#include "ui/resources/MuiGlyph.h"

#include <vector>

namespace kv
{

const juce::String& MuiGlyph::toString() const
{
    // One string per code point of the range, made by the first reader.
    static const std::vector<juce::String> strings = [] {
        std::vector<juce::String> all;
        all.reserve ((size_t) (lastCodePoint - firstCodePoint + 1));

        for (auto cp = firstCodePoint; cp <= lastCodePoint; ++cp)
            all.push_back (juce::String::charToString (cp));

        return all;
    }();
    static const juce::String none;

    if (codePoint < firstCodePoint || codePoint > lastCodePoint)
        return none;

    return strings[(size_t) (codePoint - firstCodePoint)];
}

} // namespace kv
