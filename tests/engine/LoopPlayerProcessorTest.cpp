/*
 * Checks the loop sequencer against exact frames by running mixer and sequencer block by block and
 * reading back the transport, queued actions, sample slots and rendered audio. One context is
 * shared by both: a press queues an action for a group, the block holding the bar line turns it
 * into a voice in the slot, and the mixer renders that voice one block later. A derived fixture
 * adds the beat player and blocks in which another thread holds the runs lock. Later tests feed
 * the sequencer from an arrangement, a host position, an offline pass and two threads at once. The
 * simulation's frame numbers rest on 120 bpm and a clock that starts 0.01 beats before bar 0.
 */
#include "engine/BeatPlayerProcessor.h"
#include "engine/LoopPlayerProcessor.h"
#include "engine/SamplePlayerProcessor.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "support/AllocationCounter.h"
#include "support/ProjectFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace loop_player_processor_test
{

namespace
{

using velmor::test::addLoadedSlot;
using velmor::test::allocationsDuring;
using velmor::test::setBox;
using velmor::test::setTimeline;

constexpr double rate = 44100.0;
// At 120 bpm a block is 512 / 22050, about 0.0232 beats. With the 0.01-beat lead, beat 4 lies at
// frame 88420.5 from the start, so block 172 (from frame 88064) holds it, about 356 frames in.
constexpr int blockFrames = 512;
// 44100 x 60 / 120 frames; four of these beats make the 88200 frames of a bar. For a transport at
// another tempo use t.samplesPerBeat instead.
constexpr double samplesPerBeat = 22050.0;   // at 120 bpm
constexpr int framesPerBar = 88200;

// Drives the sequencer offline, block by block, as the audio callback does: the mixer
// renders the block (what the sequencer started in the block before), then the
// sequencer processes it.
class LoopSimulation : public ::testing::Test
{
protected:
    LoopSimulation()
    {
        context.settings.setProperty (id_bpm, 120, nullptr);
        mixer.prepareToPlay (rate, blockFrames, 2);
        player.prepareToPlay (rate, blockFrames);

        // Type and group are packed into one number so that a whole sequence of events fits one
        // comparison: type 11 for group 1 becomes 1101. The lambda captures the fixture, so the
        // destructor has to unsubscribe before the members go.
        eventsId = PlayerEvents::subscribe ([this] (PlayerEvent& e) { events.push_back (e.type * 100 + e.group); });
    }

    ~LoopSimulation() override { PlayerEvents::unsubscribe (eventsId); }

    // A loop box with `bars` bars of audio at 120 bpm on its own slot.
    void loopBox (int id, int group, int bpm = 120, int bars = 2, bool loop = true)
    {
        setBox (context, id, { { id_type, 6 }, { id_id, id }, { id_group, group }, { id_length, bars },
                               { id_bpm, bpm }, { id_loop, loop }, { id_name, "Loop" } });
        // The audio is measured in bars at 120 bpm whatever `bpm` says, so a box of another tempo
        // gets the same frame count: 2 bars are 176400 frames.
        addLoadedSlot (context, id, bars * framesPerBar);
    }

    juce::var box (int id) const { return BoxObjects::getBoxById (context.data, id); }

    // One block; returns the first output frame that sounds, -1 for silence.
    int runBlock()
    {
        output.clear();
        // As the mixer goes first, a voice started in this call is not heard before the next one.
        // A slot read right after runBlock therefore shows the voice at its start position, with
        // startOffset counting the frames to wait in the next block.
        mixer.processBlock (output);
        player.processBlock (blockFrames);

        for (int frame = 0; frame < blockFrames; ++frame)
            if (output.getSample (0, frame) != 0.0f)
                return frame;

        return -1;
    }

    // Runs blocks until the sequencer has processed the block that holds `beat`.
    void runThroughBeat (double beat)
    {
        // A block runs before the first check, so the beat has to lie ahead. Both ends count, so a
        // beat on the border of two blocks ends the loop at the earlier one. The guard turns a
        // clock that stops short of the beat into a failure instead of an endless loop.
        for (int guard = 0; guard < 200000; ++guard)
        {
            runBlock();
            const auto t = player.getTransport();

            if (t.playPosition <= beat && beat <= t.playPosition + t.beatsPerBlock)
                return;
        }

        FAIL() << "beat " << beat << " never reached";
    }

    // The frame of the last processed block at which a bar line there lies.
    int delayAtBar() const
    {
        const auto t = player.getTransport();
        // Takes the next whole beat, so the result means a bar line only right after
        // runThroughBeat on one. For beat 4 the block starts at about 3.9838, and (4 - 3.9838) x
        // 22050 gives about 356; a block that starts on the beat gives 0.
        return (int) std::round ((std::ceil (t.playPosition) - t.playPosition) * t.samplesPerBeat);
    }

    SampleData slot (int id)
    {
        // The slot is copied under the lock, so its fields belong to one moment; fetch it again
        // after the next block.
        const juce::ScopedLock sl (context.sampleLock);
        return context.getSample (id);
    }

    void arrangement (const char* rows)
    {
        // The text is a JSON array with one object per bar: "l" holds a box id per loop column,
        // where 0 leaves the column empty and -1 ends its run, and "s" holds sample cells.
        // updateTimes comes last so that it works on the new rows.
        setTimeline (context, rows);
        context.settings.setProperty (id_timelineActive, true, nullptr);
        context.updateTimes();
    }

    // Declared first because mixer and player are built from it; members are destroyed in reverse
    // order, so it also outlives both.
    Context context;
    SamplePlayerProcessor mixer { context };
    LoopPlayerProcessor player { context, context.settings, mixer, context.modalEvents };
    juce::AudioBuffer<float> output { 2, blockFrames };
    std::vector<int> events;   // type * 100 + group
    int eventsId = -1;
};

//==============================================================================
TEST_F (LoopSimulation, APressWhileStoppedStartsTheClockAtBarZero)
{
    loopBox (1, 1);
    // With the clock stopped, a press starts the transport and queues the start of the box's
    // group. The pending action becomes the current one when the block with bar 0 is processed.
    player.handleLoopClick (box (1));

    EXPECT_EQ (events, (std::vector<int> { 101, 201, 1101 })) << "start, started, stop beat group 1";
    EXPECT_TRUE (player.getTransport().running);
    EXPECT_EQ (player.getPendingAction (1).state, GroupAction::play);
    EXPECT_EQ (player.getPendingAction (1).slotId, 1);

    EXPECT_EQ (runBlock(), -1);
    EXPECT_DOUBLE_EQ (player.getTransport().playPosition, -0.01) << "the 0.01-beat lead";
    EXPECT_EQ (player.getCurrentAction (1).state, GroupAction::play);

    const auto voice = slot (1);
    EXPECT_TRUE (voice.playing);
    EXPECT_EQ (voice.position, 0);
    // The lead is 220.5 frames, rounded up to 221, which is also the frame at which the next
    // block's output becomes audible.
    EXPECT_EQ (voice.startOffset, 221) << "round (0.01 x 22050)";
    EXPECT_EQ (voice.end, 2 * framesPerBar);

    EXPECT_EQ (runBlock(), 221) << "the loop sounds from the bar's frame of the next block";
}

TEST_F (LoopSimulation, ARunThatEndsRestartsOrReleasesAtItsBar)
{
    for (const bool loop : { true, false })
    {
        SCOPED_TRACE (loop ? "looping" : "not looping");
        // Emptying the list lets loopBox give box 1 a fresh slot. The stop that follows makes the
        // second round's press start the clock from bar 0 instead of joining a running one.
        context.sampleSlots.clear();
        loopBox (1, 1, 120, 2, loop);
        player.stopLocalPlay();
        player.handleLoopClick (box (1));

        runThroughBeat (4.0);
        EXPECT_TRUE (slot (1).playing) << "bar 1: the loop plays on";

        // Beat 8 ends the two bars. It lies at frame 176620.5, about 492 frames into block 344, so
        // the block after it has frames on both sides of the bar line to check.
        runThroughBeat (8.0);
        const auto voice = slot (1);
        const int delay = delayAtBar();

        if (loop)
        {
            EXPECT_TRUE (voice.playing);
            EXPECT_EQ (voice.position, 0) << "started again from its first frame";
            EXPECT_EQ (voice.end, 8 * (int) samplesPerBeat);
            EXPECT_EQ (voice.startOffset, delay);
            EXPECT_TRUE (voice.tailPlaying) << "the old voice plays on up to the bar line";
            EXPECT_EQ (voice.tailEnd - voice.tailPosition, delay);
            EXPECT_EQ (player.getCurrentAction (1).state, GroupAction::play);

            // In the next block the old voice fills the frames before the bar line, fading, and
            // the loop sounds again from the bar line on.
            runBlock();
            // This loop wants sound in each frame up to the bar line, so a gap between old and new
            // voice fails. The next one compares with the block's last frame, so a fade-in or a
            // rest of the old voice past the bar line fails.
            for (int frame = 0; frame < delay; ++frame)
                ASSERT_GT (output.getSample (0, frame), 0.0f) << "frame " << frame;
            for (int frame = delay; frame < blockFrames; ++frame)
                ASSERT_EQ (output.getSample (0, frame), output.getSample (0, blockFrames - 1)) << "frame " << frame;
        }
        else
        {
            EXPECT_FALSE (voice.playing);
            EXPECT_TRUE (voice.tailPlaying) << "released at the bar as a fading tail";
            EXPECT_EQ (voice.tailOffset, delay);
            EXPECT_EQ (player.getCurrentAction (1).state, GroupAction::none);
        }
    }
}

TEST (LoopRepeat, EveryRepeatPlaysTheLoopFromItsFirstFrameOnItsBarLine)
{
    struct Case
    {
        int bpm, block;
    };

    // The tempos put bar lines on fractional frames and at changing places in a block. At 97 bpm
    // two bars are 218226.8 frames, while the source is cut to 218226, so repeats have to follow
    // the clock and not the source length.
    for (const auto c : { Case { 120, 512 }, Case { 97, 256 }, Case { 133, 480 }, Case { 180, 1024 }, Case { 61, 64 } })
    {
        SCOPED_TRACE (juce::String (c.bpm) + " bpm, blocks of " + juce::String (c.block));

        Context context;
        SamplePlayerProcessor mixer { context };
        LoopPlayerProcessor player { context, context.settings, mixer, context.modalEvents };
        context.settings.setProperty (id_bpm, c.bpm, nullptr);
        // Full level, so that a sample leaves the mixer with the value written below and can be
        // turned back into its index.
        context.sampleOverallVol = 100.0f;
        mixer.prepareToPlay (rate, c.block, 2);
        player.prepareToPlay (rate, c.block);

        // Two bars of 4/4 whose every frame tells its index; the last frames are silent, so the
        // old voice's end and its fading tail add nothing to what is measured.
        const double beatFrames = rate * 60.0 / c.bpm;
        const int loopFrames = (int) std::trunc (8.0 * beatFrames);
        // The divisor is 2^20, which keeps the values exact in a float at the lengths used here.
        // Source frame 0 holds 1 x step and not 0, so it can be told from silence.
        constexpr float step = 1.0f / 1048576.0f;
        setBox (context, 1, { { id_type, 6 }, { id_id, 1 }, { id_group, 1 }, { id_length, 2 }, { id_bpm, c.bpm } });
        auto& audio = context.sampleBuffers[(size_t) addLoadedSlot (context, 1, loopFrames, rate, 0.0f, 1)].audio;
        for (int i = 0; i < loopFrames - 2048; ++i)
            audio.setSample (0, i, (float) (i + 1) * step);

        player.handleLoopClick (BoxObjects::getBoxById (context.data, 1));

        juce::AudioBuffer<float> out (2, c.block);
        juce::int64 frame = 0, firstStart = -1;
        int next = 0, repeats = 0;
        // Three and a half lengths hold the first start and the repeats after one, two and three
        // lengths, hence the 3 expected at the end.
        const auto blocks = (int) (3.5 * loopFrames / c.block);

        for (int b = 0; b < blocks; ++b, frame += c.block)
        {
            out.clear();
            mixer.processBlock (out);
            player.processBlock (c.block);

            for (int i = 0; i < c.block; ++i)
            {
                const float v = out.getSample (0, i);
                if (v == 0.0f)
                    continue;

                const int index = (int) std::lround (v / step) - 1;

                // While the loop plays on, a sounding frame must be the successor of the last one.
                // `next` begins at 0, so without the test of firstStart the very first frame would
                // count as a continuation and no start would be noted.
                if (index == next && firstStart >= 0)
                {
                    ++next;
                    continue;
                }

                // A start: the loop's first frame, at a bar line of the first start's clock.
                ASSERT_EQ (index, 0) << "frame " << frame + i << ": a repeat skipped to source frame " << index;

                // Distances are taken from the first start and not from the previous repeat, so a
                // small drift adds up and shows. At 97 bpm the third repeat is expected 654680.4
                // frames after the first start.
                if (firstStart < 0)
                    firstStart = frame + i;
                else
                    ASSERT_NEAR ((double) (frame + i - firstStart), ++repeats * 8.0 * beatFrames, 2.0);

                next = 1;
            }
        }

        EXPECT_EQ (repeats, 3);
    }
}

TEST_F (LoopSimulation, ARepressRestartsTheLoopAtTheNextBar)
{
    loopBox (1, 1);
    player.handleLoopClick (box (1));
    runThroughBeat (2.3);

    // The press also moves the end of the playing voice to the source frame of the next bar line:
    // from 176400 to 88200, as beat 2.3 lies in the first bar.
    player.handleLoopClick (box (1));
    EXPECT_EQ (slot (1).end, framesPerBar) << "the playing loop now ends at its next bar line";

    runThroughBeat (4.0);
    const auto voice = slot (1);
    EXPECT_TRUE (voice.playing);
    EXPECT_EQ (voice.position, 0) << "restarted from frame 0";
    EXPECT_EQ (voice.startOffset, delayAtBar());
    EXPECT_FALSE (voice.tailPlaying) << "a restart has no tail";
    EXPECT_EQ (voice.end, 2 * framesPerBar);
}

TEST_F (LoopSimulation, AnotherLoopOfTheGroupTakesOverAtTheBar)
{
    loopBox (1, 1);
    loopBox (2, 1);
    player.handleLoopClick (box (1));
    runThroughBeat (1.0);

    // Boxes 1 and 2 share group 1, which has one current action. The press queues box 2 for the
    // group, and at the bar box 1 goes on as a tail while box 2 starts.
    player.handleLoopClick (box (2));
    runThroughBeat (4.0);

    EXPECT_FALSE (slot (1).playing);
    EXPECT_TRUE (slot (1).tailPlaying);
    EXPECT_TRUE (slot (2).playing);
    EXPECT_EQ (player.getCurrentAction (1).slotId, 2);
}

TEST_F (LoopSimulation, ATempoChangeStopsOnlyTheLoopsOfAnotherTempo)
{
    loopBox (1, 1, 120);
    loopBox (2, 2, 100);
    player.handleLoopClick (box (1));
    player.handleLoopClick (box (2));   // asks for 100 bpm before anything plays

    EXPECT_EQ (player.getTransport().bpm, 120);
    // This block holds bar 0, where both queued starts and the requested tempo take effect
    // together. That is why the loop of the 120 bpm box plays on although the tempo is now 100.
    runBlock();
    EXPECT_EQ (player.getTransport().bpm, 100) << "the tempo changes at the bar line";
    EXPECT_TRUE (slot (1).playing);
    EXPECT_TRUE (slot (2).playing);

    // The own clock continues from where it was at the new tempo.
    const double before = player.getTransport().playPosition;
    runBlock();
    EXPECT_NEAR (player.getTransport().playPosition - before, player.getTransport().beatsPerBlock, 1e-9);

    // Going back to 120 compares the boxes that play with the new tempo: box 2, at 100, gets a
    // pending stop and box 1 is left alone. Stop and tempo both wait for the bar line of beat 4.
    player.changeNextBpm (120);
    EXPECT_EQ (player.getPendingAction (2).state, GroupAction::stop);
    EXPECT_EQ (player.getPendingAction (1).state, GroupAction::none);

    runThroughBeat (4.0);
    EXPECT_EQ (player.getTransport().bpm, 120);
    EXPECT_TRUE (slot (1).playing);
    EXPECT_FALSE (slot (2).playing);
}

TEST_F (LoopSimulation, BoxTemposOutsideTheRangeNeverBecomeTheTempo)
{
    // A negative tempo, zero, for which a beat would have no finite length, and one value on
    // either side of the range. The box still plays; only its tempo is passed over.
    for (const int bad : { -1, 0, 20, 300 })
    {
        SCOPED_TRACE (bad);
        context.sampleSlots.clear();
        player.stopLocalPlay();
        loopBox (1, 1, bad);

        player.handleLoopClick (box (1));
        runThroughBeat (4.0);

        const auto t = player.getTransport();
        EXPECT_EQ (t.bpm, 120);
        EXPECT_GT (t.beatsPerBlock, 0.0);
        EXPECT_TRUE (slot (1).playing);
    }

    player.changeNextBpm (-5);
    player.handleTempoClick (0);
    EXPECT_EQ (player.getTransport().nextBpm, 120);
}

TEST_F (LoopSimulation, StopsAndCancellations)
{
    loopBox (1, 1);
    loopBox (2, 2);
    player.handleLoopClick (box (1));
    player.handleLoopClick (box (2));

    player.queueGroupStop (1);        // a stop box on a group that is only queued
    player.stopLoopGroup (2);         // a top-row press cancels the queued start
    player.queueGroupStop (3);        // a stop on a group that plays nothing
    // One block with bar 0 is enough: a queued start that had survived would have its slot playing
    // now.
    runBlock();

    EXPECT_FALSE (slot (1).playing);
    EXPECT_FALSE (slot (2).playing);
    EXPECT_EQ (player.getCurrentAction (3).state, GroupAction::none);

    // Groups outside 1 to 8 have no entry and change nothing.
    player.handleLoopClick (box (1), 0.0, 9);
    player.handleLoopClick (box (1), 0.0, 0);
    player.stopLoopGroup (-3);
    player.stopGroupNow (12);
    // The group is the third argument here and the last one in the presses above. The press after
    // setBox names no group and takes 40 from the box itself.
    player.playSync (1, 1, 9, 0, true);
    setBox (context, 1, { { id_group, 40 } });
    player.handleLoopClick (box (1));

    for (int g = 1; g <= 8; ++g)
        EXPECT_EQ (player.getPendingAction (g).state, GroupAction::none);
}

TEST_F (LoopSimulation, StoppingFadesEveryVoiceButThePreview)
{
    loopBox (1, 1);
    addLoadedSlot (context, previewSlotId, 1000);
    player.handleLoopClick (box (1));
    runBlock();
    // The preview voice is started on the mixer directly and belongs to no group of the sequencer.
    // The events so far are dropped so that just those of the stop are compared.
    mixer.playSample (previewSlotId, 127, 0, 0, 0, false);
    events.clear();

    player.stopLocalPlay();

    EXPECT_EQ (events, (std::vector<int> { 301, 401 }));
    EXPECT_FALSE (player.getTransport().running);
    EXPECT_FALSE (slot (1).playing);
    EXPECT_TRUE (slot (1).tailPlaying);
    EXPECT_TRUE (slot (previewSlotId).playing);
    EXPECT_EQ (player.getCurrentAction (1).state, GroupAction::none);

    player.stopLocalPlay();
    EXPECT_EQ (events.size(), 2u) << "a second stop does nothing";
}

TEST_F (LoopSimulation, TransportCommandsOnTheBus)
{
    // Subscribers run inside publish: the sequencer answers the command with its own start and
    // started, and the fixture hears these before the command that caused them. The last 101 is
    // that command; no second start follows it.
    PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStart, 1 });
    EXPECT_TRUE (player.getTransport().running);
    EXPECT_EQ (events, (std::vector<int> { 101, 201, 101 })) << "the sequencer's start and started, inside the command's publish";

    loopBox (1, 3);
    // The clock has started but no block has run, so bar 0 still lies ahead and a single block
    // turns the press into a playing voice.
    player.handleLoopClick (box (1));
    runBlock();
    ASSERT_TRUE (slot (1).playing);

    PlayerEvents::publish (PlayerEvent { PlayerEvent::stopLoopGroup, 3 });
    EXPECT_EQ (player.getPendingAction (3).state, GroupAction::stop);
    runThroughBeat (4.0);
    EXPECT_FALSE (slot (1).playing);

    PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStop, 1 });
    EXPECT_FALSE (player.getTransport().running);
}

