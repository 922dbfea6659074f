/*
 * Builds just enough project state in a Context for a test to find loaded audio without reading a
 * file. Boxes are edited in place in the JSON-like model, while buffers and slots go into the
 * sample pool under sampleLock. addBoxAudio joins the two sides, so the box gets its path before
 * the key is computed from it.
 */
#include "support/ProjectFixture.h"

#include "samples/SampleLoader.h"
#include "state/Ids.h"

namespace velmor::test
{

void setBox (Context& context, int boxId, BoxProperties properties)
{
    auto* box = BoxObjects::getBoxById (context.data, boxId).getDynamicObject();

    for (const auto& [key, value] : properties)
        box->setProperty (key, value);
}

int addLoadedSlot (Context& context, int slotId, int frames, double sampleRate, float value, int channels)
{
    SampleBuffer buffer;
    // The pool size in the name gives a slot a new path as the pool grows: slot 3 with two buffers
    // stored gets slot3_2.wav.
    buffer.path = "/samples/slot" + juce::String (slotId) + "_" + juce::String ((int) context.sampleBuffers.size()) + ".wav";
    buffer.sampleRate = sampleRate;
    buffer.length = frames;
    buffer.numChannels = channels;
    buffer.audio.setSize (channels, frames);

    for (int channel = 0; channel < channels; ++channel)
        juce::FloatVectorOperations::fill (buffer.audio.getWritePointer (channel), value, frames);

    // One lock covers the buffer and its slot, so another holder of the lock sees both or neither.
    const juce::ScopedLock sl (context.sampleLock);
    const int index = SampleBufferPool::store (context.sampleBuffers, buffer);

    SampleData slot;
    slot.id = slotId;
    slot.bufferIndex = index;
    slot.end = frames;
    context.sampleSlots.push_back (slot);
    return index;
}

int addBoxAudio (Context& context, int boxId, int frames)
{
    const int index = addLoadedSlot (context, boxId, frames);
    const auto path = context.sampleBuffers[(size_t) index].path;
    setBox (context, boxId, { { id_filePath, path } });

    const auto key = SampleLoader::getSampleDSPHash (path, BoxObjects::getBoxById (context.data, boxId),
                                                     context.timeSigNumerator.load());
    const juce::ScopedLock sl (context.sampleLock);
    context.sampleBuffers[(size_t) index].dspHash = key;
    return index;
}

void setTimeline (Context& context, const char* json)
{
    // Only the model changes here; the timeline parser has to run afterwards to take in the new
    // rows.
    context.data.getDynamicObject()->setProperty (id_timeline, juce::JSON::parse (juce::String (json)));
}

} // namespace velmor::test
