#include "ArrangementFixture.h"

namespace
{
using namespace velmor::test;

// Twenty-four rows: box 1 (group 1) over bars 0-3 in group 1, box 2 (group 2) over bars 6-7 in
// group 2, box 5 (group 3) a one-shot loop of length 4 over bars 10-11 in group 3, and the sample
// box 3 at bar 2 of sample track 1 with velocity 90 and shift 0.25.
class ArrangementDrag : public ArrangementGrid
{
protected:
    void SetUp() override
    {
        ArrangementGrid::SetUp();
        makeRows (24);
        addLoop (1, 1);
        addLoop (2, 2);
        addLoop (5, 3, { { id_loop, false }, { id_length, 4 } });
        addSample (3);
        addSample (6);
        putLoop (0, 3, 0, 1);
        putLoop (6, 7, 1, 2);
        putLoop (10, 11, 2, 5);
        parser().dropSample (2, 8, 3, 90, 0.25f);
        refresh();
    }

    size_t undoDepth() const { return context.undoRedo.undoStack.size(); }

    /** A point inside bar `bar`'s cell of `column`, 10 pixels below its top. */
    juce::Point<int> at (int column, int bar) const
    {
        return TimelineDnD::cellOrigin (column, bar - grid.firstRow) + juce::Point<int> (15, 10);
    }
};

TEST_F (ArrangementDrag, TwoPixelsAreAClickThreeAMove)
{
    dragFromTo (at (2, 6), at (2, 6) + juce::Point<int> (2, -2));
    EXPECT_EQ (column (1), "0 0 0 0 0 0 2 0 -1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ (selection(), "6:1") << "a release 2 px away selects the run";
    EXPECT_EQ (undoDepth(), 0u);

    dragFromTo (at (2, 6), at (2, 6) + juce::Point<int> (0, 33));
    EXPECT_EQ (column (1), "0 0 0 0 0 0 0 2 0 -1 0 0 0 0 0 0 0 0 0 0 0 0 0 0") << "3 px and more move it";
    EXPECT_EQ (undoDepth(), 1u) << "one snapshot per edit";
}

TEST_F (ArrangementDrag, ARunKeepsTheBarItWasGrabbedAt)
{
    // Grabbed at its third bar (bar 2) and released over bar 10 of group 5: it starts at bar 8.
    dragFromTo (at (1, 2), at (5, 10));
    EXPECT_EQ (column (0), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ (column (4), "0 0 0 0 0 0 0 0 1 0 0 0 -1 0 0 0 0 0 0 0 0 0 0 0");
}

TEST_F (ArrangementDrag, MoveTargets)
{
    struct Case
    {
        const char* shows;
        int column, bar, toColumn, toBar;
        bool strict, moves;
        int firstRow = 0;
    };

    const Case cases[] = {
        { "down one bar within its own track: its own cells count as free", 2, 6, 2, 7, false, true },
        { "onto another run", 1, 0, 2, 5, false, false },
        { "past the last bar", 3, 10, 3, 23, false, false, 8 },
        { "into another loop track", 2, 6, 6, 6, false, true },
        { "strict mode: only its own group's track", 2, 6, 6, 6, true, false },
        { "strict mode: within its own track", 2, 6, 2, 12, true, true },
        { "a loop run into a sample track", 2, 6, 10, 6, false, false },
        { "a sample into an empty sample cell", 9, 2, 11, 5, false, true },
        { "a sample into a loop track", 9, 2, 4, 5, false, false },
    };

    for (const auto& c : cases)
    {
        SetUp();
        context.undoRedo.undoStack.clear();
        context.settings.setProperty (id_strictMode, c.strict, nullptr);
        grid.scrollTo (c.firstRow);
        const auto before = juce::JSON::toString (context.data[id_timeline], true);

        dragFromTo (at (c.column, c.bar), at (c.toColumn, c.toBar));
        const auto after = juce::JSON::toString (context.data[id_timeline], true);

        EXPECT_EQ (after != before, c.moves) << c.shows;
        EXPECT_EQ (undoDepth(), c.moves ? 1u : 0u) << c.shows;
    }

    context.settings.setProperty (id_strictMode, false, nullptr);
}

TEST_F (ArrangementDrag, ASampleTakesItsVelocityAndShiftAlong)
{
    dragFromTo (at (9, 2), at (11, 5));
    EXPECT_EQ (sampleCell (2, 8), "{}");
    EXPECT_EQ (sampleCell (5, 10), "{\"i\": 3, \"v\": 90, \"s\": 0.25}");
}

TEST_F (ArrangementDrag, Resize)
{
    const auto topBand = [] (int column, int bar) { return TimelineDnD::cellOrigin (column, bar) + juce::Point<int> (15, 2); };
    const auto bottomBand = [] (int column, int bar) { return TimelineDnD::cellOrigin (column, bar) + juce::Point<int> (15, 28); };

    // Box 2 over bars 6-7 with box 1 over bars 2-3 above it in the same track: 2 free bars.
    putLoop (2, 3, 1, 1);
    refresh();
    dragFromTo (topBand (2, 6), topBand (2, 3));
    EXPECT_EQ (column (1), "0 0 1 0 2 0 0 0 -1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0") << "dragged up by 3, grown by 2";

    dragFromTo (bottomBand (3, 11), bottomBand (3, 18));
    EXPECT_EQ (column (2), "0 0 0 0 0 0 0 0 0 0 5 0 0 0 -1 0 0 0 0 0 0 0 0 0") << "a one-shot loop stops at its length";

    dragFromTo (topBand (1, 0), topBand (1, 8));
    EXPECT_EQ (column (0), "0 0 0 1 -1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0") << "past the other edge: one bar";

    // A press in a band and a release without moving rewrites the run unchanged, as an undo step.
    const auto depth = undoDepth();
    const auto before = juce::JSON::toString (context.data[id_timeline], true);
    click (bottomBand (3, 13));
    EXPECT_EQ (juce::JSON::toString (context.data[id_timeline], true), before);
    EXPECT_EQ (undoDepth(), depth + 1);
}

TEST_F (ArrangementDrag, SeveralRunsMoveTogether)
{
    // Box 7 over bars 0-1 of group 2: moved one track to the right with box 1, box 1 takes the
    // cells that box 7 leaves.
    addLoop (7, 2);
    putLoop (0, 1, 1, 7);
    refresh();

    click (at (1, 0), ctrl());
    click (at (2, 0), ctrl());
    click (at (9, 2), ctrl());
    ASSERT_EQ (selection(), "0:0 0:1 2:8");

    dragFromTo (at (2, 0), at (3, 0));
    EXPECT_EQ (column (0), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ (column (1), "1 0 0 0 -1 0 2 0 -1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ (column (2), "7 0 -1 0 0 0 0 0 0 0 5 0 -1 0 0 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ (sampleCell (2, 9), "{\"i\": 3, \"v\": 90, \"s\": 0.25}");
    EXPECT_EQ (selection(), "0:1 0:2 2:9") << "the selection moves with them";
    EXPECT_EQ (undoDepth(), 1u);

    // Down by 11 bars, box 1's run at bars 12-13 would end after the last bar: nothing moves.
    grid.unselect();
    putLoop (12, 13, 3, 1);
    refresh();
    grid.scrollTo (8);
    click (at (3, 10), ctrl());
    click (at (4, 12), ctrl());
    ASSERT_EQ (selection(), "10:2 12:3");

    const auto before = juce::JSON::toString (context.data[id_timeline], true);
    dragFromTo (at (4, 12), at (4, 23));
    EXPECT_EQ (juce::JSON::toString (context.data[id_timeline], true), before);
    EXPECT_EQ (undoDepth(), 1u);
}

TEST_F (ArrangementDrag, ARunAboveACellBeyondEveryIntMoves)
{
    // A tampered arrangement ends box 2's run with 1e300 instead of -1; the drag measures the
    // run through the clamping reader.
    parser().getLoopArr (8).getArray()->set (1, 1e300);
    refresh();

    dragFromTo (at (2, 6), at (2, 4));
    EXPECT_EQ (parser().loopCell (4, 1), 2) << "the run starts two bars up";
    EXPECT_EQ (parser().loopCell (6, 1), -1) << "and ends after its two bars";
}

TEST_F (ArrangementDrag, DraggedOutLeftIsHandedToTheWindow)
{
    int draggedOut = 0;
    grid.onDragOutLeft = [&draggedOut] { ++draggedOut; };

    // Over a valid target first, then released left of the grid: handed over, not moved as well.
    move (at (2, 6));
    grid.mouseDown (event (at (2, 6), juce::ModifierKeys::leftButtonModifier));
    grid.mouseDrag (event (at (2, 9), juce::ModifierKeys::leftButtonModifier, at (2, 6)));
    grid.mouseDrag (event ({ 3, at (2, 9).y }, juce::ModifierKeys::leftButtonModifier, at (2, 6)));
    grid.mouseUp (event ({ 3, at (2, 9).y }, juce::ModifierKeys::leftButtonModifier, at (2, 6)));

    EXPECT_EQ (draggedOut, 1);
    EXPECT_EQ (column (1), "0 0 0 0 0 0 2 0 -1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");

    dragFromTo (at (2, 6), { 20, at (2, 6).y });
    EXPECT_EQ (draggedOut, 1) << "at x = 20 a run is moved or refused as usual";
}

TEST_F (ArrangementDrag, BoxesDroppedFromThePadGrid)
{
    // In the pad grid's coordinates: the hook hit-tests 593 pixels left of and 45 above them.
    const auto padPoint = [] (int column, int bar) { return TimelineDnD::cellOrigin (column, bar) + juce::Point<int> (593 + 10, 45 + 10); };
    const auto dropAt = [&] (const juce::var& box, juce::Point<int> p)
    {
        context.onTimelineDragStart (box);
        context.onTimelineDragMove (p.x, p.y);
        context.onTimelineDrop();
    };

    dropAt (BoxObjects::getBoxById (context.data, 2).clone(), padPoint (5, 14));
    EXPECT_EQ (column (4), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 2 -1 0 0 0 0 0 0 0 0") << "a one-bar run";
    EXPECT_EQ (undoDepth(), 1u);

    dropAt (BoxObjects::getBoxById (context.data, 2).clone(), padPoint (3, 9));
    EXPECT_EQ (column (2), "0 0 0 0 0 0 0 0 0 2 5 0 -1 0 0 0 0 0 0 0 0 0 0 0") << "above another run's start: no marker";

    dropAt (BoxObjects::getBoxById (context.data, 6).clone(), padPoint (10, 5));
    EXPECT_EQ (sampleCell (5, 9), "{\"i\": 6}") << "a sample on track 2, bar 5";
    EXPECT_EQ (undoDepth(), 3u);

    dropAt (BoxObjects::getBoxById (context.data, 6).clone(), padPoint (2, 5));
    dropAt (BoxObjects::getBoxById (context.data, 2).clone(), padPoint (1, 1));
    EXPECT_EQ (undoDepth(), 3u) << "a sample on a loop track and a loop on a run are refused";
    EXPECT_FALSE (grid.padDragActive);
}

} // namespace
