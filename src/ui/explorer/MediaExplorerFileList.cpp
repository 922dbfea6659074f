/*
 * Shows a scrollable list of files by moving a small pool of row components over a filtered view,
 * and turns mouse and key input into selection, preview, information and drag callbacks.
 * filteredIndices maps a shown position to an index into files and fileData, while selection,
 * hover, anchor and preview marks are positions in that view. After a new view or size,
 * updateScrollbar must run before layoutVisibleItems, because it settles scrollOffset and
 * scrollbarVisible, from which the rows are placed. updateRowFlags then copies the marks into the
 * pooled rows.
 */
#include "ui/explorer/MediaExplorerFileList.h"

#include "ui/theme/ReadableText.h"
#include "ui/explorer/ExplorerLook.h"
#include "ui/widgets/Overlay.h"

#include <algorithm>
#include <cmath>

MediaExplorerFileList::MediaExplorerFileList()
{
    // An opaque component has to cover its whole area itself, which paint does with fillAll.
    setOpaque (true);
    setWantsKeyboardFocus (true);
    addAndMakeVisible (scrollbar);
    scrollbar.onScroll = [this] (float position)
    {
        scrollOffset = (int) position;
        layoutVisibleItems();
        repaint();
    };
}

MediaExplorerFileList::~MediaExplorerFileList() = default;

//==============================================================================
void MediaExplorerFileList::removeRows()
{
    // Each row leaves the child list before rows.clear() destroys it. The range 0 to -1 set below
    // stands for no visible rows.
    for (auto& row : rows)
        removeChildComponent (row.get());

    rows.clear();
    firstVisiblePosition = 0;
    lastVisiblePosition = -1;
}

void MediaExplorerFileList::resetView()
{
    selectedPositions.clear();
    anchorPosition = -1;
    hoverPosition = -1;
    scrollOffset = 0;
}

void MediaExplorerFileList::setFiles (std::vector<juce::File>&& newFiles)
{
    files = std::move (newFiles);
    newFiles.clear();
    // One default record per file keeps both vectors the same length, which updateParsedData
    // relies on.
    fileData.assign (files.size(), MediaExplorerFileData {});
    filteredIndices.resize (files.size());

    for (size_t i = 0; i < files.size(); ++i)
        filteredIndices[i] = (int) i;

    resetView();
    removeRows();
    updateScrollbar();
    layoutVisibleItems();
    repaint();
}

void MediaExplorerFileList::clear()
{
    files.clear();
    fileData.clear();
    filteredIndices.clear();
    previewPlayingIndex = -1;
    resetView();
    removeRows();
    updateScrollbar();
    repaint();
}

void MediaExplorerFileList::applyFilter (const MediaExplorerFilterState& state)
{
    filteredIndices = state.apply (files, fileData);
    // Selection and preview marks hold positions of the old view, so they are dropped rather than
    // carried over to other files.
    resetView();
    previewPlayingIndex = -1;
    previewWaitingIndex = -1;
    updateScrollbar();
    layoutVisibleItems();
    repaint();
}

void MediaExplorerFileList::updateParsedData (const std::vector<MediaExplorerFileData>& records)
{
    // Records are paired with files by index, so a set of another length cannot belong to this
    // list and is ignored whole.
    if (records.size() != fileData.size())
        return;

    fileData = records;

    // Pool rows hold their own copy of the record, so they are refreshed here without waiting for
    // the next layout. The range checks skip pool rows past the end of the view.
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const int p = firstVisiblePosition + i;

        if (p >= 0 && p < (int) filteredIndices.size())
        {
            const auto f = filteredIndices[(size_t) p];

            if (f >= 0 && f < (int) fileData.size())
                rows[(size_t) i]->fileData = fileData[(size_t) f];
        }
    }

    repaint();
}

// With filteredIndices { 0, 3, 7 }, position 1 yields the record of file 3. A position of -1, as
// positionAt returns for no row, gives a default record.
MediaExplorerFileData MediaExplorerFileList::getFileData (int position) const
{
    if (position < 0 || position >= (int) filteredIndices.size())
        return {};

    const auto f = filteredIndices[(size_t) position];
    return f >= 0 && f < (int) fileData.size() ? fileData[(size_t) f] : MediaExplorerFileData {};
}

juce::File MediaExplorerFileList::getFile (int position) const
{
    if (position < 0 || position >= (int) filteredIndices.size())
        return {};

    const auto f = filteredIndices[(size_t) position];
    return f >= 0 && f < (int) files.size() ? files[(size_t) f] : juce::File();
}

