/*
 * Follows notes from MidiEvents::publish through InstrumentPanelProcessor into the MIDI buffer of
 * an audio block. The panel type and group settings decide which notes are queued, the channel
 * setting shapes the status byte, and takePendingMidi hands the queue over in place of what the
 * buffer held. Each test builds its router before it publishes, since publish is given no router
 * or context. The last two tests cover the limit on pending notes and a hand-over between threads.
 */
#include "engine/InstrumentPanelProcessor.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "state/MidiEvents.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

// Holds the raw bytes so that the tests see the exact status: 0x99 is a note on for channel 10 and
// 0x89 the matching note off.
struct RawMessage
{
    int position, status, data1, data2;
    bool operator== (const RawMessage& o) const
    {
        return position == o.position && status == o.status && data1 == o.data1 && data2 == o.data2;
    }
};

// GoogleTest prints a failed comparison through this operator. The switch back to std::dec keeps
// the data bytes decimal after the hexadecimal status.
std::ostream& operator<< (std::ostream& os, const RawMessage& n)
{
    return os << "{@" << n.position << " 0x" << std::hex << n.status << std::dec << " " << n.data1 << " " << n.data2 << "}";
}

struct Router
{
    // The settings are written after the router member has been built, so they reach it as changes
    // to a live settings tree. Group 0 is the default because it lets notes of every group
    // through.
    Router (int panelType = 2, int channelNo = 10, int groupNo = 0)
    {
        set (id_panelType, panelType);
        set (id_channelNo, channelNo);
        set (id_groupNo, groupNo);
    }

    void set (const juce::Identifier& id, const juce::var& value) { context.settings.setProperty (id, value, nullptr); }

    /** One audio block with the instrument panel shown; `incoming` stands for the device's MIDI. */
    std::vector<RawMessage> block (std::vector<juce::MidiMessage> incoming = {})
    {
        // Incoming events are placed at sample 3 while the panel's notes are expected at sample 1,
        // so the position alone tells the two sources apart.
        juce::MidiBuffer midi;
        for (const auto& m : incoming)
            midi.addEvent (m, 3);

        router.takePendingMidi (midi);

        // Three bytes are read from every event, which suits note messages; a shorter message
        // would need a check of its length first.
        std::vector<RawMessage> notes;
        for (const auto metadata : midi)
            notes.push_back ({ metadata.samplePosition, metadata.data[0], metadata.data[1], metadata.data[2] });
        return notes;
    }

    // Must stay above the router: members are built in declaration order and destroyed in reverse,
    // so the context exists for the router's whole life.
    Context context;
    InstrumentPanelProcessor router { context };
};

} // namespace

TEST (InstrumentPanel, EditorNotesReachTheNextBlockOnThePanelChannel)
{
    Router r;
    MidiEvents::publish (1, true, 36, 100, 5);
    MidiEvents::publish (1, false, 36, 0, 5);

    const std::vector<juce::MidiMessage> incoming { juce::MidiMessage::noteOn (1, 81, (juce::uint8) 100) };
    EXPECT_EQ (r.block (incoming), (std::vector<RawMessage> { { 1, 0x99, 36, 100 }, { 1, 0x89, 36, 0 } }));

    // Taken once: the next block has nothing, and the device's own messages never pass.
    EXPECT_TRUE (r.block (incoming).empty());
}