TEST_F (LoopSimulation, SyncAndImmediateStopFromTheEditors)
{
    loopBox (1, 1);
    player.startLocalPlay (-1);
    runThroughBeat (5.0);

    player.playSync (1, 2, 1, 0, true);
    const auto t = player.getTransport();
    const double intoBar = t.playPosition - std::floor (t.playPosition / 4.0) * 4.0;
    auto voice = slot (1);
    EXPECT_TRUE (voice.playing);
    // The block with beat 5 begins at about 4.982, which is 0.982 beats into its bar. Times 22050
    // and cut, that is about source frame 21659, so the loop joins in as if it had started on the
    // bar line.
    EXPECT_EQ (voice.position, (int) std::trunc (intoBar * samplesPerBeat));
    EXPECT_EQ (voice.end, 2 * framesPerBar);
    EXPECT_EQ (player.getCurrentAction (1).state, GroupAction::play);

    // Unlike a stop at the bar line or stopLocalPlay, this leaves no fading tail: both voices of
    // the slot are off at once.
    player.stopGroupNow (1);
    voice = slot (1);
    EXPECT_FALSE (voice.playing || voice.tailPlaying);
    EXPECT_EQ (player.getCurrentAction (1).state, GroupAction::none);
}

TEST_F (LoopSimulation, FollowingTheHost)
{
    loopBox (1, 1);
    // With this flag off the host positions below are used as they stand, which is why a block at
    // 4.0 can be expected to give a delay of exactly 0.
    context.latencyCom = false;
    player.refreshTempoFactors();

    const double beatsPerBlock = player.getTransport().beatsPerBlock;
    mixer.processBlock (output);
    player.processBlock (blockFrames, true, 0.0);
    EXPECT_TRUE (player.getTransport().hostPlaying);
    EXPECT_TRUE (player.getTransport().running);

    events.clear();
    PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStop, 1 });
    EXPECT_TRUE (player.getTransport().running) << "transport commands are ignored while the host plays";

    player.handleLoopClick (box (1));
    // The block runs from about 3.965 to 3.988, so no bar line lies in it and the queued press has
    // to wait.
    player.processBlock (blockFrames, true, 4.0 - beatsPerBlock * 1.5);
    EXPECT_FALSE (slot (1).playing);

    // A bar line exactly at the start of a block gives a delay of 0.
    player.processBlock (blockFrames, true, 4.0);
    EXPECT_EQ (slot (1).startOffset, 0);
    EXPECT_TRUE (slot (1).playing);

    // Without the arrangement, a relocation is not a jump: the loop is silenced when the
    // position moves back before its start.
    player.processBlock (blockFrames, true, 0.0);
    EXPECT_FALSE (slot (1).playing);

    // The second argument tells whether the host plays. When it turns false, the sequencer's
    // transport stops with the host, without a stop command.
    player.processBlock (blockFrames, false, 0.0);
    EXPECT_FALSE (player.getTransport().hostPlaying);
    EXPECT_FALSE (player.getTransport().running);
}

