#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Note messages sent to instruments: status 0x90 (on) or 0x80 (off) on a channel given 1 to 16
    (below 1 is channel 1, above 16 channel 16), the note's low seven bits and a data byte the
    caller has already limited to 0 to 127. Three bytes, so building one never allocates. */
inline juce::MidiMessage makeNoteMessage (bool noteOn, int channel, int note, int velocity) noexcept
{
    const int nibble = juce::jlimit (1, 16, channel) - 1;
    return juce::MidiMessage ((noteOn ? 0x90 : 0x80) | nibble, note & 0x7F, juce::jlimit (0, 127, velocity));
}
