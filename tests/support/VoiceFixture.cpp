/*
 * Sets up a heavy, repeatable playing state: many looping voices over a few shared buffers, then a
 * page of boxes that refer to those voices. The buffers go into the pool first, each slot is added
 * before its voice is started, and the grid is read once the boxes are complete. Values come from
 * the loop counters, so the same arguments give the same setup.
 */
#include "support/VoiceFixture.h"

#include "engine/SamplePlayerProcessor.h"
#include "samples/SampleBuffer.h"
#include "state/BoxObjects.h"
#include "state/Context.h"
#include "state/Ids.h"

#include <cmath>

namespace velmor::test
{

void startLoopingVoices (Context& context, SamplePlayerProcessor& player, int voices, int outputChannels,
                         double sampleRate, int blockFrames)
{
    // Slots below use pool indexes 0 to 15 directly and ignore what store returns, so the pool
    // must be empty at the start.
    constexpr int distinctBuffers = 16;

    for (int b = 0; b < distinctBuffers; ++b)
    {
        SampleBuffer buffer;
        // Lengths differ so that the loops do not all wrap together: at 44100 Hz buffer 0 is mono
        // with 88200 frames, buffer 1 stereo with 89177.
        buffer.audio.setSize (b % 2 + 1, (int) sampleRate * 2 + 977 * b);

        for (int ch = 0; ch < buffer.audio.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.audio.getNumSamples(); ++i)
                buffer.audio.setSample (ch, i, 0.5f * std::sin (0.013f * (float) (i * (b + 1) + ch)));

        buffer.length = buffer.audio.getNumSamples();
        buffer.numChannels = buffer.audio.getNumChannels();
        buffer.sampleRate = sampleRate;
        buffer.path = "/fixture/" + juce::String (b) + ".wav";

        const juce::ScopedLock sl (context.sampleLock);
        SampleBufferPool::store (context.sampleBuffers, buffer);
    }

    for (int v = 0; v < voices; ++v)
    {
        SampleData slot;
        slot.id = v + 1;
        slot.bufferIndex = v % distinctBuffers;
        slot.end = context.sampleBuffers[(size_t) slot.bufferIndex].length;
        // With 8 output channels there are 4 pairs, so v = 5 plays on pair 1; max keeps the
        // divisor above zero for fewer than two channels.
        slot.outputPair = v % std::max (1, outputChannels / 2);
        // The left gain runs from 0.30 to 0.79 and repeats after 50 voices; the two gains add up
        // to 1.
        slot.gainLeft = 0.3f + 0.01f * (float) (v % 50);
        slot.gainRight = 1.0f - slot.gainLeft;

        {
            const juce::ScopedLock sl (context.sampleLock);
            context.sampleSlots.push_back (slot);
        }

        // The slot is found by its id, so it has to be stored already. For v = 70 and 64 frames
        // the varied arguments are 70, 77770 and 6.
        player.playSample (v + 1, (juce::uint8) (60 + v % 60), (juce::uint32) (v * 1111), 0,
                           (juce::uint32) (v % std::max (1, blockFrames)), true);
    }
}

void fillPageWithEveryKind (Context& context)
{
    constexpr const char* quarterBeat = R"({"s": 16, "q": 16, "g": [{"n": 36, "d": [100, 134, 100, 134, 100, 134, 100]}]})";
    // Parsed once: the eight beat boxes share this reference-counted object, so a change made
    // through one shows in the others.
    const auto beat = juce::JSON::parse (quarterBeat);

    for (int pad = 0; pad < 40; ++pad)
    {
        const int id = pad + 1;
        const int group = pad % 8 + 1;
        auto* box = BoxObjects::getBoxById (context.data, id).getDynamicObject();

        // Pad 19, for example, is box 20, a note box in group 4 with number 55.
        switch (pad / 8)
        {
            case 0:
                box->setProperty (id_type, (int) BoxType::sample);
                box->setProperty (id_id, id);
                box->setProperty (id_filePath, "/fixture/sample.wav");
                // The modulo closes the ring: box 1 names 2, and box 8 names 1.
                box->setProperty (id_choke, juce::Array<juce::var> { juce::var (id % 8 + 1) });
                break;

            case 1:
                box->setProperty (id_type, (int) BoxType::loop);
                box->setProperty (id_id, id);
                box->setProperty (id_filePath, "/fixture/loop.wav");
                box->setProperty (id_group, group);
                box->setProperty (id_length, 1);
                box->setProperty (id_bpm, 120);
                box->setProperty (id_loop, true);
                break;

            case 2:
                box->setProperty (id_type, (int) BoxType::note);
                box->setProperty (id_group, group);
                box->setProperty (id_no, 36 + pad);
                break;

            case 3:
                box->setProperty (id_type, (int) BoxType::beat);
                box->setProperty (id_group, group);
                box->setProperty (id_loop, true);
                box->setProperty (id_data, beat);
                break;

            default:
                box->setProperty (id_type, (int) BoxType::stop);
                box->setProperty (id_group, group);
                break;
        }
    }

    // Comes after the loop because the grid is built from the boxes as they are at this call.
    const auto page = context.data[id_pages][0];
    context.launchpadData.parsePageAndUpdateGrid (&page);
}

} // namespace velmor::test
