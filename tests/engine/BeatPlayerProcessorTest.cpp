/*
 * Tests the beat player from the single step up to the MIDI it sends. Beats are written as JSON; a
 * buffer reads one and renders its steps into timed note pairs, and the player queues such buffers
 * in pairs for each of eight groups, starts and ends them at bars and reports changes as player
 * events. The MIDI tests drive renderBlock() through Transport, which turns block offsets into
 * absolute sample positions to compare with computed ones. A beat has to be queued after
 * startLocalPlay(), because starting unloads the buffers. Positions are counted in sixteenths, 16
 * to a bar, while the transport clock counts beats.
 */
#include "engine/BeatPlayerProcessor.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "state/PlayerEvents.h"

#include "support/AllocationCounter.h"

#include "MidiNoteRecord.h"

#include "support/Json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>
#include <tuple>
#include <vector>

using velmor::test::allocationsDuring;

namespace
{
using velmor::test::parseJson;

/** A beat of one track hitting the given steps at velocity 100. */
juce::String oneTrack (std::initializer_list<int> steps, const juce::String& beatKeys = {}, const juce::String& trackKeys = {})
{
    // Two cells for each of 32 steps: the velocity and then the timing offset, which stays 0 here.
    // A step therefore has to lie in 0 to 31, as the index is not checked.
    std::vector<int> cells (64, 0);

    for (auto s : steps)
        cells[(size_t) (2 * s)] = 100;

    // Writes the cells in the run-length form that the reader expects: a run of n zeros becomes
    // the single number 127 + n, and other values stand for themselves. Step 2 alone gives four
    // zeros and a hit, so "131, 100"; steps 0 and 1 give "100, 128, 100". Zeros after the last hit
    // are left out.
    juce::StringArray d;
    int pending = 0;

    for (auto c : cells)
    {
        if (c == 0) { ++pending; continue; }
        if (pending > 0) d.add (juce::String (127 + pending));
        pending = 0;
        d.add (juce::String (c));
    }

    // The extra keys are passed as bare JSON members without a comma at either end; the separator
    // is added only when there are some.
    return "{" + beatKeys + (beatKeys.isEmpty() ? "" : ", ") + "\"g\": [{" + trackKeys + (trackKeys.isEmpty() ? "" : ", ")
           + "\"d\": [" + d.joinIntoString (", ") + "]}]}";
}

/** A loaded buffer of the given beat, starting at step 0. */
BufferNotes4 loadedBuffer (const juce::String& beat, int group = 1)
{
    // Set up by hand, without the player's queue. The loaded flag is needed because renderBeat()
    // renders nothing from an unloaded buffer.
    BufferNotes4 b;
    b.read (parseJson (beat));
    b.group = group;
    b.loaded = true;
    return b;
}

// Notes down the events published during its lifetime as type, group, index, value and page. The
// list is declared before the id, so it exists by the time the subscription is made, and the
// destructor unsubscribes because the callback holds a pointer to this object.
struct Recorder
{
    Recorder() : id (PlayerEvents::subscribe ([this] (PlayerEvent& e) { events.push_back ({ e.type, e.group, e.index, e.value, e.page }); })) {}
    ~Recorder() { PlayerEvents::unsubscribe (id); }

    std::vector<std::array<int, 5>> events;
    int id;
};

using velmor::test::MidiNote;

/** Drives the player block by block like the audio callback, on a transport clock that starts
    0.01 beats before bar 0. */
struct Transport
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    // At 120 bpm and 48 kHz a beat is 24000 samples, so bar 0 begins 240 samples into the first
    // block.
    explicit Transport (BeatPlayerProcessor& p, double tempo = 120.0) : player (p), beatsPerSample (tempo / 60.0 / sampleRate)
    {
        // Reserved once, so that rendering into the buffer does not have to grow it while
        // allocations are counted.
        midi.ensureSize (8192);
    }

    double beatAt (juce::int64 sample) const { return -0.01 + (double) sample * beatsPerSample; }

    // The block counter carries on from one call to the next, so later calls continue the same
    // timeline and the samples returned count from the first block. Offs are stored with velocity
    // 0, whatever the message carries.
    std::vector<MidiNote> run (int blocks)
    {
        std::vector<MidiNote> out;

        for (int b = 0; b < blocks; ++b, ++block)
        {
            midi.clear();
            player.renderBlock (beatAt (block * blockSize), beatsPerSample, blockSize, midi);

            for (const auto metadata : midi)
            {
                const auto m = metadata.getMessage();
                out.push_back ({ block * blockSize + metadata.samplePosition, m.isNoteOn(), m.getChannel(), m.getNoteNumber(),
                                 m.isNoteOn() ? m.getVelocity() : 0 });
            }
        }

        return out;
    }

    /** Runs blocks until the transport has passed this position in sixteenths. */
    std::vector<MidiNote> runUntil (double sixteenths)
    {
        std::vector<MidiNote> out;

        // Tests the start of the next block, so the run can go past the position by up to one
        // block, about 0.04 sixteenths at 120 bpm.
        while (beatAt (block * blockSize) * 4.0 < sixteenths)
        {
            const auto notes = run (1);
            out.insert (out.end(), notes.begin(), notes.end());
        }

        return out;
    }

