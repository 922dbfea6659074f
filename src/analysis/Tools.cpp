#include "analysis/Tools.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>

const std::array<juce::String, 12> Tools::midiNotes { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// Both work on the number as unsigned, so any input indexes the table safely.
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
    return getNoteName (noteNumber) + juce::String (getScale (noteNumber));
}

int Tools::random()
{
    static const bool seeded = (std::srand ((unsigned) std::time (nullptr)), true);
    juce::ignoreUnused (seeded);
    return std::rand();
}