TEST_F (LoopSimulation, SkipsBlocksWhileTheRunsLockIsBusy)
{
    loopBox (1, 2);
    player.startLocalPlay (-1);
    runBlock();
    const double position = player.getTransport().playPosition;

    std::atomic<bool> held { false }, release { false };
    std::thread other ([&]
    {
        const juce::ScopedLock sl (context.runsLock);
        held = true;

        while (! release)
            std::this_thread::yield();
    });

    while (! held)
        std::this_thread::yield();

    // A controller press on the audio thread waits for the next block instead of the lock.
    std::thread audio ([&]
    {
        player.processBlock (blockFrames);
        player.handleLoopClick (LoopBoxInfo::fromBox (box (1)));
    });
    // The join is a check in itself: the lock is released further down, so a block or a press that
    // waited for it would hang here.
    audio.join();
    EXPECT_EQ (player.getPendingAction (2).state, GroupAction::none);

    release = true;
    other.join();

    EXPECT_EQ (player.getTransport().playPosition, position) << "nothing moves while the lock is busy";
    // This block applies the waiting press and moves the clock by two blocks, the skipped one and
    // its own. Bar 0 has passed, so the press stays pending for the bar line of beat 4.
    runBlock();
    EXPECT_EQ (player.getPendingAction (2).state, GroupAction::play);
    EXPECT_NEAR (player.getTransport().playPosition - position, 2 * player.getTransport().beatsPerBlock, 1e-9)
        << "the clock moved over the skipped block";
    EXPECT_NEAR (player.getTransport().caughtUpBeats, player.getTransport().beatsPerBlock, 1e-9);

    runBlock();
    EXPECT_EQ (player.getTransport().caughtUpBeats, 0.0) << "only the block after a skip catches up";
}

