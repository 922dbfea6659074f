/*
 * Renders short arrangements through a real sequencer and mixer and checks the length, the frames
 * where clicks start, the level and the state left behind. The fixture's mixer, loop player and
 * renderer work on one shared context; a test puts boxes with loaded click audio into it, stores
 * timeline rows and then collects the blocks the renderer hands to its sink. Positions can be
 * compared as exact frames because a bar at 120 bpm is a whole number of frames at 44100 Hz. Other
 * tests put questions to the renderer about content and tempo without rendering at all.
 */
#include "project/OfflineRenderer.h"

#include "engine/LoopPlayerProcessor.h"
#include "engine/SamplePlayerProcessor.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "project/RenderTestSupport.h"
#include "support/ProjectFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace offline_renderer_test
{

namespace
{

using velmor::test::addLoadedSlot;
using velmor::test::setBox;
using velmor::test::setTimeline;

constexpr double rate = 44100.0;
constexpr int blockFrames = 512;
// Two seconds at 44100 Hz. 88200 / 512 is about 172.27, so the later bar lines fall inside a block
// and not at its start, which makes the exact onsets below a real check of placement within a
// block.
constexpr int framesPerBar = 88200;   // 120 bpm, 4 beats
constexpr int clickFrames = 2048;   // longer than a block, as real hits are

// A project with the sequencer and the mixer prepared as the audio device would, and
// audio whose only sound is a click at its first frame.
class OfflineRendering : public ::testing::Test
{
protected:
    OfflineRendering()
    {
        // Must stay at the tempo framesPerBar is worked out for, or each expected length and onset
        // below is off.
        context.settings.setProperty (id_bpm, 120, nullptr);
        context.sampleOverallVol = 100.0f;
        // 32 output channels make 16 stereo pairs, so pair index 15 is the last one a test can
        // use.
        mixer.prepareToPlay (rate, blockFrames, 32);
        player.prepareToPlay (rate, blockFrames);
    }

    // A slot whose audio is `frames` long with a click at frame 0, on output pair `pair`.
    void clickSlot (int id, int frames, int pair = 0)
    {
        // The slot is filled with 0.0, so the click written below is its only sound. `frames` must
        // be at least clickFrames, since the loop writes frames 0 to 2047; callers pass 4000 or
        // whole bars.
        const int index = addLoadedSlot (context, id, frames, rate, 0.0f);
        // Held to the end of the method, so the buffer and the slot's output pair both change
        // under the sample lock.
        const juce::ScopedLock sl (context.sampleLock);
        auto& audio = context.sampleBuffers[(size_t) index].audio;

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < clickFrames; ++i)
                audio.setSample (ch, i, 0.5f);

        context.getSample (id).outputPair = pair;
    }

    // The audio is cut for 120 bpm whatever `bpm` says: a bar at 90 bpm lasts 117600 frames, but
    // the box still gets 88200 frames for each bar. The click sits at frame 0, so its place at the
    // bar's start does not depend on that.
    void loopBox (int id, int group, int bars = 1, int bpm = 120)
    {
        setBox (context, id, { { id_type, 6 }, { id_id, id }, { id_group, group }, { id_length, bars },
                               { id_bpm, bpm }, { id_loop, true }, { id_name, "Loop" } });
        clickSlot (id, bars * framesPerBar);
    }

    void sampleBox (int id, int pair = 0)
    {
        // 4000 frames hold the whole click and end long before the next bar line, so each hit
        // gives an onset of its own.
        setBox (context, id, { { id_type, 5 }, { id_id, id }, { id_name, "Hit" } });
        clickSlot (id, 4000, pair);
    }

    // Each row lasts one bar. Under "l" the position picks the group: an id starts a loop that
    // runs on through empty rows, and -1 ends it. Under "s" are the samples hit on that row.
    void arrangement (const char* rows)
    {
        setTimeline (context, rows);
        context.updateTimes();
    }

    // A negative position switches that marker off and is stored as 0. Both flags and both
    // positions are written on each call, so a table of cases carries nothing over from the case
    // before.
    void markers (int start, int end)
    {
        context.settings.setProperty (id_timelineStartActive, start >= 0, nullptr);
        context.settings.setProperty (id_timelineStart, std::max (start, 0), nullptr);
        context.settings.setProperty (id_timelineEndActive, end >= 0, nullptr);
        context.settings.setProperty (id_timelineEnd, std::max (end, 0), nullptr);
    }

    // Renders into one buffer; the left channel is all the tests need.
    std::vector<float> render()
    {
        std::vector<float> out;
        // Reset here so that the value after a call belongs to that pass alone.
        maxBlock = 0;

        renderer.render ([&] (const juce::AudioBuffer<float>& block, int frames)
        {
            maxBlock = std::max (maxBlock, frames);
            // Only the first `frames` frames count. Five bars are 441000 frames, which is no
            // multiple of 512, so a pass also hands over a block that is not full.
            out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + frames);
            return true;
        });

        return out;
    }

    // Declaration order matters: the processors and the renderer take references to the members
    // above them, so the context is built first and destroyed last.
    Context context;
    SamplePlayerProcessor mixer { context };
    LoopPlayerProcessor player { context, context.settings, mixer, context.modalEvents };
    OfflineRenderer renderer { context, player, mixer };
    int maxBlock = 0;
};

