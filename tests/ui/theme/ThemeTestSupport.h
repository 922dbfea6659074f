#pragma once

#include "ui/theme/Theme.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <tuple>

namespace velmor::test
{

/** A theme value in a form that compares and prints: colours as ARGB, sizes as floats. */
inline juce::var themeValue (juce::Colour c)        { return juce::String::toHexString ((juce::int64) c.getARGB()); }
inline juce::var themeValue (float f)               { return (double) f; }
inline juce::var themeValue (bool b)                { return b; }
inline juce::var themeValue (int i)                 { return i; }
inline juce::var themeValue (const juce::String& s) { return s; }
inline juce::var themeValue (const char* s)         { return juce::String (s); }

/** One row of a value table: a description, how to read the value, what it must be. */
struct ThemeRow
{
    const char* what;
    std::function<juce::var (kv::Theme&)> read;
    juce::var expected;
};

#define THEME_ROW(expression, expected) \
    velmor::test::ThemeRow { #expression, [] (kv::Theme& t) { return velmor::test::themeValue (t.expression); }, \
                             velmor::test::themeValue (expected) }

/** Names of the fields in which two records of one type differ. */
template <typename Record>
juce::StringArray differingFields (const Record& a, const Record& b)
{
    juce::StringArray names;
    std::apply ([&] (const auto&... field)
                {
                    ((a.*(field.second) == b.*(field.second) ? void() : names.add (field.first)), ...);
                },
                Record::fields());
    return names;
}

/** Number of records in a two-level style map. */
template <typename Map>
int countRecords (const Map& map)
{
    int n = 0;
    for (const auto& entry : map)
        n += (int) entry.second.size();
    return n;
}

} // namespace velmor::test