int MediaExplorerFileList::positionOf (const juce::String& fullPath) const
{
    if (fullPath.isEmpty())
        return -1;

    for (int p = 0; p < (int) filteredIndices.size(); ++p)
        if (files[(size_t) filteredIndices[(size_t) p]].getFullPathName().equalsIgnoreCase (fullPath))
            return p;

    return -1;
}

//==============================================================================
void MediaExplorerFileList::setPreviewPlayingIndex (int position)
{
    previewPlayingIndex = position;
    updateRowFlags();
    repaint();
}

void MediaExplorerFileList::setPreviewWaitingIndex (int position)
{
    previewWaitingIndex = position;
    updateRowFlags();
    repaint();
}

void MediaExplorerFileList::setWaitingBlinkPhase (bool on)
{
    for (auto& row : rows)
    {
        if (row->blinkOn != on)
        {
            // The phase is also stored in rows that are not waiting, so one that starts waiting
            // later is in step; only waiting rows are redrawn.
            row->blinkOn = on;

            if (row->isPreviewWaiting)
                row->repaint();
        }
    }
}

// Works out each row's marks from the position it currently shows, so firstVisiblePosition must be
// up to date. Comparing first limits the row repaints to rows whose marks changed.
void MediaExplorerFileList::updateRowFlags()
{
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        auto& row = *rows[(size_t) i];
        const int p = firstVisiblePosition + i;
        const bool playing = p == previewPlayingIndex, waiting = p == previewWaitingIndex;
        const bool selected = selectedPositions.count (p) > 0, hovered = p == hoverPosition;

        if (row.isPreviewPlaying != playing || row.isPreviewWaiting != waiting || row.isSelected != selected
            || row.isHovered != hovered)
        {
            row.isPreviewPlaying = playing;
            row.isPreviewWaiting = waiting;
            row.isSelected = selected;
            row.isHovered = hovered;
            row.repaint();
        }
    }
}

//==============================================================================
int MediaExplorerFileList::scrollbarWidth() const noexcept
{
    return scrollbar.props != nullptr ? (int) scrollbar.props->width : 0;
}

void MediaExplorerFileList::updateScrollbar()
{
    const int listHeight = getHeight();
    const int content = contentHeight();
    scrollbarVisible = content > listHeight;

    // Pulls the offset back when the content has shrunk or the list has grown: 10 rows are 300 px,
    // so in a 100 px list an offset of 250 becomes 200.
    if (scrollbarVisible)
        scrollOffset = std::min (std::max (content - listHeight, 0), scrollOffset);
    else
        scrollOffset = 0;

    scrollbar.setVisible (scrollbarVisible);
    scrollbar.contentSize = (float) content;
    scrollbar.visibleSize = (float) listHeight;
    scrollbar.position = (float) scrollOffset;
    scrollbar.calcSize();
}

void MediaExplorerFileList::resized()
{
    const int sw = scrollbarWidth();
    scrollbar.setBounds (getWidth() - sw, 0, sw, getHeight());
    updateScrollbar();
    layoutVisibleItems();
}

void MediaExplorerFileList::layoutVisibleItems()
{
    const int count = (int) filteredIndices.size();

    if (count == 0)
    {
        removeRows();
        return;
    }

    // The extra row covers rows cut off at the edges. With offset 75, height 100 and plenty of
    // files, first is 2, last is 2 + 3 + 1 = 6, and five rows span y = -15 to 135.
    const int first = scrollOffset / rowHeight;
    const int last = std::min (first + getHeight() / rowHeight + 1, count - 1);
    const int needed = std::max (0, last - first + 1);

    while ((int) rows.size() < needed)
    {
        auto row = std::make_unique<MediaExplorerFileItem>();
        addAndMakeVisible (row.get());
        rows.push_back (std::move (row));
    }

    // Surplus rows are hidden, not destroyed, so they can be reused when the list needs more rows
    // again.
    for (int i = needed; i < (int) rows.size(); ++i)
        rows[(size_t) i]->setVisible (false);

    const int width = getWidth() - (scrollbarVisible ? scrollbarWidth() : 0);

    for (int i = 0; i < needed; ++i)
    {
        auto& row = *rows[(size_t) i];
        const int p = first + i;
        const int f = filteredIndices[(size_t) p];

        // A reused row that already shows this file keeps its name. The record is copied either
        // way, since analysis may have changed it.
        if (row.file != files[(size_t) f])
        {
            row.file = files[(size_t) f];
            row.displayName = row.file.getFileNameWithoutExtension();
            row.repaint();
        }

        if (f < (int) fileData.size())
            row.fileData = fileData[(size_t) f];

        row.setBounds (0, i * rowHeight - scrollOffset % rowHeight, width, rowHeight);
        row.setVisible (true);
    }

    firstVisiblePosition = first;
    lastVisiblePosition = last;
    updateRowFlags();
}

