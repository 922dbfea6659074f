/*
 * Holds the arrangement grid's wiring, hit testing, scrolling, periodic update and messages.
 * updateTimes is the central step: it has the Context rebuild timelineRuns, then brings the scroll
 * range, the selected copies and the message into line with the new cells. tick polls the
 * transport, moves the view with the play cursor and scrolls while a rectangle is being drawn.
 * Painting depends on cacheDirty, so code that changes the static picture sets it before calling
 * repaint.
 */
#include "ui/arrangement/TimelineDnD.h"

#include "state/Ids.h"
#include "state/SafeJson.h"
#include "ui/theme/Themes.h"

#include <algorithm>
#include <cmath>

TimelineDnD::TimelineDnD (ArrangementEngine e)
    : host (std::make_shared<HostPosition>()),
      context (e.context),
      settings (e.context.settings),
      engine (std::move (e))
{
    setOpaque (true);
    setName ("TimelineDnD");
    // Sets sampleDropZone too, which has no initial value of its own, unlike the other limits.
    computeLimits();

    scrollbar.onScroll = [this] (float position) { scrollbarMoved (position); };
    addAndMakeVisible (scrollbar);

    // The pad grid hands over drags of its boxes while the arrangement is edited.
    context.onTimelineDragStart = [this] (juce::var box) { padDragStart (box); };
    context.onTimelineDragMove = [this] (int x, int y) { padDragMove (x, y); };
    context.onTimelineDrop = [this] { padDrop(); };
    context.onTimelineWheel = [this] (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
    {
        mouseWheelMove (event, wheel);
    };

    settings.addListener (this);
    // The id is kept because the destructor needs it to cancel this subscription.
    boxChangesId = context.boxChanges.subscribe ([this] (const std::vector<int>& ids) { boxesChanged (ids); });
}

// Every callback registered with the Context captures this, so each is cleared here; the Context
// outlives the component and would otherwise call into a deleted object.
TimelineDnD::~TimelineDnD()
{
    context.boxChanges.unsubscribe (boxChangesId);
    context.onTimelineDragStart = nullptr;
    context.onTimelineDragMove = nullptr;
    context.onTimelineDrop = nullptr;
    context.onTimelineWheel = nullptr;

    settings.removeListener (this);
    unsubscribeEvents();
    stopTimer();
}

//==============================================================================
namespace
{
// The first of `count` cells from `origin` whose range, cell and following gap with both edges,
// holds `position`; -1 when none does. A shared edge belongs to the lower cell.
int hit (int position, int origin, int count) noexcept
{
    // Neighbouring ranges share an edge, and the ascending search gives it to the lower cell. With
    // the origin at 8, positions 8 to 41 are cell 0, 42 is cell 1 and 7 is in none.
    for (int i = 0; i < count; ++i)
        if (std::lround ((float) origin + (float) TimelineDnD::pitch * (float) i) <= position
            && position <= std::lround ((float) origin + (float) TimelineDnD::pitch * (float) (i + 1)))
            return i;

    return -1;
}
} // namespace

int TimelineDnD::columnAt (int x) noexcept
{
    return hit (x, gridX, columnCount);
}

int TimelineDnD::rowAt (int y) noexcept
{
    return hit (y, gridY, visibleRows);
}

TimelineGroupEntry TimelineDnD::cellAt (int bar, int track) const
{
    const auto& runs = context.timelineRuns;

    // Both indices are checked before use, as the bar may lie past the end after the arrangement
    // has shrunk. The result is a copy, so a kept entry goes stale at the next parse.
    if (! juce::isPositiveAndBelow (bar, runs.size()) || ! juce::isPositiveAndBelow (track, runs.getReference (bar).size()))
        return TimelineGroupEntry::empty (bar, track);

    return runs.getReference (bar).getReference (track);
}

// With the present constants cursorMaxY is 1 + 480 + 45 = 526, and the selection may reach from -1
// to 528, two pixels beyond the cells on either side.
void TimelineDnD::computeLimits()
{
    cursorPitch = pitch;
    cursorMaxY = gridY + visibleRows * cellSize + (visibleRows - 1) * gap;
    selectionMinY = gridY - 2;
    selectionMaxY = cursorMaxY + 2;
    // Column 9 is track 8, the first sample track. The zone includes the gaps around its four
    // columns: x starts at 305 - 3 = 302 and the width is 120 + 15 = 135.
    sampleDropZone = { cellOrigin (9, 0).x - gap, gridY - gap, 4 * cellSize + 5 * gap,
                       visibleRows * cellSize + (visibleRows + 1) * gap };
    loopDropZoneWidth = cellSize + 2 * gap;
    previewWidth = cellSize + 4;
}

void TimelineDnD::resized()
{
    const auto* style = &kv::Themes::getInstance().getCurrent().scrollbars[0][0];
    scrollbar.setBounds (445, gridY, (int) std::lround (style->width), viewLength);
    scrollbar.calcSize();
    cacheDirty = true;
}

//==============================================================================
void TimelineDnD::subscribeEvents()
{
    // Kept for the host's position; the drawing follows the loop player.
    if (positionSubscriberId == -1)
        positionSubscriberId = HostPosition::subscribe (host, context.timeSigNumerator);
}

void TimelineDnD::unsubscribeEvents()
{
    HostPosition::unsubscribe (positionSubscriberId);
}

void TimelineDnD::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // Silenced tracks are drawn in their own colour.
    const auto name = property.toString();

    // Matching the prefix covers the toggles of all tracks, from "soloGroup1" to "muteSample4".
    if (name.startsWith ("solo") || name.startsWith ("mute"))
    {
        cacheDirty = true;
        repaint();
    }
}

