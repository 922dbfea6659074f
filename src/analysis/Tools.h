#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** Names of MIDI note numbers, and the random numbers of the beat remaps. */
struct Tools
{
    /** The twelve note names from C, sharps only: "C", "C#", "D", ... "B". */
    static const std::array<juce::String, 12> midiNotes;

    /** The note name alone: midiNotes at noteNumber mod 12 (noteNumber 0..127). */
    static juce::String getNoteName (int noteNumber);

    /** The octave number as getNoteWithScale writes it: noteNumber div 12 minus 1. */
    static int getScale (int noteNumber);

    /** Note name followed by its octave: 0 is "C-1", 60 is "C4", 127 is "G9". */
    static juce::String getNoteWithScale (int noteNumber);

    /** A value of the C library's generator (0 to RAND_MAX), seeded with the time at the first
        call. Message thread only. */
    static int random();
};
