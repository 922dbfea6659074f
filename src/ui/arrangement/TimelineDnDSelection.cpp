// The arrangement grid's pointer tracking and selection: hover, resize bands and marker halves,
// clicks, Control- and Shift-clicks, the right-button rectangle, the ruler and the wheel.

#include "ui/arrangement/TimelineDnD.h"

#include "state/Ids.h"
#include "state/SafeJson.h"

#include <cmath>

namespace
{
// The id alone does not tell two runs apart, because one box can stand at several bars or in
// several columns. The start row and column settle it, and Control-click relies on this to remove
// the run that was clicked rather than its twin.
bool sameRun (const TimelineGroupEntry& a, const TimelineGroupEntry& b) noexcept
{
    return a.id == b.id && a.startRow == b.startRow && a.column == b.column;
}
} // namespace

//==============================================================================
void TimelineDnD::announce (const std::function<void()>& callback)
{
    // The callback may be unset, and calling an empty std::function throws. The redraw below is
    // requested either way.
    if (callback)
        callback();

    cacheDirty = true;
    repaint();
}

void TimelineDnD::hoverAt (juce::Point<int> position)
{
    // The raw position is stored on every call, even when the pointer stays within the same cell
    // and the fields below keep their values.
    lastMouseX = position.x;
    lastMouseY = position.y;

    const int column = columnAt (position.x), row = rowAt (position.y);

    if (column != hoverColumn || row != hoverRow)
    {
        hoverColumn = column;
        hoverRow = row;
        // hoverBar counts bars of the arrangement while hoverRow counts rows on screen: with
        // firstRow 8, row 3 is bar 11. It is renewed here only when the cell changes, so code that
        // scrolls under a still pointer has to renew it itself, as mouseWheelMove does.
        hoverBar = row == -1 ? -1 : firstRow + row;
    }
}

// Sets resizeZone to 1 for the upper edge of a run's first cell, 2 for the lower edge of its last
// cell and 0 elsewhere, and keeps the row that the band belongs to. mouseDown reads both right
// after calling this.
void TimelineDnD::updateResizeZone (int column, int y)
{
    // The bands belong to the cell whose pitch holds y, so a cell's top pixel (which the hit
    // test gives to the row above) is in its own top band.
    const int row = y >= gridY ? (y - gridY) / pitch : -1;
    int zone = 0;

    // Column 0 is the ruler, so loop tracks are columns 1 to numLoopGroups and a track index is
    // the column less one. Sample columns get no bands, since a sample has no length to pull.
    if (column >= 1 && column <= TimelineTracks::numLoopGroups && juce::isPositiveAndBelow (row, visibleRows))
    {
        const int bar = firstRow + row;
        const auto cell = cellAt (bar, column - 1);

        if (cell.isRun() && cell.active && (bar == cell.startRow || bar == cell.endRow))
        {
            const int top = cellOrigin (column, row).y;
            const int bottom = top + cellSize;

            // Both limits are inclusive, so a band is six pixels high: top to top + 5. For a run
            // of one bar the start and end cell are the same, and the upper band is tested first.
            if (bar == cell.startRow && y >= top && y <= top + 5)
                zone = 1;
            else if (bar == cell.endRow && y >= bottom - 5 && y <= bottom)
                zone = 2;
        }
    }

    // The band's row is kept apart from hoverRow, because at a cell's top pixel the two differ by
    // one.
    resizeRow = zone != 0 ? row : -1;

    // The cursor is touched only when the zone changes, not on every mouse move.
    if (zone != resizeZone)
    {
        setMouseCursor (zone != 0 ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
        resizeZone = zone;
    }
}

// Decides which marker a ruler click would set, from the half of the cell under the pointer. It
// reads hoverBar, so hoverAt has to run before it.
void TimelineDnD::updateMarkerHover (int column, int row, int y)
{
    markerHoverStart = markerHoverEnd = false;

    if (column != 0 || row == -1)
        return;

    // The offset counts pixels from the row's top. 0 to 14 is the start half, 17 and up the end
    // half, and 15 and 16 belong to neither.
    const int offset = (int) std::lround ((float) (y - gridY - row * pitch));
    markerHoverStart = offset < 15;
    markerHoverEnd = offset >= 17;

    // Beyond an active marker only that marker can be moved.
    if ((bool) settings.getProperty (id_timelineStartActive, false) && SafeJson::toInt (settings.getProperty (id_timelineStart, 0)) > hoverBar)
    {
        // With an active start marker at bar 8, bars 0 to 7 offer the start marker over their full
        // height.
        markerHoverStart = true;
        markerHoverEnd = false;
    }

    // The end marker is stored as the first bar after the range, so a value of 12 makes bar 11 the
    // last one inside and this applies from bar 12 on. As the later test, it wins if both markers
    // claim the bar.
    if ((bool) settings.getProperty (id_timelineEndActive, false) && hoverBar >= SafeJson::toInt (settings.getProperty (id_timelineEnd, 0)))
    {
        markerHoverStart = false;
        markerHoverEnd = true;
    }
}

void TimelineDnD::mouseMove (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();
    hoverAt (position);

    const int column = columnAt (position.x), row = rowAt (position.y);
    updateResizeZone (column, position.y);
    updateMarkerHover (column, row, position.y);
}

//==============================================================================
void TimelineDnD::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();
    const int column = columnAt (position.x), row = rowAt (position.y);

    hoverAt (position);
    pressPoint = position;
    // Kept beyond this event: mouseDrag chooses its branch by it, and the editor opens the sample
    // dialog only for a selection made with the right button.
    rightButtonDown = e.mods.isRightButtonDown();

    if (rightButtonDown && column >= 1 && row != -1)
    {
        // The rectangle starts as the one cell pressed, so a right click without movement selects
        // the run in that cell when the button is released.
        rectSelecting = true;
        rectAnchorBar = rectCurrentBar = firstRow + row;
        rectAnchorTrack = rectCurrentTrack = column - 1;
        return;
    }

    // A left press with Shift or Control starts no run drag. The selection change waits for
    // mouseUp, which hands the modifiers to clickCell.
    if (! rightButtonDown && (e.mods.isShiftDown() || e.mods.isCtrlDown()))
        return;

    updateResizeZone (column, position.y);

    // A press in a resize band takes the band's run.
    if (resizeZone != 0)
    {
        // At the top pixel of a cell the hit test names the row above, so the hover is moved to
        // the band's row before the press is handled. mouseUp looks up its cell from these fields.
        hoverRow = resizeRow;
        hoverBar = firstRow + resizeRow;
        pressRun (column, resizeRow, position.y);
        return;
    }

    pressRun (column, row, position.y);
}

