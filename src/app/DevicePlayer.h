#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

/**
    Plays a processor on an audio device, with the MIDI of the device manager's inputs.

    The processor renders into a buffer of its own channel count, sized when the device starts or
    the processor changes; the block is then copied to the device's outputs, and outputs beyond
    the processor's are silenced. JUCE's processor player builds a buffer on the device's pointers
    in every block instead, which allocates its channel list on the audio thread once there are
    32 channels or more.

    Blocks may not be longer than the length the device announced (the caller splits them);
    a longer block is silenced. The processor is prepared and released on the calling thread,
    outside the lock the audio callback takes. setProcessor() is for the message thread.
*/
class DevicePlayer : public juce::AudioIODeviceCallback,
                     public juce::MidiInputCallback
{
public:
    DevicePlayer();

    /** Releases the processor. */
    ~DevicePlayer() override;

    /** Plays this processor from the next block on, or nothing for nullptr; the processor that
        played before is released. */
    void setProcessor (juce::AudioProcessor* processorToPlay);

    juce::AudioProcessor* getCurrentProcessor() const noexcept { return processor; }

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    /** Prepares the processor for the current rate and block length and makes a buffer for it;
        without a processor or a running device, returns an empty buffer and prepares nothing. */
    juce::AudioBuffer<float> prepare (juce::AudioProcessor* toPrepare);

    juce::CriticalSection lock;
    juce::AudioProcessor* processor = nullptr;
    double sampleRate = 0.0;
    int blockSize = 0;

    juce::AudioBuffer<float> buffer;
    int bufferLength = 0;  // the prepared block length; 0 while the processor is not prepared
    juce::MidiBuffer incomingMidi;
    juce::MidiMessageCollector messageCollector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicePlayer)
};
