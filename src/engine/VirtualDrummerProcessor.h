#pragma once

#include "engine/DrumKit.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

/**
    The built-in drum kit loaded into a sampler: 16 voices, one sound per kit sample, each
    answering only its own General MIDI note. Nothing sends it notes or asks it for audio, so the
    kit is decoded when the sampler is first asked for (on the message thread), not at start-up,
    and released with its owner.
*/
class VirtualDrummerProcessor
{
public:
    static constexpr int numVoices = 16;

    /** Plays `pack`, or the built-in kit when it is null (built when the sampler is first asked for). */
    explicit VirtualDrummerProcessor (const SamplePack* pack = nullptr);

    /** The sampler, filled with the decoded kit on the first call. Message thread only. */
    juce::Synthesiser& getSynth();

    bool isKitDecoded() const noexcept { return decoded; }

private:
    const SamplePack* pack;
    juce::Synthesiser synth;
    juce::AudioFormatManager formatManager;
    bool decoded = false;

    void loadKit();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualDrummerProcessor)
};