    /** The sample of a time in sixteenths (never before the first block). */
    juce::int64 sampleOf (double sixteenths) const
    {
        // The inverse of beatAt(): sixteenth 16 is beat 4, and (4 + 0.01) * 24000 gives sample
        // 96240. Swing or humanising can put the first step before the clock starts, and such a
        // time is held to sample 0.
        return std::max ((juce::int64) 0, (juce::int64) std::llround ((sixteenths / 4.0 + 0.01) / beatsPerSample));
    }

    BeatPlayerProcessor& player;
    double beatsPerSample;
    juce::MidiBuffer midi;
    juce::int64 block = 0;
};

// The player is declared last, so it is destroyed before the context and the generator that it
// refers to. The fixed seed makes the humanised values the same in each run.
struct BeatPlayerFixture : ::testing::Test
{
    BeatPlayerFixture() { player.setRandom (&random); }

    Context context;
    juce::Random random { 1234 };
    BeatPlayerProcessor player { context };
};

// Keeps the order of the notes, so that the results can be compared by index.
std::vector<MidiNote> onsOf (const std::vector<MidiNote>& notes)
{
    std::vector<MidiNote> ons;
    std::copy_if (notes.begin(), notes.end(), std::back_inserter (ons), [] (const MidiNote& n) { return n.on; });
    return ons;
}
}

//==============================================================================
TEST (StepRenderer, SixteenthsRenderTheStepAtThePosition)
{
    auto b = loadedBuffer (oneTrack ({ 2 }, "\"s\": 16"));
    b.renderBeat (18);

    ASSERT_EQ (b.notes.size(), 2u) << "position 18 of a 16-step beat is step 2";
    EXPECT_FLOAT_EQ (b.notes[0].time, -0.75f);
    EXPECT_TRUE (b.notes[0].on);
    EXPECT_EQ (b.notes[0].velocity, 100);
    EXPECT_EQ (b.notes[0].note, 36);
    EXPECT_FLOAT_EQ (b.notes[1].time, -0.5f);
    EXPECT_FALSE (b.notes[1].on);
    EXPECT_TRUE (b.playing);
}

// Quarter steps are four sixteenths long, so several positions fall on the same step and lastStep
// keeps it from being rendered twice. The expected steps match position / 4 rounded to the
// nearest: 7, 8 and 9 give step 2, and 10 gives 2.5 and so step 3.
TEST (StepRenderer, QuartersRenderEachStepOnce)
{
    auto b = loadedBuffer (oneTrack ({ 0, 1, 2, 3, 4, 5, 6, 7 }, "\"s\": 8, \"q\": 4"));
    std::vector<int> renderedCounts;

    for (int position : { 7, 8, 9, 10 })
    {
        b.notes.clear();
        b.renderBeat (position);
        // A hit adds an on and an off, so half the size is the number of hits.
        renderedCounts.push_back ((int) b.notes.size() / 2);
        EXPECT_EQ (b.lastStep, position < 10 ? 2 : 3) << position;
    }

    EXPECT_EQ (renderedCounts, (std::vector<int> { 1, 0, 0, 1 }));
}

TEST (StepRenderer, OutsideItsSpanABufferRendersNothing)
{
    // The span includes its start and excludes its end: 15 is too early and 32 is already too
    // late.
    auto b = loadedBuffer (oneTrack ({ 0 }));
    b.start = 16;
    b.end = 32;

    for (int position : { 15, 32, 40 })
    {
        // Set again in each round, to show that renderBeat() clears the flag itself.
        b.playing = true;
        b.renderBeat (position);
        EXPECT_FALSE (b.playing) << position;
        EXPECT_TRUE (b.notes.empty());
    }

    b.loaded = false;
    // Position 20 lies within the span, so only the missing loaded flag can silence the buffer.
    b.renderBeat (20);
    EXPECT_FALSE (b.playing);

    b.loaded = true;
    b.quantisation = 12;
    b.renderBeat (16);
    EXPECT_TRUE (b.playing);
    EXPECT_TRUE (b.notes.empty()) << "other quantisations render nothing";
}

