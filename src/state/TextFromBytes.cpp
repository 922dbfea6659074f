#include "state/TextFromBytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

juce::String textFromBytes (const void* bytes, size_t size)
{
    if (bytes == nullptr || size == 0)
        return {};

    const auto* chars = static_cast<const char*> (bytes);

    // The validity check stops at a NUL and would vouch for nothing after it.
    if (size <= (size_t) std::numeric_limits<int>::max() && std::memchr (chars, 0, size) == nullptr
        && juce::CharPointer_UTF8::isValidString (chars, (int) size))
        return juce::String::fromUTF8 (chars, (int) size);

    // Latin-1 as UTF-8, built in one block: one or two bytes a character.
    // A text stops short of the int range that JUCE's strings count in, at a whole character.
    constexpr size_t maxBytes = (size_t) std::numeric_limits<int>::max() - 1;
    std::string utf8;
    utf8.reserve (std::min (size * 2, maxBytes));

    for (size_t i = 0; i < size && utf8.size() < maxBytes - 1; ++i)
    {
        const auto byte = (uint8_t) chars[i];

        if (byte == 0)
            continue;

        if (byte < 0x80)
        {
            utf8 += (char) byte;
        }
        else
        {
            utf8 += (char) (0xc0 | (byte >> 6));
            utf8 += (char) (0x80 | (byte & 0x3f));
        }
    }

    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}