//==============================================================================
// Blocks skipped while the runs lock is busy

// Holds the runs lock on another thread for its lifetime, so that the sequencer's try fails.
class RunsLockHeldElsewhere
{
public:
    // A second thread is needed because juce::CriticalSection is re-entrant: held on the test's
    // own thread, it would let a processBlock on that thread in. The constructor returns once the
    // lock is held, so the caller's next block is sure to find it busy.
    explicit RunsLockHeldElsewhere (juce::CriticalSection& lock)
        : holder ([this, &lock]
          {
              const juce::ScopedLock sl (lock);
              held = true;

              while (! release)
                  std::this_thread::yield();
          })
    {
        while (! held)
            std::this_thread::yield();
    }

    // After the join the lock is free again, so the first block after this object's scope can take
    // it. The lock passed in must outlive the object.
    ~RunsLockHeldElsewhere()
    {
        release = true;
        holder.join();
    }

private:
    // Declared before the thread: members are initialised in this order, and the thread uses both
    // flags as soon as it starts.
    std::atomic<bool> held { false }, release { false };
    std::thread holder;
};

TEST_F (LoopSimulation, AHostChangingTheBlockSizeKeepsTheOwnClockGoing)
{
    player.startLocalPlay (-1);

    for (int i = 0; i < 10; ++i)
        runBlock();

    // Each block starts where the last one ended, whatever the sizes.
    for (const int frames : { 300, 1024, 64, blockFrames })
    {
        // Each size runs twice because a block's start depends on the length of the block before
        // it: the first 300-frame block starts 512 frames on, the second one 300 frames on.
        for (int repeat = 0; repeat < 2; ++repeat)
        {
            const auto before = player.getTransport();
            player.processBlock (frames);
            EXPECT_NEAR (player.getTransport().playPosition, before.playPosition + before.beatsPerBlock, 1e-9)
                << frames << " frames after " << before.blockSize;
        }
    }
}

TEST_F (LoopSimulation, CommandsQueuedWhileTheLockWasBusyAreAppliedInOrderWithoutNesting)
{
    for (int group = 1; group <= 8; ++group)
        loopBox (group, group);

    // The block with bar 0 is done before the presses, so the block that applies them holds no bar
    // line and the events compared below come from the presses alone.
    player.startLocalPlay (-1);
    runBlock();

    // Controller presses on the audio thread while the lock is busy: three rounds over the groups.
    {
        const RunsLockHeldElsewhere holder (context.runsLock);
        std::thread audio ([&]
        {
            for (int round = 0; round < 3; ++round)
                for (int id = 1; id <= 8; ++id)
                    player.handleLoopClick (LoopBoxInfo::fromBox (box (id)));
        });
        audio.join();
    }

    events.clear();
    runBlock();

    // Each applied press publishes an event the sequencer itself handles. Draining the queue again
    // from inside that handler nested one level per queued press (a stack overflow while the audio
    // thread kept queueing) and reported the presses last first.
    std::vector<int> groups;

    // stopBeatGroup serves as the trace of an applied press: it carries the group, so the list
    // shows both number and order. Repeated presses on a group are not merged; 24 presses give 24
    // entries.
    for (const auto e : events)
        if (e / 100 == PlayerEvent::stopBeatGroup)
            groups.push_back (e % 100);

    std::vector<int> expected;

    for (int round = 0; round < 3; ++round)
        for (int group = 1; group <= 8; ++group)
            expected.push_back (group);

    EXPECT_EQ (groups, expected);
}

// More presses than the queue holds while the lock is busy: none is lost. Those past the queue wait in
// its overflow, are counted, and are carried out in the next block after the others, in order.
TEST_F (LoopSimulation, MorePressesThanTheQueueHoldsWhileTheLockIsBusyAreAllCarriedOutInOrder)
{
    for (int group = 1; group <= 8; ++group)
        loopBox (group, group);

    player.startLocalPlay (-1);
    runBlock();
    // The number has to exceed what the queue holds, or the overflow count expected below stays 0
    // and the test shows no more than the one before it.
    constexpr int rounds = 20; // 160 presses

    {
        const RunsLockHeldElsewhere holder (context.runsLock);
        std::thread audio ([&]
        {
            for (int round = 0; round < rounds; ++round)
                for (int id = 1; id <= 8; ++id)
                    player.handleLoopClick (LoopBoxInfo::fromBox (box (id)));
        });
        audio.join();
    }

    EXPECT_GT (player.getCommandOverflowCount(), 0);
    events.clear();
    runBlock();

    std::vector<int> groups, expected;

    for (const auto e : events)
        if (e / 100 == PlayerEvent::stopBeatGroup)
            groups.push_back (e % 100);

    for (int round = 0; round < rounds; ++round)
        for (int group = 1; group <= 8; ++group)
            expected.push_back (group);

    EXPECT_EQ (groups, expected);
}

// Drives the sequencer and the beat player as the audio callback does, with some blocks skipped
// by the sequencer, and records the beat player's MIDI at absolute frames.
class SkippedBlocks : public LoopSimulation
{
protected:
    SkippedBlocks()
    {
        // Both are sized up front because a test counts the allocations of a whole block(), which
        // fills them; growth here would be counted against the players.
        midi.ensureSize (4096);
        notes.reserve (4096);
    }

    // One block; the sequencer finds the runs lock busy when `busy`.
    void block (bool busy = false)
    {
        output.clear();
        mixer.processBlock (output);

        // Just the sequencer is held up: the mixer has already rendered and the beat player still
        // runs below. A skipped block does not move the transport, so the beat player is then
        // handed the position it already had and must not repeat its notes.
        if (busy)
        {
            const RunsLockHeldElsewhere holder (context.runsLock);
            player.processBlock (blockFrames);
        }
        else
        {
            player.processBlock (blockFrames);
        }

        const auto t = player.getTransport();
        midi.clear();
        beats.renderBlock (t.playPosition, 1.0 / t.samplesPerBeat, blockFrames, midi, t.caughtUpBeats);

        for (const auto metadata : midi)
            if (metadata.getMessage().isNoteOnOrOff())
                notes.push_back ({ frame + metadata.samplePosition, metadata.getMessage().isNoteOn() });

        frame += blockFrames;
    }