TEST (StepRenderer, VelocityRules)
{
    struct Row { const char* what; juce::String beat; int step; int expected; };

    // Velocities are percentages multiplied together. For the swung row the cell's 100 times the
    // track's 50 %, the beat's swung 50 % and the track's swung 80 % gives 20. A step is off-beat
    // when step / swing step is odd: with swing step 2, step 2 gives 1 and is off-beat, while with
    // swing step 1 it gives 2 and is on-beat.
    const std::vector<Row> rows {
        { "track velocity 50", oneTrack ({ 0 }, {}, "\"v\": 50"), 0, 50 },
        { "swung velocity on an off-beat step", oneTrack ({ 1 }, "\"sv\": 50", "\"v\": 50, \"sv\": 80"), 1, 20 },
        { "no swung velocity on an on-beat step", oneTrack ({ 2 }, "\"sv\": 50", "\"v\": 50, \"sv\": 80"), 2, 50 },
        { "swing step 2: step 2 is off-beat", oneTrack ({ 2 }, "\"sv\": 50, \"st\": 2"), 2, 50 },
        { "the track's swing step wins", oneTrack ({ 2 }, "\"sv\": 50, \"st\": 2", "\"st\": 1"), 2, 100 },
        { "beat velocity scales every track", oneTrack ({ 0 }, "\"v\": 60"), 0, 60 },
        { "held to 127", oneTrack ({ 0 }, "\"v\": 200"), 0, 127 },
        { "rounding to 0 gives no note", oneTrack ({ 0 }, "\"v\": 0"), 0, 0 },
        { "a swing step of 0 takes the beat's", oneTrack ({ 1 }, "\"sv\": 50, \"st\": 0", "\"st\": 0"), 1, 50 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        auto b = loadedBuffer (row.beat);
        b.renderStep (row.step, 0, 1.0, -0.75);

        // In this table 0 stands for no note at all, which matters because a MIDI note-on with
        // velocity 0 would be read as an off.
        if (row.expected == 0)
        {
            EXPECT_TRUE (b.notes.empty());
            continue;
        }

        ASSERT_EQ (b.notes.size(), 2u);
        EXPECT_EQ (b.notes[0].velocity, row.expected);
        EXPECT_EQ (b.notes[1].velocity, row.expected);
    }
}

TEST (StepRenderer, TimingFromSwingShiftAndOffsets)
{
    struct Row { const char* what; juce::String beat; int step; float expected; };

    // The step length is 1 and the base time -0.75, so an expected value is -0.75 plus the offset
    // in steps. Swing counts 0.005 of a step per unit, so 50 moves a step by 0.25 either way. A
    // shift of 180 would be 180 / 200 = 0.9, is held to 0.75 and gives 0.
    const std::vector<Row> rows {
        { "on time", oneTrack ({ 0 }), 0, -0.75f },
        { "beat swing moves an on-beat step earlier", oneTrack ({ 0 }, "\"w\": 50"), 0, -1.0f },
        { "and an off-beat step later", oneTrack ({ 1 }, "\"w\": 50"), 1, -0.5f },
        { "track swing 0 switches the beat's swing off", oneTrack ({ 1 }, "\"w\": 50", "\"w\": 0"), 1, -0.75f },
        { "track shift in 1/200 of a step", oneTrack ({ 0 }, {}, "\"f\": 50"), 0, -0.5f },
        { "a timing offset of more than 0.75 is held there", oneTrack ({ 0 }, {}, "\"f\": 180"), 0, 0.0f },
        { "and below -0.75 as well", oneTrack ({ 0 }, {}, "\"f\": -1000000"), 0, -1.5f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        auto b = loadedBuffer (row.beat);
        b.renderStep (row.step, 0, 1.0, -0.75);
        ASSERT_EQ (b.notes.size(), 2u);
        EXPECT_FLOAT_EQ (b.notes[0].time, row.expected);
    }

    // A cell's own offset: 50 of 200 is a quarter step late, scaled by the step length.
    auto b = loadedBuffer ("{\"g\": [{\"n\": 40, \"d\": [100, 50]}]}");
    b.renderStep (0, 0, 2.0, -1.5);
    EXPECT_FLOAT_EQ (b.notes[0].time, -1.0f);
    EXPECT_EQ (b.notes[0].note, 40);
}

// Once a track is soloed, tracks without solo are silent, which removes note 36. Mute wins over
// solo, which removes 42 and leaves 38.
TEST (StepRenderer, SoloAndMute)
{
    auto b = loadedBuffer (R"({"g": [{"n": 36, "d": [100]}, {"n": 38, "so": true, "d": [100]}, {"n": 42, "so": true, "mu": true, "d": [100]}]})");
    b.renderStep (0, 0, 1.0, -0.75);

    ASSERT_EQ (b.notes.size(), 2u);
    EXPECT_EQ (b.notes[0].note, 38);
}

TEST (StepRenderer, HumanisingDrawsFromTheGivenGenerator)
{
    auto b = loadedBuffer (oneTrack ({ 0 }, {}, "\"e\": 20, \"u\": 10"));
    // Both generators have the same seed, so the second can predict each draw of the first. This
    // pins the order and number of draws as well: velocity first, then time, one each per hit. An
    // extra draw would put the later rounds out of step.
    juce::Random random (99), replay (99);
    b.random = &random;

    for (int i = 0; i < 50; ++i)
    {
        b.notes.clear();
        b.renderStep (0, 0, 1.0, -0.75);

        const auto r1 = replay.nextFloat();
        const auto r2 = replay.nextFloat();
        // A spread of 20 scales the velocity by 0.8 to 1.2: a draw of 0.5 leaves 100 as it is, and
        // the ends give 80 and 120.
        const auto velocity = (int) std::round (100.0f * (1.0f + (20.0f / 50.0f) * r1 - 0.2f));
        // A spread of 10 moves the note by at most a tenth of a step around -0.75.
        const auto time = (float) ((10.0 / 50.0) * r2 - 0.1 - 0.75);

        ASSERT_EQ (b.notes.size(), 2u);
        EXPECT_EQ (b.notes[0].velocity, velocity);
        EXPECT_NEAR (b.notes[0].time, time, 1e-6);
        EXPECT_GE (b.notes[0].velocity, 80);
        EXPECT_LE (b.notes[0].velocity, 120);
    }
}

TEST (StepRenderer, BadBeatDataIsHeldToTheGrid)
{
    BeatPattern p;

    // Step count and swing step are raised to at least 1; a swing step of 0 could not be divided
    // by.
    p.read (parseJson (R"({"s": 0, "q": 16, "st": 0, "g": []})"));
    EXPECT_EQ (p.steps, 1);
    EXPECT_EQ (p.beatSwingStep, 1);

    // Too many steps are cut to the 32 that the grid holds, 2.6 is rounded to 3, a velocity beyond
    // the range of int takes its largest value, and a "g" that is no list counts as no tracks.
    p.read (parseJson (R"({"s": 400, "st": 2.6, "v": 1e300, "g": 5})"));
    EXPECT_EQ (p.steps, 32);
    EXPECT_EQ (p.beatSwingStep, 3);
    EXPECT_EQ (p.beatVel, std::numeric_limits<int>::max());
    EXPECT_EQ (p.trackCount, 0);

    juce::String tracks;

    // 191 stands for 191 - 127 = 64 zeros, so two of them cover 128 cells and the hit that follows
    // lies far behind the 64 cells of a track. With 40 tracks the track limit is exceeded too.
    for (int t = 0; t < 40; ++t)
        tracks << (t > 0 ? ", " : "") << "{\"n\": " << t << ", \"d\": [191, 191, 100]}";

    p.read (parseJson ("{\"g\": [" + tracks + "]}"));
    EXPECT_EQ (p.trackCount, BeatPattern::maxTracks);
    EXPECT_EQ (p.cells[0][63], 0) << "step data past the grid is cut";

    // Notes outside 0..127 give no note; huge values no crash.
    juce::Random random (5);
    auto b = loadedBuffer (R"({"s": 0, "g": [{"n": 300, "d": [100]}, {"n": -1, "d": [100]}, {"n": 5, "v": 1e300, "u": 1e300, "f": 2147483647, "d": [100]}]})");
    b.random = &random;
    b.renderBeat (0);
    ASSERT_EQ (b.notes.size(), 2u);
    EXPECT_EQ (b.notes[0].note, 5);
    EXPECT_EQ (b.notes[0].velocity, 127);

    // The extreme humanising and swing step values are there to provoke integer overflow; the test
    // cares that rendering survives them and adds no stray notes.
    b = loadedBuffer (R"({"g": [{"e": -2147483648, "d": [100]}, {"e": 2147483647, "st": -2147483648, "d": [0, 0, 100]}]})");
    b.random = &random;

    for (int position = 0; position < 64; ++position)
        b.renderBeat (position);

    EXPECT_LE (b.notes.size(), 4u);
}

//==============================================================================
TEST_F (BeatPlayerFixture, StartingEmptiesTheBuffersAndAnnouncesTheStart)
{
    // Subscribes after the fixture has built the player, so that only events caused by this test
    // are noted down.
    Recorder recorder;
    auto& b = player.buffers[3];
    b.loaded = true;
    b.state = BufferNotes4::queued;
    b.pad = 9;
    b.end = 40;

    player.startLocalPlay (0);

    EXPECT_TRUE (player.running.load());
    EXPECT_EQ (player.stepPosition.load(), -1.0);
    EXPECT_FALSE (b.loaded);
    EXPECT_EQ (b.end, -1.0);
    EXPECT_EQ (b.pad, -1);
    EXPECT_EQ (b.state, BufferNotes4::queued) << "the state stays";
    // Starting publishes two events and stopping two others, in a fixed order, which listeners may
    // rely on.
    EXPECT_EQ (recorder.events, (std::vector<std::array<int, 5>> { { 1, 1, 0, 0, 0 }, { 2, 1, 0, 0, 0 } }));

    player.startLocalPlay (0);
    EXPECT_EQ (recorder.events.size(), 2u) << "a second start does nothing";

    player.stopLocalPlay();
    EXPECT_FALSE (player.running.load());
    EXPECT_EQ (recorder.events.size(), 4u);
    EXPECT_EQ (recorder.events[2], (std::array<int, 5> { 3, 1, 0, 0, 0 }));
    EXPECT_EQ (recorder.events[3], (std::array<int, 5> { 4, 1, 0, 0, 0 }));

    player.stopLocalPlay();
    EXPECT_EQ (recorder.events.size(), 4u) << "a second stop does nothing";

    // The flag is read straight after publish(), so the player has to react within the call and
    // not at some later time.
    PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStart, 1, 0, 0, 0 });
    EXPECT_TRUE (player.running.load()) << "any start on the bus starts the beat player";
    PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStop, 1, 0, 0, 0 });
    EXPECT_FALSE (player.running.load()) << "and any stop stops it";
}

