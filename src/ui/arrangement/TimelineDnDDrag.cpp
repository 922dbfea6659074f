// The arrangement grid's edits by mouse: moving one run or every selected run, resizing a loop
// run from either edge, and dropping a box dragged in from the pad grid. Each edit takes one undo
// snapshot, writes the rows through the TimelineParser and re-parses.

#include "ui/arrangement/TimelineDnD.h"

#include "state/Ids.h"

#include <cmath>

namespace
{
// Both ends belong to the run, so bars 4 to 7 give 4.
int runLength (const TimelineGroupEntry& entry) noexcept
{
    return entry.endRow - entry.startRow + 1;
}

// Tracks count from 0 without the bar-number column, so that column arrives here as -1 and is
// refused.
bool isLoopTrack (int track) noexcept
{
    return track >= 0 && track < TimelineTracks::numLoopGroups;
}

bool isSampleTrack (int track) noexcept
{
    return track >= TimelineTracks::firstSampleColumn && track < TimelineTracks::numTracks;
}

// Halves go away from zero, so dragging half a pitch up or down counts as one whole bar in either
// direction.
int nearest (float value) noexcept
{
    return (int) std::lround (value);
}
} // namespace

//==============================================================================
void TimelineDnD::pressRun (int column, int row, int y)
{
    // Starts a drag of one run. The first visible row is stored because the grid may scroll during
    // the drag, and later steps need the scroll since the press. dragX is the left edge of the
    // band drawn behind the run's own loop group, three pixels outside that column.
    const auto pickUp = [this] (const TimelineGroupEntry& cell)
    {
        pressedEntry = cell;
        pressedRunStart = cell.startRow;
        dragging = true;
        dragStartFirstRow = firstRow;
        dragX = nearest ((float) gridX + (float) pitch * (float) cell.groupNo - 3.0f);
        cacheDirty = true;
        repaint();
    };

    // The point is in a gap or outside the cells, so no cell can be read directly. The bars three
    // pixels above and below are looked up instead.
    if (column == -1 || row == -1)
    {
        // A press just outside the rows, between two bars of one loop run, takes that run.
        const auto barOf = [this] (int yy) { const int r = rowAt (yy); return r == -1 ? firstRow - 1 : firstRow + r; };
        const int upper = barOf (y - 3), lower = barOf (y + 3);
        dragging = false;

        // With the grid scrolled to the top, a missed row becomes -1, for which there is no cell
        // to read.
        if (upper < 0 || lower < 0)
            return;

        const auto a = cellAt (upper, hoverColumn - 1), b = cellAt (lower, hoverColumn - 1);

        // The same box may sit on a track twice in a row, so the start row must match as well as
        // the id.
        if (a.trackType == BoxType::loop && b.trackType == BoxType::loop && a.id == b.id && a.startRow == b.startRow)
        {
            // dragRun works out the grabbed bar from hoverRow, which has to name a real row
            // although the press fell between two.
            hoverBar = upper;
            hoverRow = upper - firstRow;
            pickUp (a);
        }

        return;
    }

    // Column 0 holds the bar numbers, so it gets an empty entry; from column 1 on, the track is
    // the column less one.
    const int bar = firstRow + row;
    pressedEntry = column == 0 ? TimelineGroupEntry::empty (bar, -1) : cellAt (bar, column - 1);
    pressedRunStart = pressedEntry.startRow;

    // Such a cell starts no drag but stays in pressedEntry, where releaseRun finds it and passes
    // it on as a click.
    if (! pressedEntry.active || ! pressedEntry.isRun())
        return;

    // A single selected run is dragged like an unselected one. Pressing a run outside the
    // selection also falls through to a single drag.
    if (selectedRuns.size() >= 2)
    {
        const bool selected = std::any_of (selectedRuns.begin(), selectedRuns.end(), [this] (const TimelineGroupEntry& run)
        {
            return run.id == pressedEntry.id && run.startRow == pressedEntry.startRow && run.column == pressedEntry.column;
        });

        if (selected)
        {
            // Returns before the resize code, so pressing a run of a multiple selection moves the
            // group and never measures room for a resize.
            dragging = multiDrag = true;
            dragStartFirstRow = firstRow;
            cacheDirty = true;
            repaint();
            return;
        }
    }

    pickUp (pressedEntry);

    if (resizeZone == 0)
        return;

    // resizeRoom is the number of bars the pressed edge may move outwards. It is measured once
    // here, and both resizeRun and the ghost painting clamp to it.
    const int track = pressedEntry.column;
    resizeRoom = 0;

    if (resizeZone == 1)
    {
        // Counts free bars upwards until an occupied cell or the first row. With the run at bar 5
        // and another ending at bar 2, bars 4 and 3 give a room of 2.
        for (int b = pressedEntry.startRow - 1; b >= 0 && ! cellAt (b, track).active; --b)
            ++resizeRoom;
    }
    else
    {
        for (int b = pressedEntry.endRow + 1; b < totalRows && ! cellAt (b, track).active; ++b)
            ++resizeRoom;
    }

    // A one-shot loop grows no further than its own length.
    if (! pressedEntry.loop && pressedEntry.loopLength < resizeRoom + runLength (pressedEntry))
        resizeRoom = pressedEntry.loopLength - runLength (pressedEntry);
}

