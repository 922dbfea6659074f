#include "analysis/Tools.h"

#include <cstdint>

const std::array<juce::String, 12> Tools::midiNotes { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

juce::String Tools::getNoteName (int noteNumber)
{
    return midiNotes[(size_t) ((uint32_t) noteNumber % 12u)];
}

int Tools::getScale (int noteNumber)
{
    return (int) ((uint32_t) noteNumber / 12u) - 1;
}

juce::String Tools::getNoteWithScale (int noteNumber)
{
    // Worked as an unsigned number, so any input indexes the table safely.
    const auto n = (uint32_t) noteNumber;
    const auto octave = n / 12u;
    const auto note = n - 12u * octave;
    return midiNotes[note] + juce::String ((juce::int64) octave - 1);
}