TEST (InstrumentPanel, ChannelGroupAndByteRules)
{
    struct Case
    {
        const char* what;
        int channelNo, groupNo, noteGroup, note, velocity;
        std::vector<RawMessage> expected;
    };

    // Worked values: velocity 300 is 0x12C, whose low byte 0x2C is 44, while 200 fits in a byte
    // and is then capped at 127. Note 200 is 0xC8, and its low seven bits give 72. Channels are
    // clamped to 1 to 16, hence status bytes 0x90 and 0x9F.
    const Case cases[] {
        { "group 0 in the panel takes every group",     10, 0, 7, 36, 100, { { 1, 0x99, 36, 100 } } },
        { "a note of another group is dropped",         10, 3, 5, 36, 100, {} },
        { "a note of no group passes any filter",       10, 3, 0, 36, 100, { { 1, 0x99, 36, 100 } } },
        { "a note of the panel's group passes",         10, 3, 3, 36, 100, { { 1, 0x99, 36, 100 } } },
        { "channel 0 sends on channel 1",                0, 0, 1, 36, 100, { { 1, 0x90, 36, 100 } } },
        { "channel 30 sends on channel 16",             30, 0, 1, 36, 100, { { 1, 0x9F, 36, 100 } } },
        { "velocity 200 is sent as 127",                10, 0, 1, 36, 200, { { 1, 0x99, 36, 127 } } },
        { "only the velocity's low byte counts",        10, 0, 1, 36, 300, { { 1, 0x99, 36, 44 } } },
        { "the note keeps its low seven bits",          10, 0, 1, 200, 90, { { 1, 0x99, 72, 90 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new router for each row keeps a note left pending by one row out of the next.
        Router r (2, c.channelNo, c.groupNo);
        MidiEvents::publish (1, true, c.note, c.velocity, c.noteGroup);
        EXPECT_EQ (r.block(), c.expected);
    }
}

TEST (InstrumentPanel, NothingIsQueuedWhileTheControllerPanelIsShown)
{
    Router r;
    MidiEvents::publish (1, true, 40, 100, 1);

    r.set (id_panelType, 1);
    MidiEvents::publish (1, true, 41, 100, 1);

    // The audio callback does not take the buffer under panel type 1; back on 2, only the
    // note played while the instrument panel was shown comes out.
    r.set (id_panelType, 2);
    EXPECT_EQ (r.block(), (std::vector<RawMessage> { { 1, 0x99, 40, 100 } }));
}

TEST (InstrumentPanel, DefaultsAreChannelTenAndGroupOne)
{
    // Built without the Router helper, which would write a channel and a group and so hide the
    // defaults. Of the two notes, 38 in group 2 is dropped and 39 in group 1 passes.
    Context context;
    context.settings.setProperty (id_panelType, 2, nullptr);
    InstrumentPanelProcessor router (context);

    MidiEvents::publish (1, true, 38, 90, 2);
    MidiEvents::publish (1, true, 39, 90, 1);

    juce::MidiBuffer midi;
    router.takePendingMidi (midi);
    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ ((*midi.begin()).getMessage().getRawData()[0], 0x99);
    EXPECT_EQ ((*midi.begin()).getMessage().getRawData()[1], 39);
}

TEST (InstrumentPanel, ThePendingBufferIsBoundedAndTakingItAllocatesNothing)
{
    Router r;

    for (int i = 0; i < InstrumentPanelProcessor::maxPendingNotes + 100; ++i)
        MidiEvents::publish (1, (i % 2) == 0, 36 + i % 40, 100, 0);

    juce::MidiBuffer midi;
    // This first call also grows the buffer's storage. The same buffer is used again below, and
    // its count must stay at the limit instead of doubling, because each hand-over replaces the
    // earlier content.
    r.router.takePendingMidi (midi);
    EXPECT_EQ (midi.getNumEvents(), InstrumentPanelProcessor::maxPendingNotes);

    // Once the block's buffer has grown, a full hand-over allocates nothing on the audio thread.
    for (int i = 0; i < InstrumentPanelProcessor::maxPendingNotes; ++i)
        MidiEvents::publish (1, true, 60, 100, 0);

    // Stays negative in builds that do not count allocations, which leads to the skip below. Only
    // the takePendingMidi call is measured, not the creation of the thread.
    int allocations = -1;
    std::thread audio ([&] { allocations = velmor::test::allocationsDuring ([&] { r.router.takePendingMidi (midi); }); });
    audio.join();

    if (allocations < 0)
        GTEST_SKIP() << "allocations are counted only in AddressSanitizer builds";

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (midi.getNumEvents(), InstrumentPanelProcessor::maxPendingNotes);
}

TEST (InstrumentPanel, NotesFromAnotherThreadAreNeitherLostNorTorn)
{
    Router r;
    constexpr int notes = 4000, batch = 100; // a batch stays below the pending limit
    std::atomic<int> received { 0 };

    std::thread producer ([&]
    {
        for (int sent = 0; sent < notes; sent += batch)
        {
            for (int i = sent; i < sent + batch; ++i)
                MidiEvents::publish (1, true, i % 128, 1 + i % 127, 0);

            // Waits until all earlier batches have been received, though not the one just
            // published, so at most two batches, 200 notes, are outstanding at a time.
            while (received.load() < sent)
                std::this_thread::yield();
        }
    });

    juce::MidiBuffer midi;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (received.load() < notes && juce::Time::getMillisecondCounter() < deadline)
    {
        r.router.takePendingMidi (midi);

        for (const auto metadata : midi)
        {
            // The running count predicts the next note, so order is checked along with content: n
            // = 130 must carry note 2 and velocity 4. The pair of remainders repeats only after
            // 128 * 127 = 16,256 notes, so within 4000 a lost or swapped note cannot match by
            // chance.
            const int n = received.load();
            ASSERT_EQ (metadata.numBytes, 3);
            EXPECT_EQ (metadata.data[0], 0x99);
            EXPECT_EQ (metadata.data[1], n % 128);
            EXPECT_EQ (metadata.data[2], 1 + n % 127);
            received = n + 1;
        }
    }

    producer.join();
    EXPECT_EQ (received.load(), notes);
}