TEST_F (BeatPlayerFixture, QueueingStartsAtTheNextBarAndAnnouncesIt)
{
    player.startLocalPlay();
    // Set by hand in place of rendering. Position 70 lies in the bar from 64 to 80, so 80 is the
    // next bar line.
    player.stepPosition = 70.0;

    Recorder recorder;
    ASSERT_TRUE (player.queueBeat (3, parseJson (oneTrack ({ 0 })), true, 12, 1));

    // Group g owns the buffers 2 * (g - 1) and the one after it, so group 3 has 4 and 5. The
    // reference stays valid below, because the second beat is put into the same buffer.
    const auto& first = player.buffers[4];
    EXPECT_EQ (first.state, BufferNotes4::queued);
    EXPECT_EQ (first.start, 80.0);
    // An end of -1 means that the beat repeats until something gives it an end.
    EXPECT_EQ (first.end, -1.0);
    EXPECT_EQ (first.pad, 12);
    EXPECT_EQ (first.page, 1);
    EXPECT_TRUE (first.loaded);
    // The first event carries the pad as its index, the buffer number as its value, and the page.
    EXPECT_EQ (recorder.events, (std::vector<std::array<int, 5>> { { 6, 3, 12, 4, 1 }, { 12, 3, 0, 0, 0 } }));

    // Queueing again while the first still waits replaces it.
    ASSERT_TRUE (player.queueBeat (3, parseJson (oneTrack ({ 0 }, "\"s\": 32, \"q\": 16")), false, 13, 2));
    // The beat that was waiting is announced as gone with its own pad and page before the new one
    // is announced, so that a listener can clear the old pad first.
    EXPECT_EQ (recorder.events[2], (std::array<int, 5> { 7, 3, 12, 4, 1 }));
    EXPECT_EQ (recorder.events[3], (std::array<int, 5> { 6, 3, 13, 4, 2 }));
    EXPECT_EQ (first.end, 112.0) << "one pass of 32 sixteenths";
}