    // The frame since the start (0.01 beats before beat 0) at which a beat lies.
    static double frameOf (double beat) { return (beat + 0.01) * samplesPerBeat; }

    // Frame of the block that a frame since the start falls in.
    static juce::int64 blockOf (double frameSinceStart) { return (juce::int64) std::floor (frameSinceStart / blockFrames); }

    // Runs whole blocks until the one that holds `beat` is next.
    void runUpTo (double beat)
    {
        // blockOf gives a block index, 172 for beat 4. The loop ends with that block still to run,
        // unlike runThroughBeat, which has processed it. For a beat already passed nothing runs.
        while (frame / blockFrames < blockOf (frameOf (beat)))
            block();
    }

    struct Note
    {
        juce::int64 frame;
        bool on;
    };

    BeatPlayerProcessor beats { context };
    juce::MidiBuffer midi;
    std::vector<Note> notes;
    // The start of the next block to run. Tests set it back to 0 when they start the transport
    // again, because frameOf counts from there.
    juce::int64 frame = 0;   // frames since the start of the transport
};

TEST_F (SkippedBlocks, ALaunchDueInSkippedBlocksSoundsAtTheNextBlocksStartOnceAndLaterOnesStayOnTime)
{
    struct Case
    {
        const char* what;
        int skipped;      // blocks the sequencer skips in a row
        int barBlock;     // which of them holds the bar line of beat 4; == skipped: the block after them
    };

    // Block 172 holds beat 4. In the third case blocks 170 to 172 are skipped and 173 catches up;
    // in the fourth 170 and 171 are skipped, and 172 both catches up and holds the bar line. The
    // long case skips 167 to 386, with beat 8 in block 344.
    const Case cases[] {
        { "one skipped block holds the bar line", 1, 0 },
        { "three skipped blocks, the bar line in the first", 3, 0 },
        { "three skipped blocks, the bar line in the last", 3, 2 },
        { "the bar line in the block that catches up", 2, 2 },
        { "a skip longer than a bar: the bar lines of beat 4 and 8 in it", 220, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        context.sampleSlots.clear();
        notes.clear();
        player.stopLocalPlay();
        frame = 0;

        loopBox (1, 1);
        loopBox (2, 2);
        loopBox (3, 3);
        player.handleLoopClick (box (1));   // starts the transport, loop 1 from bar 0
        block();
        player.handleLoopClick (box (2));   // due at the bar line of beat 4

        const auto barBlock = blockOf (frameOf (4.0));

        while (frame / blockFrames < barBlock - c.barBlock)
            block();

        for (int i = 0; i < c.skipped; ++i)
            block (true);

        EXPECT_EQ (player.getPendingAction (2).state, GroupAction::play) << "nothing happens while the lock is busy";
        block();

        // block() has already advanced `frame`, so the block just processed starts at frame -
        // blockFrames.
        const auto t = player.getTransport();
        EXPECT_NEAR (t.playPosition, (double) (frame - blockFrames) / samplesPerBeat - 0.01, 1e-9)
            << "the clock is where the audio is";
        EXPECT_EQ (player.getCurrentAction (2).state, GroupAction::play);
        EXPECT_EQ (player.getPendingAction (2).state, GroupAction::none);

        const auto launched = slot (2);
        ASSERT_TRUE (launched.playing);
        EXPECT_EQ (launched.position, 0);

        // When barBlock equals skipped, the bar line lies in the block that catches up and the
        // launch still gets its exact offset, about 356. With a smaller barBlock the bar line is
        // already behind.
        if (c.barBlock < c.skipped)
        {
            EXPECT_EQ (launched.startOffset, 0) << "late: from the first frame of the block after the catch-up";
        }
        else
            EXPECT_NEAR (launched.startOffset, frameOf (4.0) - (double) (frame - blockFrames), 1.0) << "on its frame";

        // The next block plays it on; no later block starts it again.
        for (int i = 1; i <= 3; ++i)
        {
            // After the wait of startOffset frames the source moves on frame by frame: an offset
            // of 356 gives 512 - 356 = 156 after one block. A second start would set the position
            // back.
            block();
            EXPECT_EQ (slot (2).position, i * blockFrames - launched.startOffset) << "block " << i << " after";
        }

        // A launch at the next bar line lands on its frame: the transport has not drifted.
        const double nextBar = 4.0 * (std::floor (player.getTransport().playPosition / 4.0) + 1.0);
        // nextBar is 8 in the short cases and 12 in the long one, whose clock is already near beat
        // 9. Box 3 has a group of its own, so it replaces neither of the loops that play.
        player.handleLoopClick (box (3));
        runUpTo (nextBar);
        block();

        const auto later = slot (3);
        ASSERT_TRUE (later.playing);
        EXPECT_NEAR ((double) (frame - blockFrames) + later.startOffset, frameOf (nextBar), 1.0);
    }
}

TEST_F (SkippedBlocks, FollowingTheHostSkippedBlocksAreCaughtUpNotTakenForAJump)
{
    loopBox (1, 1, 120, 4);
    loopBox (2, 2);
    arrangement ("[{\"l\": [1]}, {}, {}, {}, {\"l\": [-1]}, {}]");
    context.latencyCom = false;
    player.refreshTempoFactors();

    const double beatsPerBlock = player.getTransport().beatsPerBlock;
    double ppq = 0.0;
    const auto hostBlock = [&] (bool busy)
    {
        output.clear();
        mixer.processBlock (output);

        if (busy)
        {
            const RunsLockHeldElsewhere holder (context.runsLock);
            player.processBlock (blockFrames, true, ppq);
        }
        else
        {
            player.processBlock (blockFrames, true, ppq);
        }

        // The host's position runs on whether or not the sequencer got the lock, so after a skip
        // the sequencer sees a step of several blocks at once, which must be told from a
        // relocation.
        ppq += beatsPerBlock;
    };

    while (ppq < 3.8)
        hostBlock (false);

    player.handleLoopClick (box (2));
    events.clear();
    int skipped = 0;

    // ppq is about 3.81 here. Eleven skipped blocks take it past 4.05, so the bar line of beat 4
    // lies inside the skip and about 0.26 beats are caught up.
    for (; ppq < 4.05; ++skipped)
        hostBlock (true);

    hostBlock (false);
    ASSERT_GT (skipped, 2);

    EXPECT_EQ (std::count (events.begin(), events.end(), PlayerEvent::transportStart * 100 + 1), 0)
        << "the host's position moved by the skipped blocks: no jump, no new start";
    EXPECT_TRUE (player.getTransport().running);
    EXPECT_NEAR (player.getTransport().caughtUpBeats, skipped * beatsPerBlock, 1e-9);

    for (const int id : { 1, 2 })
    {
        SCOPED_TRACE ("loop " + juce::String (id) + ", due at the bar line of beat 4 in the skipped blocks");
        EXPECT_TRUE (slot (id).playing);
        EXPECT_EQ (slot (id).startOffset, 0);
    }
}

TEST_F (SkippedBlocks, BeatNotesDueInSkippedBlocksSoundAtTheNextBlocksStartOnceWithTheirLength)
{
    struct Case
    {
        const char* what;
        int skipped;
        int noteBlock;   // which skipped block holds the note of beat 4 (a bar line too)
    };

    // In the third case 22050 / 512 gives 43 whole blocks a beat, so 87 blocks are skipped: from
    // block 129, which holds beat 3, to block 215, which holds beat 5.
    const Case cases[] {
        { "one skipped block", 1, 0 },
        { "four skipped blocks, the note in the last", 4, 3 },
        { "a skip of beats 3 to 5: each note number sent once", 2 * (int) (samplesPerBeat / blockFrames) + 1, 43 },
    };

    // A quarter note on note 36 every beat, in beat group 5 (the loops play in groups 1 and 2).
    const auto quarters = juce::JSON::parse (R"({"s": 16, "g": [{"n": 36, "d": [100, 134, 100, 134, 100, 134, 100, 134]}]})");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        context.sampleSlots.clear();
        player.stopLocalPlay();
        block();
        notes.clear();
        frame = 0;

        loopBox (1, 1);
        loopBox (2, 2);
        player.handleLoopClick (box (1));
        // A press publishes stopBeatGroup for the group of its box, here 1 and 2, so group 5 keeps
        // the beat clear of both presses.
        ASSERT_TRUE (beats.queueBeat (5, quarters, true, 0, 0));
        block();
        player.handleLoopClick (box (2));

        const auto noteBlock = blockOf (frameOf (4.0));

        while (frame / blockFrames < noteBlock - c.noteBlock)
            block();

        const auto skipStart = frame;

        for (int i = 0; i < c.skipped; ++i)
            block (true);

        const auto catchUpStart = frame;
        // A negative count stands for a build that cannot count, and it passes too. Should the
        // counter then leave the block unrun, `frame` has not moved and runUpTo runs it first.
        EXPECT_LE (allocationsDuring ([this] { block(); }), 0) << "catching up allocates nothing";
        // Beat 7 lies in block 301, which is not run, so the notes of beats 0 to 6 are recorded
        // and the last of them has ended by then.
        runUpTo (7.0);

        std::vector<juce::int64> ons, offs;

        for (const auto& n : notes)
            (n.on ? ons : offs).push_back (n.frame);

        ASSERT_EQ (ons.size(), offs.size()) << "every note has ended";

        // Notes due before the skip and after the catch-up on their frames; those due in the skip
        // once, at the first frame of the block that catches up.
        std::vector<juce::int64> expected;

        for (int beat = 0; beat <= 6; ++beat)
        {
            const auto due = (juce::int64) std::llround (frameOf (beat));

            // Beats due in the skip share one entry: in the third case beats 3, 4 and 5 add frame
            // 110592 once, so five notes are expected and not seven.
            if (due < skipStart || due >= catchUpStart)
                expected.push_back (due);
            else if (expected.empty() || expected.back() != catchUpStart)
                expected.push_back (catchUpStart);
        }

        ASSERT_EQ (ons.size(), expected.size());

        for (size_t i = 0; i < ons.size(); ++i)
            EXPECT_NEAR ((double) ons[i], (double) expected[i], 1.0) << "note " << i;

        // A late note keeps its full length, 22050 / 16 or about 1378 frames, counted from where
        // it sounded and not from where it was due.
        for (size_t i = 0; i < offs.size(); ++i)
            EXPECT_NEAR ((double) (offs[i] - ons[i]), samplesPerBeat / 16.0, 1.0) << "length of note " << i;

        EXPECT_EQ (slot (2).startOffset, 0) << "the loop due at the same bar line starts with the note";
    }
}

