#pragma once

#include <juce_core/juce_core.h>

#include <ostream>
#include <tuple>

namespace velmor::test
{

/** One note message as a test records it: its sample in the run, on or off, channel, note and
    velocity (0 for an off). */
struct MidiNote
{
    juce::int64 sample;
    bool on;
    int channel, note, velocity;

    bool operator== (const MidiNote& o) const
    {
        return std::tie (sample, on, channel, note, velocity) == std::tie (o.sample, o.on, o.channel, o.note, o.velocity);
    }
};

inline std::ostream& operator<< (std::ostream& s, const MidiNote& n)
{
    return s << "{" << n.sample << (n.on ? " on " : " off ") << n.channel << "/" << n.note << "/" << n.velocity << "}";
}

} // namespace velmor::test