// Follows the pointer during a drag and decides where a release would put the run. While the
// pointer is off the cells, the last target, preview and verdict stay in force.
void TimelineDnD::dragRun (juce::Point<int> position)
{
    dragDeltaX = position.x - pressPoint.x;
    dragDeltaY = position.y - pressPoint.y;
    lastMouseX = position.x;
    lastMouseY = position.y;

    // Two pixels of jitter still count as a click; releaseRun uses the same limit. The selection
    // boxes are hidden from the third pixel on.
    if (selectionActive && (std::abs (dragDeltaX) > 2 || std::abs (dragDeltaY) > 2))
        selectionActive = false;

    const int column = columnAt (position.x), row = rowAt (position.y);
    // Worked out anew on each move, so bringing the pointer back into the grid cancels the
    // removal.
    dragOutLeft = position.x < 20;

    if (row != -1 && column != -1)
    {
        // The run keeps the bar at which it was grabbed under the pointer.
        const int pressedBar = hoverRow + dragStartFirstRow;
        // With firstRow 8 at the press and hoverRow 3, the grabbed bar is 11. If the run starts at
        // 10, the offset is 1, and a pointer on row 6 puts the start on row 5.
        const int targetRow = row - (pressedBar - pressedEntry.startRow);
        const int length = runLength (pressedEntry);

        targetTrack = column - 1;
        // Uses the present firstRow, so scrolling during the drag moves the target bar along. It
        // can be negative when the grabbed part lies far down the run; the validity checks refuse
        // that.
        targetStartBar = targetRow + firstRow;
        previewRect = { gridX + pitch * column, gridY + pitch * targetRow, cellSize, runHeight (length) };

        if (multiDrag)
        {
            // The pressed run sets one offset in bars and tracks, which is then applied to the
            // whole selection.
            multiDeltaBars = targetStartBar - pressedEntry.startRow;
            multiDeltaTracks = targetTrack - pressedEntry.column;
            // A group shows its preview only where it may land. A single run also shows it on
            // occupied cells of its kind of track, where the painting switches to the error
            // colour.
            dropValid = showDropPreview = isMultiMoveValid();
        }
        else
        {
            dropValid = isDragValid();
            showDropPreview = (pressedEntry.trackType == BoxType::loop && isLoopTrack (targetTrack))
                           || (pressedEntry.trackType == BoxType::sample && isSampleTrack (targetTrack));
        }
    }

    cacheDirty = true;
    repaint();
}

// Tells whether pressedEntry may land on targetTrack at targetStartBar, both for runs dragged in
// the grid and for boxes from the pad grid. Both targets must be set first.
bool TimelineDnD::isDragValid() const
{
    if (targetStartBar < 0 || targetTrack < 0)
        return false;

    // A run whose box no longer has its track's kind stays where it is.
    if ((int) pressedEntry.trackType != pressedEntry.boxType)
        return false;

    if (pressedEntry.trackType == BoxType::loop)
    {
        // In strict mode a loop stays in its own group. Groups count from 1 and tracks from 0, so
        // group 3 belongs on track 2.
        if ((bool) settings.getProperty (id_strictMode, false) && targetTrack != pressedEntry.groupNo - 1)
            return false;

        if (! isLoopTrack (targetTrack))
            return false;

        const int length = runLength (pressedEntry);

        // The end is exclusive here: in 64 rows a run of 4 may start at bar 60 but not at 61.
        if (targetStartBar + length > totalRows)
            return false;

        for (int bar = targetStartBar; bar < targetStartBar + length; ++bar)
        {
            const auto cell = cellAt (bar, targetTrack);

            // A run's own cells are free for it; a box from the pad grid has none.
            const bool own = ! padDragActive && cell.startRow == pressedEntry.startRow && cell.endRow == pressedEntry.endRow;

            if (cell.active && ! own)
                return false;
        }

        return true;
    }

    if (pressedEntry.trackType == BoxType::sample)
    {
        // A sample held over its own cell would otherwise be refused as occupied. Dropping it
        // there is allowed, and moveBar then leaves the rows alone.
        if (! padDragActive && targetTrack == pressedEntry.column && targetStartBar == pressedEntry.startRow)
            return true;

        return isSampleTrack (targetTrack) && targetStartBar < totalRows
            && cellAt (targetStartBar, targetTrack).trackType == BoxType::empty;
    }

    return false;
}

