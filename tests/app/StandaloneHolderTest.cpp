#include "app/StandaloneWindow.h"

#include "support/FakeDevice.h"

#include <gtest/gtest.h>

namespace
{
using velmor::test::FakeDevice;
using velmor::test::FakeType;

std::unique_ptr<juce::XmlElement> savedSetup (const juce::String& type)
{
    auto xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    xml->setAttribute ("deviceType", type);
    xml->setAttribute ("audioOutputDeviceName", "Fake");
    xml->setAttribute ("audioInputDeviceName", "");
    xml->setAttribute ("audioDeviceRate", FakeDevice::sampleRate);
    xml->setAttribute ("audioDeviceBufferSize", FakeDevice::blockSize);
    return xml;
}
} // namespace

// Left to make its own device types, the device manager scans every type twice at start-up, and
// each scan of JACK opens a client. The holder's types are scanned once; the saved device opens
// (the saved type, not the first), the processor plays on it, and the setup is saved at the end.
TEST (StandaloneHolder, ScansEachDeviceTypeOnceAndOpensTheSavedDevice)
{
    juce::PropertySet settings;
    settings.setValue ("audioSetup", savedSetup ("Saved").get());
    int firstScans = 0, savedScans = 0;

    {
        StandaloneHolder holder (&settings, FakeDevice::numOutputs, [&] (auto& types)
        {
            types.add (new FakeType ("First", &firstScans));
            types.add (new FakeType ("Saved", &savedScans));
        });

        EXPECT_EQ (firstScans, 1);
        EXPECT_EQ (savedScans, 1);

        auto* device = holder.deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (holder.deviceManager.getCurrentAudioDeviceType(), "Saved");
        EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), FakeDevice::numOutputs);
        EXPECT_EQ (holder.deviceManager.getAudioDeviceSetup().sampleRate, FakeDevice::sampleRate);
        ASSERT_NE (holder.processor, nullptr);
        EXPECT_EQ (holder.player.getCurrentProcessor(), holder.processor.get());

        settings.removeValue ("audioSetup");
    }

    const auto saved = settings.getXmlValue ("audioSetup");
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("deviceType"), "Saved");
}