void TimelineDnD::boxesChanged (const std::vector<int>& ids)
{
    // A closed arrangement is parsed afresh as it opens. A change of nothing the arrangement
    // reads from its boxes (a volume step of a knob drag) leaves it as it is.
    if (projectReady && parser().readsChanged (ids))
        updateTimes (true);
}

bool TimelineDnD::transportPlaying() const
{
    return hostPlayingSeen || localPlayingSeen;
}

//==============================================================================
void TimelineDnD::scrollTo (int row)
{
    // The last possible first row leaves a full view: 99 bars allow 0 to 83. With fewer bars than
    // visible rows the view stays at 0.
    firstRow = juce::jlimit (0, std::max (0, totalRows - visibleRows), row);
    scrollPosition = (float) firstRow;
    scrollbar.setPosition ((float) (firstRow * pitch));
    scrollbar.repaint();

    // The pointer has not moved, but another bar now lies under it: visible row 3 with first row
    // 10 is bar 13.
    if (hoverRow != -1)
        hoverBar = firstRow + hoverRow;

    cacheDirty = true;
    repaint();
}

void TimelineDnD::scrollbarMoved (float position)
{
    // The scrollbar works in pixels and the grid in whole bars, so the position is rounded to the
    // nearest bar: 50 / 33 is about 1.5 and gives row 2.
    const int row = juce::jlimit (0, std::max (0, totalRows - visibleRows), (int) std::lround (position / (float) pitch));

    if (row == firstRow)
    {
        // The thumb snaps back to the whole bar.
        scrollbar.setPosition ((float) (firstRow * pitch));
        return;
    }

    scrollTo (row);
}