TEST_F (BeatPlayerFixture, QueueingWhileStoppedStartsAtZero)
{
    // A position left over from an earlier run must not count: without a running transport, the
    // beat waits for bar 0.
    player.stepPosition = 70.0;
    ASSERT_TRUE (player.queueBeat (1, parseJson (oneTrack ({ 0 })), true, 0, 0));
    EXPECT_EQ (player.buffers[0].start, 0.0);
}

TEST_F (BeatPlayerFixture, QueueingRefusesWhatCannotPlay)
{
    Recorder recorder;

    // Only quantisations that the step renderer handles are taken; 0 would also divide by zero
    // when the step length is worked out.
    for (const auto* beat : { R"({"q": 12, "g": []})", R"({"q": 0, "g": []})", R"({"q": -16, "g": []})" })
        EXPECT_FALSE (player.queueBeat (1, parseJson (beat), true, 0, 0)) << beat;

    // Groups run from 1 to 8, so 0 and 9 are the nearest values outside.
    EXPECT_FALSE (player.queueBeat (0, parseJson (oneTrack ({ 0 })), true, 0, 0));
    EXPECT_FALSE (player.queueBeat (9, parseJson (oneTrack ({ 0 })), true, 0, 0));
    EXPECT_TRUE (recorder.events.empty());

    // The step count of 0 is raised to 1. One 32nd is half a sixteenth, which is cut to 0 whole
    // sixteenths, so the end equals the start.
    EXPECT_TRUE (player.queueBeat (2, parseJson (R"({"s": 0, "q": 32, "g": []})"), false, 0, 0));
    EXPECT_EQ (player.buffers[2].steps, 1);
    EXPECT_EQ (player.buffers[2].end, 0.0) << "one 32nd step is no whole sixteenth";

    // Returns true although nothing will sound, so a caller cannot take the result as proof that
    // the beat was loaded.
    EXPECT_TRUE (player.queueBeat (2, parseJson (R"({"y": "No tracks"})"), true, 0, 0));
    EXPECT_FALSE (player.buffers[3].loaded) << "a beat without \"g\" is not loaded";
}

TEST_F (BeatPlayerFixture, StopGroupEndsAQueuedOrPlayingBeatAtTheNextBar)
{
    Recorder recorder;
    auto& queued = player.buffers[4];
    queued.state = BufferNotes4::queued;
    queued.pad = 12;
    queued.page = 1;

    player.stopGroup (3);
    EXPECT_EQ (queued.state, BufferNotes4::stopping);
    // The player has not been started, so the next bar is bar 0. The buffer is not cleared at
    // once: it is marked as stopping and gets an end.
    EXPECT_EQ (queued.end, 0.0);
    EXPECT_EQ (recorder.events, (std::vector<std::array<int, 5>> { { 8, 3, 12, 4, 1 } }));

    // The second buffer of a pair plays after every other beat press; it stops as well.
    auto& second = player.buffers[5];
    second.playing = true;
    second.pad = 20;
    second.page = 0;
    player.stepPosition = 70.0;
    recorder.events.clear();

    // Goes through the event bus this time, which has to do the same as calling stopGroup()
    // directly.
    PlayerEvents::publish (PlayerEvent { PlayerEvent::stopBeatGroup, 3, 0, 0, 0 });
    EXPECT_EQ (second.end, 80.0);
    EXPECT_EQ (second.state, BufferNotes4::stopping);
    // Checked first, because the next line reads element 0.
    ASSERT_FALSE (recorder.events.empty());
    EXPECT_EQ (recorder.events[0], (std::array<int, 5> { 8, 3, 20, 5, 0 }));

    // Nothing without a pad, a queued or a playing beat, or a group.
    recorder.events.clear();
    // Buffer 6 belongs to group 4 and is playing, but its pad is still -1, so there is nothing to
    // announce and its end stays unset.
    player.buffers[6].playing = true;
    player.stopGroup (4);
    player.stopGroup (0);
    player.stopGroup (9);
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_EQ (player.buffers[6].end, -1.0);
}

