/*
 * Feeds a processor with device audio and collected MIDI, and copies what it renders to the
 * device's outputs. The processor, its buffer and bufferLength change together under the lock that
 * the audio callback holds for a whole block, so the callback sees a matching set. A device start
 * or stop first detaches the processor through setProcessor(nullptr), which releases it, and only
 * then changes the rate and block length.
 */
#include "app/DevicePlayer.h"

#include <algorithm>

using namespace juce;

namespace
{
// Room for a block's incoming MIDI, made before the device runs.
constexpr int incomingMidiBytes = 4096;

// The MIDI collector's rate until a device starts.
constexpr double defaultSampleRate = 44100.0;
} // namespace

DevicePlayer::DevicePlayer()
{
    // The collector needs a rate before it can take messages, and MIDI may arrive before a device
    // starts.
    messageCollector.reset (defaultSampleRate);
}

DevicePlayer::~DevicePlayer()
{
    setProcessor (nullptr);
}

AudioBuffer<float> DevicePlayer::prepare (AudioProcessor* toPrepare)
{
    if (toPrepare == nullptr || sampleRate <= 0.0 || blockSize <= 0)
        return {};

    toPrepare->setRateAndBufferSizeDetails (sampleRate, blockSize);
    toPrepare->prepareToPlay (sampleRate, blockSize);

    return AudioBuffer<float> (std::max (toPrepare->getTotalNumInputChannels(), toPrepare->getTotalNumOutputChannels()),
                               blockSize);
}

void DevicePlayer::setProcessor (AudioProcessor* processorToPlay)
{
    if (processorToPlay == processor)
        return;

    // The new processor is prepared before the audio thread can see it, and the old one
    // released after it can no longer, so the callback never waits for either.
    auto nextBuffer = prepare (processorToPlay);
    auto* const previous = processor;
    // Read before the swap, while bufferLength still describes the old processor.
    const bool previousPrepared = bufferLength > 0;

    {
        const ScopedLock sl (lock);
        processor = processorToPlay;
        // The old buffer ends up in nextBuffer and is freed when the method returns, outside the
        // lock.
        std::swap (buffer, nextBuffer);
        bufferLength = buffer.getNumSamples();
    }

    if (previous != nullptr && previousPrepared)
        previous->releaseResources();
}

void DevicePlayer::audioDeviceAboutToStart (AudioIODevice* device)
{
    // Detaching first releases the processor under the old settings. It also gets the later
    // setProcessor(current) past its early return for an unchanged pointer, so the processor is
    // prepared at the new rate.
    auto* const current = processor;
    setProcessor (nullptr);

    {
        const ScopedLock sl (lock);
        sampleRate = device->getCurrentSampleRate();
        blockSize = device->getCurrentBufferSizeSamples();
        incomingMidi.ensureSize (incomingMidiBytes);
        messageCollector.reset (sampleRate > 0.0 ? sampleRate : defaultSampleRate);
    }

    setProcessor (current);
}

void DevicePlayer::audioDeviceStopped()
{
    auto* const current = processor;
    setProcessor (nullptr);

    // Kept, unprepared, for the device's next start.
    const ScopedLock sl (lock);
    sampleRate = 0.0;
    blockSize = 0;
    // Set directly, as there is no device to prepare for. bufferLength is still 0 from the detach,
    // so callbacks stay silent and the next start does not release the processor a second time.
    processor = current;
}

void DevicePlayer::handleIncomingMidiMessage (MidiInput*, const MidiMessage& message)
{
    messageCollector.addMessageToQueue (message);
}

void DevicePlayer::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                     float* const* outputs, int numOutputs, int numSamples,
                                                     const AudioIODeviceCallbackContext&)
{
    const ScopedLock sl (lock);

    incomingMidi.clear();
    // Collected even when nothing will be rendered, so old messages do not pile up and sound
    // later.
    messageCollector.removeNextBlockOfMessages (incomingMidi, numSamples);

    int rendered = 0;

    if (processor != nullptr && bufferLength > 0 && numSamples <= bufferLength)
    {
        const ScopedLock processorLock (processor->getCallbackLock());

        if (! processor->isSuspended())
        {
            // Shortening keeps the buffer's storage: nothing is allocated here.
            buffer.setSize (buffer.getNumChannels(), numSamples, false, false, true);
            // With 2 processor inputs, 32 outputs and a mono device input, channel 0 is copied and
            // channels 1 to 31 are cleared, so nothing from the last block remains.
            const int ins = processor->getTotalNumInputChannels();

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                if (ch < ins && ch < numInputs && inputs[ch] != nullptr)
                    buffer.copyFrom (ch, 0, inputs[ch], numSamples);
                else
                    buffer.clear (ch, 0, numSamples);
            }

            processor->processBlock (buffer, incomingMidi);

            // A processor with 2 outputs on an 8-channel device gives 2 here, and the last loop
            // silences the other 6. When nothing was rendered, it stays 0 and all are silenced.
            rendered = std::min (numOutputs, processor->getTotalNumOutputChannels());

            for (int ch = 0; ch < rendered; ++ch)
                FloatVectorOperations::copy (outputs[ch], buffer.getReadPointer (ch), numSamples);
        }
    }

    for (int ch = rendered; ch < numOutputs; ++ch)
        FloatVectorOperations::clear (outputs[ch], numSamples);
}
