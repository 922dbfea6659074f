/*
 * Plays made-up sources through the sample player and checks the mixed output frame by frame,
 * along with the voice flags and peaks left in the context. A rig holds one context and one
 * player; a test prepares the player, adds a source as a pool entry with a slot bound to it, then
 * starts, stops and mixes. Mixing behaviour is written as data: a row gives the set-up, the calls
 * in order and the levels expected at chosen frames, and one loop runs the rows. The other tests
 * cover start-up, preparing again, the activity bell, unknown slots and repeats.
 */
#include "engine/SamplePlayerProcessor.h"
#include "samples/SampleBuffer.h"
#include "state/Context.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <optional>
#include <vector>

namespace sample_player_processor_test
{

namespace
{

// An id, not a place in the table: the rig's slot is entry 0 with id 7, so a lookup by index would
// miss it.
constexpr int slotId = 7;

// A constant source makes the output level equal the gain applied, a ramp tells which source frame
// was read, and a stereo source shows swapped or merged sides.
enum class Source
{
    constant,   // every frame holds value
    ramp,       // frame i holds i / 1000
    stereo      // left channel value, right channel 2 * value
};

// The audio to generate for a slot. Rows fill it by position, so the order of the fields matters:
// { Source::constant, 1000, 1.0f, 600 } is an entry that states 1000 frames and holds 600.
struct SourceShape
{
    Source kind = Source::constant;
    int frames = 10000;
    float value = 1.0f;
    // Negative means the audio holds exactly frames; 0 counts as a real size.
    int framesHeld = -1;   // frames the audio really holds when it differs from frames (a resampled entry)
};

// One call on the player. Which fields count depends on kind: play reads all but mixChannels, loop
// ignores velocity and expectStarted, both stops read none, and mix reads mixChannels alone.
struct Step
{
    enum Kind { play, loop, stop, stopNow, mix };
    // mixStep relies on this default and sets no kind itself.
    Kind kind = mix;
    int velocity = 127;
    // An end of 0 stands for the slot's own end: playStep() on 1000 frames is expected to sound up
    // to frame 999. offset counts output frames into the next mixed block.
    juce::uint32 start = 0, end = 0, offset = 0;
    bool flag = false;            // repeat for play, restart for loop
    bool expectStarted = true;    // the result of play
    int mixChannels = 0;          // channels of the mixed block; 0 = the prepared count
};

// The defaults describe a full-velocity press of the whole sample that is expected to start.
// repeat and started reach flag and expectStarted by position, so reordering those two fields of
// Step would swap them without a compile error.
Step playStep (int velocity = 127, juce::uint32 start = 0, juce::uint32 end = 0, juce::uint32 offset = 0,
               bool repeat = false, bool started = true)
{
    return { Step::play, velocity, start, end, offset, repeat, started };
}
// The 127 merely fills its position: playLoop takes no velocity, and the rows expect a loop at
// full level even after a voice pressed at 64.
Step loopStep (juce::uint32 start, juce::uint32 offset, bool restart = false)
{
    return { Step::loop, 127, start, 0, offset, restart };
}
// A count below the prepared one, such as 2 after preparing 32, makes a block that lacks the
// channels of the higher pairs.
Step mixStep (int channels = 0)    { Step s; s.mixChannels = channels; return s; }
Step stopStep()                    { Step s; s.kind = Step::stop; return s; }
// Unlike stopStep, after which the rows expect a fading tail, this one must silence the voice and
// its tail by the next block.
Step stopNowStep()                 { Step s; s.kind = Step::stopNow; return s; }

// One expected output level. frame counts within its block: with 512-frame blocks, output frame
// 612 is block 1, frame 100.
struct Probe
{
    int block;      // index of the mixed block, from 0
    int channel;
    int frame;
    float expected;
};

// A whole scenario in one row. Rows are initialised by position, so a row that checks peaks must
// also spell out the pair, the volume, the gains and the flags before them. An empty optional
// leaves that piece of state unchecked.
struct MixCase
{
    const char* shows;
    double rate;
    int channels;
    int blockFrames;
    SourceShape source;
    // Run in order on one player, so a later step meets the voices the earlier ones left.
    std::vector<Step> steps;
    std::vector<Probe> probes;
    // Pair p stands for channels 2p and 2p + 1, so pair 3 is channels 6 and 7.
    int outputPair = 0;
    // In percent. The rows expect a value outside 0 to 200 to be held at the nearer limit, and a
    // value that is not a number to be silent.
    float masterPercent = 100.0f;
    float gainLeft = 1.0f, gainRight = 1.0f;
    std::optional<bool> playingAfter {};
    std::optional<bool> tailAfter {};
    // Compared after the last step. A voice on pair 15 is expected to leave both at 0 although
    // channels 30 and 31 carry level 1.
    std::optional<float> lastPeakLeft {}, lastPeakRight {};
};

// Levels of a linear end fade over `length` frames, `k` frames into it.
float fadeAt (int k, int length) { return 1.0f - (float) k / (float) length; }

// Expected levels follow from where a fade begins. At 44.1 kHz a fade lasts 441 frames, so a
// 1000-frame sample starts it at 1000 - 441 = 559: frame 559 is still at 1, frame 560 at fadeAt
// (1, 441) and frame 999 at fadeAt (440, 441). A block boundary does not reset the count: with
// 700-frame blocks, frame 699 is step 140 and frame 0 of the next block is step 141. A voice
// stopped or pressed again at full level instead starts its fade at frame 0 of the next block.
std::vector<MixCase> mixCases()
{
    // Where voices overlap, their levels add: a second press on a constant source gives 2.0 at
    // frame 0 of the next block, 1 from the new voice and 1 from the tail of the old one. The
    // entry that states 1000 frames and holds 600 fades from 600 - 441 = 159, so its second
    // 512-frame block opens at step 512 - 159 = 353 and is silent from frame 600 - 512 = 88. On a
    // ramp a level names its source frame: 0.411 at output frame 511 is frame 411, after an offset
    // of 100.
    const int block = 1000;
    // The repeating row plays 1000 frames in blocks of 700, so the source ends 300 frames into
    // block 1; the rest of that block stays silent and the restart waits for block 2. The row that
    // stops a stopped slot uses 256-frame blocks so that the fade spans two of them: steps 0 to
    // 255, then 256 to 440, with silence from frame 441 - 256 = 185.
    return {
        { "at 44.1 kHz a sample played to its end fades over its last 441 frames",
          44100.0, 2, block, { Source::constant, 1000 }, { playStep(), mixStep(), mixStep() },
          { { 0, 0, 558, 1.0f }, { 0, 0, 559, 1.0f }, { 0, 1, 560, fadeAt (1, 441) },
            { 0, 0, 999, fadeAt (440, 441) }, { 1, 0, 0, 0.0f } },
          0, 100.0f, 1.0f, 1.0f, false, false },
        { "at 48 kHz the same end fade lasts 480 frames",
          48000.0, 2, block, { Source::constant, 1000 }, { playStep(), mixStep() },
          { { 0, 0, 519, 1.0f }, { 0, 0, 520, 1.0f }, { 0, 0, 521, fadeAt (1, 480) }, { 0, 1, 999, fadeAt (479, 480) } } },
        { "a sample cut at a loud frame still fades over 441 frames, the longer of declick and fade",
          44100.0, 2, block, { Source::constant, 5000 }, { playStep (127, 0, 1000), mixStep() },
          { { 0, 0, 558, 1.0f }, { 0, 0, 560, fadeAt (1, 441) }, { 0, 0, 999, fadeAt (440, 441) } } },
        { "a sample shorter than the fade is faded over its whole length from level 1, also when replayed",
          44100.0, 2, block, { Source::constant, 300 }, { playStep(), mixStep(), playStep(), mixStep() },
          { { 0, 0, 0, 1.0f }, { 0, 0, 299, fadeAt (299, 441) }, { 0, 0, 300, 0.0f },
            { 1, 0, 0, 1.0f }, { 1, 0, 299, fadeAt (299, 441) } } },
        { "a voice started at offset 100 sounds from frame 100 and continues from frame 0 of the next block",
          44100.0, 2, 512, { Source::ramp, 4096 }, { playStep (127, 0, 0, 100), mixStep(), mixStep() },
          { { 0, 0, 99, 0.0f }, { 0, 0, 100, 0.0f }, { 0, 1, 101, 0.001f }, { 0, 0, 511, 0.411f },
            { 1, 0, 0, 0.412f }, { 1, 1, 511, 0.923f } } },
        { "master 50 and velocity 64 mix a gain-1 voice at 0.5 x 64/127",
          44100.0, 2, 512, { Source::constant, 4096 }, { playStep (64), mixStep() },
          { { 0, 0, 0, 0.5f * 64.0f / 127.0f }, { 0, 1, 300, 0.5f * 64.0f / 127.0f } },
          0, 50.0f, 1.0f, 1.0f, true, false, 0.5f * 64.0f / 127.0f, 0.5f * 64.0f / 127.0f },
        { "master 200 %, the top of the volume knob, doubles the gain",
          44100.0, 2, 512, { Source::constant, 4096, 0.25f }, { playStep(), mixStep() },
          { { 0, 0, 0, 0.5f }, { 0, 1, 511, 0.5f } }, 0, 200.0f },
        { "a master volume past the knob's range, as from a damaged saved state, is held at 200 %",
          44100.0, 2, 512, { Source::constant, 4096, 0.25f }, { playStep(), mixStep() },
          { { 0, 0, 0, 0.5f }, { 0, 1, 511, 0.5f } }, 0, 10000.0f },
        { "a negative master volume is silent instead of inverting the output",
          44100.0, 2, 512, { Source::constant, 4096 }, { playStep(), mixStep() },
          { { 0, 0, 0, 0.0f }, { 0, 1, 511, 0.0f } }, 0, -50.0f, 1.0f, 1.0f, true, false, 0.0f, 0.0f },
        { "a master volume that is not a number is silent",
          44100.0, 2, 512, { Source::constant, 4096 }, { playStep(), mixStep() },
          { { 0, 0, 0, 0.0f }, { 0, 1, 511, 0.0f } }, 0, std::numeric_limits<float>::quiet_NaN(),
          1.0f, 1.0f, true, false, 0.0f, 0.0f },
        { "left and right gains apply to their own side and the peaks follow them",
          44100.0, 2, 512, { Source::constant, 4096 }, { playStep(), mixStep() },
          { { 0, 0, 10, 0.25f }, { 0, 1, 10, 0.75f } },
          0, 100.0f, 0.25f, 0.75f, true, false, 0.25f, 0.75f },
        { "with 2 output channels pair 1 is refused and nothing sounds; the peaks stay 0",
          44100.0, 2, 512, { Source::constant, 4096 }, { playStep (127, 0, 0, 0, false, false), mixStep() },
          { { 0, 0, 0, 0.0f }, { 0, 1, 0, 0.0f } },
          1, 100.0f, 1.0f, 1.0f, false, false, 0.0f, 0.0f },
        { "a negative output pair is refused instead of writing before the first channel",
          44100.0, 2, 512, { Source::constant, 4096 }, { playStep (127, 0, 0, 0, false, false), mixStep() },
          { { 0, 0, 0, 0.0f } }, -1, 100.0f, 1.0f, 1.0f, false, false },
        { "on 32 channels pair 15 plays on channels 30 and 31 only",
          44100.0, 32, 512, { Source::constant, 4096 }, { playStep(), mixStep() },
          { { 0, 30, 0, 1.0f }, { 0, 31, 511, 1.0f }, { 0, 0, 0, 0.0f }, { 0, 29, 0, 0.0f } },
          15, 100.0f, 1.0f, 1.0f, true, false, 0.0f, 0.0f },
        { "a stereo source keeps its sides on pair 3 of 32 channels",
          44100.0, 32, 512, { Source::stereo, 4096, 0.25f }, { playStep(), mixStep() },
          { { 0, 6, 0, 0.25f }, { 0, 7, 0, 0.5f } }, 3 },
        { "a voice whose pair the block lacks is stopped",
          44100.0, 32, 512, { Source::constant, 4096 }, { playStep(), mixStep (2) },
          { { 0, 0, 0, 0.0f }, { 0, 1, 0, 0.0f } }, 5, 100.0f, 1.0f, 1.0f, false, false },
        { "a repeating voice ending at frame 300 stays silent to the block's end and restarts at velocity 127",
          44100.0, 2, 700, { Source::constant, 1000 }, { playStep (64, 0, 0, 0, true), mixStep(), mixStep(), mixStep() },
          { { 0, 0, 0, 64.0f / 127.0f }, { 1, 0, 299, 64.0f / 127.0f * fadeAt (440, 441) },
            { 1, 0, 300, 0.0f }, { 1, 1, 699, 0.0f }, { 2, 0, 0, 1.0f }, { 2, 1, 558, 1.0f } },
          0, 100.0f, 1.0f, 1.0f, true },
        { "pressing a playing pad again starts at full level while the old voice fades within 441 frames",
          44100.0, 2, 512, { Source::constant, 10000 }, { playStep(), mixStep(), playStep(), mixStep(), mixStep() },
          { { 1, 0, 0, 2.0f }, { 1, 0, 100, 1.0f + fadeAt (100, 441) }, { 1, 1, 440, 1.0f + fadeAt (440, 441) },
            { 1, 0, 441, 1.0f }, { 2, 0, 0, 1.0f } },
          0, 100.0f, 1.0f, 1.0f, true, false },
        { "retriggered inside its end fade, the tail carries on from the level reached instead of jumping to 1",
          44100.0, 2, 700, { Source::constant, 1000 }, { playStep(), mixStep(), playStep(), mixStep() },
          { { 0, 0, 699, fadeAt (140, 441) },
            { 1, 0, 0, 1.0f + fadeAt (141, 441) }, { 1, 0, 299, 1.0f + fadeAt (141 + 299, 441) }, { 1, 0, 300, 1.0f } } },
        { "stopSample fades the voice over 441 frames, then it is silent",
          44100.0, 2, 512, { Source::constant, 10000 }, { playStep(), mixStep(), stopStep(), mixStep(), mixStep() },
          { { 1, 0, 0, 1.0f }, { 1, 0, 200, fadeAt (200, 441) }, { 1, 1, 440, fadeAt (440, 441) }, { 1, 0, 441, 0.0f },
            { 2, 0, 0, 0.0f } },
          0, 100.0f, 1.0f, 1.0f, false, false },
        { "stopSample on a stopped slot leaves its fading tail as it is",
          44100.0, 2, 256, { Source::constant, 10000 }, { playStep(), mixStep(), stopStep(), mixStep(), stopStep(), mixStep() },
          { { 1, 0, 255, fadeAt (255, 441) }, { 2, 0, 0, fadeAt (256, 441) }, { 2, 0, 184, fadeAt (440, 441) },
            { 2, 0, 185, 0.0f } } },
        { "stopNow silences main voice and tail within the next block",
          44100.0, 2, 512, { Source::constant, 10000 }, { playStep(), mixStep(), playStep(), stopNowStep(), mixStep() },
          { { 1, 0, 0, 0.0f }, { 1, 1, 300, 0.0f } }, 0, 100.0f, 1.0f, 1.0f, false, false, 0.0f, 0.0f },
        { "playLoop with offset 0 on a playing slot replaces the voice without a tail",
          44100.0, 2, 512, { Source::ramp, 10000 }, { playStep(), mixStep(), loopStep (2000, 0), mixStep() },
          { { 1, 0, 0, 2.0f }, { 1, 1, 100, 2.1f } }, 0, 100.0f, 1.0f, 1.0f, true, false },
        { "playLoop with restart set replaces the voice without a tail",
          44100.0, 2, 512, { Source::ramp, 10000 }, { playStep(), mixStep(), loopStep (2000, 100, true), mixStep() },
          { { 1, 0, 0, 0.0f }, { 1, 0, 100, 2.0f } }, 0, 100.0f, 1.0f, 1.0f, true, false },
        { "playLoop at a bar inside the block runs the old voice up to the new one, fading, then the new one",
          44100.0, 2, 512, { Source::constant, 10000 }, { playStep (64), mixStep(), loopStep (100, 100), mixStep() },
          { { 1, 0, 0, 64.0f / 127.0f }, { 1, 0, 99, 64.0f / 127.0f * fadeAt (99, 441) + 0.0f },
            { 1, 0, 100, 1.0f }, { 1, 1, 511, 1.0f } } },
        { "a start beyond the end gives a voice that stops silently in its first block",
          44100.0, 2, 512, { Source::constant, 1000 }, { playStep (127, 5000), mixStep() },
          { { 0, 0, 0, 0.0f } }, 0, 100.0f, 1.0f, 1.0f, false, false, 0.0f, 0.0f },
        { "an entry holding fewer frames than its length is read only as far as it goes",
          44100.0, 2, 512, { Source::constant, 1000, 1.0f, 600 }, { playStep(), mixStep(), mixStep() },
          { { 0, 0, 158, 1.0f }, { 0, 0, 160, fadeAt (1, 441) }, { 1, 0, 0, fadeAt (353, 441) },
            { 1, 0, 87, fadeAt (440, 441) }, { 1, 0, 88, 0.0f } },
          0, 100.0f, 1.0f, 1.0f, false, false },
        { "a block with no sounding voice keeps its cleared outputs and both peaks at 0",
          44100.0, 2, 512, { Source::constant, 1000 }, { mixStep() },
          { { 0, 0, 0, 0.0f } }, 0, 100.0f, 1.0f, 1.0f, false, false, 0.0f, 0.0f },
    };
}

struct PlayerRig
{
    Context context;
    // Built from context, so it has to be declared after it: members are constructed in this order
    // and destroyed in reverse.
    SamplePlayerProcessor player { context };

