/*
 * Checks which MIDI messages a LaunchpadOut queues for the controller's lights. Requests such as
 * boxOn, boxFlash, updateGrid and updateCtrl2 are compared with the remembered state of each
 * light, and only differences go on, either straight to a bounded queue or first into an open
 * batch. drainQueue then moves what is waiting into a MidiBuffer, which the tests compare byte by
 * byte. If the queue was full, the drain after the one that empties it carries the remembered
 * state again, so lights recover from lost messages. Nothing is sent until the controller type has
 * been loaded and is 3.
 */
#include "engine/LaunchpadOut.h"
#include "state/Ids.h"
#include "ui/resources/GridColors.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace
{

// The bytes of one queued message, comparable as a whole so that a test can state a complete block
// as its expected value.
struct Sent
{
    // The low four bits are the MIDI channel minus one. Channel 1 (0x90) holds a steady colour,
    // channel 2 (0x91) a flashing one and channel 3 (0x92) a pulsing one; 0x80 is a note off.
    int status;
    int note;
    int velocity;

    bool operator== (const Sent& o) const { return status == o.status && note == o.note && velocity == o.velocity; }
};

// Found by GoogleTest through the namespace of Sent, so failures print readable messages. std::hex
// stays in force on a stream, hence the switch back to std::dec before note and velocity.
std::ostream& operator<< (std::ostream& os, const Sent& s)
{
    return os << "{0x" << std::hex << s.status << std::dec << ", " << s.note << ", " << s.velocity << "}";
}

/** A LaunchpadOut with its grid model, bus and settings, and a reader for its queue. */
struct LaunchpadOutRig
{
    explicit LaunchpadOutRig (int launchpadType = 3)
    {
        settings.setProperty (id_launchpadType, launchpadType, nullptr);
        // Needed because construction leaves the type at -1, with which nothing would be sent.
        out.reloadLaunchpadType();
    }

    /** Drains one block and returns its three-byte messages; other messages count as {-1,...}. */
    std::vector<Sent> drain()
    {
        juce::MidiBuffer block;
        out.drainQueue (block);
        std::vector<Sent> result;

        for (const auto metadata : block)
        {
            // Whatever is queued has to enter at the very start of the block.
            EXPECT_EQ (metadata.samplePosition, 0);
            const auto* d = metadata.data;
            // A system exclusive message has another length and may be shorter or longer than
            // three bytes, so its data is not read as status, note and velocity.
            if (metadata.numBytes == 3)
                result.push_back ({ d[0], d[1], d[2] });
            else
                result.push_back ({ -1, metadata.numBytes, d[0] });
        }

        return result;
    }

    // The order of these members matters: out is constructed from the three above it, so it has to
    // come last and be destroyed first.
    juce::ValueTree settings { "settings" };
    LaunchpadData grid { settings };
    ModalEvents modal;
    LaunchpadOut out { grid, modal, settings };
};

// A controller message on channel 16, so it takes up a place in the queue without resembling a
// light's note message.
juce::MidiMessage filler() { return juce::MidiMessage::controllerEvent (16, 1, 1); }

void fill (LaunchpadOut& out, int count)
{
    for (int i = 0; i < count; ++i)
        out.addMessageToQueue (filler());
}

// Pad p has note 10 * (8 - p / 8) + p % 8 + 1 in integer division, so pad 5 has 10 * 8 + 5 + 1 =
// 86.
constexpr int pad5Note = 86;

TEST (LaunchpadOut, padRequestsSendOnlyChanges)
{
    struct Case
    {
        const char* shows;
        std::function<void (LaunchpadOut&)> before;   // state set up and drained first
        std::function<void (LaunchpadOut&)> action;
        std::vector<Sent> expected;
    };

    const auto nothing = [] (LaunchpadOut&) {};

    // A light must be dark on its old channel before it shows on a new one. Pad 5 lit with 9 and
    // then flashed therefore gives { 0x90, 86, 0 } followed by { 0x91, 86, 9 }, and a second flash
    // request gives nothing. A colour of -1 asks for the remembered one. Velocities end at 127
    // because a MIDI data byte has seven bits, and channel 40 becomes 16, which is status 0x9F.
    const std::vector<Case> cases {
        { "lighting a pad twice sends once", nothing,
          [] (LaunchpadOut& o) { o.boxOn (5, 9); o.boxOn (5, 9); },
          { { 0x90, pad5Note, 9 } } },
        { "a new colour is sent again", nothing,
          [] (LaunchpadOut& o) { o.boxOn (5, 9); o.boxOn (5, 13); },
          { { 0x90, pad5Note, 9 }, { 0x90, pad5Note, 13 } } },
        { "flashing a lit pad darkens channel 1 and flashes the remembered colour",
          [] (LaunchpadOut& o) { o.boxOn (5, 9); },
          [] (LaunchpadOut& o) { o.boxFlash (5); o.boxFlash (5); },
          { { 0x90, pad5Note, 0 }, { 0x91, pad5Note, 9 } } },
        { "pulsing a flashing pad stops the flash first",
          [] (LaunchpadOut& o) { o.boxOn (5, 9); o.boxFlash (5); },
          [] (LaunchpadOut& o) { o.boxPulse (5); o.boxPulse (5); },
          { { 0x91, pad5Note, 0 }, { 0x92, pad5Note, 9 } } },
        { "the remembered colour returns steady after a flash",
          [] (LaunchpadOut& o) { o.boxOn (5, 9); o.boxFlash (5); },
          [] (LaunchpadOut& o) { o.boxOn (5, -1); },
          { { 0x91, pad5Note, 0 }, { 0x90, pad5Note, 9 } } },
        { "the remembered colour on a lit pad sends nothing",
          [] (LaunchpadOut& o) { o.boxOn (5, 9); },
          [] (LaunchpadOut& o) { o.boxOn (5, -1); },
          {} },
        { "a pad with no known colour flashes dark instead of an arbitrary colour", nothing,
          [] (LaunchpadOut& o) { o.boxFlash (0); },
          { { 0x91, 81, 0 } } },
        { "a velocity above 127 is limited", nothing,
          [] (LaunchpadOut& o) { o.sendToDevice (1, 63, 200); },
          { { 0x90, 18, 127 } } },
        { "channels outside 1 to 16 are limited", nothing,
          [] (LaunchpadOut& o) { o.sendToDevice (0, 0, 1); o.sendToDevice (40, 0, 1); },
          { { 0x90, 81, 1 }, { 0x9F, 81, 1 } } },
        { "pads outside the grid are ignored", nothing,
          [] (LaunchpadOut& o) { o.boxOn (64, 9); o.boxOn (-1, 9); o.boxFlash (99); o.boxPulse (-3); o.sendToDevice (1, 64, 5); },
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        LaunchpadOutRig rig;
        c.before (rig.out);
        // Throws away what the preparation sent, so the expected list holds only the messages of
        // the action.
        rig.drain();
        c.action (rig.out);
        EXPECT_EQ (rig.drain(), c.expected);
    }
}

TEST (LaunchpadOut, clearSends192MessagesPadByPad)
{
    LaunchpadOutRig rig;
    rig.out.boxOn (0, 9);
    rig.out.boxFlash (1);
    rig.drain();

    // Clearing does not look at the remembered state: 64 pads times 3 channels make 192 messages,
    // although just two pads were in use.
    rig.out.clearLaunchpad();
    const auto sent = rig.drain();

    ASSERT_EQ (sent.size(), 192u);
    EXPECT_EQ (sent[0], (Sent { 0x90, 81, 0 }));
    EXPECT_EQ (sent[1], (Sent { 0x91, 81, 0 }));
    EXPECT_EQ (sent[2], (Sent { 0x92, 81, 0 }));
    // Message 191 belongs to pad 191 / 3 = 63 and, as 191 % 3 = 2, to channel 3.
    EXPECT_EQ (sent[191], (Sent { 0x92, 18, 0 }));

    // The pads are dark now, so the same colour is sent again rather than deduplicated.
    rig.out.boxOn (0, 9);
    EXPECT_EQ (rig.drain(), (std::vector<Sent> { { 0x90, 81, 9 } }));
}

TEST (LaunchpadOut, nothingIsSentUnlessTheControllerTypeAsksForIt)
{
    for (int type : { 1, 2, 4, 0 })
    {
        SCOPED_TRACE (type);
        LaunchpadOutRig rig (type);
        // A tempo box and a coloured side button give updateGrid and updateCtrl2 something they
        // would send under type 3, so an empty queue means something.
        rig.grid.boxes[0].type = 7;
        rig.grid.sideColors[0] = 41;

        rig.out.boxOn (5, 9);
        rig.out.boxFlash (6);
        rig.out.updateGrid();
        rig.out.updateCtrl2();
        rig.out.clearLaunchpad();
        rig.out.sendToDevice (1, 1, 1);
        EXPECT_TRUE (rig.drain().empty());

        // The remembered state still follows the requests; clearing sent nothing, so the pad
        // is still remembered lit.
        EXPECT_EQ (rig.out.ledColors[5], 9);
        EXPECT_TRUE (rig.out.lit[5]);
    }
}

TEST (LaunchpadOut, settingsAppliedReloadsTheType)
{
    // Built by hand, since LaunchpadOutRig loads the type in its constructor and would hide what
    // is tested here.
    juce::ValueTree settings ("settings");
    LaunchpadData grid (settings);
    ModalEvents modal;
    LaunchpadOut out (grid, modal, settings);

    EXPECT_EQ (out.launchpadType.load(), -1) << "construction reads no type";

    settings.setProperty (id_launchpadType, 3, nullptr);
    // The setting is already 3 at this point, so a reload on this command would show.
    modal.next (ModalTypes::projectChanged);
    EXPECT_EQ (out.launchpadType.load(), -1) << "other commands do not reload";

    modal.next (ModalTypes::settingsApplied);
    // Checked straight after next() returns, so the bus has to call its subscribers before
    // returning.
    EXPECT_EQ (out.launchpadType.load(), 3);
}

TEST (LaunchpadOut, updateGridLightsEachKindFromThePalette)
{
    struct Case
    {
        const char* shows;
        std::function<void (BoxContent&)> fill;
        int velocity;   // -1: nothing sent
    };

    // A box stores an index into the palette, and the velocity is that entry's launchpadIndex:
    // note colour 41 gives 39. Index 52 still has an entry while 53 is past the end. A colour
    // without an entry is sent as velocity 0, which differs from an unknown kind, for which no
    // message is expected.
    const std::vector<Case> cases {
        { "a note box in its palette colour", [] (BoxContent& b) { b.type = 1; b.noteColor = 41; }, 39 },
        { "a beat box in its palette colour", [] (BoxContent& b) { b.type = 2; b.beatColor = 2; }, 109 },
        { "a sample box in its palette colour", [] (BoxContent& b) { b.type = 5; b.sampleColor = 22; }, 5 },
        { "a loop box in its palette colour", [] (BoxContent& b) { b.type = 6; b.loopColor = 52; }, 33 },
        { "an active stop box in red3", [] (BoxContent& b) { b.type = 3; b.stopActive = true; }, 5 },
        { "an idle stop box in red1", [] (BoxContent& b) { b.type = 3; }, 7 },
        { "a tempo box with velocity 1", [] (BoxContent& b) { b.type = 7; }, 1 },
        { "a colour past the palette (damaged project) lights nothing", [] (BoxContent& b) { b.type = 6; b.loopColor = 53; }, 0 },
        { "a negative colour lights nothing", [] (BoxContent& b) { b.type = 1; b.noteColor = -7; }, 0 },
        { "an unknown kind is left alone", [] (BoxContent& b) { b.type = 12; }, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        LaunchpadOutRig rig;
        c.fill (rig.grid.boxes[9]);   // pad 9: row 1, column 1 -> note 72
        rig.out.updateGrid();

        // The other 63 boxes keep their defaults and must not add messages, so the list has one
        // entry at most.
        std::vector<Sent> expected;
        if (c.velocity >= 0)
            expected.push_back ({ 0x90, 72, c.velocity });

        EXPECT_EQ (rig.drain(), expected);
    }
}

TEST (LaunchpadOut, updateGridDarkensPadsThatBecameEmpty)
{
    LaunchpadOutRig rig;
    rig.grid.boxes[0].type = 7;
    rig.grid.boxes[1].type = 7;
    rig.out.updateGrid();
    // Moves pad 1 to the flash channel, so the two emptied pads have to be darkened on different
    // channels: pad 0 through 0x90 and pad 1 through 0x91.
    rig.out.boxFlash (1);
    rig.drain();

    // An empty value resets the box to its defaults, the state of a pad with no content.
    rig.grid.boxes[0] = {};
    rig.grid.boxes[1] = {};
    rig.out.updateGrid();
    EXPECT_EQ (rig.drain(), (std::vector<Sent> { { 0x90, 81, 0 }, { 0x91, 82, 0 } }));

    rig.out.updateGrid();
    EXPECT_TRUE (rig.drain().empty()) << "a steady grid costs nothing";
}

TEST (LaunchpadOut, sideButtonsFollowSideColors)
{
    LaunchpadOutRig rig;
    rig.out.resetLedStates();
    rig.grid.sideColors = { 41, 0, 0, 0, 0, 0, 0, 0 };
    rig.out.updateCtrl2();

    // Side button i has note 89 - 10 * i. A lit one is a note on with the palette's velocity, a
    // dark one a note off, so one lit button and seven dark ones make eight messages.
    std::vector<Sent> expected { { 0x90, 89, kv::GridColors::colors.at (41).launchpadIndex } };
    for (int note = 79; note >= 19; note -= 10)
        expected.push_back ({ 0x80, note, 0 });

    EXPECT_EQ (rig.drain(), expected);

    rig.out.updateCtrl2();
    EXPECT_TRUE (rig.drain().empty()) << "unchanged buttons are not sent again";

    // A colour past the palette reads as off: the lit button goes dark, nothing is read out of range.
    rig.grid.sideColors[0] = 4000;
    // Button 1 was off already, so reading -1 as off changes nothing and only button 0 appears in
    // the expected block.
    rig.grid.sideColors[1] = -1;
    rig.out.updateCtrl2();
    EXPECT_EQ (rig.drain(), (std::vector<Sent> { { 0x80, 89, 0 } }));
}

TEST (LaunchpadOut, queueHoldsAtMost4095Messages)
{
    LaunchpadOutRig rig;
    fill (rig.out, 4095);
    EXPECT_EQ (rig.out.getNumQueued(), 4095);

    rig.out.addMessageToQueue (filler());
    EXPECT_EQ (rig.out.getNumQueued(), 4095) << "the 4096th message is dropped";

    EXPECT_EQ (rig.drain().size(), 4095u);
    EXPECT_EQ (rig.out.getNumQueued(), 0);
    EXPECT_TRUE (rig.drain().empty());

    // The indexes wrap around the end of the slots.
    fill (rig.out, 3000);
    rig.drain();
    fill (rig.out, 2000);
    EXPECT_EQ (rig.drain().size(), 2000u);
}

TEST (LaunchpadOut, batchLargerThanTheFreeSpaceKeepsItsHead)
{
    LaunchpadOutRig rig;
    // Leaves room for 100 messages: the first 100 of the batch enter and the remaining 92 are
    // lost.
    fill (rig.out, 4095 - 100);

    rig.out.clearLaunchpad();   // a batch of 192
    EXPECT_EQ (rig.out.getNumQueued(), 4095);

    const auto sent = rig.drain();
    ASSERT_EQ (sent.size(), 4095u);
    EXPECT_EQ (sent[3995], (Sent { 0x90, 81, 0 })) << "the batch enters after what was waiting, in order";
    // The 100th message has index 99 in the batch: 99 / 3 = 33 is the pad, 99 % 3 = 0 means
    // channel 1, and the note is 10 * (8 - 4) + 1 + 1 = 42.
    EXPECT_EQ (sent.back(), (Sent { 0x90, 42, 0 })) << "message 100 of the batch is pad 33 channel 1";
}

TEST (LaunchpadOut, droppedLightsAreSentAgainOnceThereIsRoom)
{
    LaunchpadOutRig rig;
    rig.out.boxOn (5, 9);
    rig.out.boxFlash (6);
    rig.drain();

    fill (rig.out, 4095);
    rig.out.boxOn (5, 13);       // dropped
    rig.out.boxPulse (6);        // both of its messages dropped
    // The remembered colour is 13 although the controller never got it. Comparing colours alone
    // would leave the pad wrong for good, so the loss has to be remembered separately.
    rig.out.boxOn (5, 13);       // deduplicated, but the light is known to be stale

    // Only the filler comes out here; the lost lights wait for the next drain.
    EXPECT_EQ (rig.drain().size(), 4095u);

    // The next block carries the remembered state of the stale pads: dark channels first.
    // Pad 6 has no known colour, so it pulses dark.
    EXPECT_EQ (rig.drain(), (std::vector<Sent> {
        { 0x91, pad5Note, 0 }, { 0x92, pad5Note, 0 }, { 0x90, pad5Note, 13 },
        { 0x90, 87, 0 }, { 0x91, 87, 0 }, { 0x92, 87, 0 } }));

    EXPECT_TRUE (rig.drain().empty()) << "nothing is resent twice";
}

TEST (LaunchpadOut, droppedButtonsAndModeChangeAreSentAgain)
{
    LaunchpadOutRig rig;
    rig.out.resetLedStates();
    rig.grid.sideColors[2] = 10;
    // The resend is built from remembered state and not from the lost message, so the state for
    // top button 3 (note 91 + 3 = 94) is set to match the note dropped below.
    rig.out.topStates[3] = 7;
    rig.out.topFlashing[3] = false;

    fill (rig.out, 4095);
    rig.out.addMessageToQueue (juce::MidiMessage (LaunchpadOut::enterProgrammerMode, 9));
    rig.out.addMessageToQueue (juce::MidiMessage::noteOn (1, 94, (juce::uint8) 7));
    rig.out.updateCtrl2();

    EXPECT_EQ (rig.drain().size(), 4095u);

    // Drained directly, because rig.drain() would reduce the system exclusive messages to a length
    // and a first byte.
    juce::MidiBuffer block;
    rig.out.drainQueue (block);

    std::vector<juce::MidiMessage> messages;
    for (const auto m : block)
        messages.push_back (m.getMessage());

    // Three programmer mode requests, then all eight side buttons, then two messages for the one
    // top button that was lost. The indexes below follow from this: side button 2 is message 3 + 2
    // = 5, and the top button starts at 3 + 8 = 11.
    ASSERT_EQ (messages.size(), 3u + 8u + 2u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (messages[(size_t) i].isSysEx()) << "programmer mode asked for again";

    EXPECT_TRUE (messages[3].isNoteOff());
    EXPECT_EQ (messages[3].getNoteNumber(), 89);
    EXPECT_TRUE (messages[5].isNoteOn());
    EXPECT_EQ (messages[5].getNoteNumber(), 69);
    EXPECT_EQ (messages[5].getVelocity(), kv::GridColors::colors.at (10).launchpadIndex);

    // The top-row button: its flash channel dark, then steady colour 7.
    EXPECT_EQ (messages[11].getChannel(), 2);
    EXPECT_EQ (messages[12].getNoteNumber(), 94);
    EXPECT_EQ (messages[12].getVelocity(), 7);
}

TEST (LaunchpadOut, nestedBatchesEnterTheQueueTogetherInOrder)
{
    LaunchpadOutRig rig;
    {
        // Box requests on this thread collect here until the outermost batch is destroyed at the
        // closing brace.
        const LaunchpadOut::ScopedBatch outer (rig.out);
        rig.out.boxOn (0, 3);
        rig.out.clearLaunchpad();     // nested batch: must not discard the outer one's messages
        EXPECT_EQ (rig.out.getNumQueued(), 0) << "nothing enters before the outer batch ends";
    }

    const auto sent = rig.drain();
    ASSERT_EQ (sent.size(), 1u + 192u);
    EXPECT_EQ (sent.front(), (Sent { 0x90, 81, 3 }));
    EXPECT_EQ (sent.back(), (Sent { 0x92, 18, 0 }));
}

// Messages queued directly (side buttons, addMessageToQueue) on the thread that has a batch open
// go ahead of the batch, which enters when it ends.
TEST (LaunchpadOut, directMessagesGoAheadOfAnOpenBatch)
{
    LaunchpadOutRig rig;
    rig.grid.sideColors[0] = 41;
    {
        const LaunchpadOut::ScopedBatch batch (rig.out);
        rig.out.boxOn (0, 3);
        rig.out.addMessageToQueue (juce::MidiMessage::noteOn (1, 91, (juce::uint8) 7));
        rig.out.updateCtrl2();
        EXPECT_EQ (rig.out.getNumQueued(), 1 + 8) << "the direct messages are already waiting";
    }

    const auto sent = rig.drain();
    ASSERT_EQ (sent.size(), 1u + 8u + 1u);
    EXPECT_EQ (sent[0], (Sent { 0x90, 91, 7 }));
    EXPECT_EQ (sent[1], (Sent { 0x90, 89, kv::GridColors::colors.at (41).launchpadIndex }));
    EXPECT_EQ (sent[2], (Sent { 0x80, 79, 0 }));
    EXPECT_EQ (sent.back(), (Sent { 0x90, 81, 3 })) << "the batch enters when it ends";
}

TEST (LaunchpadOut, explicitBatchWriteIsNotRepeatedWhenTheBatchEnds)
{
    LaunchpadOutRig rig;
    {
        const LaunchpadOut::ScopedBatch batch (rig.out);
        rig.out.boxOn (0, 3);
        rig.out.writeBatchToFifo();
        // The message enters while the batch is still open, so the batch has to be emptied by the
        // write, or its end would queue the same message again.
        EXPECT_EQ (rig.out.getNumQueued(), 1);
    }

    EXPECT_EQ (rig.drain().size(), 1u);
}

TEST (LaunchpadOut, writersOnTwoThreadsNeverInterleaveABatch)
{
    LaunchpadOutRig rig;
    // 15 * 192 = 2880 messages and 200 markers make 3080, which stays below 4095 even if nothing
    // is drained meanwhile.
    constexpr int clears = 15;   // fits the queue, so nothing is dropped
    // What sendToDevice (3, 63, 1) queues. Clearing uses velocity 0 throughout, so a marker cannot
    // be taken for part of a clear.
    const Sent marker { 0x92, 18, 1 };

    std::thread other ([&rig]
    {
        for (int round = 0; round < clears; ++round)
            rig.out.clearLaunchpad();
    });

    std::vector<Sent> all;
    // This thread both writes markers and drains while the other one clears, and it remains the
    // only reader of the queue.
    for (int round = 0; round < 200; ++round)
    {
        rig.out.sendToDevice (3, 63, 1);
        auto block = rig.drain();
        all.insert (all.end(), block.begin(), block.end());
    }

    // After the join no writer is left, so one more drain collects all that remains.
    other.join();
    auto rest = rig.drain();
    all.insert (all.end(), rest.begin(), rest.end());

    ASSERT_EQ (all.size(), 200u + clears * 192u);

    // Apart from the markers, the stream is whole clears of 192 messages in pad order.
    int found = 0;
    // The step depends on what is found, one message for a marker and 192 for a clear, so the loop
    // header has no increment. A marker inside a clear fails the comparison below.
    for (size_t i = 0; i < all.size();)
    {
        if (all[i] == marker)
        {
            ++i;
            continue;
        }

        // Stops before an incomplete clear at the end would be read past the vector.
        ASSERT_LE (i + 192, all.size());
        for (int k = 0; k < 192; ++k)
        {
            // For k = 100 this gives pad 33, status 0x91 and note 42.
            const int pad = k / 3;
            const Sent expected { 0x90 | (k % 3), 10 * (8 - pad / 8) + pad % 8 + 1, 0 };
            ASSERT_EQ (all[i + (size_t) k], expected) << "clear " << found << " message " << k;
        }

        i += 192;
        ++found;
    }

    EXPECT_EQ (found, clears);
}

} // namespace
