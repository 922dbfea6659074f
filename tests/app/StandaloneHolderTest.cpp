#include "app/StandaloneWindow.h"

#include "support/FakeDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

// A device may pass a block longer than it announced; the player's buffers are sized for the
// announced length, so the block is handed on in pieces that cover it exactly. A channel beyond
// those the device announced is silenced.
TEST (StandaloneHolder, BlockLimitSplitsALongBlockIntoAnnouncedPieces)
{
    struct Recorder : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            lengths.push_back (numSamples);
            channels.push_back (numOutputs);

            for (int ch = 0; ch < numOutputs; ++ch)
                std::fill (outputs[ch], outputs[ch] + numSamples, (float) lengths.size());
        }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        std::vector<int> lengths, channels;
    };

    FakeDevice device;
    juce::BigInteger twoOutputs;
    twoOutputs.setRange (0, 2, true);
    device.open ({}, twoOutputs, FakeDevice::sampleRate, FakeDevice::blockSize);

    Recorder recorder;
    StandaloneHolder::BlockLimit limit (recorder);
    limit.audioDeviceAboutToStart (&device);

    constexpr int length = 2 * FakeDevice::blockSize + 88;
    std::vector<std::vector<float>> channels (3, std::vector<float> ((size_t) length, 9.0f));
    float* outputs[] = { channels[0].data(), channels[1].data(), channels[2].data() };
    limit.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 3, length, {});

    EXPECT_EQ (recorder.lengths, (std::vector<int> { FakeDevice::blockSize, FakeDevice::blockSize, 88 }));
    EXPECT_EQ (recorder.channels, (std::vector<int> { 2, 2, 2 }));

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (channels[(size_t) ch][(size_t) i], (float) (1 + i / FakeDevice::blockSize))
                << "channel " << ch << ", sample " << i;

    EXPECT_TRUE (std::all_of (channels[2].begin(), channels[2].end(), [] (float x) { return x == 0.0f; }));
}
