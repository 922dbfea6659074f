/*
 * Drives the arrangement grid with simulated clicks, drags, hovers and wheel moves, and checks the
 * selected runs, the focused cell, the ruler markers and the first visible row. Tests start from
 * one small arrangement, written through the parser and taken over by refresh(), so expected runs
 * are plain numbers. Mouse positions count columns from the ruler, which is column 0, while runs
 * and the focus count tracks from 0, so mouse column 1 is track 0. Results are read from the
 * grid's own fields, the settings and recorders of published events.
 */
#include "ArrangementFixture.h"

#include "ui/main/MainScreenFixture.h"

namespace
{
using namespace velmor::test;

// Sixteen rows: loop runs of box 1 over bars 2-3 in group 1 and box 2 over bars 5-8 in group 2,
// box 4 over bars 1-2 in group 3, a sample of box 3 at bar 4 on sample track 1.
class ArrangementSelection : public ArrangementGrid
{
protected:
    void SetUp() override
    {
        ArrangementGrid::SetUp();
        makeRows (16);
        addLoop (1, 1);
        addLoop (2, 2);
        addLoop (4, 3);
        addSample (3);
        putLoop (2, 3, 0, 1);
        putLoop (5, 8, 1, 2);
        putLoop (1, 2, 2, 4);
        parser().dropSample (4, 8, 3, 0, 0.0f);
        refresh();

        // Hooked up after refresh(), so the counters hold only what the test itself causes.
        grid.onSelectionChanged = [this] { ++changes; };
        grid.onSelectionCleared = [this] { ++clears; };
    }