//==============================================================================
// The arrangement

TEST_F (LoopSimulation, ArrangementRunsStartAndEndAtTheirBars)
{
    loopBox (1, 1);
    // The run covers rows 0 and 1, beats 0 to 8. The rows after the -1 keep the arrangement itself
    // from ending at the same bar line, so the release comes from the run.
    arrangement ("[{\"l\": [1]}, {}, {\"l\": [-1]}, {}, {}]");

    player.startLocalPlay (-1);
    runBlock();
    auto voice = slot (1);
    EXPECT_TRUE (voice.playing) << "the first block's bar step queues and starts the run";
    EXPECT_EQ (voice.startOffset, 221);
    EXPECT_EQ (voice.position, 0);

    runThroughBeat (4.0);
    EXPECT_TRUE (slot (1).playing);
    EXPECT_EQ (player.getPendingAction (1).state, GroupAction::none) << "bar 1: the run goes on";

    runThroughBeat (8.0);
    voice = slot (1);
    EXPECT_FALSE (voice.playing) << "bar 2: the run has ended";
    EXPECT_TRUE (voice.tailPlaying);
    EXPECT_EQ (voice.tailOffset, delayAtBar());
}

TEST_F (LoopSimulation, ArrangementEntersARunPartWay)
{
    loopBox (1, 1, 120, 4);
    arrangement ("[{}, {}, {}, {}, {\"l\": [1]}, {}, {}, {}, {\"l\": [-1]}, {}]");
    context.settings.setProperty (id_timelineStartActive, true, nullptr);
    // Rows count from 0, so row 6 is beat 24. The run begins in row 4, so the entry skips two
    // bars, 176400 source frames. The lead applies here as well: the clock starts at 23.99.
    context.settings.setProperty (id_timelineStart, 6, nullptr);

    player.startLocalPlay (-1);
    runBlock();

    EXPECT_NEAR (player.getTransport().playPosition, 24.0 - 0.01, 1e-9) << "starts at the start marker";
    EXPECT_TRUE (slot (1).playing);
    EXPECT_EQ (slot (1).position, 2 * framesPerBar) << "two bars into the run";
}

TEST_F (LoopSimulation, ArrangementSampleCellsStartOnTheirBeat)
{
    setBox (context, 20, { { id_type, 5 }, { id_id, 20 } });
    addLoadedSlot (context, 20, 1000);
    // `i` is the box id and `s` the place in the bar as a fraction: the cell falls on beat (2 +
    // 0.5) x 4 = 10, away from a bar line.
    arrangement ("[{}, {}, {\"s\": [{\"i\": 20, \"s\": 0.5}]}, {}]");

    player.startLocalPlay (-1);
    runThroughBeat (9.9);
    EXPECT_FALSE (slot (20).playing);

    runThroughBeat (10.0);
    const auto t = player.getTransport();
    EXPECT_TRUE (slot (20).playing);
    EXPECT_EQ (slot (20).startOffset, (int) std::round ((10.0 - t.playPosition) * samplesPerBeat));
    EXPECT_EQ (context.timelineSampleIndex, 1);
}

TEST_F (LoopSimulation, ArrangementTemporaryStartCatchesUp)
{
    loopBox (1, 1, 120, 4);
    setBox (context, 20, { { id_type, 5 }, { id_id, 20 } });
    addLoadedSlot (context, 20, framesPerBar);          // one bar
    setBox (context, 21, { { id_type, 5 }, { id_id, 21 } });
    addLoadedSlot (context, 21, 1000);                  // over long before the start
    arrangement ("[{\"s\": [{\"i\": 21}]}, {}, {\"l\": [1]}, {\"s\": [{\"i\": 20}]}, {}, {}, {\"l\": [-1]}]");
    // 3.5 bars is beat 14, inside row 3. The loop's run began at beat 8, the cell of box 20 starts
    // at beat 12 and lasts a bar, and the 1000 frames of box 21 ended soon after beat 0.
    context.settings.setProperty (id_timelineTempStart, 3.5, nullptr);
    context.settings.setProperty (id_timelineTempStartActive, true, nullptr);

    player.startLocalPlay (-1);
    EXPECT_FALSE ((bool) context.settings[id_timelineTempStartActive]) << "the temporary start is used once";

    runBlock();
    const double position = player.getTransport().playPosition;
    EXPECT_NEAR (position, 14.0 - 0.01, 1e-9) << "3.5 bars less the lead: no bar line in the first block";

    auto loop = slot (1);
    EXPECT_TRUE (loop.playing) << "the loop of bar 3 plays from its offset to the end of the bar";
    // At beat 13.99 the loop is 5.99 beats into its run, about source frame 132079. It ends at 8
    // beats, the bar line of beat 16, where the run is queued again from there.
    EXPECT_NEAR (loop.position, samplesPerBeat * (position - 8.0), 1.0);
    EXPECT_NEAR (loop.end, 8.0 * samplesPerBeat, 1.0);

    EXPECT_TRUE (slot (20).playing) << "the sample cell of bar 3 holds the position";
    EXPECT_NEAR (slot (20).position, (position / 4.0 - 3.0) * framesPerBar, 1.0);
    EXPECT_FALSE (slot (21).playing) << "the sample of bar 0 is over";

    runThroughBeat (16.0);
    loop = slot (1);
    EXPECT_TRUE (loop.playing);
    EXPECT_EQ (loop.position, 2 * framesPerBar) << "bar 4 queues the run two bars in";
}