// Checks the shared offset for each selected run. One run that does not fit refuses the whole
// move, so a group is never split.
bool TimelineDnD::isMultiMoveValid() const
{
    const bool strict = settings.getProperty (id_strictMode, false);
    // A cell that a selected run occupies now counts as free, because moveMultiBar empties the
    // sources before it writes any target.
    const auto covered = [this] (int bar, int track)
    {
        return std::any_of (selectedRuns.begin(), selectedRuns.end(), [bar, track] (const TimelineGroupEntry& run)
        {
            return run.column == track && bar >= run.startRow && bar <= run.endRow;
        });
    };

    for (const auto& run : selectedRuns)
    {
        const int start = run.startRow + multiDeltaBars;
        const int track = run.column + multiDeltaTracks;

        // endRow is inclusive, hence the extra 1: in 64 rows, an end at bar 62 may move down by 1
        // but not by 2.
        if (start < 0 || track < 0 || run.endRow + multiDeltaBars + 1 > totalRows)
            return false;

        if (run.trackType == BoxType::loop)
        {
            if (! isLoopTrack (track) || (strict && track != run.groupNo - 1))
                return false;

            for (int bar = start; bar < start + runLength (run); ++bar)
                if (cellAt (bar, track).active && ! covered (bar, track))
                    return false;
        }
        else if (run.trackType == BoxType::sample)
        {
            if (! isSampleTrack (track))
                return false;

            // A sample fills a single bar, so only its start cell has to be free.
            if (cellAt (start, track).trackType != BoxType::empty && ! covered (start, track))
                return false;
        }
        else
        {
            return false;
        }
    }

    return true;
}

//==============================================================================
void TimelineDnD::releaseRun (const juce::MouseEvent& e)
{
    // The flags are cleared before any edit, so the kind of drag is remembered here for the
    // branches below.
    const bool wasMulti = multiDrag;
    dragging = multiDrag = false;

    // resizeRun clears the drag state itself, so none of the steps below are needed after it.
    if (resizeZone != 0)
    {
        resizeRun();
        return;
    }

    const bool moved = std::abs (dragDeltaX) > 2 || std::abs (dragDeltaY) > 2;

    if (dragOutLeft)
    {
        // The window deletes what was dragged out; nothing is left to move.
        dragOutLeft = false;

        // pressedEntry and the selection are still intact during the callback; pressedEntry is
        // cleared further down.
        if (onDragOutLeft)
            onDragOutLeft();
    }
    else if (moved)
    {
        if (dropValid)
        {
            if (wasMulti)
            {
                moveMultiBar();
            }
            else
            {
                // A single move drops the selection, whose entries would point at old rows. A
                // group move keeps it and shifts its entries instead.
                unselect();
                moveBar();
            }
        }
    }
    else if (! wasMulti)
    {
        // A still click on one run of a multiple selection does nothing, so the group stays
        // selected.
        clickCell (pressedEntry, e.mods);
    }

    multiDeltaBars = multiDeltaTracks = 0;
    dragDeltaX = dragDeltaY = 0;
    pressedEntry = {};

    // dragRun hid the selection when the pointer moved; it is shown again if runs are still
    // selected, for instance after a refused drop.
    if (! selectedRuns.empty())
        selectionActive = true;

    cacheDirty = true;
    repaint();
    // Otherwise the next drag could be released on this drag's verdict before it had reached a
    // cell.
    dropValid = false;
}