// Polls rather than listens: the transport is compared with what the last step saw, and the grid
// is redrawn on a difference.
void TimelineDnD::tick()
{
    if (! (bool) settings.getProperty (id_timelineActive, true))
        return;

    if (rectSelecting)
    {
        const int maxFirst = std::max (0, totalRows - visibleRows);
        int scrolled = 0;

        // The pointer within one cell height of the upper or lower limit scrolls by one bar per
        // step, as long as there are bars left in that direction.
        if (lastMouseY < gridY + cellSize && firstRow > 0)
            scrolled = -1;
        else if (lastMouseY > selectionMaxY - cellSize && firstRow < maxFirst)
            scrolled = 1;

        if (scrolled != 0)
        {
            scrollTo (firstRow + scrolled);
            // The rectangle's moving corner follows the bar just revealed at that edge, since no
            // mouse event arrives while the pointer rests there.
            rectCurrentBar = juce::jlimit (0, std::max (0, totalRows - 1),
                                           scrolled < 0 ? firstRow : firstRow + visibleRows - 1);
        }
    }

    const auto transport = engine.transport();
    const bool hostPlays = transport.hostPlaying;
    // The own transport counts as playing only when the host is not, so the two states exclude
    // each other.
    const bool localPlays = transport.running && ! transport.hostPlaying;

    if (hostPlays != hostPlayingSeen || localPlays != localPlayingSeen)
    {
        hostPlayingSeen = hostPlays;
        localPlayingSeen = localPlays;
        playing = hostPlays || localPlays;
        cacheDirty = true;
        repaint();
    }

    const double position = TimelineParser::shownPosition (settings, playing, transport.playPosition / std::max (1, timeSigNumerator));

    timeSigNumerator = TimelineParser::beatsPerBar (settings);

    if (lastPlayPosition == position)
        return;

    lastPlayPosition = playPosition;
    playPosition = position;

    if (playing)
    {
        const int bar = std::max (0, (int) std::floor (position));

        // Following turns the page rather than creeping: when the cursor leaves the view, its bar
        // becomes the top row. From first row 0, bar 16 scrolls to 16; near the end of 99 bars,
        // bar 90 scrolls to 83.
        if (bar < firstRow)
            scrollTo (bar);
        else if (bar >= firstRow + visibleRows)
            scrollTo (std::min (bar, std::max (0, totalRows - visibleRows)));
    }

    repaint();
}

//==============================================================================
void TimelineDnD::updateTimes (bool repaintGrid)
{
    // Must come first, because everything below reads the timelineRuns that this rebuilds.
    context.updateTimes();

    totalRows = context.timelineRuns.size();
    // A shorter arrangement may end above the old view, so the first row is pulled back to the
    // last full page.
    firstRow = std::min (firstRow, std::max (0, totalRows - visibleRows));
    scrollPosition = (float) firstRow;
    // The last bar has no gap after it, so 99 bars measure 99 * 33 - 3 = 3264 pixels. An empty
    // arrangement gets the length of the view, which leaves nothing to scroll.
    scrollbar.contentSize = (float) (totalRows < 1 ? viewLength : totalRows * pitch - gap);
    scrollbar.visibleSize = (float) viewLength;
    scrollbar.position = (float) (firstRow * pitch);
    scrollbar.calcSize();
    scrollbar.setPosition ((float) (firstRow * pitch));

    // The selection shows the fresh cells of the runs it holds.
    if (selectionActive)
    {
        // The selection holds copies of cells; each is looked up again by its start bar and track,
        // and becomes an empty entry if that place no longer exists.
        focusEntry = cellAt (focusEntry.startRow, focusEntry.column);

        for (auto& run : selectedRuns)
            run = cellAt (run.startRow, run.column);
    }

    scanMessages();

    // The runs kept in the cache while playback runs are drawn anew too.
    if (repaintGrid)
    {
        cacheDirty = true;
        repaint();
    }

    if (messageText != lastReportedMessage)
    {
        // Stored before the callback, so an updateTimes called from within it does not report the
        // same text again.
        lastReportedMessage = messageText;

        if (onMessageChanged)
            onMessageChanged();
    }
}