// Adds the scroll offset to get a content coordinate: y = 40 at offset 75 gives 115 / 30 = 3. A
// point below the last shown file gives -1.
int MediaExplorerFileList::positionAt (int y) const
{
    if (y + scrollOffset < -(rowHeight - 1))
        return -1;

    const int p = (y + scrollOffset) / rowHeight;
    return p >= 0 && p < (int) filteredIndices.size() ? p : -1;
}

//==============================================================================
void MediaExplorerFileList::selectionChanged()
{
    updateRowFlags();
    repaint();

    // The set is ordered, so the file reported is the topmost selected one, not necessarily the
    // one clicked. An empty File means nothing is selected.
    if (onFileSelected)
        onFileSelected (selectedPositions.empty() ? juce::File() : getFile (*selectedPositions.begin()));
}

// Sorts a press by place: empty area, preview button, information button, then the row itself. The
// two buttons return early and so leave the selection as it is.
void MediaExplorerFileList::mouseDown (const juce::MouseEvent& e)
{
    const int p = positionAt (e.y);
    mouseDownPosition = p;
    selectOnMouseUp = false;

    if (isShowing())
        grabKeyboardFocus();

    const auto mods = e.mods;

    if (p < 0)
    {
        if (mods.isShiftDown() || mods.isCtrlDown())
            return;

        selectedPositions.clear();
        anchorPosition = -1;
        selectionChanged();
        return;
    }

    const int W = getWidth(), s = scrollbarVisible ? scrollbarWidth() : 0;

    if (e.x >= 6 && e.x <= 25)
    {
        if (onPreviewToggle)
        {
            const auto f = (size_t) filteredIndices[(size_t) p];
            const bool isLoop = f < fileData.size() && fileData[f].isLoop;
            // Start is true unless this row is already the playing one. The playing mark is left
            // to the handler here; the list toggles it itself only when no handler is set.
            onPreviewToggle (p, getFile (p), p != previewPlayingIndex, isLoop);
            return;
        }

        setPreviewPlayingIndex (previewPlayingIndex == p ? -1 : p);
        return;
    }

    if (e.x >= W - s - 24 && e.x < W - s - 4)
    {
        if (onFileInfo)
            onFileInfo (getFile (p), getFileData (p));

        return;
    }

    if (mods.isCtrlDown())
    {
        if (! selectedPositions.erase (p))
            selectedPositions.insert (p);

        anchorPosition = p;
    }
    else if (mods.isShiftDown() && anchorPosition >= 0)
    {
        // The anchor stays put, so a range can be redrawn from it: with anchor 5, a Shift click on
        // 2 selects 2 to 5, and a following one on 8 selects 5 to 8.
        selectedPositions.clear();

        for (int i = std::min (p, anchorPosition); i <= std::max (p, anchorPosition); ++i)
            selectedPositions.insert (i);
    }
    else if (selectedPositions.count (p) > 0)
    {
        // The press may begin a drag of the whole selection, so reducing it to this row waits for
        // mouseUp.
        selectOnMouseUp = true;
        return;
    }
    else
    {
        selectedPositions = { p };
        anchorPosition = p;
    }

    selectionChanged();
}

void MediaExplorerFileList::mouseUp (const juce::MouseEvent&)
{
    // Applies the delayed selection only if the press did not become a drag. The upper bound
    // matters because the view may have shrunk between press and release.
    if (selectOnMouseUp && ! isDragging && mouseDownPosition >= 0 && mouseDownPosition < getNumFilteredFiles())
    {
        selectedPositions = { mouseDownPosition };
        anchorPosition = mouseDownPosition;
        selectionChanged();
    }

    isDragging = false;
    selectOnMouseUp = false;
}

