#pragma once

#include "app/DevicePlayer.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <vector>

/**
    Runs the processor on the audio device: builds the processor, opens the device from the setup
    saved in the settings (else the default device) with the given number of outputs and no
    inputs, restores the processor's saved state and starts playing. The settings keys are
    "audioSetup" and "filterState".

    The device types are made and scanned once before the device opens: the device manager left
    to itself scans every type twice at start-up, and each JACK scan opens a client of its own.

    Message thread only; the settings outlive the holder.
*/
class StandaloneHolder
{
public:
    /** Fills a list with the device types to offer. */
    using DeviceTypes = std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)>;

    /** The device types are the platform's own unless others are given. */
    StandaloneHolder (juce::PropertySet* settings, int numOutputChannels, const DeviceTypes& deviceTypes = {});

    /** Deletes the processor, then saves the device setup and closes the device. */
    ~StandaloneHolder();

    void startPlaying();

    /** Takes the processor off the device; no audio block reaches it afterwards. */
    void stopPlaying();

    void savePluginState();
    void saveAudioDeviceState();

    /** The holder of the application's window, or nullptr. */
    static StandaloneHolder* getInstance();

    juce::PropertySet* const settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    DevicePlayer player;

    /** Hands the player blocks no longer than the device announced, in pieces that cover the
        device's block. Its pointer lists are sized when the device starts; the audio callback
        allocates nothing. */
    class BlockLimit : public juce::AudioIODeviceCallback
    {
    public:
        explicit BlockLimit (juce::AudioIODeviceCallback& inner);

        void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                               float* const* outputs, int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceStopped() override;
        void audioDeviceError (const juce::String& message) override;

    private:
        juce::AudioIODeviceCallback& inner;
        int maximumSize = 0;
        std::vector<const float*> inputPointers;
        std::vector<float*> outputPointers;
    };

private:
    void openAudioDevice (int numOutputChannels, const DeviceTypes& deviceTypes);
    void reloadPluginState();

    BlockLimit blockLimit { player };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneHolder)
};

/**
    The application's window: the processor's editor under the native title bar, placed where it
    was last closed ("windowX", "windowY" in the settings, kept on screen), else centred. The
    window's size follows the editor's and nothing else: its size hints tell a window manager
    that it takes no other, and a window resized from outside all the same (where no window
    manager enforces the hints) takes the editor's size back. Its close button saves the
    processor's state and quits. Message thread only.
*/
class StandaloneWindow : public juce::DocumentWindow
{
public:
    StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings,
                      int numOutputChannels);
    ~StandaloneWindow() override;

    juce::AudioProcessor* getAudioProcessor() const noexcept { return holder->processor.get(); }
    StandaloneHolder* getPluginHolder() const noexcept       { return holder.get(); }

    void closeButtonPressed() override;

private:
    /** Holds the editor and takes its size. */
    class EditorHolder : public juce::Component, private juce::ComponentListener
    {
    public:
        explicit EditorHolder (juce::AudioProcessor& processor);
        ~EditorHolder() override;

        void resized() override;
        bool isEditorResizable() const;

    private:
        void componentMovedOrResized (juce::Component&, bool, bool) override;
        void takeEditorSize();

        juce::AudioProcessor& processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        bool followingEditor = false;
    };

    juce::Rectangle<int> startBounds() const;

    std::unique_ptr<StandaloneHolder> holder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};