TEST_F (LoopSimulation, ArrangementStartPlaysTheHitOnItsBarOnceAsTheSameHitLater)
{
    // A kick on bars 0, 4 and 8, loud from its first frame, at full level.
    constexpr int kickFrames = 8000;
    context.sampleOverallVol = 100.0f;
    setBox (context, 20, { { id_type, 5 }, { id_id, 20 } });
    const int index = addLoadedSlot (context, 20, kickFrames);

    // The decaying wave changes from frame to frame, so a first hit that is shifted, faded in or
    // doubled differs from the later one. Its first frame is 0.8, so the search for sound finds
    // the start itself.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kickFrames; ++i)
            context.sampleBuffers[(size_t) index].audio.setSample (ch, i, (float) (0.8 * std::exp (-i / 2000.0) * std::cos (i * 0.012)));

    arrangement (R"([{"s": [{"i": 20}]}, {}, {}, {}, {"s": [{"i": 20}]}, {}, {}, {}, {"s": [{"i": 20}]}, {}])");

    struct Case { const char* what; int startRow; bool host; int skipped; };

    const Case cases[] = {
        { "the own clock from the start",                       -1, false, 0 },
        { "the own clock from a start marker on a hit",          4, false, 0 },
        // The host's start block is taken at the bar before, and its position runs a block
        // ahead: the catch-up in the next block starts the hit two blocks in.
        { "the host from the start: the catch-up plays it",     -1, true,  2 * blockFrames },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        context.settings.setProperty (id_timelineStartActive, c.startRow >= 0, nullptr);
        context.settings.setProperty (id_timelineStart, std::max (0, c.startRow), nullptr);

        if (! c.host)
            player.startLocalPlay (-1);

        std::vector<float> heard;
        const double beatsPerBlock = blockFrames / samplesPerBeat;

        for (int block = 0; block < 5 * framesPerBar / blockFrames; ++block)
        {
            output.clear();
            mixer.processBlock (output);
            player.processBlock (blockFrames, c.host, block * beatsPerBlock);
            heard.insert (heard.end(), output.getReadPointer (0), output.getReadPointer (0) + blockFrames);
        }

        const auto first = std::find_if (heard.begin(), heard.end(), [] (float v) { return v != 0.0f; }) - heard.begin();
        // The search begins 2000 frames before the expected place. That is far past the end of the
        // first hit's 8000 frames, and early enough for the host case, where the later hit comes
        // 1024 frames sooner.
        const auto later = std::find_if (heard.begin() + first + 4 * framesPerBar - 2000, heard.end(),
                                         [] (float v) { return v != 0.0f; }) - heard.begin();
        ASSERT_LT (later + kickFrames, (long) heard.size());
        EXPECT_NEAR (later - first, 4 * framesPerBar - c.skipped, 1);

        float largest = 0.0f;

        // In the host case the first hit lacks its first 1024 frames, so its frame i is compared
        // with frame 1024 + i of the later hit, over the 6976 frames both have.
        for (int i = 0; i < kickFrames - c.skipped; ++i)
            largest = std::max (largest, std::abs (heard[(size_t) (first + i)] - heard[(size_t) (later + c.skipped + i)]));

        EXPECT_LT (largest, 1.0e-6f) << "the first hit sample for sample as the one four bars on";

        if (c.host)
            player.processBlock (blockFrames);   // the host stops
        else
            player.stopLocalPlay();

        // A voice left over would sound in the next case before its first hit and mislead the
        // search.
        mixer.stopAllVoices();
    }
}

TEST_F (LoopSimulation, ArrangementCatchUpSkipsErrorsAndEmptyLengths)
{
    loopBox (1, 1);
    // The start at beat 2 lies inside the run, and with length 0 no place within the loop can be
    // worked out for it. The bar line of beat 4 needs no such place and starts the loop at frame
    // 0.
    setBox (context, 1, { { id_length, 0 } });
    loopBox (2, 2);                                        // a loop box on a sample track is an error cell
    arrangement ("[{\"l\": [1], \"s\": [{\"i\": 2}]}, {}, {}]");
    context.settings.setProperty (id_timelineTempStart, 0.5, nullptr);
    context.settings.setProperty (id_timelineTempStartActive, true, nullptr);

    player.startLocalPlay (-1);
    runBlock();

    EXPECT_FALSE (slot (1).playing) << "a run without a length cannot be caught up";
    EXPECT_FALSE (slot (2).playing) << "an error cell never plays";

    runThroughBeat (4.0);
    EXPECT_TRUE (slot (1).playing) << "the next bar queues it";
    EXPECT_EQ (slot (1).position, 0);
}

TEST_F (LoopSimulation, ArrangementReleasesNoteOffSamplesAfterFourBeats)
{
    setBox (context, 20, { { id_type, 5 }, { id_id, 20 }, { id_off, true } });
    // Four bars of audio, so that a voice gone after one bar was released and did not reach the
    // end of its sample.
    addLoadedSlot (context, 20, 4 * framesPerBar);
    context.sampleSlots.back().useVelocity = false;
    arrangement ("[{\"s\": [{\"i\": 20}]}, {}, {}]");

    player.startLocalPlay (-1);
    runBlock();
    EXPECT_TRUE (slot (20).playing);

    runThroughBeat (4.0);
    EXPECT_FALSE (slot (20).playing) << "released, not restarted at velocity 0";
    EXPECT_TRUE (slot (20).tailPlaying);
}

TEST_F (LoopSimulation, ArrangementEndMarkerStopsOrLoops)
{
    loopBox (1, 1);
    // Ten rows, so that the end marker at row 2, beat 8, stops the clock and not the end of the
    // arrangement.
    arrangement ("[{\"l\": [1]}, {}, {}, {}, {}, {}, {}, {}, {}, {}]");
    context.timelineEndActive = true;
    context.timelineEnd = 2;

    player.startLocalPlay (-1);
    runThroughBeat (8.0);
    EXPECT_FALSE (player.getTransport().running) << "the own clock stops at the end marker";
    EXPECT_FALSE (slot (1).playing);

    context.timelineLoop = true;
    player.startLocalPlay (-1);
    runBlock();
    events.clear();

    // The position jumps back at the restart: run the blocks up to the one holding beat 8.
    const double beatsPerBlock = player.getTransport().beatsPerBlock;

    // Block 0 has run above. 8.01 beats are 344.96 blocks, so blocks 1 to 344 follow and the last
    // of them holds beat 8.
    for (int block = 1; block <= (int) std::floor ((8.0 + 0.01) / beatsPerBlock); ++block)
        runBlock();

    EXPECT_TRUE (player.getTransport().running);
    EXPECT_EQ (events, (std::vector<int> { 301, 401, 101, 201 })) << "stopped and started again";

    // The events above hold no 1101: the restart moves the clock back, and the loop of the start
    // bar begins one block later.
    runBlock();
    EXPECT_TRUE (slot (1).playing) << "the catch-up starts the start bar's loop";
}

TEST_F (LoopSimulation, ArrangementEndsAfterTheLastRow)
{
    loopBox (1, 1);
    arrangement ("[{\"l\": [1]}]");

    player.startLocalPlay (-1);
    runThroughBeat (4.0);
    EXPECT_FALSE (player.getTransport().running);
}

TEST_F (LoopSimulation, ArrangementErrorRunsAndMutedGroupsNeverPlay)
{
    loopBox (5, 5);
    loopBox (6, 2);
    context.settings.setProperty (id_strictMode, true, nullptr);
    context.strictMode = true;
    // A column stands for a group: box 6 sits in column 2, its own group, and box 5 in column 3,
    // which is not. Strict mode is set before this call so that its updateTimes already sees it.
    arrangement ("[{\"l\": [0, 6, 5]}, {}, {}]");
    // trackPlays counts from 0, so index 1 mutes group 2, the group of box 6. updateTimes then
    // runs again with the mute in place.
    context.trackPlays.set (1, false);
    context.updateTimes();

    player.startLocalPlay (-1);
    runThroughBeat (4.0);
    EXPECT_FALSE (slot (5).playing) << "strict mode: a box of group 5 in column 3 is a wrong-group run";
    EXPECT_FALSE (slot (6).playing) << "a muted group is passed over";
}

