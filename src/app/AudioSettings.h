#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

/**
    The "Audio/MIDI Settings" window of the standalone app. The holder's own dialog offers the
    channels of the first output bus only, so no second stereo pair could ever be switched on;
    this one offers every output channel of the processor, as stereo pairs. Message thread only.
*/
namespace AudioSettings
{
    /** The device selector: no inputs, up to `numOutputChannels` outputs as stereo pairs, MIDI
        input and output. */
    std::unique_ptr<juce::AudioDeviceSelectorComponent> makeSelector (juce::AudioDeviceManager& devices,
                                                                      int numOutputChannels);

    /** Opens the window over the running standalone holder's devices; nothing without a holder. */
    void show();
}
