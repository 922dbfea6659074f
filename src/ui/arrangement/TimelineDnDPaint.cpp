// Painting of the arrangement grid: a static layer (cells, bar numbers, selection, drop preview,
// runs, markers), kept in an image while playback runs, and an overlay drawn on every paint
// (drag ghosts, play cursor, rubber band).

#include "ui/arrangement/TimelineDnD.h"

#include "ui/theme/ReadableText.h"
#include "state/Ids.h"
#include "state/SafeJson.h"
#include "ui/legacy/Shapes.h"
#include "ui/resources/Fonts.h"
#include "ui/resources/GridColors.h"
#include "ui/resources/Icons.h"
#include "ui/resources/Mui.h"
#include "ui/theme/Themes.h"

#include <cmath>

namespace
{
const juce::Colour orange (0xffffa500);
constexpr float runRadius = 4.0f;

// Falls back to a transparent colour when the theme has no pad colours, so the cells are then
// invisible and the array is not read out of range.
juce::Colour emptyCellColour()
{
    const auto& pads = kv::currentTheme().padColours;
    return pads.isEmpty() ? juce::Colours::transparentBlack : pads.getReference (0);
}

void fillRound (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.fillRoundedRectangle (area, runRadius);
}

// Draws in the colour the caller has set. Index 0 means no icon, and an index outside the icon set
// draws nothing.
void paintIconIn (juce::Graphics& g, int icon, juce::Rectangle<float> box)
{
    if (icon <= 0 || icon >= kv::Icons::getNumIcons())
        return;

    g.fillPath (kv::Icons::getInstance().getIconBox (icon, box.getX(), box.getY(), box.getWidth(), box.getHeight()));
}
} // namespace

//==============================================================================
void TimelineDnD::paint (juce::Graphics& g)
{
    // The cache scaling below divides by the width and height.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto& t = kv::currentTheme();
    g.fillAll (t.timelineBackgroundColour);

    // A new theme changes nearly every colour in the static layer, so the stored image is out of
    // date.
    if (t.themeId != cachedThemeId)
    {
        cachedThemeId = t.themeId;
        cacheDirty = true;
    }

    // The image pays off during playback, when repaints come from the moving cursor. During a
    // drag, a resize or a hover over a marker, the static layer itself changes and is drawn
    // directly.
    const bool cached = ! dragging && ! padDragActive && resizeZone == 0 && ! markerHoverStart && ! markerHoverEnd
                     && playing;

    // cacheDirty is left as it is here, so changes made while the image was not in use still force
    // a new one when playback starts.
    if (! cached)
    {
        renderStaticTimeline (g);
        renderOverlay (g);
        return;
    }

    // The image is sized in physical pixels to stay sharp: a width of 400 at a scale of 1.5 gives
    // 600.
    const float scale = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int w = std::max (1, juce::roundToInt ((float) getWidth() * scale));
    const int h = std::max (1, juce::roundToInt ((float) getHeight() * scale));

    if (! staticCache.isValid() || staticCache.getWidth() != w || staticCache.getHeight() != h || cacheDirty)
    {
        staticCache = juce::Image (juce::Image::ARGB, w, h, true);
        juce::Graphics cacheGraphics (staticCache);
        // Uses the rounded image size instead of the scale itself, so the drawing fills the image
        // exactly to its last pixel.
        cacheGraphics.addTransform (juce::AffineTransform::scale ((float) w / (float) getWidth(),
                                                                  (float) h / (float) getHeight()));
        cacheGraphics.fillAll (t.timelineBackgroundColour);
        renderStaticTimeline (cacheGraphics);
        cacheDirty = false;
    }

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (staticCache, getLocalBounds().toFloat());
    // Drawn over the image on each paint, so the cursor can move without the cells being drawn
    // again.
    renderOverlay (g);
}

// A muted track overrides the run's own colour, and that overrides the theme's bar colour. Colour
// 0 means that none was chosen.
juce::Colour TimelineDnD::runColour (const TimelineGroupEntry& entry, bool trackAudible) const
{
    const auto& t = kv::currentTheme();

    if (! trackAudible)
        return t.barInactiveColour;

    if (entry.color != 0 && kv::GridColors::isColourIndex (entry.color))
        return kv::GridColors::colors[(size_t) entry.color].argb;

    return t.timelineBarColour;
}

