/*
 * Checks that the work done on the audio thread takes no memory from the heap. Each test builds
 * its objects, buffers and messages first and then passes only the real-time part to the
 * allocation counter. A negative count means that the build cannot count, and the test is skipped.
 * The checks after the counted part make sure that the work had an effect, because code that does
 * nothing also allocates nothing.
 */
#include "engine/LaunchpadFunctions.h"
#include "engine/LaunchpadOut.h"
#include "engine/SamplePlayerProcessor.h"
#include "samples/SampleBuffer.h"
#include "state/Context.h"
#include "state/Ids.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using velmor::test::allocationsDuring;

// A macro and not a function, because GTEST_SKIP() returns from the function it stands in, which
// has to be the test body itself.
#define SKIP_UNLESS_COUNTED(count) \
    if ((count) < 0) GTEST_SKIP() << "allocations are counted only in AddressSanitizer builds"

TEST (AudioThreadAllocation, CountingSeesAnAllocation)
{
    // Without this the tests below would pass with a counter that never counts.
    static std::vector<float>* volatile sink = nullptr;
    // The pointer is volatile, so the compiler has to store it and cannot drop the allocation as
    // unused. Being static, it can be used by a lambda without captures.
    const int seen = allocationsDuring ([] { sink = new std::vector<float> (64); });
    delete sink;

    SKIP_UNLESS_COUNTED (seen);
    EXPECT_GE (seen, 1);
}

TEST (AudioThreadAllocation, MixingAndStartingVoicesAllocateNothing)
{
    Context context;
    SamplePlayerProcessor player (context);
    constexpr int channels = 32, frames = 256, voices = 64;
    player.prepareToPlay (48000.0, frames, channels);
    context.sampleOverallVol = 100.0f;

    for (int v = 0; v < voices; ++v)
    {
        SampleBuffer b;
        // Mono and stereo buffers alternate, with lengths from 3000 to 5331 samples. The 40 blocks
        // of 256 render 10240 samples, so a sample played once from its start can run out within
        // the test.
        b.audio.setSize (v % 2 + 1, 3000 + 37 * v);
        for (int ch = 0; ch < b.audio.getNumChannels(); ++ch)
            for (int i = 0; i < b.audio.getNumSamples(); ++i)
                b.audio.setSample (ch, i, std::sin (0.01f * (float) (i + v)));
        b.length = b.audio.getNumSamples();
        b.numChannels = b.audio.getNumChannels();
        b.path = "/samples/" + juce::String (v) + ".wav";

        SampleData slot;
        slot.id = v + 1;
        slot.bufferIndex = SampleBufferPool::store (context.sampleBuffers, b);
        slot.end = context.sampleBuffers[(size_t) slot.bufferIndex].length;
        // 32 channels make 16 output pairs, so four voices are mixed into each pair.
        slot.outputPair = v % (channels / 2);
        context.sampleSlots.push_back (slot);
    }

    juce::AudioBuffer<float> out (channels, frames);

    // Covers plain spans, end fades with declick, retrigger tails, loop crossfades, stops and repeats.
    const int allocations = allocationsDuring ([&]
    {
        for (int v = 0; v < voices; ++v)
            player.playSample (v + 1, (juce::uint8) (40 + v), 0, v % 3 == 0 ? 2000u : 0u, (juce::uint32) (v * 3), v % 5 == 0);

        for (int block = 0; block < 40; ++block)
        {
            out.clear();
            player.processBlock (out);

            // With 40 blocks and 64 voices v equals the block number, so voices 0 to 39 get one
            // command each and voices 40 to 63 play on undisturbed. Block 5, for example, loops
            // the slot with id 6.
            const int v = block % voices;
            switch (block % 4)
            {
                case 0: player.playSample (v + 1, 100, 10, 0, 17, false); break;
                case 1: player.playLoop (v + 1, 64, 0, 31, false); break;
                case 2: player.stopSample (v + 1); break;
                default: player.stopNow (v + 1); break;
            }
        }
    });

    SKIP_UNLESS_COUNTED (allocations);
    EXPECT_EQ (allocations, 0);
    // Shows that voices were really started; a player that stayed silent would pass the count as
    // well.
    EXPECT_TRUE (player.voicesActive);
}

TEST (AudioThreadAllocation, ControllerInputAndLightsAllocateNothing)
{
    juce::ValueTree settings ("settings");
    settings.setProperty (id_launchpadType, 3, nullptr);
    LaunchpadData grid (settings);
    ModalEvents modal;
    LaunchpadOut out (grid, modal, settings);
    LaunchpadFunctions decoder (settings);
    // Called before anything is counted, so that whatever the type change sets up is not charged
    // to the rows below.
    out.reloadLaunchpadType();

    for (int pad = 0; pad < 64; ++pad)
    {
        grid.boxes[(size_t) pad].type = pad % 8;
        grid.boxes[(size_t) pad].loopColor = pad % 53;
    }

    // Built in advance, so that making the messages is not part of the counted work: a pad press
    // and release, a button press and a button release.
    const juce::MidiMessage presses[] { juce::MidiMessage::noteOn (1, 81, (juce::uint8) 100),
                                        juce::MidiMessage::noteOff (1, 81),
                                        juce::MidiMessage::controllerEvent (1, 91, 127),
                                        juce::MidiMessage::controllerEvent (1, 19, 0) };

    // The block's MIDI output is sized before the audio thread writes to it, as the host does.
    juce::MidiBuffer block;
    block.ensureSize (3 * 4096 * 4);

    struct Row
    {
        const char* shows;
        std::function<void()> work;
    };

    // The order matters: the LED and redraw rows make the requests that the last row drains into
    // the block.
    const std::vector<Row> rows {
        { "decoding pad and button messages", [&]
          {
              LaunchpadEvent sink;
              for (const auto& m : presses)
                  sink = decoder.getLaunchpadEvent (m, 5);
              juce::ignoreUnused (sink);
          } },
        { "the LED step's flash, pulse and steady requests", [&]
          {
              for (int pad = 0; pad < 64; ++pad)
              {
                  out.boxFlash (pad);
                  out.boxPulse (pad);
                  out.boxOn (pad, -1);
                  out.boxOn (pad, pad % 100);
              }
          } },
        { "a page redraw, the side buttons and a clear", [&]
          {
              out.updateGrid();
              grid.sideColors[2] = 17;
              out.updateCtrl2();
              out.clearLaunchpad();
          } },
        { "draining the queue into the block", [&] { block.clear(); out.drainQueue (block); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.shows);
        const int allocations = allocationsDuring (row.work);
        // Without counting, this leaves the whole test at the first row, so the later rows and the
        // check on the block do not run.
        SKIP_UNLESS_COUNTED (allocations);
        EXPECT_EQ (allocations, 0);
    }

    // The last row cleared the block before draining, so these messages come from the queue that
    // the earlier rows filled.
    EXPECT_FALSE (block.isEmpty());
}
