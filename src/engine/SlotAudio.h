#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

class Context;

/** A copy of the audio a voice slot plays, for views that analyse it (the box editors'
    spectrum). */
struct SlotAudio
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 44100.0;

    /** Copies the buffer of the first slot with `slotId`; none when the slot is unknown or
        has no audio. Any thread but the audio thread. The copy is sized outside the Context
        sample lock and filled under it in short pieces, so the audio thread never waits long;
        a buffer replaced meanwhile is copied again from its start.
        The audio thread never calls it. */
    static std::optional<SlotAudio> copyOf (Context& context, int slotId);
};