// A track with no entry in the list counts as playing, so a short or empty list does not grey out
// runs.
bool TimelineDnD::trackPlays (int track) const
{
    return ! juce::isPositiveAndBelow (track, context.trackPlays.size()) || context.trackPlays[track];
}

// Tells the static layer which runs to leave out because the overlay draws them as ghosts. In a
// group drag the pressed run is left out at once, the others as soon as the pointer has moved.
bool TimelineDnD::isBeingDragged (const TimelineGroupEntry& entry) const
{
    if (dragging && entry.startRow == pressedRunStart && entry.column == pressedEntry.column)
        return true;

    if (! multiDrag || (dragDeltaX == 0 && dragDeltaY == 0))
        return false;

    for (const auto& run : selectedRuns)
        if (run.id == entry.id && run.startRow == entry.startRow && run.column == entry.column)
            return true;

    return false;
}

//==============================================================================
void TimelineDnD::renderStaticTimeline (juce::Graphics& g)
{
    const auto& t = kv::currentTheme();
    g.setFont (kv::Fonts::roboto500->withHeight (15.0f));

    // Where a dragged run may go: its own loop group's band, or the sample tracks.
    if ((dragging || padDragActive) && resizeZone == 0 && ! multiDrag
        && (dragDeltaX != 0 || dragDeltaY != 0 || padDragActive))
    {
        g.setColour (t.timelineRulerColour);

        // The loop band uses the dragX stored when the drag began, so it stays on the run's own
        // group wherever the pointer goes.
        if (pressedEntry.trackType == BoxType::sample)
            fillRound (g, sampleDropZone.toFloat());
        else if (pressedEntry.groupNo > 0)
            fillRound (g, { (float) dragX, -2.0f, (float) loopDropZoneWidth, (float) sampleDropZone.getHeight() });
    }

    g.setColour (emptyCellColour());

    for (int row = 0; row < visibleRows; ++row)
        for (int column = 0; column < columnCount; ++column)
        {
            const auto origin = cellOrigin (column, row).toFloat();
            fillRound (g, { origin.x, origin.y, (float) cellSize, (float) cellSize });
        }

    g.setColour (t.textColour);

    // Bars count from 0 inside and from 1 on screen: with firstRow 8, the top row shows 9.
    for (int row = 0; row < visibleRows; ++row)
        g.drawText (juce::String (firstRow + row + 1), juce::Rectangle<int> (gridX, cellOrigin (0, row).y, cellSize, cellSize),
                    juce::Justification::centred, true);

    if (selectionActive)
    {
        g.setColour (orange);

        // With no list of selected runs, the selection is the single focused entry.
        if (! selectedRuns.empty())
            for (const auto& run : selectedRuns)
                paintSelectionBox (g, run);
        else
            paintSelectionBox (g, focusEntry);
    }

    if ((dragging || padDragActive) && resizeZone == 0 && showDropPreview)
    {
        // The preview is also drawn where the drop would be refused, with the colour telling the
        // two cases apart.
        g.setColour (dropValid ? t.dragHighlightColour : t.errorColour);

        if (multiDrag)
        {
            for (const auto& run : selectedRuns)
            {
                // Column 0 is the bar numbers, hence the 1: track 2 moved by 1 lands in column 4.
                // Bar 10 moved by 3 with firstRow 8 lands in row 5.
                const auto origin = cellOrigin (run.column + 1 + multiDeltaTracks, run.startRow + multiDeltaBars - firstRow);
                fillRound (g, { (float) origin.x, (float) origin.y, (float) cellSize,
                                (float) runHeight (run.endRow - run.startRow + 1) });
            }
        }
        else
        {
            // Half the difference is added on each side, so the preview stays centred on its cell.
            fillRound (g, previewRect.toFloat().expanded ((float) (previewWidth - cellSize) / 2.0f));
        }
    }

    for (int row = 0; row < visibleRows; ++row)
    {
        const int bar = firstRow + row;

        // Starts at 1 because column 0 holds the bar numbers, not a track.
        for (int column = 1; column < columnCount; ++column)
        {
            const auto entry = cellAt (bar, column - 1);

            if (! entry.active || isBeingDragged (entry))
                continue;

            const auto origin = cellOrigin (column, row);
            const bool audible = trackPlays (column - 1);

            if (entry.trackType == BoxType::loop)
            {
                // A loop is painted once for all its visible bars: at its first bar, or in the top
                // row if it began above. Bars 5 to 9 with firstRow 7 are painted from bar 7.
                if (entry.startRow == bar || row == 0)
                    paintLoopBar (g, origin.x, origin.y, entry, bar, audible, false);
            }
            else if (entry.trackType == BoxType::sample)
            {
                paintSampleBar (g, origin.x, origin.y, entry, audible, false);
            }
        }
    }

    // The markers are left out while something plays with the timeline inactive.
    if (! (! timelineActive && playing))
        paintMarkers (g);
}