void TimelineDnD::mouseDrag (const juce::MouseEvent& e)
{
    if (rightButtonDown)
    {
        if (! rectSelecting)
            return;

        const auto position = e.getPosition();
        lastMouseX = position.x;
        lastMouseY = position.y;
        const int column = columnAt (position.x), row = rowAt (position.y);

        // Outside the tracks the corner stays at the last valid cell, so the rectangle survives a
        // pointer that leaves the grid.
        if (row != -1 && column >= 1)
        {
            rectCurrentBar = firstRow + row;
            rectCurrentTrack = column - 1;
        }

        repaint();
        return;
    }

    if (dragging)
        dragRun (e.getPosition());
}

void TimelineDnD::mouseUp (const juce::MouseEvent& e)
{
    lastMouseX = e.getPosition().x;
    lastMouseY = e.getPosition().y;

    if (rectSelecting)
    {
        rectSelecting = false;
        const int first = std::min (rectAnchorBar, rectCurrentBar);
        // The grid can show rows below the last bar, so the lower edge is cut back to the
        // arrangement. The anchor may lie below or to the right of the current cell, hence the min
        // and max.
        const int last = std::min (std::max (rectAnchorBar, rectCurrentBar), totalRows - 1);
        selectRectangle (first, last, std::min (rectAnchorTrack, rectCurrentTrack), std::max (rectAnchorTrack, rectCurrentTrack));
        return;
    }

    // Without a hovered cell there is nothing to click or drop on, so a pending drag is dropped.
    if (hoverColumn == -1 || hoverRow == -1)
    {
        dragging = multiDrag = false;
        return;
    }

    if (hoverColumn == 0)
    {
        rulerClick (e.getPosition().x);
        return;
    }

    if (dragging)
    {
        releaseRun (e);
        return;
    }

    clickCell (cellAt (hoverBar, hoverColumn - 1), e.mods);
}

void TimelineDnD::clickCell (const TimelineGroupEntry& cell, const juce::ModifierKeys& mods)
{
    // Shift extends an existing selection. With nothing selected there is no anchor, and the click
    // counts as a plain or Control-click.
    if (mods.isShiftDown() && ! selectedRuns.empty())
        shiftSelect (cell);
    else
        toggleSelect (cell, mods.isCtrlDown());
}

