/*
 * Builds the device selector and shows it in a dialog over the devices of the running standalone
 * holder.
 */
#include "app/AudioSettings.h"

#include "app/StandaloneWindow.h"

namespace AudioSettings
{
    std::unique_ptr<juce::AudioDeviceSelectorComponent> makeSelector (juce::AudioDeviceManager& devices,
                                                                      int numOutputChannels)
    {
        // The zeros are the least and most inputs and the least outputs, so every output may be
        // switched off; the last flag keeps the advanced options in view.
        return std::make_unique<juce::AudioDeviceSelectorComponent> (devices, 0, 0, 0, numOutputChannels,
                                                                     true, true, true, false);
    }

    void show()
    {
        auto* holder = StandaloneHolder::getInstance();

        if (holder == nullptr || holder->processor == nullptr)
            return;

        auto selector = makeSelector (holder->deviceManager, holder->processor->getTotalNumOutputChannels());
        selector->setSize (500, 550);

        juce::DialogWindow::LaunchOptions options;
        options.dialogBackgroundColour = selector->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        // The dialog owns and deletes the selector from here on, so its colour is read before the
        // release.
        options.content.setOwned (selector.release());
        options.dialogTitle = "Audio/MIDI Settings";
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = false;
        options.launchAsync();
    }
}