// Reads both markers from the settings on each call and stores their bar and visibility in
// members. The strips and dashed lines come first, so that the flags lie on top.
void TimelineDnD::paintMarkers (juce::Graphics& g)
{
    const auto& t = kv::currentTheme();
    const float dash[] = { 2.0f, 2.0f };
    float startY = 0.0f, endY = 0.0f;

    startMarkerActive = (bool) settings.getProperty (id_timelineStartActive, false);
    startMarkerVisible = false;

    if (startMarkerActive)
    {
        startMarkerBar = (float) SafeJson::toInt (settings.getProperty (id_timelineStart, 0));
        // A start above the view has no strip to draw, since the visible rows all come after it.
        startMarkerVisible = startMarkerBar >= (float) firstRow;

        if (startMarkerVisible)
        {
            startY = (float) gridY + (startMarkerBar - (float) firstRow) * (float) pitch;
            g.setColour (t.timelineStripeColour);
            // Shades the strip from the top of the grid down to the start line, that is, the
            // visible bars before the start.
            g.fillRect (juce::Rectangle<float> ((float) markerStripX, (float) gridY - 2.0f, (float) markerStripWidth,
                                                startY - (float) gridY + 2.0f));
            g.setColour (t.timelineGridLineColour);
            g.drawDashedLine ({ (float) markerStripX, startY, (float) (markerStripX + markerStripWidth), startY }, dash, 2, 1.0f);
        }
    }

    endMarkerActive = (bool) settings.getProperty (id_timelineEndActive, false);
    endMarkerVisible = false;

    if (endMarkerActive)
    {
        endMarkerBar = (float) SafeJson::toInt (settings.getProperty (id_timelineEnd, 0));
        // The end line sits on the upper edge of its bar. With firstRow 0 and 16 visible rows, an
        // end at 16 is just out of view.
        endMarkerVisible = (float) (firstRow + visibleRows) > endMarkerBar;

        if (endMarkerVisible)
        {
            endY = (float) gridY + (endMarkerBar - (float) firstRow) * (float) pitch;
            g.setColour (t.timelineStripeColour);
            // Shades from the end down to the last row of the arrangement: with 64 rows and an end
            // at 60, four pitches less the final gap.
            g.fillRect (juce::Rectangle<float> ((float) markerStripX, endY, (float) markerStripWidth,
                                                ((float) totalRows - endMarkerBar) * (float) pitch - (float) gap));
            g.setColour (t.timelineGridLineColour);
            g.drawDashedLine ({ (float) markerStripX, endY, (float) (markerStripX + markerStripWidth), endY }, dash, 2, 1.0f);
        }
    }

    g.setColour (orange);

    if (startMarkerActive && startMarkerVisible)
    {
        const float y = (float) juce::roundToInt (startY);
        juce::Path flag;
        // The start flag extends down from its line, while the end flag below extends up from just
        // above its own, so each points into the range between them.
        flag.addTriangle ((float) gridX, y, (float) gridX + 10.0f, y, (float) gridX, y + 10.0f);
        g.fillPath (flag);
    }

    if (endMarkerActive && endMarkerVisible)
    {
        const float y = (float) juce::roundToInt (endY - 3.0f);
        juce::Path flag;
        flag.addTriangle ((float) gridX, y, (float) gridX + 10.0f, y, (float) gridX, y - 10.0f);
        g.fillPath (flag);
    }
}

//==============================================================================
void TimelineDnD::paintRunText (juce::Graphics& g, const TimelineGroupEntry& entry, juce::Rectangle<float> cell,
                                juce::Justification justification)
{
    g.setFont (kv::Fonts::roboto500->withHeight (9.0f));
    g.drawFittedText (entry.label, cell.toNearestInt(), justification, 3, 0.5f);
}

// Changes the current colour, so a caller that goes on drawing has to set its own again.
void TimelineDnD::paintErrorMark (juce::Graphics& g, int x, int y)
{
    g.setColour (kv::currentTheme().warningColour);
    paintIconIn (g, (int) kv::Icon::warning2, { (float) (x + cellSize - 12), (float) (y + 2), 10.0f, 10.0f });
}