//==============================================================================
bool TimelineDnD::isFocusCell (const TimelineGroupEntry& entry) const
{
    // An occupied focus is recognised by its id and start row. Empty cells share id 0, so an empty
    // focus is compared by position below.
    if (focusEntry.id != 0)
        return entry.id == focusEntry.id && entry.startRow == focusEntry.startRow;

    return entry.startRow == focusEntry.startRow && entry.column == focusEntry.column;
}

// Control on a run adds it to the selection or takes it out. Any other click selects just the one
// cell, and clicking the focused cell again clears the selection. The entry is passed by value
// because it may be replaced by the cell now under the pointer.
void TimelineDnD::toggleSelect (TimelineGroupEntry entry, bool add)
{
    if (add && entry.isRun())
    {
        const auto found = std::find_if (selectedRuns.begin(), selectedRuns.end(),
                                         [&entry] (const TimelineGroupEntry& run) { return sameRun (run, entry); });

        if (found != selectedRuns.end())
            selectedRuns.erase (found);
        else
            selectedRuns.push_back (entry);

        publishSelection();
        return;
    }

    selectedRuns.clear();

    if (selectionActive && isFocusCell (entry))
    {
        unselect();
        return;
    }

    selectionActive = true;

    // The pointer may have moved on since the event: the cell under it now is the one focused.
    if (currentMousePosition || isShowing())
    {
        const auto now = currentMousePosition ? currentMousePosition()
                                              : getLocalPoint (nullptr, juce::Desktop::getMousePosition());
        const int column = columnAt (now.x), row = rowAt (now.y);

        if (column != hoverColumn || row != hoverRow)
        {
            if (row == -1)
                return;

            entry = cellAt (firstRow + row, column - 1);
        }
    }

    focusEntry = entry;

    // An empty cell becomes the focus without joining selectedRuns. The editor needs that focus as
    // the target of a paste.
    if (entry.isRun())
        selectedRuns.push_back (entry);

    if (entry.id != 0)
        highlightOnLaunchpad (entry);
    else
        clearPadSelection();

    announce (onSelectionChanged);
}

void TimelineDnD::shiftSelect (TimelineGroupEntry entry)
{
    if (selectedRuns.empty())
    {
        toggleSelect (entry, false);
        return;
    }

    // A copy, not a reference: selectRectangle clears selectedRuns before it fills it again.
    const auto anchor = selectedRuns.front();
    // The rectangle encloses both runs in full. An anchor at bars 4 to 7 in column 1 and a click
    // on bars 10 to 11 in column 3 give bars 4 to 11, columns 1 to 3. The refilled list begins
    // with the topmost run, which is the anchor of the next Shift-click.
    selectRectangle (std::min (entry.startRow, anchor.startRow),
                     std::min (std::max (entry.endRow, anchor.endRow), totalRows - 1),
                     std::min (entry.column, anchor.column), std::max (entry.column, anchor.column));
}

void TimelineDnD::addRunOnce (const TimelineGroupEntry& cell)
{
    if (! cell.active || ! cell.isRun())
        return;

    // A run answers for every bar it covers, so a loop of four bars is met four times by the
    // callers' loops. Start row and column identify it, and it is added once.
    const bool taken = std::any_of (selectedRuns.begin(), selectedRuns.end(), [&cell] (const TimelineGroupEntry& run)
    {
        return run.startRow == cell.startRow && run.column == cell.column;
    });

    if (! taken)
        selectedRuns.push_back (cell);
}

void TimelineDnD::selectRectangle (int firstBar, int lastBar, int firstTrack, int lastTrack)
{
    selectedRuns.clear();

    // Going bar by bar, then track by track, fixes the order of the list: its front becomes the
    // anchor for Shift-click and copy, its back the focus. A run that the rectangle only touches
    // is selected whole.
    for (int bar = firstBar; bar <= lastBar; ++bar)
        for (int track = firstTrack; track <= lastTrack; ++track)
            addRunOnce (cellAt (bar, track));

    publishSelection();
}

void TimelineDnD::selectAll()
{
    selectedRuns.clear();

    for (const auto& bar : context.timelineRuns)
        for (const auto& cell : bar)
            addRunOnce (cell);

    // With no run to select, the focused cell stays as it was and nothing is announced.
    if (selectedRuns.empty())
        return;

    selectionActive = true;
    focusEntry = selectedRuns.back();
    clearPadSelection();

    announce (onSelectionChanged);
}

// Makes the focus follow the list after a Control-click or a rectangle: the run added last is
// focused, and an empty list turns into a full unselect. Only a single run is shown on the pads.
void TimelineDnD::publishSelection()
{
    if (selectedRuns.empty())
    {
        unselect();
        return;
    }

    selectionActive = true;
    focusEntry = selectedRuns.back();

    if (selectedRuns.size() == 1)
        highlightOnLaunchpad (focusEntry);
    else
        clearPadSelection();

    announce (onSelectionChanged);
}

