/*
 * Tests how Context turns the stored arrangement into what playback uses: the sorted list of
 * sample starts, the grid of runs, and additional slots through which one loop box can sound in
 * several groups. The usual path is to fill the model with boxes and a timeline, call updateTimes,
 * then read the results. Loop groups take columns 0 to 7 of a row and sample tracks follow from
 * column 8. A voice's slot id is its group times 512 plus the box id, and groups count from 1.
 * Calls from other threads leave only a request, which updateTimesIfRequested carries out later.
 */
#include "state/Context.h"
#include "state/Ids.h"
#include "support/AllocationCounter.h"
#include "support/ProjectFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

namespace
{

using velmor::test::addLoadedSlot;
using velmor::test::allocationsDuring;
using velmor::test::setBox;
using velmor::test::setTimeline;

// Each test gets its own Context from the fixture, so slots and settings do not carry over from
// one test to the next.
class TimelineCache : public ::testing::Test
{
protected:
    // Makes a loop box of length 1 together with a loaded slot under the same id. The slot
    // matters, because a run whose box has none gets no voice.
    void loopBox (int id, int group, int bpm = 120)
    {
        setBox (context, id, { { id_type, 6 }, { id_id, id }, { id_group, group }, { id_length, 1 }, { id_bpm, bpm } });
        addLoadedSlot (context, id, 1000);
    }

    // With off set, the sample stops at note off, which adds a release entry to the list of
    // starts. The slot's 88200 samples fill exactly one 4/4 bar at 120 bpm, the figure that the
    // tempo test builds on.
    void sampleBox (int id, bool off = false)
    {
        setBox (context, id, { { id_type, 5 }, { id_id, id }, { id_off, off } });
        addLoadedSlot (context, id, 88200);
    }

    // Sorted, because the tests care about which slots exist and not about their order in the
    // vector.
    std::vector<int> slotIds() const
    {
        std::vector<int> ids;

        for (const auto& slot : context.sampleSlots)
            ids.push_back (slot.id);

        std::sort (ids.begin(), ids.end());
        return ids;
    }

