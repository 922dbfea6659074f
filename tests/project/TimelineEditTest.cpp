/*
 * Checks the edits that TimelineParser makes in the stored timeline: dropping, deleting, moving
 * and resizing loop runs, and setting sample cells. In a loop column a positive number starts a
 * run, 0 lets it go on and -1 is the stop marker that ends it. Tests fill a column or a whole
 * timeline, call one edit and compare the column as text, with "-" for a row that has no cell
 * there. After the timeline is replaced, the tests parse again before they edit.
 */
#include "project/TimelineParser.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "support/TimelineFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

using velmor::test::setTimeline;
using velmor::test::TimelineEdit;

TEST_F (TimelineEdit, DropLoopWritesTheRunAndItsStopMarkerOnly)
{
    setTimeline (context, "[{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}]");
    parse();

    // The run starts at row 3 and takes 4 rows, so its marker goes to row 3 + 4 = 7. Rows 4 to 6
    // still show "-", as no lists are made for them.
    parser().dropLoop (3, 0, 17, 4);

    EXPECT_EQ (column (0), "- - - 17 - - - -1 - - - - - - - -");
    EXPECT_EQ (juce::JSON::toString (context.data[id_timeline][3][id_l], true), "[17, 0, 0, 0, 0, 0, 0, 0]");
}

TEST_F (TimelineEdit, DropLoopLeavesOutTheMarkerPastTheEndOrOnABox)
{
    // 12 + 4 = 16 is one past the last row, 15, so there is no cell for a marker.
    parser().dropLoop (12, 1, 9, 4);   // ends exactly at the last row + 1
    parser().dropLoop (0, 1, 7, 12);   // a box already waits at row 12

    EXPECT_EQ (column (1), "7 0 0 0 0 0 0 0 0 0 0 0 9 0 0 0");
}

TEST_F (TimelineEdit, LengthsOfAnySizeEndPastTheRows)
{
    // Adding a start row such as 1 to this length does not fit in an int, so a plain sum could
    // wrap to a negative end row and let the run appear to fit.
    constexpr int huge = std::numeric_limits<int>::max();

    parser().dropLoop (1, 1, 7, huge);
    EXPECT_EQ (column (1), "0 7 0 0 0 0 0 0 0 0 0 0 0 0 0 0") << "no stop marker";

    setColumn (0, { 5, 0, -1 });
    EXPECT_FALSE (parser().willTargetLoopFit (0, 0, 0, 0, huge));
    EXPECT_FALSE (parser().willTargetLoopFit (0, 4, 0, 0, huge));

    parser().updateLoopLength (0, 0, 0, huge);
    EXPECT_EQ (column (0), "5 0 -1 0 0 0 0 0 0 0 0 0 0 0 0 0") << "a run that cannot fit stays";
}

TEST_F (TimelineEdit, DeleteLoopRepairsTheMarkers)
{
    struct Case
    {
        const char* shows;
        std::initializer_list<int> before;
        int row;
        const char* after;
    };

    // Deleting row 2 of 5 0 6 0 -1 removes the marker at row 4 and puts a new one at row 2, or
    // else run 5 would grow over the freed rows. In 5 -1 6 0 -1 run 5 is already closed at row 1,
    // so row 2 becomes 0.
    const Case cases[] = {
        { "the first run of a group: cleared with its stop marker", { 0, 5, 0, -1 }, 1,
          "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0" },
        { "a run right after another: the earlier run now ends there", { 5, 0, 6, 0, -1 }, 2,
          "5 0 -1 0 0 0 0 0 0 0 0 0 0 0 0 0" },
        { "a run after a stop marker: the cell becomes empty", { 5, -1, 6, 0, -1 }, 2,
          "5 -1 0 0 0 0 0 0 0 0 0 0 0 0 0 0" },
        { "a run followed by another: the next run is left alone", { 5, 0, 6 }, 0,
          "0 0 6 0 0 0 0 0 0 0 0 0 0 0 0 0" },
    };

    for (const auto& c : cases)
    {
        Context fresh;
        // Each case starts from a deep copy of a default model, so markers left by the case before
        // cannot affect it.
        context.data = fresh.data.clone();
        parse();
        setColumn (2, c.before);

        EXPECT_TRUE (parser().deleteLoop (c.row, 2)) << c.shows;
        EXPECT_EQ (column (2), c.after) << c.shows;
    }
}

TEST_F (TimelineEdit, CellsThatAreNotThereDoNotExist)
{
    setTimeline (context, "[{}, {\"l\": [{}, 0, -1]}, {\"s\": [{}, 5]}]");
    parse();

    EXPECT_FALSE (parser().loopExists (0, 0)) << "a row without a loop list";
    EXPECT_FALSE (parser().deleteLoop (0, 0));
    // Loop cells exist when they hold a number, even 0 or -1. Sample cells go the other way round:
    // an object counts, even an empty one, and a number does not.
    EXPECT_FALSE (parser().loopExists (1, 0)) << "a filler object is no loop";
    EXPECT_TRUE (parser().loopExists (1, 1)) << "0 counts";
    EXPECT_TRUE (parser().loopExists (1, 2)) << "-1 counts";
    EXPECT_FALSE (parser().loopExists (1, 3)) << "beyond the list";
    EXPECT_FALSE (parser().loopExists (7, 0)) << "beyond the rows";

    EXPECT_TRUE (parser().sampleExists (2, 8)) << "the empty object counts";
    EXPECT_FALSE (parser().sampleExists (2, 9)) << "a number is no sample cell";
    EXPECT_FALSE (parser().sampleExists (2, 7)) << "a loop column";
    EXPECT_FALSE (parser().timelineRowExists (3));
    EXPECT_FALSE (parser().deleteSample (0, 8));
}

