#pragma once

#include <juce_core/juce_core.h>

/** One reference file name with the type, tempo and key the name analyser is
    expected to read from it. Rows are moved, never copied. */
struct SampleInfo
{
    SampleInfo (int typeToUse, int bpmToUse, juce::String pathToUse, juce::String keyToUse)
        : type (typeToUse), bpm (bpmToUse), path (std::move (pathToUse)), key (std::move (keyToUse))
    {
    }

    // A move takes over the texts and the list and leaves the source with empty ones;
    // the two numbers are copied.
    SampleInfo (SampleInfo&&) noexcept = default;

    SampleInfo& operator= (SampleInfo&& other) noexcept
    {
        if (this == &other)
            return *this;

        type = other.type;
        bpm = other.bpm;
        path = std::move (other.path);   // juce::String's move-assignment swaps,
        key = std::move (other.key);     // so the source is cleared explicitly
        extra = std::move (other.extra);
        other.path.clear();
        other.key.clear();
        return *this;
    }

    SampleInfo (const SampleInfo&) = delete;
    SampleInfo& operator= (const SampleInfo&) = delete;

    ~SampleInfo() = default;

    int type = 0;          // expected SampleTypes code, 0 for none
    int bpm = 0;           // expected tempo, 0 for none
    juce::String path;     // full path as written on the machine the names come from
    juce::String key;      // expected key text, empty for none
    juce::StringArray extra;
};

static_assert (std::is_nothrow_move_constructible_v<SampleInfo>);