// Turns the pixel distance plus the rows scrolled since the press into whole bars, clamps the
// result and writes the new length. The opposite edge stays where it was.
void TimelineDnD::resizeRun()
{
    // The undo snapshot has to come before the first parser write, so that it holds the rows as
    // they were.
    startEdit();

    const int scrolled = firstRow - dragStartFirstRow;
    const int length = runLength (pressedEntry);
    const int start = pressedEntry.startRow, end = pressedEntry.endRow;
    int newStart = start, newLength = length;

    if (resizeZone == 1)
    {
        // Moving up gives a negative distance but makes the run longer, hence the sign. Rows
        // scrolled down bring the edge nearer to the end and are taken off.
        int grow = std::min (nearest ((float) -dragDeltaY / (float) pitch) - scrolled, resizeRoom);

        // At least one bar remains: a run of 3 dragged in by 5 gets a grow of -2, so its new start
        // is its last bar.
        if (length + grow <= 0)
            grow = 1 - length;

        newLength = length + grow;
        newStart = start - grow;

        if (! pressedEntry.loop && newLength > pressedEntry.loopLength)
        {
            // Counted back from the fixed end: with the end at bar 9 and a length of 4, the run
            // starts at bar 6.
            newStart = end - pressedEntry.loopLength + 1;
            newLength = pressedEntry.loopLength;
        }
    }
    else
    {
        // At a pitch of 30, 60 pixels down plus one scrolled row make 3 more bars, if resizeRoom
        // allows them.
        const int grow = std::min (nearest ((float) dragDeltaY / (float) pitch) + scrolled, resizeRoom);
        newLength = length + grow > 0 ? length + grow : 1;

        if (! pressedEntry.loop)
            newLength = std::min (newLength, pressedEntry.loopLength);
    }

    parser().updateLoopLength (start, newStart, pressedEntry.column, newLength);
    updateTimes (true);

    setMouseCursor (juce::MouseCursor::NormalCursor);
    resizeZone = 0;
    dragDeltaX = dragDeltaY = 0;
    pressedEntry = {};
    cacheDirty = true;
    repaint();
}

void TimelineDnD::moveBar()
{
    const auto& run = pressedEntry;

    // Leaving before startEdit keeps a drop on the old place out of the undo history.
    if (targetStartBar == run.startRow && targetTrack == run.column)
        return;

    if (run.trackType == BoxType::sample)
    {
        startEdit();

        if (parser().sampleExists (run.startRow, run.column))
        {
            // The cell is read before it is deleted, since the write needs its content. The write
            // also depends on the delete succeeding, so the sample cannot end up in two places.
            const auto cell = parser().getSample (run.startRow, run.column);

            if (parser().deleteSample (run.startRow, run.column) && isSampleTrack (targetTrack))
                parser().putSample (targetStartBar, targetTrack, cell);
        }

        updateTimes (true);
    }
    else if (run.trackType == BoxType::loop)
    {
        startEdit();

        // The fit is tested before anything is deleted, so a refused target leaves the loop where
        // it is.
        if (parser().loopExists (run.startRow, run.column)
            && parser().willTargetLoopFit (run.startRow, targetStartBar, run.column, targetTrack, -1))
        {
            const int boxId = parser().loopCell (run.startRow, run.column);
            int length = 1;

            // The length is read from the rows: a 0 below the box id continues the loop. An id at
            // row 4, zeros at 5 and 6 and another value at 7 give 3.
            while (run.startRow + length < parser().getParsedRowCount()
                   && parser().loopCell (run.startRow + length, run.column) == 0)
                ++length;

            if (boxId > 0 && parser().deleteLoop (run.startRow, run.column))
                parser().dropLoop (targetStartBar, targetTrack, boxId, length);
        }

        updateTimes (true);
    }
}

// Moves the selection in three passes: collect the contents, delete the sources, write the
// targets. Doing it run by run could overwrite a selected run that has not been read yet.
void TimelineDnD::moveMultiBar()
{
    if (multiDeltaBars == 0 && multiDeltaTracks == 0)
        return;

    startEdit();

    std::vector<MoveData> moves;

    for (const auto& run : selectedRuns)
    {
        MoveData move;
        move.sourceBar = run.startRow;
        move.sourceTrack = run.column;
        move.targetBar = run.startRow + multiDeltaBars;
        move.targetTrack = run.column + multiDeltaTracks;
        move.kind = run.trackType;

        if (run.trackType == BoxType::sample)
        {
            move.sample = parser().getSample (run.startRow, run.column);
        }
        else if (run.trackType == BoxType::loop)
        {
            // -1 marks a loop that is no longer in the rows; the writing pass skips it.
            move.boxId = parser().loopExists (run.startRow, run.column)
                             ? parser().loopCell (run.startRow, run.column) : -1;
            move.length = runLength (run);
        }

        moves.push_back (move);
    }

    // Every source goes first, so runs may move into cells that other selected runs leave.
    for (const auto& move : moves)
    {
        if (move.kind == BoxType::sample)
            parser().deleteSample (move.sourceBar, move.sourceTrack);
        else if (move.kind == BoxType::loop)
            parser().deleteLoop (move.sourceBar, move.sourceTrack);
    }

    for (const auto& move : moves)
    {
        if (move.kind == BoxType::sample && move.sample.isObject() && isSampleTrack (move.targetTrack))
        {
            parser().putSample (move.targetBar, move.targetTrack, move.sample);
        }
        else if (move.kind == BoxType::loop && move.boxId > 0)
        {
            parser().dropLoop (move.targetBar, move.targetTrack, move.boxId, move.length);
        }
    }

    // The selection follows the moved runs, so the same group can be dragged again at once.
    for (auto& run : selectedRuns)
    {
        run.startRow += multiDeltaBars;
        run.endRow += multiDeltaBars;
        run.column += multiDeltaTracks;
    }

    // front needs a selection that is not empty, which holds because a group drag starts with at
    // least two runs.
    focusEntry = selectedRuns.front();
    selectionActive = true;
    updateTimes (true);
}