// Gathers four conditions in one pass over the cells and keeps a single message. An empty
// messageText means that none of them holds.
void TimelineDnD::scanMessages()
{
    bool anyError = false, mismatch = false, overlap = false, multiple = false;
    int firstTempo = 0;
    const int projectTempo = SafeJson::toInt (settings.getProperty (id_bpm, 100));

    for (const auto& bar : context.timelineRuns)
    {
        int barTempo = 0;

        for (const auto& entry : bar)
        {
            if (! entry.active)
                continue;

            // A cell in error counts towards the missing samples alone; its tempo takes no part in
            // the comparisons.
            if (entry.error)
            {
                anyError = true;
                continue;
            }

            if (entry.trackType != BoxType::loop)
                continue;

            const auto box = BoxObjects::getBoxById (context.data, boxIdOfSlot (entry.id));
            const int tempo = BoxObjects::getInt (box, id_bpm, 0);

            // Zero stands for a loop without a tempo, which cannot conflict with anything.
            if (tempo == 0)
                continue;

            mismatch = mismatch || tempo != projectTempo;
            // barTempo is the first tempo found in this bar and firstTempo the first in the whole
            // arrangement. At a project tempo of 100, loops of 90 and 120 in one bar set mismatch,
            // overlap and multiple; in separate bars they set only mismatch and multiple.
            overlap = overlap || (barTempo != 0 && tempo != barTempo);

            if (barTempo == 0)
                barTempo = tempo;

            multiple = multiple || (firstTempo != 0 && tempo != firstTempo);

            if (firstTempo == 0)
                firstTempo = tempo;
        }
    }

    struct Message { bool holds; const char* text; bool error, warning, multiLine; };
    // The order is the priority, as the search below stops at the first condition that holds.
    // Errors therefore come before warnings, and differing tempos before a plain mismatch.
    const Message messages[] = {
        { overlap, "BPM Conflict: Overlapping Tempos", true, false, true },
        { anyError, "Missing Samples", true, false, false },
        { multiple, "Multiple Tempos Detected in Timeline", false, true, true },
        { mismatch, "BPM Mismatch", false, true, false },
    };

    messageText = {};
    messageIsError = messageIsWarning = messageMultiLine = false;

    for (const auto& m : messages)
    {
        if (m.holds)
        {
            messageText = m.text;
            messageIsError = m.error;
            messageIsWarning = m.warning;
            messageMultiLine = m.multiLine;
            break;
        }
    }
}

void TimelineDnD::highlightOnLaunchpad (const TimelineGroupEntry& entry)
{
    const int box = boxIdOfSlot (entry.id);

    // An entry whose slot names no box leaves the pad selection and the page as they were.
    if (! BoxObjects::isBoxId (box))
        return;

    const int page = BoxObjects::pageOfBox (box);
    const int pad = BoxObjects::padOfBox (box);

    context.selectionActive = true;
    // Pads count along rows of eight: pad 19 is column 3, row 2. Start and end are equal because a
    // single pad is selected.
    context.selStartCol = context.selEndCol = pad % 8;
    context.selStartRow = context.selEndRow = pad / 8;

    // The selection is set before the page, since setProperty notifies its listeners synchronously
    // and they should find the new pad already selected.
    if (SafeJson::toInt (settings.getProperty (id_pageNo, 0)) != page)
        settings.setProperty (id_pageNo, page, nullptr);

    LaunchpadEvent event;
    event.type = LaunchpadEvent::modelChanged;
    context.launchpadInEvents.publish (event);
}

void TimelineDnD::clearPadSelection()
{
    context.selectionActive = false;
    // The corners are reset together with the flag, so no old pad position remains for a reader
    // that looks at them alone.
    context.selStartCol = context.selStartRow = context.selEndCol = context.selEndRow = -1;

    LaunchpadEvent event;
    event.type = LaunchpadEvent::modelChanged;
    context.launchpadInEvents.publish (event);
}

// Belongs before the first change of an edit, so that the snapshot holds the rows as they were.
// One call per edit keeps it a single undo step.
void TimelineDnD::startEdit()
{
    context.saveState();

    if (onEdited)
        onEdited();
}
