/*
 * Checks the preview of a single beat at two levels. The PreviewBuffer tests load beat JSON into a
 * BufferNotes3, render step 0 and compare the note list, whose times are in steps. The
 * PreviewPlayer tests drive a whole player through PreviewRig, which renders consecutive blocks
 * and stamps the resulting MIDI notes with absolute sample positions, so starts, stops and loop
 * points can be checked to the sample. In the step data a step owns two cells, velocity then
 * timing, and 128, 129 and 130 stand for one, two and three empty cells.
 */
#include "engine/BeatTestPlayerProcessor.h"
#include "state/Context.h"
#include "state/PosInfoEvents.h"

#include "support/AllocationCounter.h"

#include "MidiNoteRecord.h"

#include "support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

using velmor::test::allocationsDuring;

namespace
{
using velmor::test::parseJson;

// A comparable, printable copy of a rendered note. Velocity is widened to int so that failures
// print it as a number.
struct StepNote
{
    float time;
    int velocity, note;
    bool on;
    int group;

    bool operator== (const StepNote& o) const
    {
        // Times are floats built from swing, shift and limits, so they get a tolerance of a
        // hundred-thousandth of a step; the other fields must match exactly.
        return std::abs (time - o.time) < 1.0e-5f && std::tie (velocity, note, on, group) == std::tie (o.velocity, o.note, o.on, o.group);
    }
};

// GoogleTest finds this through the type's namespace and uses it for failure messages, which would
// otherwise show raw bytes.
std::ostream& operator<< (std::ostream& s, const StepNote& n)
{
    return s << "{" << n.time << " " << n.velocity << " " << n.note << (n.on ? " on " : " off ") << n.group << "}";
}

// Keeps the order of the list, so the vector comparisons below also check that a note's on comes
// before its off.
std::vector<StepNote> notesOf (const BufferNotes3& b)
{
    std::vector<StepNote> out;

    for (const auto& n : b.notes)
        out.push_back ({ n.time, (int) n.velocity, n.note, n.on, n.group });

    return out;
}

// Uses a fresh buffer for each call, so no case sees state from another. The group is set before
// rendering because the rendered notes carry it.
std::vector<StepNote> rendered (const juce::String& beat, int group = 1)
{
    BufferNotes3 b;
    b.group = group;
    b.loadBeat (parseJson (beat));
    b.renderBeat (0);
    return notesOf (b);
}

// Step 0 of a beat, rendered as the preview's first step.
TEST (PreviewBuffer, RendersStepZeroByTheBeatRules)
{
    struct Case
    {
        const char* what;
        const char* beat;
        std::vector<StepNote> expected;
    };

    // Unless a case sets them, the note is 36 and the velocities leave the cell's value unchanged.
    // Swing pulls step 0 early by w/200 of a step: 50 gives -0.25 and 20 gives -0.1. A track swing
    // of -1 falls back to the beat's. The off follows a quarter step after the on, even where the
    // start was limited: 0.75 gives 1.0.
    const std::vector<Case> cases {
        { "a plain hit sounds on the step for a quarter of it",
          R"({"v": 100, "g": [{"v": 100, "d": [100]}]})", { { 0.0f, 100, 36, true, 1 }, { 0.25f, 100, 36, false, 1 } } },
        { "track velocity 200 is held to 127",
          R"({"g": [{"v": 200, "d": [100]}]})", { { 0.0f, 127, 36, true, 1 }, { 0.25f, 127, 36, false, 1 } } },
        { "track velocity 0 sounds nothing", R"({"g": [{"v": 0, "d": [100]}]})", {} },
        { "the beat's swing where the track has none",
          R"({"w": 50, "g": [{"w": -1, "d": [100]}]})", { { -0.25f, 100, 36, true, 1 }, { 0.0f, 100, 36, false, 1 } } },
        { "the track's own swing",
          R"({"w": 50, "g": [{"w": 20, "d": [100]}]})", { { -0.1f, 100, 36, true, 1 }, { 0.15f, 100, 36, false, 1 } } },
        { "shift and the timing cell add up to at most three quarters",
          R"({"g": [{"f": 100, "d": [100, 100]}]})", { { 0.75f, 100, 36, true, 1 }, { 1.0f, 100, 36, false, 1 } } },
        { "the beat's velocity scales every hit",
          R"({"v": 50, "g": [{"n": 38, "d": [100]}]})", { { 0.0f, 50, 38, true, 1 }, { 0.25f, 50, 38, false, 1 } } },
        { "only the soloed track sounds",
          R"({"g": [{"n": 36, "d": [100]}, {"n": 38, "so": true, "d": [90]}, {"n": 40, "d": [80]}]})",
          { { 0.0f, 90, 38, true, 1 }, { 0.25f, 90, 38, false, 1 } } },
        { "a muted solo track sounds nothing",
          R"({"g": [{"n": 36, "d": [100]}, {"n": 38, "so": true, "mu": true, "d": [90]}]})", {} },
        { "an empty step sounds nothing", R"({"g": [{"d": [128, 100]}]})", {} },
        { "a note outside 0 to 127 sounds nothing", R"({"g": [{"n": 200, "d": [100]}]})", {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (rendered (c.beat), c.expected) << c.what;

    EXPECT_EQ (rendered (R"({"g": [{"d": [100]}]})", 5)[0].group, 5) << "notes carry the buffer's group";
}

TEST (PreviewBuffer, HumanisingDrawsFromTheGivenGenerator)
{
    BufferNotes3 b;
    // Two generators with the same seed yield the same sequence, so the test can predict the draws
    // the buffer makes from its own.
    juce::Random seeded (1234), same (1234);
    b.random = &seeded;
    b.loadBeat (parseJson (R"({"g": [{"e": 50, "u": 20, "d": [100]}]})"));
    b.renderBeat (0);

    // The order matters: the first draw goes to velocity, the second to time. With "e" 50 the
    // velocity factor runs from 0.5 to 1.5, so 100 becomes 50 to 150 before the cap at 127. With
    // "u" 20 the time offset runs from -0.2 to 0.2 of a step.
    const auto r1 = same.nextFloat(), r2 = same.nextFloat();
    const auto velocity = std::round (100.0f * (1.0f + r1 - 0.5f));
    const auto time = (float) juce::jlimit (-0.75, 0.75, (20.0 / 50.0) * r2 - 0.2);

    ASSERT_EQ (b.notes.size(), 2u);
    EXPECT_EQ ((int) b.notes[0].velocity, (int) juce::jmin (127.0f, velocity));
    EXPECT_NEAR (b.notes[0].time, time, 1.0e-5f);
}

// The remap applies first, the key-map translation to its result, each only while it is on.
TEST (PreviewBuffer, NotesAreRemappedThenTranslated)
{
    BufferNotes3 b;
    // The entries are chosen so that each path ends on a different note: remap alone gives 38,
    // translation alone 50, and both in order 36 to 38 to 40.
    b.transTable2[36] = 38;
    b.transTable[38] = 40;
    b.transTable[36] = 50;

    struct Case { bool remap, translate, valid; int expected; };

    // The last case has both switches on but an invalid key map, so only the remap takes effect
    // and the result is 38.
    for (const auto& c : { Case { false, false, true, 36 }, Case { true, false, true, 38 }, Case { false, true, true, 50 },
                           Case { true, true, true, 40 }, Case { true, true, false, 38 } })
    {
        b.useTransTable2 = c.remap;
        b.useTransTable = c.translate;
        b.transTableValid = c.valid;
        // The flags are set before the beat is loaded again, so loading and rendering both see
        // them. The second track's note 300 renders nothing, which is why two list entries remain:
        // one on and one off.
        b.loadBeat (parseJson (R"({"g": [{"d": [100]}, {"n": 300, "d": [100]}]})"));
        b.renderBeat (0);

        ASSERT_EQ (b.notes.size(), 2u);
        EXPECT_EQ (b.notes[0].note, c.expected) << c.remap << c.translate << c.valid;
        EXPECT_EQ (b.translatedPattern().tracks[1].note, 300) << "a note outside 0 to 127 is left alone";
    }
}

TEST (PreviewBuffer, LoadingReadsTheBeatByThePlayersRules)
{
    BufferNotes3 b;
    // 129 expands to two empty cells, so 127 lands in cell 3, not cell 2. The second track is an
    // empty object and still counts as a track.
    b.loadBeat (parseJson (R"({"y": "Rock", "v": 80, "s": 40, "g": [{"d": [100, 129, 127]}, {}]})"));

    EXPECT_EQ (b.name, "Rock");
    EXPECT_EQ (b.velocity, 80);
    EXPECT_EQ (b.steps, 32) << "steps are held to 32";
    EXPECT_EQ (b.trackCount, 2);
    EXPECT_EQ (b.pattern.cells[0][0], 100);
    EXPECT_EQ (b.pattern.cells[0][1], 0);
    EXPECT_EQ (b.pattern.cells[0][2], 0);
    EXPECT_EQ (b.pattern.cells[0][3], 127);
    EXPECT_EQ (b.pattern.cells[0][4], 0);
    EXPECT_EQ (b.pattern.cells[1][0], 0) << "a track without step data is empty";

    b.loadBeat (parseJson (R"({"s": 0})"));
    EXPECT_EQ (b.steps, 1);
    EXPECT_EQ (b.trackCount, 0);
    EXPECT_EQ (b.name, "New Beat");

    // A value that is not an object replaces the previous beat and puts the step count back to 32,
    // although the load before it had left 1.
    b.loadBeat (juce::var (5));
    EXPECT_FALSE (b.beat.isObject());
    EXPECT_EQ (b.steps, 32);
    b.renderBeat (0);
    EXPECT_TRUE (b.notes.empty()) << "without a beat nothing renders";

    // The render above left the list empty, so a note is added by hand to show that closeBuffer
    // does not remove it.
    b.notes.push_back ({ 1.0f, 100, 36, true, 1 });
    b.closeBuffer (1.0, 0.01);
    EXPECT_EQ (b.notes.size(), 1u) << "closing leaves the list";
}

TEST (PreviewBuffer, TimingFollowsTempoBlockAndQuantisation)
{
    BufferNotes3 b;
    b.sampleRate = 48000.0;
    // 120 BPM is 2 beats per second, so 480 samples at 48 kHz are 0.02 beats. At four sixteenths
    // to the beat that is 0.08 steps. The sample rate has to be set first, as the results are
    // derived from it.
    b.updateTiming (120, 480);

    EXPECT_DOUBLE_EQ (b.beatsPerSample, 2.0 / 48000.0);
    EXPECT_DOUBLE_EQ (b.beatsPerBlock, 0.02);
    EXPECT_DOUBLE_EQ (b.stepsPerBlock, 0.08);

    b.quantisation = 32;
    b.updateTiming (120, 480);
    EXPECT_DOUBLE_EQ (b.stepsPerBlock, 0.16) << "32nds give twice the steps per block";
}

//==============================================================================
using velmor::test::MidiNote;

/** A preview player at 44.1 kHz and blocks of 512, driven block by block like the audio callback. */
struct PreviewRig
{
    static constexpr int blockSize = 512;

    PreviewRig()
    {
        player.prepareToPlay (44100.0, blockSize);
        midi.ensureSize (8192);
        // The callback captures this, so the subscription must end before the rig does.
        positionsId = PosInfoEvents2::subscribe ([this] (PosInfo& p) { positions.push_back (p.position); });
    }

    ~PreviewRig() { PosInfoEvents2::unsubscribe (positionsId); }

    // The block counter carries on between calls, so times count from the rig's first block and
    // not from the start of this call.
    std::vector<MidiNote> run (int blocks)
    {
        std::vector<MidiNote> out;

        for (int b = 0; b < blocks; ++b, ++block)
        {
            midi.clear();
            player.renderBlock (blockSize, midi);

            for (const auto metadata : midi)
            {
                const auto m = metadata.getMessage();
                // Note-offs are recorded with velocity 0, so comparisons do not depend on a
                // release velocity.
                out.push_back ({ block * blockSize + metadata.samplePosition, m.isNoteOn(), m.getChannel(),
                                 m.getNoteNumber(), m.isNoteOn() ? m.getVelocity() : 0 });
            }
        }

        return out;
    }

    Context context;
    // Declaration order is construction order: the beat player needs the context, and the preview
    // player needs the beat player.
    BeatPlayerProcessor beats { context };
    BeatTestPlayerProcessor player { beats };
    juce::MidiBuffer midi;
    juce::int64 block = 0;
    std::vector<double> positions;
    int positionsId = -1;
};

// At 120 BPM a sixteenth lasts 5512.5 samples; the preview starts with the block after Play.
TEST (PreviewPlayer, PlaysTheBeatLoopingOnTheGroupsChannel)
{
    PreviewRig rig;
    rig.player.buffer.group = 2;
    rig.run (3); // blocks before the start play nothing and move nothing

    // Velocities sit in cells 0 and 2, which are steps 0 and 1; 128 fills the timing cell between
    // them.
    rig.player.start (parseJson (R"({"s": 2, "g": [{"n": 38, "d": [100, 128, 90]}]})"), 120);
    EXPECT_TRUE (rig.player.playing);
    EXPECT_EQ (rig.player.buffer.notes.size(), 2u) << "step 0 is rendered into the note list";

    // 30 blocks are 15360 samples, or about 2.8 steps: enough for the loop back to step 0 at step
    // 2, but short of step 3.
    const auto notes = rig.run (30);
    const juce::int64 start = 3 * PreviewRig::blockSize;
    // Rounds to the nearest sample. Step 1 is 5512.5 samples in, so its note is expected at 1536 +
    // 5513 = 7049.
    const auto at = [start] (double steps) { return start + (juce::int64) std::llround (steps * 5512.5); };
    const int channel = rig.beats.getGroupChannel (2);

    const std::vector<MidiNote> expected {
        { at (0.0), true, channel, 38, 100 },  { at (0.25), false, channel, 38, 0 },
        { at (1.0), true, channel, 38, 90 },   { at (1.25), false, channel, 38, 0 },
        { at (2.0), true, channel, 38, 100 },  { at (2.25), false, channel, 38, 0 },
    };

    EXPECT_EQ (notes, expected) << "two steps, then the first again";

    ASSERT_EQ (rig.positions.size(), 30u);
    EXPECT_DOUBLE_EQ (rig.positions[0], 0.0);
    EXPECT_NEAR (rig.positions[10], 10.0 * 512.0 / 5512.5 / 4.0, 1.0e-9) << "a quarter of the step position";
    // This position is that of the last block's start, hence 29 and not 30. At about 0.67 quarter
    // notes it has passed the loop length of 0.5, so it does not wrap with the beat.
    EXPECT_NEAR (rig.player.position.load(), 29.0 * 512.0 * 2.0 / 44100.0, 1.0e-9) << "quarter notes played";
}

TEST (PreviewPlayer, StopTurnsOffTheSoundingNotesAndHaltsTheCursor)
{
    PreviewRig rig;
    rig.player.start (parseJson (R"({"g": [{"d": [100]}, {"n": 40, "d": [90]}]})"), 120);
    // One block is 512 samples, while the offs are due after about 1378, so both notes are still
    // sounding at the stop.
    rig.run (1);
    EXPECT_EQ (rig.player.getNumSounding(), 2);

    rig.player.stop();
    EXPECT_FALSE (rig.player.playing);
    const auto notes = rig.run (40);
    const int channel = rig.beats.getGroupChannel (1);

    EXPECT_EQ (notes, (std::vector<MidiNote> { { 512, false, channel, 36, 0 }, { 512, false, channel, 40, 0 } }))
        << "the offs at once, nothing after";
    EXPECT_EQ (rig.player.getNumSounding(), 0);
    EXPECT_EQ (rig.positions.size(), 1u) << "no position after the stop";

    // A new start turns off what the last one left sounding and starts from step 0 again.
    rig.player.start (parseJson (R"({"g": [{"d": [100]}]})"), 120);
    rig.run (1);
    // Starts again without a stop in between. The old note's off has to come before the new note's
    // on.
    rig.player.start (parseJson (R"({"g": [{"n": 50, "d": [100]}]})"), 120);
    const auto restart = rig.run (1);
    ASSERT_EQ (restart.size(), 2u);
    EXPECT_FALSE (restart[0].on);
    EXPECT_EQ (restart[0].note, 36);
    EXPECT_TRUE (restart[1].on);
    EXPECT_EQ (restart[1].note, 50);
}

TEST (PreviewPlayer, AuditionsSoundAtOnceForHalfAStep)
{
    PreviewRig rig;
    // The audition runs without start(), so the tempo and timing are set by hand; the length of a
    // step in samples depends on them.
    rig.player.prepare (parseJson (R"({"g": [{"d": [100]}]})"), 3);
    rig.player.tempo = 120;
    rig.player.buffer.updateTiming (120, PreviewRig::blockSize);

    rig.player.audition (-1.0f, 90, 42, 3);
    ASSERT_EQ (rig.player.buffer.notes.size(), 2u);
    EXPECT_FLOAT_EQ (rig.player.buffer.notes[1].time, -0.5f);

    const auto notes = rig.run (10);
    const int channel = rig.beats.getGroupChannel (3);
    // Half of a 5512.5-sample step is 2756.25 samples, and the off falls on the next whole sample,
    // 2757.
    EXPECT_EQ (notes, (std::vector<MidiNote> { { 0, true, channel, 42, 90 }, { 2757, false, channel, 42, 0 } }));
    EXPECT_TRUE (rig.positions.empty()) << "an audition moves no cursor";
}

TEST (PreviewPlayer, TimingThatCannotPlaySendsNothing)
{
    // 20 blocks are 10240 samples, long enough for a valid beat at this tempo to sound, so silence
    // here comes from the quantisation.
    for (const auto* beat : { R"({"q": 0, "g": [{"d": [100]}]})", R"({"q": -16, "g": [{"d": [100]}]})" })
    {
        PreviewRig rig;
        rig.player.start (parseJson (beat), 120);
        EXPECT_TRUE (rig.run (20).empty()) << beat;
    }

    PreviewRig rig;
    rig.player.start (parseJson (R"({"g": [{"d": [100]}]})"), 0);
    EXPECT_TRUE (rig.run (20).empty()) << "tempo 0";

    // A huge quantisation renders a bounded number of steps per block.
    PreviewRig fast;
    // Taken literally, this is 250000 steps per quarter note, about 14500 in one block. The test
    // needs the call to return and still produce notes.
    fast.player.start (parseJson (R"({"q": 1000000, "s": 1, "g": [{"d": [100]}]})"), 300);
    EXPECT_FALSE (fast.run (3).empty());
}

TEST (PreviewPlayer, BlocksAllocateNothing)
{
    PreviewRig rig;
    rig.player.start (parseJson (R"({"q": 32, "g": [{"d": [100, 128, 100, 128, 100]}, {"n": 40, "e": 20, "u": 20, "d": [128, 100]}]})"), 200);
    // Runs the player for a while first, so that only the steady state is counted.
    rig.run (50);
    PosInfoEvents2::unsubscribe (std::exchange (rig.positionsId, -1)); // its recorder allocates

    const int allocations = allocationsDuring ([&]
    {
        for (int i = 0; i < 400; ++i)
        {
            rig.midi.clear();
            // Calls renderBlock directly, because run() collects notes in a vector that allocates.
            // 400 blocks cover about 124 steps at this tempo and quantisation.
            rig.player.renderBlock (PreviewRig::blockSize, rig.midi);
        }
    });

    // A negative count means that nothing was measured, so the test is skipped and does not pass
    // on an empty result.
    if (allocations < 0)
        GTEST_SKIP() << "allocations are counted only in AddressSanitizer builds";

    EXPECT_EQ (allocations, 0);
}
} // namespace