TEST_F (BeatPlayerFixture, ChannelsFollowTheGroupSettings)
{
    // Without a setting, group g plays on channel g + 3.
    EXPECT_EQ (player.getGroupChannel (1), 4);
    EXPECT_EQ (player.getGroupChannel (8), 11);

    // Changes apply at once, without a new player, and are held to the MIDI channels 1 to 16: 0
    // becomes 1 and 20 becomes 16.
    context.settings.setProperty (id_group3ch, 0, nullptr);
    EXPECT_EQ (player.getGroupChannel (3), 1);
    context.settings.setProperty (id_group3ch, 20, nullptr);
    EXPECT_EQ (player.getGroupChannel (3), 16);
    context.settings.setProperty (id_group3ch, 9, nullptr);
    EXPECT_EQ (player.getGroupChannel (3), 9);

    context.settings.setProperty (id_group2ch, 7, nullptr);
    BeatPlayerProcessor another (context);
    EXPECT_EQ (another.getGroupChannel (2), 7) << "read at construction";
}

//==============================================================================
TEST (BeatPlayer, RenderedMidiFollowsTimingSwingAndVelocityForEachQuantisation)
{
    // One track hitting every step of an 8-step beat, swing 20, swung velocity 60 %, time
    // humanising 10, on group 2 (channel 10), played for two bars at 120 bpm from bar 0.
    for (int q : { 4, 8, 16, 32 })
    {
        SCOPED_TRACE (q);
        // Everything is made anew for each quantisation, so that both generators start again from
        // the same seed and no buffer carries over.
        Context context;
        juce::Random seeded (42), replay (42);
        BeatPlayerProcessor player (context);
        player.setRandom (&seeded);
        context.settings.setProperty (id_group2ch, 10, nullptr);

        player.startLocalPlay();
        const auto beat = oneTrack ({ 0, 1, 2, 3, 4, 5, 6, 7 }, "\"s\": 8, \"q\": " + juce::String (q) + ", \"w\": 20, \"sv\": 60",
                                    "\"n\": 38, \"u\": 10");
        ASSERT_TRUE (player.queueBeat (2, parseJson (beat), true, 5, 0));

        Transport transport (player);
        // Nine beats are two bars and one beat to spare, so that the last hit and its off are
        // rendered even when they come late. That is 9 * 24000 / 256, cut to 843 blocks.
        const auto played = transport.run ((int) (9.0 / (transport.beatsPerSample * Transport::blockSize)));

        // In sixteenths: 4 for quarter steps, 0.5 for 32nd steps. Two bars are 32 sixteenths,
        // hence 2 * q steps.
        const auto stepLength = 16.0 / q;
        const int steps = 2 * q; // two bars
        std::vector<MidiNote> ons, offs;

        for (int i = 0; i < steps; ++i)
        {
            const auto offBeat = i % 2 != 0;
            // One draw per step, in the order of the steps. The track humanises only its time, so
            // the velocity takes no draw from the generator.
            const auto jitter = (10.0 / 50.0) * replay.nextFloat() - 0.1;
            // With quarters, step 1 and a draw of 0.5, the jitter is 0 and the time is 4 + 20 *
            // 0.005 * 4 = 4.4 sixteenths, which is sample (1.1 + 0.01) * 24000 = 26640.
            const auto time = i * stepLength + (20.0 * (offBeat ? 0.005 : -0.005) + jitter) * stepLength;

            ons.push_back ({ transport.sampleOf (time), true, 10, 38, offBeat ? 60 : 100 });
            // The off follows a quarter of a sixteenth after the on, whatever the step length.
            offs.push_back ({ transport.sampleOf (time + 0.25), false, 10, 38, 0 });
        }

        const auto playedOns = onsOf (played);
        std::vector<MidiNote> playedOffs;
        std::copy_if (played.begin(), played.end(), std::back_inserter (playedOffs), [] (const MidiNote& n) { return ! n.on; });

        // More notes than expected are fine, as the spare beat can already hold hits of the next
        // pass.
        ASSERT_GE (playedOns.size(), ons.size());
        ASSERT_GE (playedOffs.size(), offs.size());

        for (size_t i = 0; i < ons.size(); ++i)
        {
            SCOPED_TRACE (i);

            // Ons and offs are paired by index, which works because each note ends before the next
            // one begins.
            for (auto [got, want] : { std::pair { playedOns[i], ons[i] }, std::pair { playedOffs[i], offs[i] } })
            {
                EXPECT_EQ (got.channel, want.channel);
                EXPECT_EQ (got.note, want.note);
                EXPECT_EQ (got.velocity, want.velocity);
                EXPECT_NEAR ((double) got.sample, (double) want.sample, 1.0) << "rounding may differ by a sample";
            }
        }
    }
}