// Paints a loop run from bar row downwards, either in place for the static layer or as a ghost
// that follows the pointer. A ghost applies the drag offsets itself, so callers pass the position
// from before the drag.
void TimelineDnD::paintLoopBar (juce::Graphics& g, int x, int y, const TimelineGroupEntry& entry, int row,
                                bool trackAudible, bool ghost)
{
    // Counts just the bars in view: a run over bars 5 to 20, painted from bar 7 with 10 visible
    // rows, ends at bar 16 and gives 10.
    int len = std::min (entry.endRow, firstRow + visibleRows - 1) - row + 1;

    if (ghost)
    {
        if (dragOutLeft)
            return;

        // A ghost shows its whole length, even if part of the run was scrolled out of view.
        len = entry.endRow - entry.startRow + 1;
        // The overlay's x holds one gap fewer than the cell's column. With cells of 30 and gaps of
        // 3, track 2 comes in at 96, and the cell lies at 99.
        x = juce::roundToInt ((float) x + (float) gap);

        if (resizeZone == 0)
        {
            if (padDragActive)
            {
                // Only the right side is limited, so a box from the pad grid can slide in from the
                // left.
                x = std::min (x, 274);
                y = juce::jlimit (5, 500, y);
            }
            else
            {
                x = juce::jlimit (0, 274, x + dragDeltaX);
                y = y + dragDeltaY;
            }
        }
        else
        {
            // The caller's y belongs to the rows as they were at the press. While resizing, the
            // run has to scroll with the grid, so the rows scrolled since are taken off.
            y = y - (firstRow - dragStartFirstRow) * pitch;
            const int moved = juce::roundToInt ((float) dragDeltaY / (float) pitch) + firstRow - dragStartFirstRow;

            if (resizeZone == 1)
            {
                // Here a positive step moves the upper edge down and shortens the run; resizeRoom
                // limits the way up.
                int d = std::max (moved, -resizeRoom);

                // Keeps one bar, as resizeRun does: a length of 4 dragged down by 6 gets a step of
                // 3, leaving its last bar.
                if (len - d <= 0)
                    d = len - 1;

                len -= d;
                y += d * pitch;
            }
            else
            {
                // The lower edge moves alone, so y stays and only the length changes.
                const int d = std::min (moved, resizeRoom);
                len = len + d > 0 ? len + d : 1;
            }
        }
    }

    if (len <= 0)
        return;

    const auto& t = kv::currentTheme();
    // A moving ghost lets the cells under it show through; a run being resized stays in its track
    // and is painted solid.
    const float alpha = ghost && resizeZone == 0 ? 0.75f : 1.0f;
    const auto textColour = kv::textColourOn (runColour (entry, trackAudible), t.timelineTextColour).withMultipliedAlpha (alpha);
    g.setColour (runColour (entry, trackAudible).withMultipliedAlpha (alpha));

    bool top = true, bottom = true;

    // A run that starts above the view gets a square top, and one that starts in view but passes
    // the last row a square bottom. Ghosts keep their round corners.
    if (! ghost)
    {
        if (entry.startRow < firstRow)
            top = false;
        else if (entry.endRow >= firstRow + visibleRows)
            bottom = false;
    }

    Shapes::fillCustomRoundedRectangle (g, (float) x, (float) y, (float) cellSize, (float) runHeight (len), runRadius,
                                        top, top, bottom, bottom);

    g.setColour (textColour);

    // The icon and the error mark belong to the first bar, so a run scrolled past its start shows
    // neither.
    if (entry.startRow == row)
    {
        paintIconIn (g, entry.icon, { (float) x + 4.0f, (float) y + 4.0f, 22.0f, 22.0f });

        // Beside an icon there is no room for the name, so it goes into the second bar; a run one
        // bar long shows the icon alone.
        if (entry.icon != 0 && len >= 2)
            paintRunText (g, entry, { (float) x, (float) y + cellSize, (float) cellSize, (float) cellSize },
                          juce::Justification::centredTop);

        if (entry.error)
        {
            paintErrorMark (g, x, y);
            // The mark changed the colour, and the name may still have to be drawn.
            g.setColour (textColour);
        }
    }

    const juce::Rectangle<float> first ((float) x, (float) y, (float) cellSize, (float) cellSize);

    // When the first bar has just scrolled out, the top row is the run's second bar, and the name
    // is drawn here so it keeps its place.
    if (entry.icon != 0 && entry.startRow == row - 1)
        paintRunText (g, entry, first, juce::Justification::centredTop);
    else if (entry.icon == 0 && entry.startRow == row)
        paintRunText (g, entry, first, juce::Justification::centred);

    // A one-shot loop marks the bar where its audio ends.
    const int hidden = std::max (0, firstRow - entry.startRow);

    // hidden is the number of bars above the view. With a start at 5, firstRow 7 and a length of
    // 4, it is 2, and the arrow sits at the bottom of the second visible bar.
    if (! entry.loop && len + hidden >= entry.loopLength)
    {
        g.setColour (t.timelineBarColour);
        g.setFont (kv::Fonts::materialDesign->withHeight (12.0f));
        g.drawText (kv::Mui::_trending_flat,
                    juce::Rectangle<int> (x, juce::roundToInt ((float) y + (float) ((entry.loopLength - hidden) * pitch) - 13.0f),
                                          29, 12),
                    juce::Justification::bottomRight, false);
        g.setFont (kv::Fonts::roboto500->withHeight (15.0f));
    }
}