//==============================================================================
void TimelineDnD::padDragStart (const juce::var& box)
{
    unselect();

    TimelineGroupEntry entry;
    entry.boxType = BoxObjects::getInt (box, id_type, 0);
    // The kind of track is taken from the box itself, so isDragValid finds the two equal.
    entry.trackType = static_cast<BoxType> (entry.boxType);
    entry.id = BoxObjects::getInt (box, id_id, -1);
    entry.color = BoxObjects::getInt (box, id_color, 0);
    entry.icon = BoxObjects::getInt (box, id_icon, 0);
    entry.groupNo = BoxObjects::getInt (box, id_group, 1);
    entry.loopLength = BoxObjects::getLength (box, 1);
    entry.loop = BoxObjects::hasKey (box, id_loop) ? (bool) box[id_loop] : true;
    entry.name = box[id_name].toString();
    entry.label = TimelineParser::processName (entry.name);
    entry.active = true;

    pressedEntry = entry;
    padDragActive = true;
    dragDeltaX = 0;

    if (entry.trackType == BoxType::loop)
        dragX = nearest ((float) gridX + (float) pitch * (float) entry.groupNo - 3.0f);

    dropValid = showDropPreview = false;
    // Puts the ghost left of the grid until the first move supplies a real position.
    lastMouseX = -60;
}

void TimelineDnD::padDragMove (int x, int y)
{
    // The pad grid's coordinates; the grid lies 594 pixels right of and 50 below its origin.
    lastMouseX = x - 608;
    lastMouseY = y - 60;

    // The cell is looked up 15 pixels right of and below the stored ghost position, so the target
    // is the cell under the ghost's body, not its corner.
    const int column = columnAt (x - 593), row = rowAt (y - 45);

    if (column != -1 && row != -1)
    {
        targetTrack = column - 1;
        targetStartBar = row + firstRow;
        previewRect = { cellOrigin (column, row).x, cellOrigin (column, row).y, cellSize, cellSize };
        dropValid = isDragValid();
        showDropPreview = (pressedEntry.trackType == BoxType::loop && isLoopTrack (targetTrack))
                       || (pressedEntry.trackType == BoxType::sample && isSampleTrack (targetTrack));
    }

    // Left of the grid, the first move hides the preview and repaints once; further moves out
    // there return without painting.
    if (lastMouseX < -31)
    {
        if (! padDragOutside)
        {
            padDragOutside = true;
            previewRect.setX (-50);
            cacheDirty = true;
            repaint();
        }

        return;
    }

    padDragOutside = false;
    cacheDirty = true;
    repaint();
}

// Writes the box if the last target was valid, then ends the pad drag in either case, so the ghost
// also disappears after a refused drop.
void TimelineDnD::padDrop()
{
    // A box without its id would write a stop marker or nothing useful.
    if (dropValid && BoxObjects::isBoxId (pressedEntry.id))
    {
        if (pressedEntry.trackType == BoxType::sample)
        {
            startEdit();
            parser().dropSample (targetStartBar, targetTrack, pressedEntry.id, 0, 0.0f);
            updateTimes (true);
        }
        else if (pressedEntry.trackType == BoxType::loop)
        {
            startEdit();
            // A new loop starts one bar long, while moveBar passes the run's full length.
            parser().dropLoop (targetStartBar, targetTrack, pressedEntry.id, 1);
            updateTimes (true);
        }
    }

    padDragActive = false;
    pressedEntry = {};
    cacheDirty = true;
    repaint();
}