TEST_F (BeatPlayerFixture, ANewBeatTakesOverAtTheBarWithoutDoubleHits)
{
    player.startLocalPlay();
    ASSERT_TRUE (player.queueBeat (1, parseJson (oneTrack ({ 0, 2, 4, 6, 8, 10, 12, 14 }, "\"s\": 16", "\"n\": 36")), true, 0, 0));

    Transport transport (player);
    auto notes = transport.runUntil (9.0);

    // Guards the numbers below: only from within the first bar is 16 the next bar line.
    ASSERT_GT (player.stepPosition.load(), 4.0);
    ASSERT_LT (player.stepPosition.load(), 16.0);
    // Takes the second buffer of the pair, so the old beat can play on to its end while the new
    // one waits. The end of one equals the start of the other, and as a span excludes its end, the
    // bar line belongs to the new beat alone.
    ASSERT_TRUE (player.queueBeat (1, parseJson (oneTrack ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }, "\"s\": 16", "\"n\": 38")), true, 1, 0));
    EXPECT_EQ (player.buffers[0].end, 16.0);
    EXPECT_EQ (player.buffers[1].start, 16.0);

    // Goes just past 32, so that the whole bar of the new beat is heard.
    const auto more = transport.runUntil (33.0);
    notes.insert (notes.end(), more.begin(), more.end());

    const auto bar = transport.sampleOf (16.0);

    for (const auto& n : onsOf (notes))
    {
        if (n.note == 36)
        {
            EXPECT_LT (n.sample, bar) << "the first beat ends at the bar";
        }
        else
            EXPECT_GE (n.sample, bar) << "the second begins there";
    }

    const auto ons = onsOf (notes);
    // Both beats have a hit on step 0, so a faulty handover would put two notes on this sample, or
    // none.
    EXPECT_EQ (std::count_if (ons.begin(), ons.end(), [bar] (const MidiNote& n) { return n.sample == bar; }), 1);
    // The eight even steps of one bar: no hit is lost before the change and none is added after
    // it.
    EXPECT_EQ (std::count_if (ons.begin(), ons.end(), [] (const MidiNote& n) { return n.note == 36; }), 8);
    EXPECT_TRUE (player.buffers[1].playing);
    EXPECT_FALSE (player.buffers[0].playing);
}

TEST_F (BeatPlayerFixture, OnePassBeatsAndStopBoxesEndAtTheirBar)
{
    player.startLocalPlay();
    // Eight steps last half a bar. This beat plays once and ends at 8, while the next one repeats
    // until it is stopped.
    ASSERT_TRUE (player.queueBeat (4, parseJson (oneTrack ({ 0, 4 }, "\"s\": 8")), false, 3, 0));
    ASSERT_TRUE (player.queueBeat (5, parseJson (oneTrack ({ 0, 4 }, "\"s\": 8", "\"n\": 40")), true, 4, 0));

    Transport transport (player);
    auto notes = transport.runUntil (2.0);

    Recorder recorder;
    // The event carries the pad given here, 33, and not pad 4 that the beat was queued with.
    player.stopPlayingAtBar (5, 33);
    EXPECT_EQ (recorder.events, (std::vector<std::array<int, 5>> { { 8, 5, 33, 8, 0 } }));
    EXPECT_EQ (player.buffers[8].end, 16.0);

    const auto more = transport.runUntil (40.0);
    notes.insert (notes.end(), more.begin(), more.end());

    std::vector<int> group4, group5;

    // By default group 4 is on channel 7 and group 5 on channel 8, and nothing else plays, so the
    // channel is enough to tell them apart.
    for (const auto& n : onsOf (notes))
        (n.channel == 7 ? group4 : group5).push_back ((int) n.sample);

    EXPECT_EQ (group4.size(), 2u) << "one pass of 8 sixteenths: steps 0 and 4";
    EXPECT_EQ (group5.size(), 4u) << "two passes until the bar at 16";
    // Statuses are asked for by buffer number; 6 is the first buffer of group 4, whose single pass
    // is over.
    EXPECT_EQ (player.getLedStatus (6), BufferNotes4::idle);
}

TEST_F (BeatPlayerFixture, StoppingReleasesEverySoundingNote)
{
    player.startLocalPlay();
    ASSERT_TRUE (player.queueBeat (1, parseJson (oneTrack ({ 0, 1, 2, 3 }, "\"s\": 4")), true, 0, 0));

    Transport transport (player);

    // Run until a note-on has just gone out and its off is still due.
    std::vector<MidiNote> notes;

    // A block whose last message is an on leaves that note sounding. The limit of 500 blocks,
    // about 21 sixteenths, keeps a silent player from looping forever; the checks after the loop
    // then fail.
    for (int i = 0; i < 500; ++i)
    {
        notes = transport.run (1);

        if (! notes.empty() && notes.back().on)
            break;
    }

    ASSERT_FALSE (notes.empty());
    ASSERT_TRUE (notes.back().on);

    player.stopLocalPlay();
    // Blocks are still rendered after the stop, as the pending off can only go out in a MIDI
    // buffer.
    const auto after = transport.run (4);

    ASSERT_EQ (after.size(), 1u);
    EXPECT_FALSE (after[0].on);
    EXPECT_EQ (after[0].note, notes.back().note);
    // The off comes at the very start of a block, not at the time it was first due.
    EXPECT_EQ (after[0].sample % Transport::blockSize, 0);

    // A restart sends the offs of the last run too.
    player.startLocalPlay();
    ASSERT_TRUE (player.queueBeat (1, parseJson (oneTrack ({ 0 }, "\"s\": 4")), true, 0, 0));
    // The window is 5 sixteenths long and the beat repeats after 4, so step 0 has to fall into it
    // at least once.
    const auto restarted = transport.runUntil (transport.beatAt (transport.block * Transport::blockSize) * 4.0 + 5.0);
    EXPECT_EQ (onsOf (restarted).size(), 1u) << "the new beat plays from where the transport stands";
}