// Samples fill one cell, so there is no clipping to work out. A ghost of a grid run is kept inside
// fixed limits on both axes, while a pad ghost may still leave on the left.
void TimelineDnD::paintSampleBar (juce::Graphics& g, int x, int y, const TimelineGroupEntry& entry, bool trackAudible,
                                  bool ghost)
{
    if (ghost)
    {
        if (dragOutLeft)
            return;

        if (padDragActive)
        {
            x = std::min (x, 406);
            y = juce::jlimit (5, 500, y);
        }
        else
        {
            x = juce::jlimit (0, 406, x + dragDeltaX);
            y = juce::jlimit (5, 500, y + dragDeltaY);
        }
    }

    const auto& t = kv::currentTheme();
    const float alpha = ghost ? 0.75f : 1.0f;
    g.setColour (runColour (entry, trackAudible).withMultipliedAlpha (alpha));
    fillRound (g, { (float) x, (float) y, (float) cellSize, (float) cellSize });

    g.setColour (kv::textColourOn (runColour (entry, trackAudible), t.timelineTextColour).withMultipliedAlpha (alpha));

    // One cell has room for the icon or the name; the icon wins when there is one.
    if (entry.icon != 0)
        paintIconIn (g, entry.icon, { (float) x + 4.0f, (float) y + 4.0f, 22.0f, 22.0f });
    else
        paintRunText (g, entry, { (float) x, (float) y, (float) cellSize, (float) cellSize }, juce::Justification::centred);

    if (entry.error)
        paintErrorMark (g, x, y);
}

// Draws a frame two pixels outside the run in the colour set by the caller, cut to the area
// between selectionMinY and selectionMaxY.
void TimelineDnD::paintSelectionBox (juce::Graphics& g, const TimelineGroupEntry& entry)
{
    const int top = std::max (juce::roundToInt ((float) gridY + (float) ((entry.startRow - firstRow) * pitch) - 2.0f),
                              selectionMinY);
    const int bottom = std::min (juce::roundToInt ((float) gridY + (float) ((entry.endRow - firstRow + 1) * cellSize)
                                                   + (float) ((entry.endRow - firstRow) * gap) + 2.0f),
                                 selectionMaxY);

    // A whole one-bar frame is a little taller than a cell, so anything this small is a remnant of
    // a run scrolled out of view.
    if (bottom - top <= cellSize)
        return;

    // Follows the same corner rule as paintLoopBar, so the frame matches the shape of the run.
    const bool topRounded = entry.startRow >= firstRow;
    const bool bottomRounded = ! topRounded || entry.endRow < firstRow + visibleRows;

    Shapes::drawCustomRoundedRectangle (g, (float) (gridX + (entry.column + 1) * pitch - 2), (float) top, 34.0f,
                                        (float) (bottom - top), runRadius, 2.0f, topRounded, topRounded, bottomRounded,
                                        bottomRounded);
}