TEST_F (TimelineEdit, ListsAreCreatedAndPaddedInPlace)
{
    setTimeline (context, "[{\"l\": [3]}, {}]");
    parse();

    auto loops = parser().getLoopArr (0);
    // The write goes through the returned list and is then looked for in the model, which proves
    // that the list is the model's own and not a copy.
    loops.getArray()->set (1, 9);

    EXPECT_EQ (juce::JSON::toString (context.data[id_timeline][0][id_l], true), "[3, 9, {}, {}, {}, {}, {}, {}]");
    EXPECT_EQ (parser().getSampleArr (1).size(), 4);
    EXPECT_TRUE (context.data[id_timeline][1].hasProperty (id_s));

    // A model without a timeline gets the default one first.
    context.data.getDynamicObject()->removeProperty (id_timeline);
    EXPECT_EQ (parser().getLoopArr (2).size(), 8);
    EXPECT_EQ (context.data[id_timeline].size(), 16);

    // A row outside the timeline gives a list that changes nothing.
    parser().getLoopArr (40).getArray()->set (0, 5);
    EXPECT_EQ (context.data[id_timeline].size(), 16);
}

TEST_F (TimelineEdit, DropAndDeleteSampleCells)
{
    // A velocity and shift of zero are left out of the cell, so only the box id is stored.
    parser().dropSample (2, 9, 12, 0, 0.0f);
    EXPECT_EQ (juce::JSON::toString (parser().getSample (2, 9), true), "{\"i\": 12}");

    parser().dropSample (2, 9, 12, 90, 0.25f);
    const auto cell = parser().getSample (2, 9);
    EXPECT_EQ ((int) cell[id_v], 90);
    EXPECT_EQ ((double) cell[id_s], 0.25);

    // Column 5 belongs to the loop groups; sample cells start at column 8.
    parser().dropSample (2, 5, 12, 0, 0.0f);
    EXPECT_FALSE (parser().sampleExists (2, 5));

    // Deleting leaves an empty object in place, so the cells after it keep their columns.
    EXPECT_TRUE (parser().deleteSample (2, 9));
    EXPECT_EQ (juce::JSON::toString (parser().getSample (2, 9), true), "{}");
}

TEST_F (TimelineEdit, WillTargetLoopFit)
{
    struct Case
    {
        const char* shows;
        std::initializer_list<int> cells;   // group 0, from row 0
        // A length of -1 asks to keep the run's present length.
        int source, target, length;
        bool fits;
    };

    // A marker is accepted only as the first target cell or when it is the run's own. Target 4 in
    // 5 0 -1 6 -1 0 0 covers -1 0 0 and fits; target 3 in 5 0 -1 0 -1 covers 0 -1 0 and does not.
    // Target 14 with length 4 needs rows 16 and 17, which read as markers.
    const Case cases[] = {
        { "empty target cells", { 5, 0, -1 }, 0, 6, 3, true },
        { "the first target cell is another run's stop marker", { 5, 0, -1, 6, -1, 0, 0 }, 0, 4, 3, true },
        { "a box in the target", { 5, 0, -1, 0, 0, 7 }, 0, 3, 3, false },
        { "a marker after an empty cell", { 5, 0, -1, 0, -1 }, 0, 3, 3, false },
        { "the run's own closing marker is skipped", { 5, 0, -1, 0, 0 }, 0, 0, 4, true },
        { "keeping the length inside another run that a marker ends", { 5, -1, 0, 7, 0, 0, 0, 0, -1 }, 0, 5, -1, false },
        { "keeping the length inside another run that a box ends", { 5, -1, 0, 7, 0, 0, 0, 0, 8 }, 0, 5, -1, true },
        { "keeping the length inside another run that reaches the end", { 5, -1, 0, 7 }, 0, 5, -1, true },
        { "keeping the length below a stop marker", { 5, -1, 0, 0 }, 0, 3, -1, true },
        { "rows outside the arrangement read as stop markers", { 5, -1 }, 0, 14, 4, false },
    };

    for (const auto& c : cases)
    {
        Context fresh;
        context.data = fresh.data.clone();
        parse();
        setColumn (0, c.cells);

        EXPECT_EQ (parser().willTargetLoopFit (c.source, c.target, 0, 0, c.length), c.fits) << c.shows;
    }
}

TEST_F (TimelineEdit, UpdateLoopLengthMovesAndResizesARun)
{
    setColumn (0, { 0, 0, 5, 0, -1 });

    // The old marker at row 4 lies inside the new length and must go, while the new one lands at 2
    // + 4 = 6.
    parser().updateLoopLength (2, 2, 0, 4);
    EXPECT_EQ (column (0), "0 0 5 0 0 0 -1 0 0 0 0 0 0 0 0 0") << "extended over its own marker";

    parser().updateLoopLength (2, 8, 0, 2);
    EXPECT_EQ (column (0), "0 0 0 0 0 0 0 0 5 0 -1 0 0 0 0 0") << "moved";

    parser().updateLoopLength (8, 40, 0, 2);
    parser().updateLoopLength (8, 3, 0, 0);
    EXPECT_EQ (column (0), "0 0 0 0 0 0 0 0 5 0 -1 0 0 0 0 0") << "a target outside or an empty length changes nothing";

    setColumn (1, { 5, 0, 6 });
    // Rows 1 to 3 would cover the 6 at row 2, so the run stays where it is.
    parser().updateLoopLength (0, 1, 1, 3);
    EXPECT_EQ (column (1), "5 0 6 0 0 0 0 0 0 0 0 0 0 0 0 0") << "does not fit over another run";
}

} // namespace
