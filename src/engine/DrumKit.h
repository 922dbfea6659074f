#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One drum sound of a sample pack. Owns its strings and a private copy of its Ogg Vorbis file. */
struct Sample
{
    juce::String name;        // display name, e.g. "Acoustic kick"
    juce::String shortName;   // label of at most five characters, e.g. "AKick"
    int note = 0;             // General MIDI percussion note
    double gain = 1.0;
    juce::MemoryBlock audio;  // the Ogg Vorbis file
    juce::String category;    // "kick", "snare", "stick", "clap", "tom", "hi-hat", "cymbal", "bell", "effect" or "unknown"
};

/** A named list of drum sounds. */
struct SamplePack
{
    SamplePack (juce::String packName, std::vector<Sample> packSamples)
        : samples (std::move (packSamples)), name (std::move (packName)) {}

    std::vector<Sample> samples;
    juce::String name;
};

namespace SamplePacksNS
{
    /** The built-in General MIDI kit: 47 sounds on notes 35 to 81, in note order. Built by the
        first call, so a run that never asks for the kit neither copies nor reads its files. */
    const std::vector<Sample>& defaultSamplePackArr();

    /** The same kit as the pack "Default sample pack", built by the first call. */
    const SamplePack& defaultSamplePack();
}