    Context context;
};

TEST_F (TimelineCache, SampleStartsAreSortedBeatTimes)
{
    sampleBox (20, true);
    sampleBox (21);
    // The first two rows are empty, so that the starts fall in rows 2 and 3 and their times show
    // the row number at work. Id 99 in the last row names a box that was never filled.
    setTimeline (context, "[{}, {}, {\"s\": [{\"i\": 21}, {}, {\"i\": 21, \"v\": 60}]},"
                          " {\"s\": [{}, {\"i\": 20, \"s\": 0.5}]}, {\"s\": [{\"i\": 99}]}]");

    context.updateTimes();

    // Two starts in row 2, one in row 3 and the release of box 20 make 4; the unknown id 99 adds
    // none.
    ASSERT_EQ (context.timelineSampleCount, 4);
    ASSERT_EQ (context.timelineSamples.size(), 4u);

    // Two starts at beat 8 on tracks 1 and 3, in either order.
    EXPECT_EQ (context.timelineSamples[0].time, 8.0);
    EXPECT_EQ (context.timelineSamples[1].time, 8.0);
    // The sum holds for either order of the two simultaneous starts: one has the default velocity
    // 100, the other its own 60.
    EXPECT_EQ (context.timelineSamples[0].velocity + context.timelineSamples[1].velocity, 100 + 60);

    // A row lasts four beats and the shift is a fraction of a row: (3 + 0.5) * 4 = 14.
    EXPECT_EQ (context.timelineSamples[2].time, 14.0) << "row 3 with shift 0.5 in 4/4";
    EXPECT_EQ (context.timelineSamples[2].slotId, 20);
    EXPECT_EQ (context.timelineSamples[2].velocity, 100);
    // The release is an entry of its own with velocity 0, at 14 + 4 = 18.
    EXPECT_EQ (context.timelineSamples[3].time, 18.0) << "a box that stops on note off is released 4 beats later";
    EXPECT_EQ (context.timelineSamples[3].velocity, 0);

    EXPECT_TRUE (context.timelineRuns[4][8].error) << "the error cell stays in the runs, out of the starts";
}

TEST_F (TimelineCache, MutedTracksAndTheMetre)
{
    sampleBox (20);
    setTimeline (context, "[{}, {\"s\": [{}, {\"i\": 20}]}]");

    // Track index 9 is the second sample track, as the eight loop groups come first; the sample is
    // placed in that track's cell.
    context.trackPlays.set (9, false);
    context.updateTimes();
    EXPECT_EQ (context.timelineSampleCount, 0);
    EXPECT_TRUE (context.timelineRuns[1][9].active) << "the run stays for the painter";
    EXPECT_FALSE (context.timelinePlayback.plays (9));

    context.trackPlays.set (9, true);
    context.settings.setProperty (id_timeSigNumerator, 3, nullptr);
    context.updateTimes();
    ASSERT_EQ (context.timelineSampleCount, 1);
    // With three beats to the bar, row 1 begins at beat 3 and no longer at 4.
    EXPECT_EQ (context.timelineSamples[0].time, 3.0);
    EXPECT_TRUE (context.timelinePlayback.plays (9));
}

TEST_F (TimelineCache, ExtraVoiceSlotsFollowTheRuns)
{
    loopBox (5, 1);
    loopBox (512, 1);
    // The last slot is that of box 512, added just before. Its gain must pass to the voices copied
    // from it, its playing flag must not.
    context.sampleSlots.back().gainLeft = 0.25f;
    context.sampleSlots.back().playing = true;

    SampleData preview;
    preview.id = previewSlotId;
    context.sampleSlots.push_back (preview);

    setTimeline (context, "[{\"l\": [0, 0, 5, 0, 0, 0, 0, 512]}, {\"l\": [0, 512]}]");
    context.updateTimes();

    // Group 3 plays box 5: 3 * 512 + 5 = 1541. Box 512 plays in groups 8 and 2: 8 * 512 + 512 =
    // 4608 and 2 * 512 + 512 = 1536. The boxes' own slots and the preview remain beside them.
    EXPECT_EQ (slotIds(), (std::vector<int> { 5, 512, 1536, 1541, 4608, previewSlotId }));

    const auto& copy = context.getSample (4608);
    EXPECT_EQ (copy.bufferIndex, context.getSample (512).bufferIndex) << "box 512's voice for group 8";
    EXPECT_EQ (copy.gainLeft, 0.25f);
    EXPECT_FALSE (copy.playing) << "a new voice is idle";
    EXPECT_EQ (copy.end, 1000);

    // Deleting the runs removes their voices, box 512's last one included; the preview stays.
    setTimeline (context, "[{\"l\": [0, 512]}]");
    // Only the run of box 512 in group 2 is left, so 1541 and 4608 go and 1536 stays.
    context.updateTimes();
    EXPECT_EQ (slotIds(), (std::vector<int> { 5, 512, 1536, previewSlotId }));

    setTimeline (context, "[]");
    context.updateTimes();
    // Without runs no voice is needed, yet the boxes' own slots stay loaded.
    EXPECT_EQ (slotIds(), (std::vector<int> { 5, 512, previewSlotId }));
    EXPECT_EQ (context.timelineRuns.size(), 0);
    EXPECT_EQ (context.timelineSampleCount, 0);
}

// Once a box is loaded again, its voices in other groups play the new audio: box 512's too
// (1024 and 4608), never the preview slot, and a voice whose box has no slot keeps what it had.
TEST_F (TimelineCache, ExtraVoicesFollowTheirBoxLoadedAgain)
{
    const int own3 = addLoadedSlot (context, 3, 700);
    const int own512 = addLoadedSlot (context, 512, 900);
    addLoadedSlot (context, 1, 50); // box 1: the box the preview's id would name as a box voice

    // Remembers the buffer each voice had at first, for the two slots that must come through
    // unchanged. The ids are group * 512 + box: 515 is 512 + 3, 1539 is 3 * 512 + 3, and 519 is
    // 512 + 7.
    std::map<int, int> before;
    for (const int id : { 515, 1539, 1024, 4608, 519, previewSlotId })
        before[id] = addLoadedSlot (context, id, 10);

    context.repointExtraVoices();

    struct Row
    {
        int slot, buffer, end;
        const char* shows;
    };

    // Box 512 is the awkward case: 1024 is a multiple of 512, so taking the plain remainder would
    // give box 0 where 512 is meant.
    const Row rows[] = {
        { 515, own3, 700, "515 is box 3's voice" },
        { 1539, own3, 700, "1539 is box 3's voice" },
        { 1024, own512, 900, "1024 is box 512's voice" },
        { 4608, own512, 900, "4608 is box 512's last voice" },
        { 519, before[519], 10, "box 7 has no slot of its own" },
        { previewSlotId, before[previewSlotId], 10, "the preview keeps its sound" },
    };

    // The slots are read under the lock that guards them.
    const juce::ScopedLock sl (context.sampleLock);

    for (const auto& row : rows)
    {
        EXPECT_EQ (context.getSample (row.slot).bufferIndex, row.buffer) << row.shows;
        EXPECT_EQ (context.getSample (row.slot).end, row.end) << row.shows;
    }
}

TEST_F (TimelineCache, RunsWithoutABaseSlotGetNoVoice)
{
    setBox (context, 6, { { id_type, 6 }, { id_group, 1 } });
    addLoadedSlot (context, 6 + 512, 1000);   // the value itself is loaded, the box's own slot is not
    setTimeline (context, "[{\"l\": [0, 0, 518]}]");

    context.updateTimes();
    // The cell in column 2 holds 518, which is reduced to box 6 and then numbered for group 3:
    // 1542.
    EXPECT_EQ (context.timelineRuns[0][2].id, 3 * 512 + 6);
    EXPECT_TRUE (slotIds().empty()) << "no voice for 1542 without slot 6; 518 is no run's voice";
}

TEST_F (TimelineCache, TheParseTempoComesFromTheArrangement)
{
    loopBox (1, 1, 90);
    loopBox (2, 1, 100);
    loopBox (3, 1, 300);
    sampleBox (20);
    context.settings.setProperty (id_bpm, 120, nullptr);

    // Reads the grid anew on each call, because every updateTimes may change it. It looks at the
    // sample in row 0, whose length in bars depends on the tempo used for the parse.
    const auto sampleBars = [this] { return context.timelineRuns[0][8].sampleBars; };

    // The sample stays in row 0 while rows 1 to 3 each start a loop with a different tempo, so the
    // start marker selects which tempo counts.
    setTimeline (context, "[{\"s\": [{\"i\": 20}]}, {\"l\": [1]}, {\"l\": [2]}, {\"l\": [3]}]");
    context.updateTimes();
    EXPECT_DOUBLE_EQ (sampleBars(), 1.0) << "arrangement off: the settings tempo";

    context.settings.setProperty (id_timelineActive, true, nullptr);
    context.updateTimes();
    // A bar lasts longer at 90 bpm, so the same sample covers less of it: 90 / 120 = 0.75.
    EXPECT_DOUBLE_EQ (sampleBars(), 0.75) << "the first loop run's 90 bpm";

    context.settings.setProperty (id_timelineStartActive, true, nullptr);
    context.settings.setProperty (id_timelineStart, 2, nullptr);
    context.updateTimes();
    EXPECT_DOUBLE_EQ (sampleBars(), 100.0 / 120.0) << "the first run from the start marker";

    context.settings.setProperty (id_timelineStart, 3, nullptr);
    context.updateTimes();
    // Row 3 holds the box with 300 bpm. It is out of range, so the settings' 120 applies again.
    EXPECT_DOUBLE_EQ (sampleBars(), 1.0) << "a box tempo outside 40 to 200 is not used";

    context.settings.setProperty (id_timelineStart, 9, nullptr);
    context.updateTimes();
    EXPECT_DOUBLE_EQ (sampleBars(), 1.0) << "a start outside the rows";
}

TEST_F (TimelineCache, LoopRunsCarryTheirBoxForThePlayer)
{
    loopBox (5, 2, 95);
    // Changes the length and the loop flag only; the tempo and group set by loopBox remain, as the
    // checks below expect.
    setBox (context, 5, { { id_length, 4 }, { id_loop, false } });
    setTimeline (context, "[{\"l\": [5]}, {}]");
    context.updateTimes();

    // Row 1 is empty in the arrangement, but the loop that began in row 0 is four long and still
    // covers it. The cell therefore carries the run's box and the row where it started.
    const auto& cell = context.timelinePlayback.cell (1, 0);
    EXPECT_EQ (cell.kind, BoxType::loop);
    // The id follows the column the box was placed in, group 1, although the box itself says group
    // 2, which is passed on separately below.
    EXPECT_EQ (cell.id, 512 + 5);
    EXPECT_EQ (cell.startRow, 0);
    EXPECT_EQ (cell.box.bpm, 95);
    EXPECT_EQ (cell.box.group, 2);
    EXPECT_EQ (cell.box.length, 4);
    EXPECT_FALSE (cell.box.loop);

    EXPECT_FALSE (context.timelinePlayback.cell (2, 0).active) << "outside the rows reads as empty";
    EXPECT_FALSE (context.timelinePlayback.cell (0, 12).active);
}

TEST_F (TimelineCache, OtherThreadsOnlyAskForARebuild)
{
    sampleBox (20);
    setTimeline (context, "[{\"s\": [{\"i\": 20}]}]");

    int allocations = -1;
    std::thread loader ([&]
    {
        const auto ask = [&] { context.updateTimes(); };

        // A negative count means that allocations cannot be counted in this build; the direct call
        // makes sure that a request has been left for the steps below.
        if ((allocations = allocationsDuring (ask)) < 0)
            ask();
    });
    // The join comes before allocations and the cache are read, so the other thread has finished
    // with both.
    loader.join();

    EXPECT_EQ (context.timelineSampleCount, 0) << "nothing is parsed off the message thread";
    // Allows no allocation by the asking thread, and also accepts the negative value of a build
    // that does not count.
    EXPECT_LE (allocations, 0);

    // Carries out the waiting request on the test's own thread and uses it up, so the second call
    // further down finds none and keeps the old result.
    context.updateTimesIfRequested();
    EXPECT_EQ (context.timelineSampleCount, 1);

    setTimeline (context, "[]");
    context.updateTimesIfRequested();
    EXPECT_EQ (context.timelineSampleCount, 1) << "no request, no rebuild";
}

} // namespace