TEST_F (BeatPlayerFixture, LedStatusesFollowTheBuffers)
{
    EXPECT_EQ (player.getLedStatus (0), BufferNotes4::idle) << "stopped";

    player.startLocalPlay();
    // Position 5 puts the start of the beat at 16, so it is still waiting when the status is read.
    player.stepPosition = 5.0;
    ASSERT_TRUE (player.queueBeat (1, parseJson (oneTrack ({ 0 })), true, 0, 0));
    EXPECT_EQ (player.getLedStatus (0), BufferNotes4::queued);

    Transport transport (player);
    // Goes past bar 16, where the queued buffer begins to play.
    transport.runUntil (17.0);
    EXPECT_EQ (player.getLedStatus (0), 5) << "playing without an end";

    player.stopGroup (1);
    EXPECT_EQ (player.getLedStatus (0), BufferNotes4::stopping) << "playing towards an end";
    // A number outside the buffers gives idle and does not read out of range.
    EXPECT_EQ (player.getLedStatus (-1), BufferNotes4::idle);
}

TEST_F (BeatPlayerFixture, PressesAndBlocksOnTheAudioThreadAllocateNothing)
{
    juce::String tracks;

    // 32 tracks fill the grid. In the step data 128 and 129 stand for one and two zeros, so steps
    // 0 to 2 are hit at 100 and step 4 at 50.
    for (int t = 0; t < 32; ++t)
        tracks << (t > 0 ? ", " : "") << "{\"n\": " << (35 + t) << ", \"e\": 10, \"u\": 10, \"d\": [100, 10, 100, 128, 100, 129, 100, 50]}";

    // Parsed before counting, because building the JSON tree allocates. The two beats differ in
    // quantisation, so that the rounds switch between short and long steps.
    const auto beat = parseJson ("{\"y\": \"Full\", \"s\": 16, \"q\": 32, \"w\": 30, \"g\": [" + tracks + "]}");
    const auto other = parseJson ("{\"y\": \"Other\", \"q\": 4, \"g\": [" + tracks + "]}");

    player.startLocalPlay();
    Transport transport (player);
    ASSERT_TRUE (player.queueBeat (1, beat, true, 0, 0));
    transport.run (2);

    const auto count = allocationsDuring ([&]
    {
        for (int round = 0; round < 20; ++round)
        {
            // Fills all eight groups in each round, which covers both fresh buffers and the
            // replacing of beats that still wait.
            for (int g = 1; g <= 8; ++g)
                player.queueBeat (g, round % 2 == 0 ? beat : other, round % 3 != 0, g, 0);

            transport.midi.clear();
            for (int b = 0; b < 8; ++b)
            {
                transport.midi.clear();
                // Called directly instead of through run(), which collects notes in a vector and
                // would itself be counted.
                player.renderBlock (transport.beatAt (transport.block * Transport::blockSize), transport.beatsPerSample,
                                    Transport::blockSize, transport.midi);
                ++transport.block;
            }

            player.stopGroup (round % 8 + 1);
            player.stopPlayingAtBar ((round + 3) % 8 + 1, 7);
        }
    });

    if (count < 0)
        GTEST_SKIP() << "allocations are counted only in AddressSanitizer builds";

    EXPECT_EQ (count, 0);
}

// Calls the player from two threads at once and checks no notes, as their timing differs from run
// to run. It passes when nothing crashes or hangs, and it gives a thread sanitizer overlapping
// accesses to look at.
TEST (BeatPlayerThreads, PressesAndTransportFromAnotherThreadWhileBlocksRender)
{
    Context context;
    BeatPlayerProcessor player (context);
    const auto beat = parseJson (oneTrack ({ 0, 1, 2, 3, 5, 7 }, "\"s\": 8, \"q\": 32", "\"e\": 10, \"u\": 10"));
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        // Made inside the thread, so the clock and the MIDI buffer belong to the audio side alone;
        // the player is what the threads share, apart from the two atomics.
        Transport transport (player);

        while (! done.load())
        {
            transport.run (1);
            blocks.fetch_add (1);
        }
    });

    juce::Random random (3);

    // Waits for the first rendered block, so that the calls below really overlap with rendering.
    while (blocks.load() == 0)
        std::this_thread::yield();

    // Runs until both 400 calls have been made and 400 blocks rendered, so a slow audio thread
    // does not end the test early.
    for (int i = 0; i < 400 || blocks.load() < 400; ++i)
    {
        const auto group = random.nextInt (8) + 1;

        // The values 4 and 5 both fall to the default, so about a third of the calls queue a beat.
        switch (random.nextInt (6))
        {
            case 0: player.startLocalPlay(); break;
            case 1: player.stopLocalPlay(); break;
            case 2: player.stopGroup (group); break;
            case 3: player.stopPlayingAtBar (group, 1); break;
            default: player.queueBeat (group, beat, random.nextBool(), group, 0); break;
        }

        juce::ignoreUnused (player.getLedStatus (random.nextInt (16)), player.stepPosition.load());

        // A short rest now and then lets blocks be rendered between the bursts of calls.
        if (i % 50 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // The thread has to be joined before the test returns, as it uses the player and the flags on
    // this stack.
    done = true;
    audio.join();
}