void MediaExplorerFileList::mouseMove (const juce::MouseEvent& e)
{
    const int p = positionAt (e.y);

    if (p != hoverPosition)
    {
        hoverPosition = p;
        updateRowFlags();
    }

    if (! hoverPreviewEnabled || ! onHoverPreview)
        return;

    const auto record = getFileData (p);
    const bool eligible = p >= 0 && e.x >= 6 && e.x <= 130 && record.parsed && ! record.isLoop;

    if (eligible)
    {
        if (p == hoverPreviewPosition)
            return;

        // The new position is stored before the callbacks run, and the old preview is stopped
        // before the new one starts.
        const int previous = std::exchange (hoverPreviewPosition, p);

        if (previous >= 0)
            onHoverPreview (previous, {}, false);

        onHoverPreview (p, getFile (p), true);
    }
    else
    {
        stopHoverPreview();
    }
}

// Resets the position before calling out, so a second stop does nothing. Callers check first that
// onHoverPreview is set, since calling an empty std::function throws.
void MediaExplorerFileList::stopHoverPreview()
{
    if (hoverPreviewPosition >= 0)
        onHoverPreview (std::exchange (hoverPreviewPosition, -1), {}, false);
}

void MediaExplorerFileList::mouseExit (const juce::MouseEvent&)
{
    hoverPosition = -1;
    updateRowFlags();

    if (hoverPreviewEnabled && onHoverPreview)
        stopHoverPreview();
}

void MediaExplorerFileList::mouseDrag (const juce::MouseEvent& e)
{
    const auto down = e.getMouseDownPosition();

    if (mouseDownPosition >= 0 && down.x >= 6 && down.x <= 25)
        return;

    if (isDragging || selectedPositions.empty())
        return;

    // Movement below 6 px still counts as a click.
    if (juce::roundToInt (e.getDistanceFromDragStart()) < 6)
        return;

    startDrag();
}

void MediaExplorerFileList::startDrag()
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);

    if (container == nullptr)
        return;

    // Set only once a container is found; without one, mouseUp still treats the release as a
    // click.
    isDragging = true;
    std::vector<juce::File> chosen;

    for (const int p : selectedPositions)
        if (p >= 0 && p < getNumFilteredFiles())
            chosen.push_back (getFile (p));

    const auto image = ExplorerLook::dragImage ((int) chosen.size(), getFileData (*selectedPositions.begin()));
    container->startDragging (ExplorerLook::dragDescription (chosen), this, juce::ScaledImage (image, 1.0), false);
}

void MediaExplorerFileList::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const int content = contentHeight(), listHeight = getHeight();

    if (content <= listHeight)
        return;

    // A deltaY of 0.5 moves the list 0.5 * 30 * 3 = 45 px, and a positive delta moves it toward
    // the top. The early return above keeps the upper limit positive.
    scrollOffset = juce::jlimit (0, content - listHeight, scrollOffset - (int) (wheel.deltaY * rowHeight * 3));
    scrollbar.setPosition ((float) scrollOffset);
    layoutVisibleItems();
    repaint();
}

bool MediaExplorerFileList::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto c = key.getTextCharacter();
    const bool isA = key.getKeyCode() == 'a' || key.getKeyCode() == 'A' || c == 'a' || c == 'A';

    if (! (isA && mods.isCtrlDown() && ! mods.isShiftDown() && ! mods.isAltDown()))
        return false;

    // Behind a dialog or an alert the keys are theirs: the panel hands them over.
    if (kv::findKeyLayer (*this) != nullptr)
        return false;

    selectedPositions.clear();

    for (int p = 0; p < getNumFilteredFiles(); ++p)
        selectedPositions.insert (p);

    // On an empty list this gives -1, meaning no anchor.
    anchorPosition = getNumFilteredFiles() - 1;
    updateRowFlags();
    repaint();

    if (getNumFilteredFiles() > 0 && onFileSelected)
        onFileSelected (getFile (0));

    return true;
}

//==============================================================================
void MediaExplorerFileList::paint (juce::Graphics& g)
{
    const auto& t = ExplorerLook::theme();
    g.fillAll (t.background (3));

    // An empty file list and a filter that hides everything get different messages; with rows to
    // show, only the background is drawn.
    const char* message = files.empty() ? "No files found. Select a folder above."
                        : filteredIndices.empty() ? "No files match the current filter." : nullptr;

    if (message != nullptr)
    {
        g.setColour (kv::fadedTextOn (t.background (3), t.textColour, 0x66 / 255.0f));
        g.setFont (t.fontRegular.withHeight (11.0f));
        g.drawText (message, 10, 10, getWidth() - 20, 20, juce::Justification::centredLeft, true);
    }
}
