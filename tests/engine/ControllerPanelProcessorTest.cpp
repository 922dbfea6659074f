/*
 * Checks how the controller panel turns pad, top-row and side-button events into actions of the
 * sample, beat and loop players. A test describes boxes in the project, publishes
 * LaunchpadInEvents, then reads the players' state or drains the panel's note and LED queues. Pads
 * and pages count from 0 but boxes from 1, so a pad's box is page * 64 + pad + 1. Group g owns two
 * beat buffers, 2g - 2 and 2g - 1, which take turns. Two tests publish from a second thread to
 * check that the settings are left to the message thread and that presses allocate nothing.
 */
#include "beats/MidiMappings.h"
#include "engine/BeatPlayerProcessor.h"
#include "engine/ControllerPanelProcessor.h"
#include "engine/LoopPlayerProcessor.h"
#include "engine/SamplePlayerProcessor.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "state/MidiEvents.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include "support/ProjectFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace controller_panel_processor_test
{

namespace
{

using velmor::test::addLoadedSlot;
using velmor::test::allocationsDuring;
using velmor::test::pumpMessages;
using velmor::test::setBox;

// At this rate a 4/4 bar at 120 BPM is 88200 frames, the length given to most of the loop slots
// below.
constexpr double rate = 44100.0;
constexpr int blockFrames = 512;

// Raw bytes of a MIDI buffer's messages, one vector per message.
std::vector<std::vector<int>> messagesOf (const juce::MidiBuffer& midi)
{
    std::vector<std::vector<int>> list;

    for (const auto m : midi)
        list.emplace_back (m.data, m.data + m.numBytes);

    return list;
}

// The controller panel with every player it dispatches to, driven through LaunchpadInEvents as
// the controller decoder and the on-screen grid drive it.
class Dispatch : public ::testing::Test
{
protected:
    // Prepares the mixer and the loop player before any press can reach them. Panel type 1 is the
    // one for which the panel lets notes from the note editor through.
    Dispatch()
    {
        context.settings.setProperty (id_bpm, 120, nullptr);
        context.panelType = 1;
        mixer.prepareToPlay (rate, blockFrames, 2);
        loops.prepareToPlay (rate, blockFrames);
        events.reserve (4096); // so that recording them allocates nothing on the audio thread
        eventsId = PlayerEvents::subscribe ([this] (PlayerEvent& e) { events.push_back (e); });
    }

    // The handler writes to a member of this fixture, so it is removed before the members are
    // destroyed.
    ~Dispatch() override { PlayerEvents::unsubscribe (eventsId); }

    // Index means a pad, a top-row button or a page, depending on the type. Events sent on the
    // test thread are handled before the call returns, so tests can check the result on the next
    // line.
    void publish (int type, int index, int velocity = 100, int samplePos = 0)
    {
        context.launchpadInEvents.publish (LaunchpadEvent { type, index, velocity, samplePos });
    }

    void press (int pad, int velocity = 100)   { publish (LaunchpadEvent::padPress, pad, velocity); }
    void release (int pad)                     { publish (LaunchpadEvent::padRelease, pad, 0); }

    // Draining empties the queue, so a second call returns only what was queued since the first.
    std::vector<std::vector<int>> takeNotes()
    {
        juce::MidiBuffer midi;
        panel.drainNoteQueue (midi);
        return messagesOf (midi);
    }

    // Also serves to throw away LED messages left by a test's setup.
    std::vector<std::vector<int>> takeLeds()
    {
        juce::MidiBuffer midi;
        panel.ledOut.drainQueue (midi);
        return messagesOf (midi);
    }

    bool hasEvent (int type, int group) const
    {
        for (const auto& e : events)
            if (e.type == type && e.group == group)
                return true;

        return false;
    }

    // The order of these members matters: the loop player takes the mixer, and the panel takes
    // pointers to the four before it. The panel is therefore built after them and destroyed before
    // them.
    Context context;
    SamplePlayerProcessor mixer { context };
    BeatPlayerProcessor beats { context };
    LoopPlayerProcessor loops { context, context.settings, mixer, context.modalEvents };
    MidiMappings mappings { context };
    ControllerPanelProcessor panel { context, { &mixer, &beats, &loops, &mappings } };

    int eventsId = -1;
    std::vector<PlayerEvent> events;  // from any thread, while the test thread waits
};

TEST_F (Dispatch, NoteBoxesSendOnTheirGroupsChannel)
{
    struct Case { const char* what; int group; const char* setting; juce::var value; int velocity; int note; int status; int data1; int data2; };

    // By default group g plays on channel g + 3, and the low half of the status byte is the
    // channel minus 1: group 3 gives channel 6 and 0x95. Note 200 keeps its low seven bits, 200 -
    // 128 = 72.
    const Case cases[] {
        { "group 3 plays on channel 6 by default",         3, nullptr,       {},    100, 60,  0x95, 60, 100 },
        { "a group channel of 0 is channel 1",              3, "group3ch",    0,     100, 60,  0x90, 60, 100 },
        { "a group channel of 20 is channel 16",            3, "group3ch",    20,    100, 60,  0x9F, 60, 100 },
        { "a velocity of 200 is sent as 127",               1, nullptr,       {},    200, 36,  0x93, 36, 127 },
        { "a note number keeps its low seven bits",         8, nullptr,       {},    64,  200, 0x9A, 72, 64 },
        { "a group outside 1 to 8 plays on channel 4",      9, nullptr,       {},    90,  40,  0x93, 40, 90 },
        { "note preview plays every group on channel 4",    5, "notePreview", true,  90,  40,  0x93, 40, 90 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Box 10 is the one under pad 9 on page 0.
        setBox (context, 10, { { id_type, 1 }, { id_group, c.group }, { id_no, c.note } });

        if (c.setting != nullptr)
            context.settings.setProperty (c.setting, c.value, nullptr);

        press (9, c.velocity);
        release (9);

        const auto notes = takeNotes();
        ASSERT_EQ (notes.size(), 2u);
        EXPECT_EQ (notes[0], (std::vector<int> { c.status, c.data1, c.data2 }));
        // A note-off has the same channel as its note-on and a status 0x10 lower, here with
        // velocity 0. The release comes before the setting is removed, so both use the same
        // channel.
        EXPECT_EQ (notes[1], (std::vector<int> { c.status - 0x10, c.data1, 0 }));

        // Restores the default, so that the next case does not inherit this one's channel or
        // preview setting.
        if (c.setting != nullptr)
            context.settings.removeProperty (c.setting, nullptr);
    }
}

TEST_F (Dispatch, NotesFromTheNoteEditorGoOutOnlyWithTheControllerPanel)
{
    MidiEvents::publish (1, true, 38, 90, 2);
    // 0x94 is channel 5, the default of group 2.
    EXPECT_EQ (takeNotes(), (std::vector<std::vector<int>> { { 0x94, 38, 90 } }));

    context.panelType = 2;
    MidiEvents::publish (1, true, 38, 90, 2);
    EXPECT_TRUE (takeNotes().empty());
}

TEST_F (Dispatch, BeatBoxesQueueForTheNextBar)
{
    // 130 stands for three empty cells, so the 5 lands in cell 4.
    const auto beat = juce::JSON::parse (R"({"q": 16, "s": 32, "y": "Rock", "g": [{"n": 36, "d": [3, 130, 5]}]})");
    setBox (context, 1, { { id_type, 2 }, { id_group, 3 }, { id_loop, false }, { id_data, beat } });

    // Stopped: the press starts the player and the beat from step 0.
    press (0);
    EXPECT_TRUE (beats.running.load());
    EXPECT_TRUE (loops.getTransport().running) << "the beat player's start starts the transport";

    // Buffer 4 is the first of group 3: 2 * 3 - 2.
    auto queued = beats.getBufferStatus (4);
    EXPECT_EQ (queued.state, BufferNotes4::queued);
    EXPECT_EQ (queued.pad, 0);
    EXPECT_EQ (queued.page, 0);
    EXPECT_EQ (queued.start, 0.0);
    EXPECT_EQ (queued.end, 32.0);
    EXPECT_TRUE (queued.loaded);

    {
        // The test reads and changes the buffers directly, so it holds the beat player's lock
        // while it does.
        const juce::ScopedLock sl (beats.lock);
        const auto& row = beats.buffers[4].cells[0];
        const std::vector<int> start (row.begin(), row.begin() + 6);
        EXPECT_EQ (start, (std::vector<int> { 3, 0, 0, 0, 5, 0 })) << "[3, 130, 5]: 3, three empty steps, 5";
        EXPECT_TRUE (std::all_of (row.begin() + 5, row.end(), [] (int v) { return v == 0; }));
    }

    EXPECT_TRUE (hasEvent (PlayerEvent::beatQueued, 3));
    EXPECT_TRUE (hasEvent (PlayerEvent::stopLoopGroup, 3));

    // Playing in 4/4 at step 70: the next beat starts at 80, where the playing one ends.
    {
        const juce::ScopedLock sl (beats.lock);
        // No beat blocks are processed here, so the queued buffer would not begin by itself; the
        // test marks it as playing. With the end set to -1, the 80 checked below can only come
        // from the second press.
        beats.buffers[4].playing = true;
        beats.buffers[4].end = -1.0;
    }

    // A 4/4 bar has 16 sixteenth steps, so the first bar line after 70 is 80, and a beat of 32
    // steps from there ends at 112.
    beats.stepPosition = 70.0;
    press (0);

    // Buffer 4 is taken by the playing beat, so the new one goes into the group's other buffer.
    queued = beats.getBufferStatus (5);
    EXPECT_EQ (queued.state, BufferNotes4::queued);
    EXPECT_EQ (queued.start, 80.0);
    EXPECT_EQ (queued.end, 112.0);
    EXPECT_EQ (beats.getBufferStatus (4).end, 80.0);
}

TEST_F (Dispatch, StopBoxesStopTheirGroupsBeatAndLoopAtTheBar)
{
    setBox (context, 2, { { id_type, 3 }, { id_group, 2 } });
    setBox (context, 3, { { id_type, 6 }, { id_id, 3 }, { id_group, 2 }, { id_length, 1 }, { id_bpm, 120 } });
    addLoadedSlot (context, 3, 88200);

    {
        const juce::ScopedLock sl (beats.lock);
        beats.buffers[2].playing = true;
        beats.buffers[2].pad = 7;
    }

    beats.running = true;
    beats.stepPosition = 5.0;
    // Pad 2 is box 3, the loop, and pad 1 is box 2, the stop box.
    press (2);   // the loop is queued in group 2
    press (1);   // the stop box

    EXPECT_EQ (beats.getBufferStatus (2).state, BufferNotes4::stopping);
    // From step 5 the next bar line is step 16.
    EXPECT_EQ (beats.getBufferStatus (2).end, 16.0);
    EXPECT_TRUE (hasEvent (PlayerEvent::beatStopping, 2));
    // The loop had not begun when the stop arrived, yet a stop is left pending. A top-row button
    // behaves differently and cancels a queued start.
    EXPECT_EQ (loops.getPendingAction (2).state, GroupAction::stop);
}

TEST_F (Dispatch, AStopBoxOfGroupAllStopsEveryGroup)
{
    // Group 0 in a stop box means every group.
    setBox (context, 1, { { id_type, 3 }, { id_group, 0 } });
    setBox (context, 3, { { id_type, 6 }, { id_id, 3 }, { id_group, 2 }, { id_length, 1 }, { id_bpm, 120 } });
    setBox (context, 4, { { id_type, 6 }, { id_id, 4 }, { id_group, 7 }, { id_length, 1 }, { id_bpm, 120 } });
    addLoadedSlot (context, 3, 88200);
    addLoadedSlot (context, 4, 88200);

    press (2);
    press (3);
    juce::AudioBuffer<float> out (2, blockFrames);

    // Lets the sequencer reach the queued start, with the mixer processed before the loops in each
    // block. The limit of ten blocks makes a loop that fails to start show up in the assertions
    // below and not as a hang.
    for (int b = 0; b < 10 && loops.getCurrentAction (7).state != GroupAction::play; ++b)
    {
        mixer.processBlock (out);
        loops.processBlock (blockFrames);
    }

    ASSERT_EQ (loops.getCurrentAction (2).state, GroupAction::play);
    ASSERT_EQ (loops.getCurrentAction (7).state, GroupAction::play);

    {
        const juce::ScopedLock sl (beats.lock);

        // Groups 1 and 8 are the two ends of the range, with buffers 0 and 14. Loops are tested in
        // groups 2 and 7, so the two kinds are checked apart.
        for (const int group : { 1, 8 })
        {
            beats.buffers[(size_t) (2 * group - 2)].playing = true;   // the group's first buffer
            beats.buffers[(size_t) (2 * group - 2)].pad = 20 + group;
        }
    }

    beats.running = true;
    press (0);   // the stop box of every group

    for (const int group : { 2, 7 })
        EXPECT_EQ (loops.getPendingAction (group).state, GroupAction::stop) << group;

    for (const int group : { 1, 8 })
        EXPECT_EQ (beats.getBufferStatus (2 * group - 2).state, BufferNotes4::stopping) << group;
}

TEST_F (Dispatch, SampleBoxesChokeStartAndStopTheirVoice)
{
    for (const int id : { 4, 5, 9 })
        addLoadedSlot (context, id, 44100);

    // A long list: 5 first, 9 last, slots without a voice between.
    juce::Array<juce::var> chokes { 5 };

    for (int id = 100; id < 300; ++id)
        chokes.add (id);

    chokes.add (9);
    setBox (context, 4, { { id_type, 5 }, { id_id, 4 }, { id_filePath, "/samples/a.wav" }, { id_choke, chokes } });

    // Both voices must be sounding before the press, or the choke would have nothing to stop.
    for (const int id : { 5, 9 })
        mixer.playSample (id, 127, 0, 0, 0, false);

    press (3, 64);

    // Held to the end of the test, across the releases below. That works because a JUCE critical
    // section can be entered again by the thread that holds it.
    const juce::ScopedLock sl (context.sampleLock);
    EXPECT_TRUE (context.getSample (4).playing);
    EXPECT_FLOAT_EQ (context.getSample (4).velocity, 64.0f / 127.0f);

    for (const int id : { 5, 9 })
    {
        EXPECT_FALSE (context.getSample (id).playing) << id;
        // A choked voice stops playing at once as far as its flag goes, while its tail still
        // fades.
        EXPECT_TRUE (context.getSample (id).tailFades) << "slot " << id << " fades out";
    }

    release (3);
    EXPECT_TRUE (context.getSample (4).playing) << "a release does nothing unless \"off\" is set";

    // Only "off" is given: setBox leaves the box's other properties, so it is still the sample box
    // for slot 4.
    setBox (context, 4, { { id_off, true } });
    release (3);
    EXPECT_FALSE (context.getSample (4).playing);
}

TEST_F (Dispatch, SampleBoxesThatCannotPlayAreIgnored)
{
    addLoadedSlot (context, 4, 44100);

    struct Case { const char* what; velmor::test::BoxProperties box; };
    // The second case sets the error to false explicitly, since the mark from the first would
    // otherwise stay on the box and hide the reason being tested.
    const Case cases[] {
        { "a box marked with an error",  { { id_type, 5 }, { id_id, 4 }, { id_filePath, "/a.wav" }, { id_error, true } } },
        { "a box without a file",        { { id_type, 5 }, { id_id, 4 }, { id_filePath, "" }, { id_error, false } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setBox (context, 4, c.box);
        press (3);

        const juce::ScopedLock sl (context.sampleLock);
        EXPECT_FALSE (context.getSample (4).playing);
    }
}

TEST_F (Dispatch, LoopAndTempoBoxesGoToTheSequencer)
{
    setBox (context, 6, { { id_type, 6 }, { id_id, 6 }, { id_group, 4 }, { id_length, 1 }, { id_bpm, 120 } });
    setBox (context, 7, { { id_type, 7 }, { id_bpm, 96 } });
    addLoadedSlot (context, 6, 88200);

    // Pad 5 is box 6, so group 4 gets slot 6 as its pending loop, and the first loop press also
    // starts the transport.
    press (5);
    EXPECT_EQ (loops.getPendingAction (4).state, GroupAction::play);
    EXPECT_EQ (loops.getPendingAction (4).slotId, 6);
    EXPECT_TRUE (loops.getTransport().running);

    press (6);
    // The transport is already running, so the new tempo is held as the next one.
    EXPECT_EQ (loops.getTransport().nextBpm, 96);
}

TEST_F (Dispatch, TopRowPressesStopTheirGroup)
{
    setBox (context, 6, { { id_type, 6 }, { id_id, 6 }, { id_group, 4 }, { id_length, 1 }, { id_bpm, 120 } });
    addLoadedSlot (context, 6, 88200);

    // A queued start is cancelled.
    press (5);
    // Top-row buttons count from 0, so button 3 belongs to group 4.
    publish (LaunchpadEvent::topPress, 3);
    EXPECT_EQ (loops.getPendingAction (4).state, GroupAction::none);

    // A playing loop stops at the next bar, and so does the group's beat.
    press (5);
    juce::AudioBuffer<float> out (2, blockFrames);

    // As the start was cancelled, the loop is pressed again and run until it really plays; only
    // then is there something to stop.
    for (int b = 0; b < 10 && loops.getCurrentAction (4).state != GroupAction::play; ++b)
    {
        mixer.processBlock (out);
        loops.processBlock (blockFrames);
    }

    ASSERT_EQ (loops.getCurrentAction (4).state, GroupAction::play);

    {
        const juce::ScopedLock sl (beats.lock);
        // Buffer 6 is the first of group 4.
        beats.buffers[6].playing = true;
        beats.buffers[6].pad = 12;
    }

    publish (LaunchpadEvent::topPress, 3);
    EXPECT_EQ (loops.getPendingAction (4).state, GroupAction::stop);
    EXPECT_EQ (beats.getBufferStatus (6).state, BufferNotes4::stopping);

    publish (LaunchpadEvent::topPress, 8); // no such button
}

TEST_F (Dispatch, BoxEditingBlocksPadsButNotPages)
{
    setBox (context, 10, { { id_type, 1 }, { id_group, 1 }, { id_no, 60 } });
    // While a box is being edited pads are ignored, but a side button still changes the page.
    context.settings.setProperty (id_boxEdited, true, nullptr);

    press (9);
    EXPECT_TRUE (takeNotes().empty());

    publish (LaunchpadEvent::sidePress, 5);
    EXPECT_EQ ((int) context.settings[id_pageNo], 5);
    // The test thread acts as the message thread here, so the setting and the panel's own copy of
    // the page change at once.
    EXPECT_EQ (panel.currentPage.load(), 5);

    context.settings.setProperty (id_boxEdited, false, nullptr);
    press (9);
    EXPECT_TRUE (takeNotes().empty()) << "page 6 has no note box under pad 9";
}

TEST_F (Dispatch, PressesFollowThePageShown)
{
    context.settings.setProperty (id_pageNo, 2, nullptr);
    // Page 2 begins after 128 boxes, so pad 0 there is box 129.
    setBox (context, 2 * 64 + 1, { { id_type, 1 }, { id_group, 1 }, { id_no, 50 } });

    press (0);
    EXPECT_EQ (takeNotes(), (std::vector<std::vector<int>> { { 0x93, 50, 100 } }));
}

TEST_F (Dispatch, SidePressesFromTheAudioThreadChangeThePageOnTheMessageThread)
{
    std::thread audio ([this] { publish (LaunchpadEvent::sidePress, 3); });
    // Joining first means that the press has been fully handled. No messages have been pumped yet,
    // so an unchanged page shows that the write was handed over and not made on that thread.
    audio.join();

    EXPECT_NE ((int) context.settings[id_pageNo], 3) << "the settings tree is not written on the audio thread";

    // Pumps in short rounds and stops as soon as the page changes, with a limit of 100 rounds so
    // that a lost message fails the test and does not hang it.
    for (int i = 0; i < 100 && (int) context.settings[id_pageNo] != 3; ++i)
        pumpMessages (5);

    EXPECT_EQ ((int) context.settings[id_pageNo], 3);
    EXPECT_EQ (panel.currentPage.load(), 3);
}

TEST_F (Dispatch, ReinitialisingTheControllerEntersProgrammerModeAndRedrawsIt)
{
    context.settings.setProperty (id_launchpadType, 3, nullptr);
    context.settings.setProperty (id_ctrlColor, 5, nullptr);
    context.settings.setProperty (id_pageNo, 1, nullptr);
    // Discards what the changes above may have queued, so the list below holds only the messages
    // of the startup event.
    takeLeds();

    publish (LaunchpadEvent::startup, 0);
    const auto leds = takeLeds();

    EXPECT_EQ (panel.currentPage.load(), 1);
    ASSERT_GE (leds.size(), 3u);
    const std::vector<int> programmerMode { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x0C, 0x0E, 0x01, 0xF7 };

    // The same message has to come three times, ahead of any other LED message.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (leds[i], programmerMode);

    int topRowOffs = 0;

    // Counts the offs for numbers 91 to 98 wherever they are in the list, so the order of the
    // redraw is left open.
    for (const auto& m : leds)
        if (m.size() == 3 && m[0] == 0x80 && m[1] >= 91 && m[1] <= 98 && m[2] == 0)
            ++topRowOffs;

    EXPECT_EQ (topRowOffs, 8);
    // Side colours are indexed by page: the current page 1 has the control colour and page 0 is
    // dark.
    EXPECT_EQ ((int) context.launchpadData.sideColors[1], 5);
    EXPECT_EQ ((int) context.launchpadData.sideColors[0], 0);
}

TEST_F (Dispatch, ARedrawReadsTheEditedPage)
{
    setBox (context, 12, { { id_type, 3 }, { id_group, 6 } });
    publish (LaunchpadEvent::modelChanged, 0);
    // The LED data counts boxes from 0, so box 12 is read as 11.
    EXPECT_EQ (context.launchpadData.getBox (11).type, 3);
    EXPECT_EQ (context.launchpadData.getBox (11).stopGroup, 6);
}

TEST_F (Dispatch, ControllerPressesOnTheAudioThreadAllocateNothing)
{
    for (const int id : { 4, 5, 6 })
        addLoadedSlot (context, id, 44100);

    // Boxes of several types sit under the first eight pads, and box 5 is left unset so that pad 4
    // presses an empty one. They are set up before the thread starts, because building them
    // allocates.
    setBox (context, 1, { { id_type, 1 }, { id_group, 2 }, { id_no, 40 } });
    setBox (context, 2, { { id_type, 2 }, { id_group, 3 },
                          { id_data, juce::JSON::parse (R"({"g": [{"n": 36, "d": [1, 129, 1]}]})") } });
    setBox (context, 3, { { id_type, 3 }, { id_group, 3 } });
    setBox (context, 4, { { id_type, 5 }, { id_id, 4 }, { id_filePath, "/a.wav" }, { id_off, true },
                          { id_choke, juce::Array<juce::var> { 5 } } });
    setBox (context, 6, { { id_type, 6 }, { id_id, 6 }, { id_group, 4 }, { id_length, 1 }, { id_bpm, 120 } });
    setBox (context, 7, { { id_type, 7 }, { id_bpm, 110 } });
    setBox (context, 8, { { id_type, 5 }, { id_id, 8 }, { id_filePath, "/gone.wav" }, { id_error, true } });

    juce::AudioBuffer<float> out (2, blockFrames);
    juce::MidiBuffer midi;
    // Space is reserved up front, so that draining notes into the buffer does not have to grow it.
    midi.ensureSize (4096);
    int allocations = -1;

    std::thread audio ([&]
    {
        const auto work = [&]
        {
            // 200 blocks press each of the eight pads 25 times. The side press asks for page 0,
            // the page already shown, so the boxes stay under the pads.
            for (int block = 0; block < 200; ++block)
            {
                const int pad = block % 8;
                publish (LaunchpadEvent::padPress, pad, 100, block % blockFrames);
                publish (LaunchpadEvent::padRelease, pad, 0, 0);

                if (block % 50 == 0)
                {
                    // This happens in blocks 0, 50, 100 and 150, which gives top-row buttons 0, 2,
                    // 4 and 6.
                    publish (LaunchpadEvent::topPress, block % 8);
                    publish (LaunchpadEvent::sidePress, 0);
                }

                out.clear();
                mixer.processBlock (out);
                loops.processBlock (blockFrames);
                midi.clear();
                panel.drainNoteQueue (midi);
            }
        };

        // Where allocations cannot be counted the result is negative and the work is run here, so
        // the check that the beat player started holds in those builds too.
        if ((allocations = allocationsDuring (work)) < 0)
            work();
    });
    audio.join();

    // Accepts 0 as well as the negative value of a build that does not count.
    EXPECT_LE (allocations, 0);
    EXPECT_TRUE (beats.running.load());
    pumpMessages (20); // the side presses and the marked box, handed to the message thread
}

} // namespace

} // namespace controller_panel_processor_test