TEST_F (OfflineRendering, TheArrangementPlaysOnItsBarLinesForExactlyItsLength)
{
    loopBox (1, 1);
    sampleBox (20);
    // The loop runs through the empty row 1, and the -1 in row 3 ends it. Rows 3 and 4 are silent
    // but still count towards the 441000 frames.
    arrangement (R"([{"l": [1]}, {}, {"s": [{"i": 20}]}, {"l": [-1]}, {}])");

    const auto audio = render();

    EXPECT_EQ ((int) audio.size(), 5 * framesPerBar) << "row 0 to the last row, nothing more";
    EXPECT_EQ (velmor::test::onsets (audio, 1.0e-9f, blockFrames), (std::vector<int> { 0, framesPerBar, 2 * framesPerBar }))
        << "the loop on bars 0 to 2 (the sample joins it on bar 2), silence after the run ends";
    EXPECT_EQ (maxBlock, blockFrames) << "handed over one device block at a time";
}

TEST_F (OfflineRendering, TheMarkersChooseTheRows)
{
    loopBox (1, 1);
    arrangement (R"([{"l": [1]}, {}, {}, {}, {}, {}])");

    struct Case { const char* what; int start, end; int bars; std::vector<int> onsetBars; };

    // The end marker is exclusive: 1 to 3 renders rows 1 and 2. Onsets count from the first
    // rendered bar, so a start at row 4 of 6 gives bars 0 and 1, with the loop from row 0 already
    // sounding. An end at 8 adds two silent bars after the six rows.
    const Case cases[] = {
        { "markers off: every row",                -1, -1, 6, { 0, 1, 2, 3, 4, 5 } },
        { "start marker only: from it to the end",  4, -1, 2, { 0, 1 } },
        { "both markers",                           1,  3, 2, { 0, 1 } },
        { "end marker past the rows: silence then", -1, 8, 8, { 0, 1, 2, 3, 4, 5 } },
        { "end before start: nothing",              3,  2, 0, {} },
        { "end at start: nothing",                  3,  3, 0, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        markers (c.start, c.end);
        const auto audio = render();
        EXPECT_EQ ((int) audio.size(), c.bars * framesPerBar);

        std::vector<int> expected;
        for (const int bar : c.onsetBars)
            expected.push_back (bar * framesPerBar);

        EXPECT_EQ (velmor::test::onsets (audio, 1.0e-9f, blockFrames), expected);
    }
}

TEST_F (OfflineRendering, EveryOutputPairIsInTheStereoResult)
{
    sampleBox (20, 0);
    sampleBox (21, 3);
    sampleBox (22, 15);
    arrangement (R"([{"s": [{"i": 20}]}, {"s": [{"i": 21}]}, {"s": [{"i": 22}]}, {}])");

    const auto audio = render();
    EXPECT_EQ (velmor::test::onsets (audio, 1.0e-9f, blockFrames), (std::vector<int> { 0, framesPerBar, 2 * framesPerBar }))
        << "voices on pairs 4 and 16 are heard";

    // The first frame of the first click. The checks below read the first frame of bars 1 and 2,
    // so a click that came even one frame late would compare silence with this level.
    const float level = audio[0];
    EXPECT_GT (level, 0.0f);
    EXPECT_FLOAT_EQ (audio[(size_t) framesPerBar], level) << "at the same level as pair 1";
    EXPECT_FLOAT_EQ (audio[(size_t) 2 * framesPerBar], level);
}

TEST_F (OfflineRendering, ThePlayersAndTheSwitchAreRestored)
{
    loopBox (1, 1);
    arrangement (R"([{"l": [1]}, {}])");

    int redraws = 0;
    const int id = context.launchpadData.subscribe ([&] { ++redraws; });
    // Set once, before both passes: the first render has to clear the pads, and the second has to
    // leave them clear.
    context.launchpadData.flashing[3] = true;
    context.launchpadData.pulsing[5] = true;
    context.launchpadData.stopStates[0] = 1;

    for (const bool active : { false, true })
    {
        SCOPED_TRACE (active ? "arrangement on" : "arrangement off");
        context.settings.setProperty (id_timelineActive, active, nullptr);
        // Zeroed after the switch is written, so that only redraws caused by the render are
        // counted.
        redraws = 0;

        EXPECT_EQ (render().size(), 2u * framesPerBar);
        EXPECT_EQ ((bool) context.settings[id_timelineActive], active);
        EXPECT_FALSE (player.getTransport().running);
        EXPECT_EQ (player.getCurrentAction (1).state, GroupAction::none);
        EXPECT_EQ (player.getPendingAction (1).state, GroupAction::none);
        EXPECT_FALSE (context.getSample (1).playing || context.getSample (1).tailPlaying) << "every voice stopped";
        EXPECT_FALSE (context.launchpadData.flashing[3] || context.launchpadData.pulsing[5]);
        EXPECT_EQ (context.launchpadData.stopStates[0], 0);
        EXPECT_GE (redraws, 1) << "the pads redraw";
    }

    // The callback refers to the local counter, while the context lives on until the fixture is
    // destroyed.
    context.launchpadData.unsubscribe (id);
}

TEST_F (OfflineRendering, ASinkThatFailsStopsThePass)
{
    loopBox (1, 1);
    arrangement (R"([{"l": [1]}, {}, {}, {}])");

    int calls = 0;
    // The sink accepts calls 1 and 2 and refuses call 3, so 2 * 512 = 1024 frames count as written
    // and no fourth call follows.
    const auto written = renderer.render ([&] (const juce::AudioBuffer<float>&, int) { return ++calls < 3; });

    EXPECT_EQ (calls, 3);
    EXPECT_EQ (written, 2 * blockFrames) << "the refused block is not counted";
    EXPECT_FALSE (player.getTransport().running);
}

TEST_F (OfflineRendering, ContentIsAnyCoveredCell)
{
    loopBox (1, 1);
    sampleBox (20);

    struct Case { const char* what; const char* rows; bool content; };

    // Content goes by the cells alone: id 77 has no box in this project, yet its cell counts.
    const Case cases[] = {
        { "no rows",                    "[]",                                   false },
        { "empty rows",                 R"([{}, {}, {}])",                      false },
        { "a loop run",                 R"([{}, {"l": [1]}, {}])",              true },
        { "only a sample track",        R"([{}, {}, {"s": [{"i": 20}]}])",      true },
        { "a cell that cannot play",    R"([{"l": [0, 0, 77]}])",               true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        arrangement (c.rows);
        EXPECT_EQ (renderer.hasContent(), c.content);
    }
}

TEST_F (OfflineRendering, TheSlowestTempoPassesOverTemposThatCannotPlay)
{
    // Box 2 (130 bpm) plays beside box 1; the player's tempo is 110.
    struct Case { const char* what; juce::var bpm; int expected; };

    const Case cases[] = {
        { "the slower box",                         90,          90 },
        { "zero is passed over",                    0,           130 },
        { "negative is passed over",                -20,         130 },
        { "absurdly large is passed over",          1000000,     130 },
        { "text that is no number is passed over",  "fast",      130 },
        { "absent: the player's tempo",             juce::var(), 110 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setBox (context, 1, { { id_type, 6 }, { id_id, 1 }, { id_group, 1 }, { id_length, 1 }, { id_bpm, c.bpm } });
        setBox (context, 2, { { id_type, 6 }, { id_id, 2 }, { id_group, 2 }, { id_length, 1 }, { id_bpm, 130 } });

        // The key itself is taken out, so the box has no tempo at all. It then counts at the
        // player's 110, which is slower than the 130 of box 2.
        if (c.bpm.isVoid())
            BoxObjects::getBoxById (context.data, 1).getDynamicObject()->removeProperty (id_bpm);

        arrangement (R"([{"l": [1, 2]}, {}])");
        EXPECT_EQ (renderer.findSlowestTempo ({ 0, 2 }, 110), c.expected);
    }

    // The last case left box 1 without a tempo, so with box 2 at 0 the fallback has to answer.
    setBox (context, 2, { { id_bpm, 0 } });
    EXPECT_EQ (renderer.findSlowestTempo ({ 0, 2 }, 110), 110) << "no tempo that can play";
    EXPECT_EQ (renderer.findSlowestTempo ({ 5, 9 }, 110), 110) << "rows without cells";
    EXPECT_EQ (renderer.findSlowestTempo ({ 2, 1 }, 110), 110) << "an empty range";
}

TEST_F (OfflineRendering, TheSongKeepsItsStartTempo)
{
    // Sample boxes that carry a faster tempo than the song plays at, and a tempo left queued
    // by live playback: neither may shorten or slow the render.
    sampleBox (20);
    setBox (context, 20, { { id_bpm, 150 } });
    arrangement (R"([{"s": [{"i": 20}]}, {"s": [{"i": 20}]}, {"s": [{"i": 20}]}, {}])");
    // If the queued 90 were used, four bars would take 470400 frames, and at the box's 150 only
    // 282240. The right answer is 352800.
    player.changeNextBpm (90);

    const auto audio = render();

    EXPECT_EQ ((int) audio.size(), 4 * framesPerBar) << "four bars at the song's 120 bpm";
    EXPECT_EQ (velmor::test::onsets (audio, 1.0e-9f, blockFrames), (std::vector<int> { 0, framesPerBar, 2 * framesPerBar }));
}

TEST_F (OfflineRendering, ATempoChangeInsideTheSongIsRenderedWhole)
{
    loopBox (1, 1, 1, 120);
    loopBox (2, 2, 1, 90);
    arrangement (R"([{"l": [1]}, {}, {"l": [-1, 2]}, {}])");

    const auto audio = render();
    // 4 * 44100 * 60 / 90 = 117600 frames, so the song should last 176400 + 235200 = 411600
    // frames, give or take one block.
    const int barAt90 = (int) std::lround (4 * rate * 60.0 / 90.0);

    // The tempo follows the sequencer, which moves it at the block that holds the bar line.
    EXPECT_NEAR ((double) audio.size(), 2 * framesPerBar + 2 * barAt90, blockFrames);
    // Only the number of onsets is checked, since the exact frame of the last two depends on where
    // in the block the tempo moved.
    EXPECT_EQ (velmor::test::onsets (audio, 1.0e-9f, blockFrames).size(), 4u);
}

} // namespace

} // namespace offline_renderer_test
