#include "state/TextFromBytes.h"

#include <cstring>

juce::String textFromBytes (const void* bytes, size_t size)
{
    if (bytes == nullptr || size == 0)
        return {};

    const auto* chars = static_cast<const char*> (bytes);

    // The validity check stops at a NUL and would vouch for nothing after it.
    if (size <= (size_t) std::numeric_limits<int>::max() && std::memchr (chars, 0, size) == nullptr
        && juce::CharPointer_UTF8::isValidString (chars, (int) size))
        return juce::String::fromUTF8 (chars, (int) size);

    juce::String text;
    text.preallocateBytes (size * 2);

    for (size_t i = 0; i < size; ++i)
        if (const auto byte = (uint8_t) chars[i]; byte != 0)
            text += juce::String::charToString ((juce::juce_wchar) byte);

    return text;
}
