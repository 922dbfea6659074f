#pragma once

#include <juce_core/juce_core.h>

namespace velmor::test
{

inline juce::var parseJson (const juce::String& text)
{
    return juce::JSON::parse (text);
}

/** The value as JSON text, laid out over lines, as a failing comparison shows it best. */
inline juce::String jsonOf (const juce::var& value)
{
    return juce::JSON::toString (value, true);
}

} // namespace velmor::test