void TimelineDnD::unselect()
{
    // The state is reset before the callback, which reads it to enable the edit buttons.
    // focusEntry keeps its old value, so readers have to test selectionActive first.
    selectionActive = false;
    selectedRuns.clear();
    multiDrag = false;
    multiDeltaBars = multiDeltaTracks = 0;
    rectSelecting = false;
    rectAnchorBar = rectAnchorTrack = rectCurrentBar = rectCurrentTrack = -1;
    clearPadSelection();

    announce (onSelectionCleared);
}

//==============================================================================
void TimelineDnD::rulerClick (int x)
{
    const int bar = hoverBar;

    // Bars below the arrangement take no marker and no play position.
    if (! juce::isPositiveAndBelow (bar, totalRows))
        return;

    // The part of the ruler right of x 16 sets the play position; the strip up to 16 sets the
    // markers.
    if (x > 16)
    {
        // While the local transport plays, playback restarts at the bar. When nothing plays, the
        // bar is stored for the next start, and while the host plays the click does nothing.
        if (localPlayingSeen)
        {
            playFromTime (bar);
        }
        else if (! hostPlayingSeen)
        {
            playPosition = bar;
            settings.setProperty (id_timelineTempStartActive, true, nullptr);
            settings.setProperty (id_timelineTempStart, (double) bar, nullptr);

            if (onTempStartChanged)
                onTempStartChanged ((double) bar);

            repaint();
        }

        return;
    }

    if (markerHoverStart)
    {
        const bool active = settings.getProperty (id_timelineStartActive, false);
        const int start = SafeJson::toInt (settings.getProperty (id_timelineStart, 0));

        // A start at bar 0 is the same as no start marker, and a second click on the marked bar
        // takes the marker away. The stored bar remains; only the active flag is cleared.
        if (bar == 0 || (active && start == bar))
        {
            settings.setProperty (id_timelineStartActive, false, nullptr);
        }
        else
        {
            settings.setProperty (id_timelineStart, bar, nullptr);
            settings.setProperty (id_timelineStartActive, true, nullptr);
        }
    }
    else if (markerHoverEnd)
    {
        const bool active = settings.getProperty (id_timelineEndActive, false);
        const int end = SafeJson::toInt (settings.getProperty (id_timelineEnd, 0));

        // The end is stored one past the clicked bar: a click on bar 11 stores 12, so clicking bar
        // 11 again finds end == bar + 1 and turns the marker off. An end after the last bar equals
        // no marker.
        if (bar == totalRows - 1 || (active && end == bar + 1))
        {
            settings.setProperty (id_timelineEndActive, false, nullptr);
        }
        else
        {
            settings.setProperty (id_timelineEnd, bar + 1, nullptr);
            settings.setProperty (id_timelineEndActive, true, nullptr);
        }
    }

    cacheDirty = true;
    repaint();
}

void TimelineDnD::playFromTime (int bar)
{
    // The new position is written between the two events, so it is already in the settings when
    // the start is published.
    PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStop, 1 });
    settings.setProperty (id_timelineTempStartActive, true, nullptr);
    settings.setProperty (id_timelineTempStart, (double) bar, nullptr);
    PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStart, 1 });
}

void TimelineDnD::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f || ! projectReady || e.eventComponent != this)
        return;

    // scrollPosition is measured in rows and keeps its fraction, so small wheel steps add up: from
    // 0, a deltaY of -0.02 gives 0.32, which still rounds to row 0, and a second one gives 0.64,
    // which rounds to row 1.
    scrollPosition = juce::jlimit (0.0f, (float) std::max (0, totalRows - visibleRows), scrollPosition - 16.0f * wheel.deltaY);
    const int row = (int) std::lround (scrollPosition);

    if (row == firstRow)
        return;

    // While audio plays, the play position stays in view.
    if (transportPlaying() && (row > playPosition || row < playPosition - visibleRows))
    {
        // The refused movement is thrown away, otherwise it would pile up and make the grid jump
        // once scrolling is allowed again.
        scrollPosition = (float) firstRow;
        return;
    }

    firstRow = row;
    scrollbar.setPosition ((float) (firstRow * pitch));

    // The pointer has not moved, so hoverAt would see the same column and row and leave the bar as
    // it was before the scroll.
    if (hoverRow != -1)
        hoverBar = firstRow + hoverRow;

    cacheDirty = true;
    repaint();
}