TEST_F (LoopSimulation, TheStartTempoComesFromTheArrangement)
{
    loopBox (1, 1, 90);
    loopBox (2, 2, 100);
    loopBox (3, 3, 300);

    arrangement ("[{\"l\": [1, 2]}, {}]");
    EXPECT_EQ (player.getBpmFromTimeline(), 90) << "group 1 comes first";

    arrangement ("[{}, {\"l\": [0, 0, 3]}]");
    // A tempo of 300 is not cut down to the upper limit; the settings tempo is used in its place.
    EXPECT_EQ (player.getBpmFromTimeline(), 120) << "a box tempo outside the range";

    arrangement ("[{}, {}]");
    EXPECT_EQ (player.getBpmFromTimeline(), 120);

    arrangement ("[{\"l\": [1, 2]}, {}]");
    context.settings.setProperty (id_timelineActive, false, nullptr);
    EXPECT_EQ (player.getBpmFromTimeline(), 120) << "arrangement off: the settings tempo";
}

TEST_F (LoopSimulation, OfflinePassPlaysTheArrangementOnce)
{
    loopBox (1, 1);
    arrangement ("[{\"l\": [1]}, {}, {\"l\": [-1]}, {}]");
    // Set on purpose: a pass that followed this flag would start again after the last row and
    // queue the run a second time.
    context.timelineLoop = true;

    player.beginOfflinePass (0);
    events.clear();

    // Four rows end at beat 16, after about 690 blocks. The block limit ends the loop if the
    // transport stops before its position gets there.
    for (int block = 0; player.getTransport().playPosition < 16.0 && block < 5000; ++block)
    {
        // Sequencer before mixer, the other way round than in runBlock: an offline block is
        // sequenced first and then rendered.
        player.processOfflineBlock();
        output.clear();
        mixer.processBlock (output);
    }

    EXPECT_EQ (std::count (events.begin(), events.end(), 1101), 1) << "the run is queued once";
    EXPECT_FALSE (player.getTransport().running) << "the end stops the pass; it does not loop";

    player.endOfflinePass (false);
    EXPECT_FALSE (player.getTransport().running);
}

//==============================================================================
// Real time

TEST (LoopPlayerRealTime, BarLinesAndPressesOnTheAudioThreadAllocateNothing)
{
    Context context;
    SamplePlayerProcessor mixer { context };
    LoopPlayerProcessor player { context, context.settings, mixer, context.modalEvents };
    context.settings.setProperty (id_bpm, 120, nullptr);
    mixer.prepareToPlay (rate, blockFrames, 2);
    player.prepareToPlay (rate, blockFrames);

    for (int id = 1; id <= 4; ++id)
    {
        // Box 4 has a tempo of its own, so pressing it also brings a tempo change at a bar line
        // into the counted stretch.
        setBox (context, id, { { id_type, 6 }, { id_id, id }, { id_group, id }, { id_length, 1 }, { id_bpm, id == 4 ? 115 : 120 } });
        addLoadedSlot (context, id, framesPerBar);
    }

    setBox (context, 20, { { id_type, 5 }, { id_id, 20 }, { id_off, true } });
    addLoadedSlot (context, 20, 1000);
    setTimeline (context, "[{\"l\": [1, 2]}, {\"s\": [{\"i\": 20, \"s\": 0.25}]}, {\"l\": [3, -1]}, {}]");
    context.settings.setProperty (id_timelineActive, true, nullptr);
    context.timelineLoop = true;
    context.updateTimes();

    // Built outside the counted stretch, like the output buffer, so that reading the box and
    // sizing the buffer do not add to the count.
    const auto pressed = LoopBoxInfo::fromBox (BoxObjects::getBoxById (context.data, 4));
    juce::AudioBuffer<float> output (2, blockFrames);
    // Plain variables are enough: the audio thread writes them and the test reads them after the
    // join.
    int allocations = -1;
    bool pressPlayed = false;

    // The audio thread: presses, a tempo box, bar lines, sample starts, the loop restart.
    std::thread audio ([&]
    {
        const auto work = [&]
        {
            // 1500 blocks are 768000 frames, about eight bars at these tempos, so the four-row
            // arrangement restarts on the way.
            for (int block = 0; block < 1500; ++block)
            {
                // Nothing has started the transport yet, so this press does it. Block 3 then holds
                // bar 0, and by block 4 the action is the current one.
                if (block == 3)
                    player.handleLoopClick (pressed);

                if (block == 400)
                    player.handleTempoClick (110);

                output.clear();
                mixer.processBlock (output);
                player.processBlock (blockFrames);

                if (block == 4)
                    pressPlayed = player.getCurrentAction (4).slotId == 4;
            }
        };

        // A build that cannot count allocations still runs the blocks.
        if ((allocations = allocationsDuring (work)) < 0)
            work();
    });
    audio.join();

    EXPECT_LE (allocations, 0);
    EXPECT_TRUE (player.getTransport().running);
    EXPECT_TRUE (pressPlayed) << "the press on the audio thread started its loop at the next bar";
    EXPECT_EQ ((int) context.settings[id_bpm], 120) << "the settings tree is left to the message thread";
}

TEST (LoopPlayerRealTime, CommandsFromTheMessageThreadWhileBlocksRun)
{
    Context context;
    SamplePlayerProcessor mixer { context };
    LoopPlayerProcessor player { context, context.settings, mixer, context.modalEvents };
    mixer.prepareToPlay (rate, 64, 2);
    player.prepareToPlay (rate, 64);

    for (int id = 1; id <= 8; ++id)
    {
        // The eight boxes share groups 1 to 3 and have tempos from 101 to 108, so random presses
        // meet within a group and ask for tempo changes.
        setBox (context, id, { { id_type, 6 }, { id_id, id }, { id_group, 1 + id % 3 }, { id_length, 1 }, { id_bpm, 100 + id } });
        addLoadedSlot (context, id, framesPerBar);
    }

    setTimeline (context, "[{\"l\": [1, 2, 3]}, {}, {\"l\": [4, -1, 5]}, {}]");
    context.settings.setProperty (id_timelineActive, true, nullptr);

    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> output (2, 64);

        // The blocks run back to back, without the pauses of a real callback, so that they meet
        // the commands below more often.
        while (! done)
        {
            output.clear();
            mixer.processBlock (output);
            player.processBlock (64);

            if (juce::Random::getSystemRandom().nextInt (50) == 0)
                player.handleLoopClick (LoopBoxInfo::fromBox (BoxObjects::getBoxById (context.data, 3)));
        }
    });

    // The seed fixes the choice of commands but not how they interleave with the blocks, which
    // differs from run to run.
    juce::Random random (7);

    for (int i = 0; i < 400; ++i)
    {
        switch (random.nextInt (7))
        {
            case 0:  player.handleLoopClick (BoxObjects::getBoxById (context.data, 1 + random.nextInt (8))); break;
            case 1:  player.changeNextBpm (100 + random.nextInt (9)); break;
            case 2:  player.stopLoopGroup (1 + random.nextInt (8)); break;
            case 3:  context.updateTimes(); break;
            case 4:  player.stopLocalPlay(); break;
            case 5:  player.playSync (1 + random.nextInt (8), 1, 1 + random.nextInt (8), 0, true); break;
            default: PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStart, 1 }); break;
        }

        (void) player.getTransport();
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    done = true;
    audio.join();
    // With the interleaving open, no outcome is compared: the test passes when both threads finish
    // without a crash or a deadlock.
    SUCCEED();
}

} // namespace

} // namespace loop_player_processor_test