//==============================================================================
void TimelineDnD::renderOverlay (juce::Graphics& g)
{
    const auto& t = kv::currentTheme();
    const auto ghostX = [] (int track) { return gridX + (track + 1) * cellSize + track * gap; };

    if (dragging && multiDrag && ! dragOutLeft)
    {
        for (const auto& run : selectedRuns)
        {
            const int x = juce::jlimit (0, 450, ghostX (run.column) + dragDeltaX);
            // Measured from the first row at the press, so the ghosts stay under the pointer when
            // the grid scrolls below them.
            const int y = gridY + (run.startRow - dragStartFirstRow) * pitch + dragDeltaY;
            const bool loop = run.trackType == BoxType::loop;
            const juce::Rectangle<float> box ((float) (loop ? x + gap : x), (float) y, (float) cellSize,
                                              (float) (loop ? runHeight (run.endRow - run.startRow + 1) : cellSize));

            // Ghosts take the audible colour even on a muted track, so a dragged run keeps its own
            // colour.
            g.setColour (runColour (run, true).withMultipliedAlpha (0.75f));
            fillRound (g, box);
            g.setColour (t.timelineTextColour);
            paintIconIn (g, run.icon, { box.getX() + 4.0f, box.getY() + 4.0f, 22.0f, 22.0f });
        }
    }
    else if (dragging)
    {
        // Gives the run's place at the press; the bar painters add the drag offset because the
        // ghost flag is set.
        const int x = ghostX (pressedEntry.column);
        const int y = gridY + (pressedEntry.startRow - dragStartFirstRow) * pitch;

        if (pressedEntry.trackType == BoxType::loop)
            paintLoopBar (g, x, y, pressedEntry, pressedEntry.startRow, true, true);
        else if (pressedEntry.trackType == BoxType::sample)
            paintSampleBar (g, x, y, pressedEntry, true, true);
    }

    if (padDragActive)
    {
        // A box from the pad grid has no place in the grid yet, so its ghost sits at the stored
        // pointer position.
        if (pressedEntry.trackType == BoxType::loop)
            paintLoopBar (g, lastMouseX, lastMouseY, pressedEntry, 0, true, true);
        else if (pressedEntry.trackType == BoxType::sample)
            paintSampleBar (g, lastMouseX, lastMouseY, pressedEntry, true, true);
    }

    if (timelineActive)
    {
        // playPosition is in bars and may lie inside one: at 10.5 with firstRow 8, the cursor sits
        // two and a half cursorPitch steps below the top.
        const int offset = juce::roundToInt ((playPosition - firstRow) * cursorPitch);
        const int y = gridY + offset;

        // Hides the cursor when the playing bar is scrolled out above or below the view.
        if (offset >= 0 && y <= cursorMaxY)
        {
            g.setColour (orange);
            juce::Path arrow;
            arrow.addTriangle (4.0f, (float) y - 3.0f, 10.0f, (float) y, 4.0f, (float) y + 3.0f);
            g.fillPath (arrow);
            g.drawLine (4.0f, (float) y, 435.0f, (float) y, 1.0f);
        }
    }

    if (rectSelecting)
    {
        // The pointer may be above or below the anchor, so the bars are put in order first. Bars
        // 20 and 5 with firstRow 8 and 16 visible rows give rows 0 to 12.
        const int firstVisible = juce::jlimit (0, visibleRows - 1, std::min (rectAnchorBar, rectCurrentBar) - firstRow);
        const int lastVisible = juce::jlimit (0, visibleRows - 1, std::max (rectAnchorBar, rectCurrentBar) - firstRow);
        // Tested on the bars before clamping: a band wholly outside the view would otherwise be
        // squeezed onto the first or last row and drawn there.
        const bool empty = std::max (rectAnchorBar, rectCurrentBar) < firstRow
                        || std::min (rectAnchorBar, rectCurrentBar) > firstRow + visibleRows - 1;

        if (! empty)
        {
            // Tracks are ordered the same way, so the band can be drawn out to either side.
            const int tmin = std::min (rectAnchorTrack, rectCurrentTrack), tmax = std::max (rectAnchorTrack, rectCurrentTrack);
            const auto area = juce::Rectangle<float>::leftTopRightBottom (
                (float) ghostX (tmin), (float) (gridY + pitch * firstVisible),
                (float) (ghostX (tmax) + cellSize), (float) (gridY + pitch * lastVisible + cellSize));

            // A faint fill keeps the runs below readable, and the stronger outline marks the edge.
            g.setColour (orange.withAlpha ((juce::uint8) 0x33));
            fillRound (g, area);
            g.setColour (orange.withAlpha ((juce::uint8) 0x99));
            g.drawRoundedRectangle (area, runRadius, 1.5f);
        }
    }
}