    // Stores a generated buffer in the pool and appends a slot that plays it. A mono source sounds
    // on both sides of the pair, so one channel is enough to tell gainLeft and gainRight apart.
    void addSource (const SourceShape& shape, int pair, float gainLeft, float gainRight)
    {
        SampleBuffer b;
        // Audio size and stated length can part here: with 1000 frames and 600 held, the audio
        // gets 600 while length and slot.end stay 1000, so the player has to limit its reading by
        // the audio itself.
        const int held = shape.framesHeld >= 0 ? shape.framesHeld : shape.frames;
        const int channels = shape.kind == Source::stereo ? 2 : 1;
        b.audio.setSize (channels, held);
        for (int i = 0; i < held; ++i)
        {
            const float v = shape.kind == Source::ramp ? (float) i / 1000.0f : shape.value;
            b.audio.setSample (0, i, v);
            // The right side is twice the left, so neither a swap nor a mono sum can pass as
            // correct.
            if (channels == 2)
                b.audio.setSample (1, i, 2.0f * v);
        }
        b.length = shape.frames;
        b.numChannels = channels;
        b.path = "/samples/test.wav";
        // The slot refers to its buffer by the index the pool returns, so the buffer has to be
        // stored first.
        const int index = SampleBufferPool::store (context.sampleBuffers, b);

        SampleData slot;
        slot.bufferIndex = index;
        slot.id = slotId;
        slot.end = shape.frames;
        slot.outputPair = pair;
        slot.gainLeft = gainLeft;
        slot.gainRight = gainRight;
        context.sampleSlots.push_back (slot);
    }
};

// Each row gets its own rig, so no voice, volume or peak carries over. The player is prepared
// before the steps, because prepareToPlay stops every voice. Blocks are collected while the steps
// run and probed afterwards; flags and peaks are read once, after the last step.
TEST (SamplePlayerProcessor, MixesVoicesWithTheirOffsetsGainsAndFades)
{
    for (const auto& c : mixCases())
    {
        // Adds the row's description to a failure below, since all rows share the same assertions.
        SCOPED_TRACE (c.shows);
        PlayerRig rig;
        rig.player.prepareToPlay (c.rate, c.blockFrames, c.channels);
        rig.context.sampleOverallVol = c.masterPercent;
        rig.addSource (c.source, c.outputPair, c.gainLeft, c.gainRight);

        std::vector<juce::AudioBuffer<float>> blocks;

        for (const auto& step : c.steps)
        {
            switch (step.kind)
            {
                case Step::play:
                    EXPECT_EQ (rig.player.playSample (slotId, (juce::uint8) step.velocity, step.start, step.end,
                                                      step.offset, step.flag),
                               step.expectStarted);
                    break;
                case Step::loop:    rig.player.playLoop (slotId, step.start, step.end, step.offset, step.flag); break;
                case Step::stop:    rig.player.stopSample (slotId); break;
                case Step::stopNow: rig.player.stopNow (slotId); break;
                case Step::mix:
                {
                    juce::AudioBuffer<float> out (step.mixChannels > 0 ? step.mixChannels : c.channels, c.blockFrames);
                    // A new AudioBuffer has undefined contents, and a block without a sounding
                    // voice is expected to come back as it was passed in, so without this the
                    // probes for 0 could read leftovers.
                    out.clear();
                    rig.player.processBlock (out);
                    blocks.push_back (out);
                    break;
                }
            }
        }

        for (const auto& p : c.probes)
        {
            // An ASSERT, because a block index out of range would make the next check read outside
            // the vector. A failure here ends the whole test, including the rows still to come.
            ASSERT_LT (p.block, (int) blocks.size());
            // The tolerance is far below one step of a fade, 1/441 or about 0.0023, and below one
            // ramp step of 0.001, so being off by a single frame fails.
            EXPECT_NEAR (blocks[(size_t) p.block].getSample (p.channel, p.frame), p.expected, 2.0e-5f)
                << "block " << p.block << ", channel " << p.channel << ", frame " << p.frame;
        }

        const auto& slot = rig.context.sampleSlots.front();
        // Asks whether the row states an expectation, not what it is: a row that expects false
        // still enters the branch.
        if (c.playingAfter)
        {
            EXPECT_EQ (slot.playing, *c.playingAfter);
        }
        if (c.tailAfter)
        {
            EXPECT_EQ (slot.tailPlaying, *c.tailAfter);
        }
        if (c.lastPeakLeft)
        {
            EXPECT_NEAR (rig.context.outputPeakLeft.load(), *c.lastPeakLeft, 1.0e-6f);
        }
        if (c.lastPeakRight)
        {
            EXPECT_NEAR (rig.context.outputPeakRight.load(), *c.lastPeakRight, 1.0e-6f);
        }
    }
}

struct StartupCase
{
    const char* shows;
    double rate;
    int blockFrames;
    enum Loader { idle, busy } loader;
    int blocksBeforeReady;   // -1 = never within the run
};

// Drives the check by block count, without waiting or loading a sample: the loader's busy flag and
// the pending flag are set by hand.
TEST (SamplePlayerProcessor, StartupCheckTurnsPendingIntoReady)
{
    const StartupCase cases[] = {
        { "44.1 kHz with 512-frame blocks checks every 8 blocks", 44100.0, 512, StartupCase::idle, 8 },
        { "48 kHz with 256-frame blocks checks every 18 blocks", 48000.0, 256, StartupCase::idle, 18 },
        { "blocks longer than 100 ms check every block", 44100.0, 8192, StartupCase::idle, 1 },
        { "a busy loader keeps the start-up pending", 44100.0, 512, StartupCase::busy, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        PlayerRig rig;
        rig.player.sampleLoader.busy = c.loader == StartupCase::busy;

        rig.player.prepareToPlay (c.rate, c.blockFrames, 2);
        juce::AudioBuffer<float> out (2, c.blockFrames);

        // The first block is checked before the load starts; the next check comes a period later.
        rig.player.processBlock (out);
        rig.player.startupPending = true;

        // Stays -1 when samplesReady is not set within the run, which is what the busy row
        // expects.
        int readyAfter = -1;
        // 40 blocks leave room past the longest expected period of 18, and stopping at the first
        // ready block makes readyAfter an exact count.
        for (int i = 1; i <= 40 && readyAfter < 0; ++i)
        {
            rig.player.processBlock (out);
            if (rig.player.samplesReady)
                readyAfter = i;
        }

        EXPECT_EQ (readyAfter, c.blocksBeforeReady);
        EXPECT_EQ (rig.player.startupPending.load(), c.blocksBeforeReady < 0);
    }
}

// The slot is pressed twice because in the mixing rows a second press leaves a tail beside the
// main voice, and preparing again has to clear both flags. The new channel count must replace the
// old one as well.
TEST (SamplePlayerProcessor, PrepareToPlayStopsEveryVoice)
{
    PlayerRig rig;
    rig.player.prepareToPlay (44100.0, 512, 2);
    rig.addSource ({ Source::constant, 10000 }, 0, 1.0f, 1.0f);
    ASSERT_TRUE (rig.player.playSample (slotId, 127, 0, 0, 0, false));
    ASSERT_TRUE (rig.player.playSample (slotId, 127, 0, 0, 0, false));

    rig.player.prepareToPlay (48000.0, 256, 4);

    const auto& slot = rig.context.sampleSlots.front();
    EXPECT_FALSE (slot.playing);
    EXPECT_FALSE (slot.tailPlaying);
    EXPECT_EQ (rig.player.outputChannels, 4);
}

// The views rest while nothing sounds: the mixer rings the activity bell when a voice starts
// or stops, not for every block a voice plays on.
TEST (SamplePlayerProcessor, RingsTheActivityBellWhenAVoiceStartsOrStops)
{
    // Declared before the rig and so destroyed after it: if an ASSERT returns early and
    // removeListener is skipped, the context still goes first and is not left with a dead
    // listener.
    struct Counter : ActivityBell::Listener
    {
        void activityStarted() override { ++calls; }
        int calls = 0;
    } counter;

    PlayerRig rig;
    rig.context.activity.addListener (&counter);
    rig.player.prepareToPlay (44100.0, 512, 2);
    // Long enough not to end by itself: the voice plays for fewer than ten 512-frame blocks, so a
    // stop in this test comes from stopNow.
    rig.addSource ({ Source::constant, 100000 }, 0, 1.0f, 1.0f);
    juce::AudioBuffer<float> out (2, 512);
    const auto mix = [&] { out.clear(); rig.player.processBlock (out); };
    // Reads the counter after running the message loop for a while, as the bell may reach its
    // listeners through a message and not inside processBlock.
    const auto callsAfterPumping = [&] { velmor::test::pumpMessages (50); return counter.calls; };

    // A silent block comes first, so a ring left over from the set-up is counted in the baseline
    // and not taken for the start of the voice.
    mix();
    const int idle = callsAfterPumping();

    ASSERT_TRUE (rig.player.playSample (slotId, 127, 0, 0, 0, false));
    mix();
    EXPECT_GT (callsAfterPumping(), idle) << "a voice started";

    // Taken after the pump above, so the ring for the start is already in the count that the next
    // five blocks are compared with.
    const int playing = counter.calls;
    for (int i = 0; i < 5; ++i)
        mix();
    EXPECT_EQ (callsAfterPumping(), playing) << "nothing new while it plays on";

    rig.player.stopNow (slotId);
    mix();
    EXPECT_GT (callsAfterPumping(), playing) << "the voice stopped";
    rig.context.activity.removeListener (&counter);
}

// Covers a known slot whose buffer index lies outside the pool as well as ids that no slot has, 0
// and a negative one among them. Starting must report false, and neither the slot nor voicesActive
// may show a voice afterwards.
TEST (SamplePlayerProcessor, UnknownSlotsAndSlotsWithoutBufferChangeNothing)
{
    PlayerRig rig;
    rig.player.prepareToPlay (44100.0, 512, 2);
    rig.addSource ({ Source::constant, 1000 }, 0, 1.0f, 1.0f);
    rig.context.sampleSlots.front().bufferIndex = 5;   // outside the pool

    EXPECT_FALSE (rig.player.playSample (slotId, 127, 0, 0, 0, false));
    EXPECT_FALSE (rig.player.playSample (slotId + 1, 127, 0, 0, 0, false));
    EXPECT_FALSE (rig.player.playSample (0, 127, 0, 0, 0, false));
    rig.player.playLoop (slotId, 0, 0, 0, false);
    rig.player.stopSample (4610);
    rig.player.stopNow (-1);

    EXPECT_FALSE (rig.context.sampleSlots.front().playing);
    EXPECT_FALSE (rig.player.voicesActive);
}

// The first slot is idle and the second is the one that plays, so a restart that looked the slot
// up by id could start the wrong one.
TEST (SamplePlayerProcessor, RepeatRestartsTheSlotThatEnded)
{
    // While a box reloads, its new slot sits beside the old one with the same id.
    PlayerRig rig;
    rig.player.prepareToPlay (44100.0, 512, 2);
    rig.addSource ({ Source::constant, 1000 }, 0, 1.0f, 1.0f);
    rig.context.sampleSlots.push_back (rig.context.sampleSlots.front());

    // Taken after the push_back, which may move the elements and would leave an earlier reference
    // dangling. The fields are set by hand because playSample takes an id, and both slots have the
    // same one.
    auto& second = rig.context.sampleSlots.back();
    second.playing = true;
    second.repeat = true;
    // With 900 of 1000 frames played, the voice ends 100 frames into the 512-frame block, so the
    // repeat falls within this one call.
    second.position = 900;
    second.velocity = 0.5f;

    juce::AudioBuffer<float> out (2, 512);
    out.clear();
    rig.player.processBlock (out);

    EXPECT_FALSE (rig.context.sampleSlots.front().playing);
    EXPECT_TRUE (rig.context.sampleSlots.back().playing);
    // Still 0 after the block: the repeat waits for the next block and does not fill the remaining
    // 412 frames. The velocity goes from 0.5 to full, as in the repeating row of the mix table.
    EXPECT_EQ (rig.context.sampleSlots.back().position, 0);
    EXPECT_EQ (rig.context.sampleSlots.back().velocity, 1.0f);
}

} // namespace

} // namespace sample_player_processor_test
