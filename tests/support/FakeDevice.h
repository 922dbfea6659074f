/*
 * Stands in for audio hardware in tests, so code that lists, opens and starts devices runs without
 * a sound card or audio thread. The type lists a single output name and creates the device for it.
 * The device only records what it is told: open() stores the output mask, start() and stop() flip
 * a flag, and the getters report these or fixed values.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace velmor::test
{

/** A device with 32 outputs at 48 kHz in blocks of 256 that opens at once and never calls back:
    a test drives the callback itself. */
class FakeDevice : public juce::AudioIODevice
{
public:
    static constexpr int numOutputs = 32, blockSize = 256;
    static constexpr double sampleRate = 48000.0;

    explicit FakeDevice (const juce::String& deviceTypeName = "Fake") : juce::AudioIODevice ("Fake", deviceTypeName) {}

    juce::StringArray getOutputChannelNames() override
    {
        juce::StringArray names;

        // Counts from 1, so the names run from "out 1" to "out 32" while channel bits start at 0.
        for (int i = 1; i <= numOutputs; ++i)
            names.add ("out " + juce::String (i));

        return names;
    }

    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }

    // Ignores the inputs, rate and block size asked for; the getters keep reporting 48000 and 256.
    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
    {
        active = outputs;
        opened = true;
        // An empty string is how JUCE devices report success.
        return {};
    }

    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    // The callback is neither kept nor told that the device is starting.
    void start (juce::AudioIODeviceCallback*) override { playing = true; }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return active; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::BigInteger active;
    bool opened = false, playing = false;
};

/** A device type offering one FakeDevice; counts its scans in `scans` when given. */
class FakeType : public juce::AudioIODeviceType
{
public:
    explicit FakeType (const juce::String& name = "Fake", int* scanCount = nullptr)
        : juce::AudioIODeviceType (name), scans (scanCount) {}

    void scanForDevices() override
    {
        // The counter belongs to the caller and must outlive this type.
        if (scans != nullptr)
            ++*scans;
    }

    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray ("Fake");
    }

    int getDefaultDeviceIndex (bool) const override { return 0; }

    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        // Index 0 matches the one output name; -1 means not found.
        return asInput || device == nullptr ? -1 : 0;
    }

    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        // The caller owns the device. Passing the type's own name keeps the two matched: FakeType
        // ("Other") makes a device "Fake" of type "Other".
        return new FakeDevice (getTypeName());
    }

private:
    int* scans;
};

} // namespace velmor::test
