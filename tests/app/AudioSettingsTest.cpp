/*
 * Operates the audio device selector against a fake device with 32 outputs. The test opens the
 * device with one stereo pair, finds the selector's list of pairs, switches on the others through
 * the list's model, and reads the result from both the manager's set-up and the device.
 */
#include "app/AudioSettings.h"

#include "support/FakeDevice.h"

#include <gtest/gtest.h>

namespace
{
using velmor::test::FakeDevice;
using velmor::test::FakeType;
constexpr int numOutputs = FakeDevice::numOutputs;

// Searches the children depth first and returns the first list whose model has exactly `rows`
// rows, or null. The row count is all that identifies the list, so it must differ from that of any
// list met earlier. A list without a model is skipped before its rows are asked for.
juce::ListBox* findListWithRows (juce::Component& parent, int rows)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* list = dynamic_cast<juce::ListBox*> (child); list != nullptr && list->getModel() != nullptr
                                                              && list->getModel()->getNumRows() == rows)
            return list;

        if (auto* found = findListWithRows (*child, rows))
            return found;
    }

    return nullptr;
}
} // namespace

// The device set-up lists all 16 stereo pairs, and ticking one pair after another leaves every
// pair on: no box routed to outputs 2 to 16 records digital silence.
TEST (AudioSettings, EveryStereoPairCanBeSwitchedOnTogether)
{
    juce::AudioDeviceManager devices;
    devices.addAudioDeviceType (std::make_unique<FakeType>());

    juce::AudioDeviceManager::AudioDeviceSetup firstPairOnly;
    firstPairOnly.outputDeviceName = "Fake";
    // If this stayed true, the manager would put its default channels in place of the pair chosen
    // below.
    firstPairOnly.useDefaultOutputChannels = false;
    firstPairOnly.outputChannels.setRange (0, 2, true);
    ASSERT_EQ (devices.initialise (0, numOutputs, nullptr, false, "Fake", &firstPairOnly), "");
    ASSERT_EQ (devices.getAudioDeviceSetup().outputChannels.countNumberOfSetBits(), 2);

    auto selector = AudioSettings::makeSelector (devices, numOutputs);
    selector->setSize (500, 550);

    auto* pairs = findListWithRows (*selector, numOutputs / 2);
    ASSERT_NE (pairs, nullptr) << "the outputs are listed as 16 stereo pairs";

    // Starts at 1 because pressing return on a row toggles it, and row 0 is already on.
    for (int row = 1; row < numOutputs / 2; ++row)
        pairs->getModel()->returnKeyPressed (row);

    const auto enabled = devices.getAudioDeviceSetup().outputChannels;
    EXPECT_EQ (enabled.countNumberOfSetBits(), numOutputs);
    EXPECT_EQ (enabled.getHighestBit(), numOutputs - 1);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), numOutputs)
        << "the device itself runs all 32 channels";

    devices.closeAudioDevice();
}