    int changes = 0, clears = 0;
};

// A hover sets resizeZone to 1 on the upper edge of a run's first bar, to 2 on the lower edge of
// its last bar and to 0 elsewhere. The upper band is six pixels, offsets 0 to 5, so offsets 5 and
// 6 test both sides of its limit.
TEST_F (ArrangementSelection, ResizeBandsAndMarkerHalves)
{
    struct Case { const char* shows; int column, row, offsetY, zone; };
    const Case zones[] = {
        { "the top pixel of a run's first bar", 1, 2, 0, 1 },
        { "offset 5 of the first bar", 1, 2, 5, 1 },
        { "offset 6 is no longer the band", 1, 2, 6, 0 },
        { "the lower 6 pixels of its last bar", 1, 3, 25, 2 },
        { "the last bar's edge", 1, 3, 30, 2 },
        { "a sample cell has no band", 9, 4, 2, 0 },
        { "an empty cell", 4, 2, 2, 0 },
        { "a bar inside a run", 2, 6, 2, 0 },
    };

    for (const auto& c : zones)
    {
        move (TimelineDnD::cellOrigin (c.column, c.row) + juce::Point<int> (15, c.offsetY));
        EXPECT_EQ (grid.resizeZone, c.zone) << c.shows;
    }

    struct Half { int offsetY; bool start, end; };
    // The ruler cell has a start half above and an end half below, with a gap: offset 14 is still
    // start, 17 is already end, and 15 and 16 belong to neither.
    const Half halves[] = { { 1, true, false }, { 14, true, false }, { 15, false, false }, { 16, false, false },
                            { 17, false, true }, { 30, false, true } };

    for (const auto& h : halves)
    {
        move (TimelineDnD::cellOrigin (0, 10) + juce::Point<int> (10, h.offsetY));
        EXPECT_EQ (grid.markerHoverStart, h.start) << h.offsetY;
        EXPECT_EQ (grid.markerHoverEnd, h.end) << h.offsetY;
    }

    // Before an active start marker only the start half; from an active end marker on only the end half.
    context.settings.setProperty (id_timelineStartActive, true, nullptr);
    context.settings.setProperty (id_timelineStart, 8, nullptr);
    context.settings.setProperty (id_timelineEndActive, true, nullptr);
    context.settings.setProperty (id_timelineEnd, 12, nullptr);

    // The markers stand at 8 and 12. Bar 7 lies before the start, so even offset 25, in the lower
    // half, gives the start half. Bar 12 is at the end marker, so offset 2, in the upper half,
    // gives the end half.
    move (TimelineDnD::cellOrigin (0, 7) + juce::Point<int> (10, 25));
    EXPECT_TRUE (grid.markerHoverStart);
    move (TimelineDnD::cellOrigin (0, 12) + juce::Point<int> (10, 2));
    EXPECT_TRUE (grid.markerHoverEnd);
    EXPECT_FALSE (grid.markerHoverStart);
}

TEST_F (ArrangementSelection, RulerClicksSetAndClearMarkers)
{
    auto& settings = context.settings;
    // The marker strip is the ruler cell's left part, up to x = 16.
    const auto startHalf = [] (int bar) { return TimelineDnD::cellOrigin (0, bar) + juce::Point<int> (4, 4); };
    const auto endHalf = [] (int bar) { return TimelineDnD::cellOrigin (0, bar) + juce::Point<int> (4, 25); };

    click (endHalf (9));
    EXPECT_TRUE ((bool) settings.getProperty (id_timelineEndActive));
    EXPECT_EQ ((int) settings.getProperty (id_timelineEnd), 10) << "the end marker holds the bar after the last played";

    click (endHalf (9));
    EXPECT_FALSE ((bool) settings.getProperty (id_timelineEndActive)) << "a second click takes it away";

    // Bar 15 is the last of sixteen, so its end marker would hold 16, the row count, and limit
    // nothing; it is left inactive.
    click (endHalf (15));
    EXPECT_FALSE ((bool) settings.getProperty (id_timelineEndActive)) << "an end marker on the last bar is none";

    click (startHalf (4));
    EXPECT_TRUE ((bool) settings.getProperty (id_timelineStartActive));
    EXPECT_EQ ((int) settings.getProperty (id_timelineStart), 4);

    click (startHalf (2));
    EXPECT_EQ ((int) settings.getProperty (id_timelineStart), 2) << "an active marker moves";

    click (startHalf (0));
    EXPECT_FALSE ((bool) settings.getProperty (id_timelineStartActive)) << "a start marker at the first bar is none";
}

TEST_F (ArrangementSelection, RulerPlayPosition)
{
    PlayerEventRecorder events;
    double reported = -1.0;
    grid.onTempStartChanged = [&reported] (double bar) { reported = bar; };
    // An x of 25 lies right of the marker strip, so the click sets the play position and not a
    // marker.
    const auto right = TimelineDnD::cellOrigin (0, 6) + juce::Point<int> (25, 15);

    click (right);
    EXPECT_EQ (reported, 6.0) << "stopped: the play-from position";
    EXPECT_TRUE ((bool) context.settings.getProperty (id_timelineTempStartActive));
    EXPECT_EQ ((double) context.settings.getProperty (id_timelineTempStart), 6.0);
    EXPECT_TRUE (events.types.empty());

    grid.hostPlayingSeen = true;
    reported = -1.0;
    // Rows are 33 pixels apart, so this click is on bar 7 and the one at 66 is on bar 8. A fresh
    // bar for each click keeps an old value from passing as a new one.
    click (right + juce::Point<int> (0, 33));
    EXPECT_EQ (reported, -1.0) << "nothing while only the host plays";

    grid.hostPlayingSeen = false;
    grid.localPlayingSeen = true;
    click (right + juce::Point<int> (0, 66));
    // During local play the click restarts the transport, and the order matters: the stop has to
    // come before the start.
    EXPECT_EQ (events.types, (std::vector<int> { PlayerEvent::transportStop, PlayerEvent::transportStart }));
    EXPECT_EQ ((double) context.settings.getProperty (id_timelineTempStart), 8.0);
}

TEST_F (ArrangementSelection, ClickControlClickAndShiftClick)
{
    GridEventRecorder events (context);

    // Mouse column 1, row 2 reads as "2:0" in selection(): the run's first bar, then its track.
    click (cellCentre (1, 2));
    EXPECT_EQ (selection(), "2:0") << "a plain click selects the run alone";
    EXPECT_EQ ((int) context.settings.getProperty (id_pageNo, 0), 0);
    EXPECT_TRUE (context.selectionActive) << "its box is highlighted on the pad grid";

    click (cellCentre (1, 3));
    EXPECT_FALSE (grid.selectionActive) << "a second click on the same run (another of its bars) clears it";
    EXPECT_EQ (clears, 1);

    click (cellCentre (1, 2), ctrl());
    click (cellCentre (2, 6), ctrl());
    click (cellCentre (9, 4), ctrl());
    EXPECT_EQ (selection(), "2:0 5:1 4:8");
    EXPECT_FALSE (context.selectionActive) << "several runs highlight no pad";

    // Bar 7 belongs to the run added through bar 6, so Control takes out the whole run from 5 to
    // 8, whichever of its bars is hit.
    click (cellCentre (2, 7), ctrl());
    EXPECT_EQ (selection(), "2:0 4:8");
    EXPECT_EQ (grid.focusEntry.startRow, 4) << "the focus is on the last remaining run";

    // No run is selected, yet selectionActive stays true because the empty cell holds the focus.
    // Mouse column 5 becomes column 4 in the focus entry.
    click (cellCentre (5, 10), ctrl());
    EXPECT_EQ (selection(), "") << "Control-click on an empty cell is a plain click";
    EXPECT_TRUE (grid.selectionActive);
    EXPECT_EQ (grid.focusEntry.startRow, 10);
    EXPECT_EQ (grid.focusEntry.column, 4);

    click (cellCentre (1, 2));
    // The plain click before it sets the anchor at column 1, row 2. Run 1:2 covers bars 1 and 2
    // and joins by its last bar alone. The run already selected stays first in the list, so the
    // order differs from that of the right-button rectangle.
    click (cellCentre (3, 6), shift());
    EXPECT_EQ (selection(), "2:0 1:2 5:1") << "every run touching bars 2 to 6 of tracks 0 to 2, each once";
}

TEST_F (ArrangementSelection, ShiftClickWithNothingSelectedIsAPlainClick)
{
    click (cellCentre (9, 4), shift());
    EXPECT_EQ (selection(), "4:8");
}

TEST_F (ArrangementSelection, RightButtonRectangle)
{
    // The drag starts on an empty cell and ends at bar 6. The run over bars 5 to 8 is taken whole,
    // though two of its bars lie outside the rectangle.
    dragFromTo (cellCentre (1, 0), cellCentre (3, 6), right());
    EXPECT_EQ (selection(), "1:2 2:0 5:1");
    EXPECT_FALSE (grid.rectSelecting);

    click (cellCentre (6, 12), right());
    EXPECT_FALSE (grid.selectionActive) << "a right click on an empty cell clears the selection";

    click (cellCentre (9, 4), right());
    EXPECT_EQ (selection(), "4:8");
    EXPECT_TRUE (grid.rightButtonDown);
}

TEST_F (ArrangementSelection, ACellPastTheLastBarIsFocusedAtItsOwnBar)
{
    // Ten rows make bar 9 the last, so row 12 can be clicked but has no bar behind it.
    makeRows (10);
    refresh();

    click (cellCentre (4, 12));
    EXPECT_TRUE (grid.selectionActive);
    EXPECT_EQ (grid.focusEntry.startRow, 12) << "not the cell at (0, 0), which a paste would overwrite";
    EXPECT_EQ (grid.focusEntry.column, 3);

    click (TimelineDnD::cellOrigin (0, 12) + juce::Point<int> (4, 25));
    EXPECT_FALSE ((bool) context.settings.getProperty (id_timelineEndActive, false)) << "no marker below the last bar";
}

TEST_F (ArrangementSelection, SelectionFollowsAReparse)
{
    click (cellCentre (2, 5));
    ASSERT_EQ (grid.focusEntry.endRow, 8);

    // The run shrinks in the model while it is selected. Focus and selection are both checked,
    // since either could go on holding the old end of 8.
    parser().updateLoopLength (5, 5, 1, 2);
    refresh();
    EXPECT_EQ (grid.focusEntry.endRow, 6);
    EXPECT_EQ (grid.selectedRuns.front().endRow, 6);
}

TEST_F (ArrangementSelection, Wheel)
{
    makeRows (40);
    refresh();
    const auto wheel = [] (float deltaY) { return juce::MouseWheelDetails { 0.0f, deltaY, false, false, false }; };

    grid.mouseWheelMove (event ({ 100, 100 }), wheel (-0.5f));
    EXPECT_EQ (grid.firstRow, 0) << "nothing before the project is initialised";

    grid.projectReady = true;
    grid.mouseWheelMove (event ({ 100, 100 }), wheel (0.0f));
    EXPECT_EQ (grid.firstRow, 0);

    grid.mouseWheelMove (event ({ 100, 100 }), wheel (-0.5f));
    EXPECT_EQ (grid.firstRow, 8) << "down scrolls towards later bars, 16 bars a unit";

    // Five units would be 80 bars, but 40 rows less a page of 16 leave 24 as the last first row.
    grid.mouseWheelMove (event ({ 100, 100 }), wheel (-5.0f));
    EXPECT_EQ (grid.firstRow, 24) << "never past the last page";

    grid.localPlayingSeen = true;
    grid.playPosition = 30.0;
    grid.mouseWheelMove (event ({ 100, 100 }), wheel (0.25f));
    EXPECT_EQ (grid.firstRow, 20);
    // Half a unit up from 20 would give 12, a page of bars 12 to 27 without the play position 30,
    // so the move is refused. The step before it was allowed because bars 20 to 35 contain 30.
    grid.mouseWheelMove (event ({ 100, 100 }), wheel (0.5f));
    EXPECT_EQ (grid.firstRow, 20) << "while playing, the play position stays in view";
}

} // namespace
