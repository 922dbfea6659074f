#include "app/DevicePlayer.h"

#include "support/AllocationCounter.h"
#include "support/FakeDevice.h"
#include "support/StubProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using velmor::test::FakeDevice;

/** Writes its channel's number (from 1) into each output and counts what it is asked to do. */
class NumberingProcessor : public velmor::test::StubProcessor
{
public:
    explicit NumberingProcessor (int pairs) : StubProcessor (makeBuses (pairs)) { lengths.reserve (64); }

    void prepareToPlay (double rate, int block) override
    {
        ++prepares;
        preparedRate = rate;
        preparedBlock = block;
    }

    void releaseResources() override { ++releases; }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        lengths.push_back (buffer.getNumSamples());
        midiEvents += midi.getNumEvents();

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), (float) (ch + 1), buffer.getNumSamples());
    }

    using juce::AudioProcessor::processBlock;

    int prepares = 0, releases = 0, midiEvents = 0;
    double preparedRate = 0.0;
    int preparedBlock = 0;
    std::vector<int> lengths;

private:
    static BusesProperties makeBuses (int pairs)
    {
        BusesProperties buses;

        for (int i = 0; i < pairs; ++i)
            buses = buses.withOutput ("Output " + juce::String (i + 1), juce::AudioChannelSet::stereo(), true);

        return buses;
    }
};

/** The device's outputs, filled with a value no processor writes. */
struct Outputs
{
    explicit Outputs (int channels) : data ((size_t) channels, std::vector<float> (FakeDevice::blockSize, -7.0f))
    {
        for (auto& channel : data)
            pointers.push_back (channel.data());
    }

    void play (DevicePlayer& player, int length = FakeDevice::blockSize)
    {
        player.audioDeviceIOCallbackWithContext (nullptr, 0, pointers.data(), (int) pointers.size(), length, {});
    }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

struct Started
{
    Started()
    {
        juce::BigInteger outputs;
        outputs.setRange (0, FakeDevice::numOutputs, true);
        device.open ({}, outputs, FakeDevice::sampleRate, FakeDevice::blockSize);
    }

    FakeDevice device;
    DevicePlayer player;
};
} // namespace

// With all 32 outputs (16 pairs), every channel reaches its own output, the device's extra
// outputs are silenced, incoming MIDI is handed over, and no block allocates: JUCE's own player
// allocates a channel list in every block at 32 channels.
TEST (DevicePlayer, PlaysEveryChannelSilencesTheRestAndAllocatesNothing)
{
    NumberingProcessor processor (FakeDevice::numOutputs / 2);
    Started s;
    s.player.setProcessor (&processor);
    s.player.audioDeviceAboutToStart (&s.device);

    EXPECT_EQ (processor.preparedRate, FakeDevice::sampleRate);
    EXPECT_EQ (processor.preparedBlock, FakeDevice::blockSize);

    Outputs outputs (FakeDevice::numOutputs + 2);
    // Stamped as a MIDI input stamps what it receives.
    const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    s.player.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 36, 0.5f).withTimeStamp (now));
    outputs.play (s.player);
    EXPECT_EQ (processor.midiEvents, 1);

    const int allocations = velmor::test::allocationsDuring ([&]
    {
        for (int block = 0; block < 20; ++block)
            outputs.play (s.player);
    });

    for (size_t ch = 0; ch < outputs.data.size(); ++ch)
    {
        const float expected = ch < (size_t) FakeDevice::numOutputs ? (float) (ch + 1) : 0.0f;

        for (float x : outputs.data[ch])
            ASSERT_EQ (x, expected) << "output " << ch;
    }

    if (allocations >= 0)
    {
        EXPECT_EQ (allocations, 0);
    }
}

// A shorter block is played at its own length and the next full one at the full length; a block
// longer than the device announced, or one with no processor, leaves the outputs silent.
TEST (DevicePlayer, PlaysShorterBlocksAndSilencesWhatItCannotPlay)
{
    NumberingProcessor processor (1);
    Started s;
    s.player.audioDeviceAboutToStart (&s.device);
    s.player.setProcessor (&processor);

    Outputs outputs (2);
    outputs.play (s.player, 100);
    outputs.play (s.player);
    EXPECT_EQ (processor.lengths, (std::vector<int> { 100, FakeDevice::blockSize }));

    std::vector<float> longBlock ((size_t) FakeDevice::blockSize * 2, -7.0f);
    float* longPointers[] = { longBlock.data() };
    s.player.audioDeviceIOCallbackWithContext (nullptr, 0, longPointers, 1, (int) longBlock.size(), {});
    EXPECT_EQ (processor.lengths.size(), 2u);
    EXPECT_EQ (std::count (longBlock.begin(), longBlock.end(), 0.0f), (long) longBlock.size());

    s.player.setProcessor (nullptr);
    outputs.play (s.player);

    for (const auto& channel : outputs.data)
        EXPECT_EQ (std::count (channel.begin(), channel.end(), 0.0f), (long) channel.size());
}

// The processor is prepared for each start of the device and released at each stop and when it
// is taken off; a processor set while the device is stopped is prepared when it starts.
TEST (DevicePlayer, PreparesAndReleasesTheProcessorWithTheDevice)
{
    NumberingProcessor processor (1);
    Started s;
    s.player.setProcessor (&processor);
    EXPECT_EQ (processor.prepares, 0);

    s.player.audioDeviceAboutToStart (&s.device);
    EXPECT_EQ (processor.prepares, 1);

    s.player.audioDeviceStopped();
    EXPECT_EQ (processor.releases, 1);
    EXPECT_EQ (s.player.getCurrentProcessor(), &processor);

    s.player.audioDeviceAboutToStart (&s.device);
    s.player.audioDeviceAboutToStart (&s.device);
    EXPECT_EQ (processor.prepares, 3);
    EXPECT_EQ (processor.releases, 2);

    s.player.setProcessor (nullptr);
    EXPECT_EQ (processor.releases, 3);
    EXPECT_EQ (s.player.getCurrentProcessor(), nullptr);
}
