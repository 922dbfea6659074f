/*
 * Drives the launchpad grid with mouse presses, drags and releases and checks the resulting
 * events, model and selection. In play mode a press leaves as an event, read back with seen() by
 * event number as pairs of index and value. With a page being edited, the same gestures select,
 * move or swap boxes; with the arrangement being edited, they lift a copy of a box through
 * callbacks. Boxes go into the context first and reach the grid through parsePage; voices reach it
 * through mixBlock. Pads count from 0 in rows of eight; ids on page 0 are the pad plus 1.
 */
#include "GridTestSupport.h"

namespace
{
using velmor::test::GridRig;
using velmor::test::setBox;
using velmor::test::addLoadedSlot;

const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

int typeAt (GridRig& rig, int pad, int page = 0)
{
    return BoxObjects::getType (BoxObjects::getBox (rig.context.data, page, pad));
}

int idAt (GridRig& rig, int pad, int page = 0)
{
    return BoxObjects::getInt (BoxObjects::getBox (rig.context.data, page, pad), id_id, 0);
}

// The end column and row are inclusive: pads 1 and 10 as corners give { 1, 0, 2, 1 }, and a
// cleared selection gives -1 four times.
std::array<int, 4> selection (const Context& c)
{
    return { c.selStartCol, c.selStartRow, c.selEndCol, c.selEndRow };
}

/** A page-editing rig with sample boxes at the given pads of page 0, their grid records read. */
struct MouseEditRig : GridRig
{
    explicit MouseEditRig (std::initializer_list<int> pads)
    {
        context.settings.setProperty (id_pageEdited, true, nullptr);

        // Ids belong to the pad and are rewritten when a box moves, so the name keeps the number
        // of the starting pad and tells which box went where: pad 10 begins with id 11 and name
        // "S10".
        for (int pad : pads)
            setBox (context, pad + 1, { { id_type, 5 }, { id_id, pad + 1 }, { id_name, "S" + juce::String (pad) } });

        parsePage();
    }
};

//==============================================================================
TEST (LaunchpadEditorMouse, PlayModePressAndReleaseOverAnotherPad)
{
    GridRig rig;
    rig.press (GridRig::padPoint (9));
    // The pointer leaves pad 9 with the button held. The release must still go to pad 9, or the
    // pad that was pressed would never hear that it was let go.
    rig.drag (GridRig::padPoint (20));
    rig.release (GridRig::padPoint (20));

    EXPECT_EQ (rig.seen (2), (std::vector<std::pair<int, int>> { { 9, 127 } }));
    EXPECT_EQ (rig.seen (3), (std::vector<std::pair<int, int>> { { 9, 0 } }));
    EXPECT_EQ (rig.grid.hoverPad, 20);
    EXPECT_EQ (rig.grid.lastPressType, 100);
}

TEST (LaunchpadEditorMouse, GroupButtonsAndPageStrips)
{
    GridRig rig;
    // Columns are 63 pixels apart from x = 8. Here x is 207, and (207 - 8) / 63 gives column 3.
    rig.press ({ 8 + 63 * 3 + 10, 20 });
    rig.release ({ 8 + 63 * 3 + 10, 20 });
    EXPECT_EQ (rig.seen (4), (std::vector<std::pair<int, int>> { { 3, 127 } }));
    EXPECT_EQ (rig.seen (5), (std::vector<std::pair<int, int>> { { 3, 0 } }));

    // The grid sends page presses only for points its page buttons do not cover.
    rig.press ({ 575, 74 + 63 * 2 + 60 });
    rig.release ({ 575, 74 + 63 * 2 + 60 });
    EXPECT_EQ (rig.seen (6), (std::vector<std::pair<int, int>> { { 2, 127 } }));
    EXPECT_EQ (rig.seen (7), (std::vector<std::pair<int, int>> { { 2, 0 } }));
}

TEST (LaunchpadEditorMouse, PageButtonsSendSidePressAndRelease)
{
    GridRig rig;
    rig.context.settings.setProperty (id_boxEdited, true, nullptr);
    auto& button = *rig.grid.pageButtons[3];
    button.mouseDown (velmor::test::mouseOn (button, { 30, 30 }, { 30, 30 }));
    EXPECT_EQ (rig.seen (6), (std::vector<std::pair<int, int>> { { 3, 127 } })) << "sent at once, whatever editor is open";
    button.mouseUp (velmor::test::mouseOn (button, { 30, 30 }, { 30, 30 }));
    EXPECT_EQ (rig.seen (7), (std::vector<std::pair<int, int>> { { 3, 0 } }));
}

TEST (LaunchpadEditorMouse, StopSquareOfAPlayingPad)
{
    // The offsets are pixels from the pad's top-left corner. The stop square covers 4, 4 but not
    // 12, 4, and with box editing on even the corner acts as an ordinary press.
    const struct { const char* what; int dx, dy; bool boxEdited; bool stops; } cases[] {
        { "4 pixels into the corner stops the sample", 4, 4, false, true },
        { "12 pixels right of the corner plays the pad", 12, 4, false, false },
        { "box editing sends the press instead", 4, 4, true, false },
    };

    for (const auto& c : cases)
    {
        GridRig rig;
        rig.context.settings.setProperty (id_boxEdited, c.boxEdited, nullptr);
        setBox (rig.context, 6, { { id_type, 5 }, { id_id, 6 } });
        rig.parsePage();
        // Slot 6 goes with the box of id 6 on pad 5. Marking the slot as playing is not enough:
        // the grid learns of it from the states mixBlock publishes.
        addLoadedSlot (rig.context, 6, 1000);
        rig.context.sampleSlots.back().playing = true;
        rig.mixBlock();

        rig.press (GridRig::padPoint (5, c.dx, c.dy));
        rig.release (GridRig::padPoint (5, c.dx, c.dy));

        // Stopping and sending exclude one another: a press taken by the stop square sends neither
        // the press nor the matching release.
        EXPECT_EQ (rig.context.sampleSlots.back().playing, ! c.stops) << c.what;
        EXPECT_EQ (rig.seen (2).size(), c.stops ? 0u : 1u) << c.what;
        EXPECT_EQ (rig.seen (3).size(), c.stops ? 0u : 1u) << c.what;
    }
}

TEST (LaunchpadEditorMouse, StopSquareOfAPlayingLoopStopsItsGroup)
{
    GridRig rig;
    setBox (rig.context, 6, { { id_type, 6 }, { id_id, 6 }, { id_group, 2 } });
    rig.parsePage();
    addLoadedSlot (rig.context, 6, 1000);
    // Starting through the player gives group 2 an action. Stopping the voice alone would leave
    // that action behind, so the last check asks the player as well as the slot.
    rig.player.playSync (6, 1, 2, 0, true);
    rig.context.sampleSlots.back().playing = true;   // with the transport stopped, from frame 0 to the end
    rig.context.sampleSlots.back().position = 0;
    rig.context.sampleSlots.back().end = 1000;
    rig.mixBlock();

    rig.press (GridRig::padPoint (5, 4, 4));
    rig.release (GridRig::padPoint (5, 4, 4));

    EXPECT_TRUE (rig.seen (2).empty());
    EXPECT_FALSE (rig.context.sampleSlots.back().playing);
    EXPECT_EQ (rig.player.getCurrentAction (2).state, (int) GroupAction::none);
}

//==============================================================================
TEST (LaunchpadEditorSelection, MoveRenamesIdsChokeListsArrangementAndVoices)
{
    MouseEditRig rig { 1, 10 };
    // Box 40 stays in place but names both moved boxes. Id 7 shows that ids outside the move are
    // left alone.
    setBox (rig.context, 40, { { id_type, 5 }, { id_id, 40 }, { id_choke, juce::Array<juce::var> { 2, 11, 7 } } });
    velmor::test::setTimeline (rig.context, R"([{"l":[2,0,0,0,0,0,0,0],"s":[{"i":11}]}])");
    addLoadedSlot (rig.context, 2, 100);
    addLoadedSlot (rig.context, 11, 100);
    const auto undoBefore = rig.context.undoRedo.undoStack.size();

    // Select columns 1..2, rows 0..1 with a right-press and a drag.
    rig.press (GridRig::padPoint (1), rightButton);
    rig.drag (GridRig::padPoint (10), rightButton);
    rig.release (GridRig::padPoint (10));
    ASSERT_EQ (selection (rig.context), (std::array<int, 4> { 1, 0, 2, 1 }));

    // The press falls inside the selection, so it picks up both boxes instead of selecting anew.
    // Each target is the old pad plus the pointer's shift of 3 columns: 1 goes to 4 and 10 to 13.
    rig.press (GridRig::padPoint (1));
    EXPECT_EQ (rig.grid.draggedBoxes, (std::vector<int> { 1, 10 }));
    rig.drag (GridRig::padPoint (4));
    EXPECT_EQ (rig.grid.pressedPads, (std::vector<int> { 4, 13 }));
    EXPECT_TRUE (rig.grid.dropAllowed);
    rig.release (GridRig::padPoint (4));

    EXPECT_EQ (typeAt (rig, 1), 0);
    EXPECT_EQ (typeAt (rig, 10), 0);
    EXPECT_EQ (typeAt (rig, 4), 5);
    EXPECT_EQ (typeAt (rig, 13), 5);
    EXPECT_EQ (idAt (rig, 4), 5);
    EXPECT_EQ (idAt (rig, 13), 14);
    EXPECT_FALSE (rig.context.selectionActive);
    EXPECT_EQ (rig.context.undoRedo.undoStack.size(), undoBefore + 1);

    const auto choke = BoxObjects::getChokeIds (BoxObjects::getBoxById (rig.context.data, 40));
    // Ids follow the pads, so 2 becomes 5 and 11 becomes 14. A reference left at the old id would
    // point to an emptied pad.
    EXPECT_EQ (choke, (juce::Array<int> { 5, 14, 7 }));
    EXPECT_EQ ((int) rig.context.data[id_timeline][0][id_l][0], 5);
    EXPECT_EQ ((int) rig.context.data[id_timeline][0][id_s][0][id_i], 14);

    EXPECT_EQ (rig.context.getSample (5).bufferIndex, 0) << "the voice slot follows its box";
    EXPECT_EQ (rig.context.getSample (14).bufferIndex, 1);
    EXPECT_EQ (&rig.context.getSample (2), &rig.context.dummySlot);
    EXPECT_FALSE (rig.seen (16).empty());
    EXPECT_EQ (rig.grid.padCells.size(), 64u);
}

// No mouse move comes during a drag: at the release the hover mark leaves the old cell for the
// one the box was dropped on.
TEST (LaunchpadEditorSelection, AfterAMoveTheHoverMarkIsOnTheDropCell)
{
    MouseEditRig rig { 1 };
    rig.press (GridRig::padPoint (1));
    ASSERT_TRUE (rig.grid.padCells[1]->state.hover);
    rig.drag (GridRig::padPoint (4));
    rig.release (GridRig::padPoint (4));

    ASSERT_EQ (typeAt (rig, 4), 5);
    EXPECT_EQ (rig.grid.hoverPad, 4);
    EXPECT_FALSE (rig.grid.padCells[1]->state.hover) << "the emptied cell shows no pad number";
    EXPECT_TRUE (rig.grid.padCells[4]->state.hover);
}

TEST (LaunchpadEditorSelection, OutlineStaysWhereTheSelectionLastFitted)
{
    MouseEditRig rig { 1, 10 };
    rig.press (GridRig::padPoint (1), rightButton);
    rig.drag (GridRig::padPoint (10), rightButton);
    rig.release (GridRig::padPoint (10));

    rig.press (GridRig::padPoint (1));
    rig.drag (GridRig::padPoint (6));
    EXPECT_EQ (rig.grid.pressedPads, (std::vector<int> { 6, 15 }));
    // One column further, box 1 would still fit on pad 7, but box 10 would need column 8. Plain
    // index arithmetic would give 10 + 6 = 16, the first pad of the next row, so the limit has to
    // be checked by column.
    rig.drag (GridRig::padPoint (7));
    EXPECT_EQ (rig.grid.pressedPads, (std::vector<int> { 6, 15 })) << "column 8 does not exist";
    // The drop uses the last outline that fitted, not the pad under the pointer, so box 1 lands on
    // pad 6.
    rig.release (GridRig::padPoint (7));

    EXPECT_EQ (typeAt (rig, 6), 5);
    EXPECT_EQ (typeAt (rig, 15), 5);
    EXPECT_EQ (typeAt (rig, 7), 0);
}

TEST (LaunchpadEditorSelection, OccupiedTargetRefusesTheDropButKeepsAnUndoPoint)
{
    MouseEditRig rig { 1, 30 };
    const auto undoBefore = rig.context.undoRedo.undoStack.size();

    rig.press (GridRig::padPoint (1));
    rig.drag (GridRig::padPoint (30));
    EXPECT_FALSE (rig.grid.dropAllowed);

    juce::Image image (juce::Image::ARGB, 583, 583, true);
    {
        juce::Graphics g (image);
        rig.grid.paintOverChildren (g);
    }
    // The outline runs outside the cell, so the pixel is taken two to the left of it. The inner
    // block has destroyed the Graphics, so drawing is finished by now.
    const auto edge = image.getPixelAt (GridGeometry::cellOrigin (30).x - 2, GridGeometry::cellOrigin (30).y + 30);
    EXPECT_TRUE (velmor::test::near (edge, juce::Colour (0xfff01c00), 40)) << edge.toDisplayString (true);

    rig.release (GridRig::padPoint (30));
    EXPECT_EQ (typeAt (rig, 1), 5);
    EXPECT_EQ (idAt (rig, 30), 31);
    EXPECT_EQ (rig.context.undoRedo.undoStack.size(), undoBefore + 1);
    EXPECT_TRUE (rig.grid.pressedPads.empty());
}

TEST (LaunchpadEditorSelection, ReleaseTrimsTheRectangle)
{
    {
        MouseEditRig rig {};
        rig.press (GridRig::padPoint (9), rightButton);
        // Pad 27 is column 3, row 3. The rectangle follows the pointer untrimmed while the button
        // is down; trimming waits for the release.
        rig.drag (GridRig::padPoint (27), rightButton);
        EXPECT_EQ (selection (rig.context), (std::array<int, 4> { 1, 1, 3, 3 }));
        rig.release (GridRig::padPoint (27));
        EXPECT_EQ (selection (rig.context), (std::array<int, 4> { 1, 1, 1, 1 })) << "empty pads collapse to the top-left";
    }
    {
        MouseEditRig rig { 18, 29 };
        rig.press (GridRig::padPoint (0), rightButton);
        rig.drag (GridRig::padPoint (63), rightButton);
        rig.release (GridRig::padPoint (63));
        EXPECT_EQ (selection (rig.context), (std::array<int, 4> { 2, 2, 5, 3 }));
    }
}

TEST (LaunchpadEditorSelection, ShiftExtendsRightButtonStartsAgain)
{
    MouseEditRig rig { 18, 29 };
    rig.click (0, rightButton);
    ASSERT_EQ (selection (rig.context), (std::array<int, 4> { 0, 0, 0, 0 }));

    // Shift keeps the start corner of the existing selection and moves the end to pad 63. The trim
    // at the release can move both corners: the start goes from 0, 0 to 2, 2.
    rig.press (GridRig::padPoint (63), shift);
    EXPECT_EQ (selection (rig.context), (std::array<int, 4> { 0, 0, 7, 7 })) << "the whole page until the release";
    rig.release (GridRig::padPoint (63));
    EXPECT_EQ (selection (rig.context), (std::array<int, 4> { 2, 2, 5, 3 }));

    rig.click (63, rightButton);
    EXPECT_EQ (selection (rig.context), (std::array<int, 4> { 7, 7, 7, 7 }));
}

TEST (LaunchpadEditorSelection, ClickInsideTheSelectionDeselects)
{
    MouseEditRig rig { 18 };
    rig.click (18);
    EXPECT_TRUE (rig.context.selectionActive);
    EXPECT_EQ (selection (rig.context), (std::array<int, 4> { 2, 2, 2, 2 }));

    rig.click (18);
    EXPECT_FALSE (rig.context.selectionActive);
    EXPECT_EQ (selection (rig.context), (std::array<int, 4> { -1, -1, -1, -1 }));

    rig.click (18);
    EXPECT_TRUE (rig.context.selectionActive);
    EXPECT_TRUE (rig.seen (2).empty() && rig.seen (3).empty()) << "page editing sends no pad presses or releases";
}

TEST (LaunchpadEditorSelection, SwapAfterThePageChangedRenamesLikeAMove)
{
    MouseEditRig rig { 1, 20 };
    setBox (rig.context, 40, { { id_type, 5 }, { id_id, 40 }, { id_choke, juce::Array<juce::var> { 2, 21 } } });
    velmor::test::setTimeline (rig.context, R"([{"l":[2,21,0,0,0,0,0,0],"s":[]}])");
    addLoadedSlot (rig.context, 2, 100);
    addLoadedSlot (rig.context, 21, 100);

    rig.press (GridRig::padPoint (1));
    // A page press arrives while the mouse button is down, and the selection is cleared. The drag
    // goes on with the pressed box alone, and a drop on an occupied pad now trades places instead
    // of being refused.
    rig.context.launchpadInEvents.publish (LaunchpadEvent { 6, 0, 127, 0 });
    ASSERT_FALSE (rig.context.selectionActive);
    rig.drag (GridRig::padPoint (20));
    EXPECT_EQ (rig.grid.pressedPads, (std::vector<int> { 20 }));
    rig.release (GridRig::padPoint (20));

    EXPECT_EQ (BoxObjects::getBox (rig.context.data, 0, 20)[id_name].toString(), "S1");
    EXPECT_EQ (BoxObjects::getBox (rig.context.data, 0, 1)[id_name].toString(), "S20");
    EXPECT_EQ (idAt (rig, 20), 21);
    EXPECT_EQ (idAt (rig, 1), 2);
    EXPECT_EQ (rig.context.getSample (21).bufferIndex, 0);
    EXPECT_EQ (rig.context.getSample (2).bufferIndex, 1);
    // Both ids have to be replaced in one pass. Renaming 2 to 21 and then 21 to 2 would turn { 2,
    // 21 } into { 2, 2 } and lose a box.
    EXPECT_EQ (BoxObjects::getChokeIds (BoxObjects::getBoxById (rig.context.data, 40)), (juce::Array<int> { 21, 2 }));
    EXPECT_EQ ((int) rig.context.data[id_timeline][0][id_l][0], 21);
    EXPECT_EQ ((int) rig.context.data[id_timeline][0][id_l][1], 2);
}

TEST (LaunchpadEditorSelection, SwapWithAnEmptyPadWritesItsId)
{
    MouseEditRig rig { 1 };
    rig.press (GridRig::padPoint (1));
    rig.context.launchpadInEvents.publish (LaunchpadEvent { 6, 0, 127, 0 });
    rig.drag (GridRig::padPoint (3));
    rig.release (GridRig::padPoint (3));

    EXPECT_EQ (typeAt (rig, 3), 5);
    EXPECT_EQ (idAt (rig, 3), 4);
    EXPECT_EQ (typeAt (rig, 1), 0);
    // idAt falls back to 0 for a missing id, so the 2 proves that the emptied pad was given its
    // own id.
    EXPECT_EQ (idAt (rig, 1), 2);
}

//==============================================================================
TEST (LaunchpadEditorArrangement, PressLiftsANonEmptyBoxOnly)
{
    GridRig rig;
    rig.context.settings.setProperty (id_timelineActive, true, nullptr);
    rig.context.settings.setProperty (id_timelineEdited, true, nullptr);
    setBox (rig.context, 6, { { id_type, 6 }, { id_id, 6 }, { id_name, "Groove" } });
    rig.parsePage();

    juce::var started;
    int moves = 0, drops = 0;
    rig.context.onTimelineDragStart = [&started] (juce::var box) { started = box; };
    rig.context.onTimelineDragMove = [&moves] (int, int) { ++moves; };
    rig.context.onTimelineDrop = [&drops] { ++drops; };

    rig.press (GridRig::padPoint (2));
    EXPECT_FALSE (rig.grid.dragging);
    EXPECT_TRUE (started.isVoid()) << "an empty pad lifts nothing";
    rig.release (GridRig::padPoint (2));

    rig.press (GridRig::padPoint (5));
    ASSERT_TRUE (rig.grid.dragging);
    EXPECT_EQ (started[id_name].toString(), "Groove");
    EXPECT_NE (started.getDynamicObject(), BoxObjects::getBox (rig.context.data, 0, 5).getDynamicObject()) << "a copy";
    // The tests paint the grid 583 pixels wide, so x = 700 is beyond its right edge: the drag goes
    // on reporting out there.
    rig.drag ({ 700, 200 });
    rig.release ({ 700, 200 });
    EXPECT_EQ (moves, 1);
    EXPECT_EQ (drops, 1);
    EXPECT_FALSE (rig.grid.dragging);
    EXPECT_TRUE (rig.seen (2).empty());
}
} // namespace
