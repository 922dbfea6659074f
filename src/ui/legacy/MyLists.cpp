/*
 * Draws a themed list of text rows, a scrollbar, a framed view that joins the two, and a grid of
 * text cells, and handles their mouse input. In the view, the wheel and the scrollbar's steps both
 * end in scrollTo, which clamps the position, shifts the rows through the list's rowOffset and
 * then moves the thumb. In list and grid alike, a mouse move stores the pointer position and the
 * next press picks from it. An index of -1 stands for no row or cell.
 */
#include "ui/legacy/MyLists.h"

#include "ui/resources/Fonts.h"

#include <cmath>

namespace
{
int roundedY (const juce::MouseEvent& e) { return juce::roundToInt (e.position.y); }
int roundedX (const juce::MouseEvent& e) { return juce::roundToInt (e.position.x); }

// Pressed and selected share one look and win over hover. The result refers to one of the
// arguments, so it must not outlive the theme they come from.
template <typename Colours>
const Colours& cellColours (int i, int pressed, int selected, int hovered, const Colours& normal,
                            const Colours& hover, const Colours& chosen)
{
    if (i == pressed || i == selected) return chosen;
    if (i == hovered) return hover;
    return normal;
}
} // namespace

void setLegacyScroll (float position, juce::Range<float> range, float& scrollPosition, int& scrollOffset) noexcept
{
    // The float keeps the fraction that the cast drops: -12.7 gives an offset of -12. Small wheel
    // moves therefore add up instead of being lost.
    scrollPosition = juce::jlimit (range.getStart(), range.getEnd(), position);
    scrollOffset = (int) scrollPosition;
}

// The final test against count turns unfilled cells of the last row into -1. With border 1, row
// height 20, 3 columns and width 302, the point (150, 25) gives yy 24 and xx 149, thus row 1,
// column 1 and index 4; if count is 4, the result is -1.
int legacyGridHit (int px, int py, int border, int rowHeight, int rows, int columns, int width, int count) noexcept
{
    columns = juce::jmax (1, columns);

    if (count <= 0 || rowHeight <= 0)
        return -1;

    // Points in the top or left border count as the first row or column.
    const auto yy = juce::jlimit (0, juce::jmax (0, rows * rowHeight - border), py - border);
    const auto xx = juce::jmax (px - border, 0);
    const auto cw = juce::jmax (1, width / columns);
    const auto index = juce::jmax ((yy / rowHeight) * columns + xx / cw, 0);
    return index < count ? index : -1;
}

// The radius decides whether the corners in c apply, the line width whether a border is drawn;
// either is ignored when its size is 0.
void paintLegacyGridCell (juce::Graphics& g, juce::Rectangle<int> cell, float radius, float lineWidth,
                          GridCorners c, juce::Colour fill, juce::Colour border)
{
    const auto r = cell.toFloat();

    if (radius > 0.0f)
    {
        if (lineWidth > 0.0f)
        {
            Shapes::drawFillCustomRoundedRectangle (g, r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, lineWidth,
                                                    c.topLeft, c.topRight, c.bottomRight, c.bottomLeft, fill, border);
        }
        else
        {
            g.setColour (fill);
            Shapes::fillCustomRoundedRectangle (g, r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius,
                                                c.topLeft, c.topRight, c.bottomRight, c.bottomLeft);
        }
    }
    else if (lineWidth > 0.0f)
    {
        Shapes::drawFillRectangle (g, r.getX(), r.getY(), r.getWidth(), r.getHeight(), lineWidth, fill, border);
    }
    else
    {
        g.setColour (fill);
        g.fillRect (cell);
    }
}

//==============================================================================
MyScrollbar::MyScrollbar (MyScrollbarTheme& t, int, int, int) : width (t.width), theme (t)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The unnamed arguments are ignored, and x, y and height are still 0, so the bar has no area
    // until setSize gives it a height.
    setBounds (x, y, width, height);
}

void MyScrollbar::setSize (int newX, int newY, int newHeight)
{
    if (newX != -1) x = newX;
    if (newY != -1) y = newY;
    if (newHeight != -1) height = newHeight;
    setBounds (x, y, width, height);
    updateThumb();
}

void MyScrollbar::setContentHeight (int h)
{
    contentHeight = h;
    updateThumb();
}

void MyScrollbar::updateThumb()
{
    // A content height of 0 would divide by zero here and spoil ratio, by which mouseDrag divides.
    if (height == 0 || contentHeight == 0)
        return;

    // With height 104, padding 2 and content 400, track is 100, ratio 0.25, the thumb 25 and its
    // travel 75, given a minimum length of 25 or less.
    const auto track = (float) height - 2.0f * theme.padding;
    ratio = track / (float) contentHeight;
    thumbLength = (int) juce::jmax (ratio * track, (float) theme.minThumbLength);
    thumbTravel = (int) (track - (float) thumbLength);
    repaint();
}

void MyScrollbar::followScrollOffset (int scrollOffset)
{
    // Content that fits has no thumb travel to follow (and nothing to divide by).
    const auto span = contentHeight - height;

    if (span <= 0)
        return;

    // The extra 1 makes an offset of -1 the top. With travel 75, content 400 and height 104, span
    // is 296 and an offset of -149 gives 148 * 75 / 296 = 37.5, cut to 37.
    const auto position = (int) ((float) (-scrollOffset - 1) * (float) thumbTravel / (float) span);
    // The inner jmax covers a thumb longer than its track, where the travel is negative.
    thumbPosition = juce::jlimit (0, juce::jmax (0, thumbTravel), position);
    repaint();
}

void MyScrollbar::mouseEnter (const juce::MouseEvent&) { hover = true; repaint(); }
void MyScrollbar::mouseExit (const juce::MouseEvent&) { hover = false; repaint(); }

void MyScrollbar::mouseDown (const juce::MouseEvent& e)
{
    mouseDownY = roundedY (e);

    if (mouseDownY < thumbPosition)
    {
        if (onScroll) onScroll (-height);
    }
    else if (mouseDownY < thumbPosition + thumbLength)
    {
        dragging = true;
    }
    else if (onScroll)
    {
        onScroll (height);
    }

    repaint();
}

void MyScrollbar::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || ! onScroll)
        return;

    const auto d = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    const auto pointerY = mouseDownY + d;

    // Outside the bar the drag pauses but keeps lastDragDistance, so the first move back inside
    // makes up the whole difference.
    if (pointerY < 0 || pointerY > height)
        return;

    // d counts from the press, so just the part since the last step is sent. Dividing by ratio
    // turns bar pixels into content pixels: at 0.25, 10 more pixels scroll by 40.
    const auto step = (int) ((float) (d - lastDragDistance) / ratio);
    lastDragDistance = d;
    onScroll (step);
}

void MyScrollbar::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    // The next drag measures from its own press, so a leftover distance would make its first step
    // jump.
    lastDragDistance = 0;
    repaint();
}

void MyScrollbar::paint (juce::Graphics& g)
{
    const auto& c = dragging ? theme.dragging : hover ? theme.hover : theme.normal;
    standardRect (g, 0.0f, 0.0f, (float) width, (float) height, theme.padding, theme.trackCornerRadius, c.trackFill,
                  c.trackBorder);

    if (thumbLength > 0)
        standardRect (g, (float) (int) theme.padding, (float) (int) ((float) thumbPosition + theme.padding),
                      (float) (int) ((float) theme.width - 2.0f * theme.padding), (float) thumbLength,
                      theme.thumbBorderWidth, theme.thumbCornerRadius, c.thumbFill, c.thumbBorder);
}

//==============================================================================
MyList::MyList (ListTheme& t) : theme (t)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
}

void MyList::addItem (juce::String label, int value)
{
    items.push_back ({ std::move (label), value });
    itemCount = (int) items.size();
    // Inside a MyScrollableList these bounds are temporary: recalcSize replaces them right after.
    height = (int) ((float) (itemCount * theme.itemHeight) + 2.0f * theme.borderWidth);
    setBounds (x, y, width, height);
}

void MyList::setSize (int newX, int newY, int newWidth)
{
    // Unlike y and width, x has no keep value: -1 is stored as a position.
    x = newX;
    if (newY != -1) y = newY;
    if (newWidth != -1) width = newWidth;
    setBounds (x, y, width, height);
}

void MyList::clear()
{
    items.clear();
    itemCount = 0;
    // An old index would mark a row of the next content as selected.
    selectedIndex = -1;
}

// Subtracting rowOffset gives the distance from the first row: at offset -40 and row height 20, y
// 10 gives 50 / 20 = row 2. A row height of 0 gives row 0 instead of a division by zero.
int MyList::rowAt (int py) const noexcept
{
    if (itemCount == 0)
        return -1;

    const auto row = theme.itemHeight > 0 ? (py - rowOffset) / theme.itemHeight : 0;
    return juce::jlimit (0, itemCount - 1, row);
}

void MyList::mouseMove (const juce::MouseEvent& e)
{
    mouseX = roundedX (e);
    mouseY = roundedY (e);
    const auto row = rowAt (mouseY);

    if (row != hoveredIndex)
    {
        hoveredIndex = row;
        repaint();
    }
}

void MyList::mouseExit (const juce::MouseEvent&)
{
    hoveredIndex = -1;
    repaint();
}

void MyList::mouseDown (const juce::MouseEvent&)
{
    // The row under the last move, not under the click.
    const auto row = rowAt (mouseY);
    pressedIndex = row;

    // A press on the row already selected reports again, unlike in the grid. The callback sees the
    // new selectedIndex and must not delete this list, because repaint follows.
    if (row >= 0 && row < (int) items.size())
    {
        selectedIndex = row;
        if (onChange) onChange (items[(size_t) row].value);
    }

    repaint();
}

void MyList::mouseUp (const juce::MouseEvent&)
{
    pressedIndex = -1;
    repaint();
}

void MyList::paint (juce::Graphics& g)
{
    const auto b = theme.borderWidth;
    const auto compWidth = (float) getWidth();
    standardRect (g, 0.0f, 0.0f, compWidth, (float) height, b, theme.cornerRadius, theme.itemNormal.fill,
                  theme.borderColour);

    // A stroke runs centred on its path, so insetting the path by h, half the line width, keeps
    // the line inside the row.
    const auto r = theme.cornerRadius, w = theme.itemBorderWidth, h = w / 2;
    const auto last = itemCount - 1;
    const auto stroke = juce::PathStrokeType (w, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    for (int i = 0; i < itemCount && i < (int) items.size(); ++i)
    {
        const auto& set = cellColours (i, pressedIndex, selectedIndex, hoveredIndex, theme.itemNormal, theme.itemHover,
                                       theme.itemSelected);
        const juce::Rectangle<float> row (b, (float) rowOffset + b + (float) (i * theme.itemHeight), compWidth - 2 * b,
                                          (float) theme.itemHeight);

        if (r > 0.0f && w > 0.0f)
        {
            const auto inset = row.reduced (h);
            auto shape = [&] (bool top) {
                auto p = customRoundedPath (inset.getX(), inset.getY(), inset.getWidth(), inset.getHeight(), r, top, top,
                                            ! top, ! top);
                p.closeSubPath();
                g.setColour (set.fill);
                g.fillPath (p);
                g.setColour (set.border);
                g.strokePath (p, stroke);
            };

            if (i == 0) shape (true);
            if (i == last) shape (false);
            if (i != 0 && i != last)
                drawFillRectangle (g, row.getX(), row.getY(), row.getWidth(), row.getHeight(), w, set.fill, set.border);
        }
        else if (r > 0.0f)
        {
            g.setColour (set.fill);
            if (i == 0) fillCustomRoundedRectangle (g, row.getX(), row.getY(), row.getWidth(), row.getHeight(), r, true, true, false, false);
            if (i == last) fillCustomRoundedRectangle (g, row.getX(), row.getY(), row.getWidth(), row.getHeight(), r, false, false, true, true);
            if (i != 0 && i != last) g.fillRect (row);
        }
        else if (w > 0.0f)
        {
            drawFillRectangle (g, row.getX(), row.getY(), row.getWidth(), row.getHeight(), w, set.fill, set.border);
        }
        else
        {
            g.setColour (set.fill);
            g.fillRect (row);
        }

        g.setColour (set.text);
        // The second call changes just the height of the font set by the first; in reverse order
        // the font's own height would win.
        g.setFont (theme.font);
        g.setFont (theme.fontSize);
        g.drawText (items[(size_t) i].label, (int) (b + w + (float) theme.textIndent), (int) row.getY(),
                    (int) (compWidth - 4 * b - (float) theme.textIndent - (float) theme.textRightPadding),
                    theme.itemHeight, juce::Justification::left, true);

        if (set.showCheck)
        {
            g.setFont (kv::Fonts::materialDesign);
            g.setFont (theme.checkSize);
            g.drawText (theme.checkGlyph, (int) (b + w + (float) theme.checkIndent), (int) row.getY(),
                        (int) theme.checkSize, theme.itemHeight, juce::Justification::left, true);
        }
    }
}

//==============================================================================
MyScrollableList::MyScrollableList (ScrollableList& t) : theme (t), list (t.list), scrollbar (t.scrollbar, 0, 0, 0)
{
    addAndMakeVisible (list);
    addAndMakeVisible (scrollbar);
    // A positive step means down, which lowers the offset, hence the subtraction. scrollTo moves
    // the thumb without calling onScroll, so the two don't loop.
    scrollbar.onScroll = [this] (int step) { scrollTo ((float) (scrollOffset - step)); };
}

void MyScrollableList::addItem (juce::String label, int value)
{
    // The list must count the item first, since both calls below work from itemCount.
    list.addItem (std::move (label), value);
    scrollbar.setContentHeight (list.itemCount * theme.list.itemHeight);
    recalcSize();
}

void MyScrollableList::onChange (std::function<void (int)> callback)
{
    list.onChange = std::move (callback);
}

void MyScrollableList::recalcSize()
{
    const auto P = theme.borderWidth, E = theme.padding, G = theme.scrollbarGap, S = theme.scrollbar.width;
    contentHeight = list.itemCount * theme.list.itemHeight;
    // Unless fixed, the height shrinks to the rows: with border 1, padding 2 and 200 requested, 5
    // rows of 20 give 106, while 12 rows stop at 200.
    height = fixedHeight ? requestedHeight : juce::jmin (requestedHeight, contentHeight + 2 * (P + E));
    setBounds (x, y, width, height);
    needsScrollbar = contentHeight > height;

    list.x = P;
    list.width = width - (2 * P + E + G);
    list.height = height - 2 * P;
    list.rowOffset = P + scrollOffset;
    list.repaint();
    visibleHeight = height - 2 * (P + E);

    if (needsScrollbar)
    {
        // With width 200, border 1, padding 2, gap 3 and bar width 12, the list narrows from 193
        // to 181 and the bar starts at 187.
        list.width -= S;
        scrollbar.setVisible (true);
        scrollbar.setSize (width - (S + P), P + E, visibleHeight);
    }
    else
    {
        scrollbar.setVisible (false);
    }

    list.setBounds (P + E, P + E, list.width, height - 2 * (P + E));
}

void MyScrollableList::setSize (int newX, int newY, int newWidth, int newHeight)
{
    if (newX != -1) x = newX;
    if (newY != -1) y = newY;
    if (newWidth != -1) width = newWidth;
    requestedHeight = newHeight;
    fixedHeight = true;
    recalcSize();

    // This comes after recalcSize, which sets the heights that scrollRange clamps with. The test
    // keeps a row height of 0 out of the division.
    const auto itemHeight = theme.list.itemHeight;
    if (itemHeight > 0)
        setScrollState ((float) (itemHeight * ((scrollOffset + height / 2) / itemHeight - 1)));
}

juce::Range<float> MyScrollableList::scrollRange() const noexcept
{
    const auto P = theme.borderWidth, E = theme.padding;
    const auto L = list.height;

    // scrollTo adds the border back, so these ends put the first row at 0 and the end of the last
    // at visibleHeight, leaving aside the list's own border. With border 1, padding 2, height 200
    // and content 240, list.height is 198 and the range -47 to -1; at -47 the rows run from -46 to
    // 194.
    if (L < contentHeight)
        return { (float) (L - (contentHeight + P + 2 * E)), (float) -P };

    return {};
}

void MyScrollableList::setScrollState (float position)
{
    setLegacyScroll (position, scrollRange(), scrollPosition, scrollOffset);
}

void MyScrollableList::scrollTo (float position)
{
    setScrollState (position);
    list.rowOffset = theme.borderWidth + scrollOffset;
    list.repaint();
    scrollbar.followScrollOffset (scrollOffset);
}

void MyScrollableList::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A deltaY of 0.1 with rows of 20 moves the content by 0.1 * 3 * 20 * 16 = 96 pixels.
    scrollTo (scrollPosition + wheel.deltaY * 3.0f * (float) theme.list.itemHeight * 16.0f);
}

void MyScrollableList::paint (juce::Graphics& g)
{
    const auto P = theme.borderWidth, E = theme.padding;
    standardRect (g, 0.0f, 0.0f, (float) getWidth(), (float) height, (float) P, theme.cornerRadius,
                  theme.backgroundColour, theme.borderColour);

    if (needsScrollbar)
    {
        g.setColour (theme.separatorColour);
        // The strip meets the bar's left edge: with the sizes used in recalcSize it runs from 181
        // + 2 + 1 = 184 to 187.
        g.fillRect (list.width + E + P, E + P, theme.scrollbarGap, visibleHeight);
    }
}

//==============================================================================
LegacyCellGrid::LegacyCellGrid()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
}

void LegacyCellGrid::mouseMove (const juce::MouseEvent& e)
{
    mouseX = roundedX (e);
    mouseY = roundedY (e);
    const auto index = cellAt (mouseX, mouseY);

    if (index != hoveredIndex)
    {
        hoveredIndex = index;
        repaint();
    }
}

void LegacyCellGrid::mouseExit (const juce::MouseEvent&)
{
    hoveredIndex = -1;
    repaint();
}

void LegacyCellGrid::mouseDown (const juce::MouseEvent&)
{
    // The cell under the last move, not under the click.
    const auto index = cellAt (mouseX, mouseY);
    pressedIndex = index;

    if (index == -1)
        return;

    // selectedIndex changes before cellChosen runs, so the code called from there already sees the
    // new selection.
    if (index != selectedIndex)
    {
        selectedIndex = index;
        cellChosen (index);
    }

    repaint();
}

void LegacyCellGrid::mouseUp (const juce::MouseEvent&)
{
    pressedIndex = -1;
    repaint();
}

MyGridList::MyGridList (GridListTheme& t) : theme (t)
{
}

void MyGridList::addItem (juce::String label, int value)
{
    items.push_back ({ std::move (label), value });
    itemCount = (int) items.size();
    // Rounds up so that a partly filled last row counts: 7 items in 3 columns give (7 + 2) / 3 = 3
    // rows.
    rows = (itemCount + columns - 1) / columns;
    height = (int) ((float) (rows * theme.itemHeight) + 2.0f * theme.borderWidth);
    setBounds (x, y, width, height);
}

void MyGridList::setSize (int newX, int newY, int newWidth, int newColumns)
{
    // A column count below 1 would divide by zero; it lays out one column.
    newColumns = juce::jmax (1, newColumns);
    x = newX;
    if (newY != -1) y = newY;

    if (newWidth != -1)
    {
        // Cells get whole pixels and the width is cut to fit them: 200 with border 1 and 4 columns
        // gives cells of 49 and a width of 198.
        cellWidth = (int) (((float) newWidth - 2.0f * theme.borderWidth) / (float) newColumns);
        width = (int) ((float) (cellWidth * newColumns) + 2.0f * theme.borderWidth);
    }

    columns = newColumns;
    rows = (itemCount + columns - 1) / columns;
    height = (int) ((float) (rows * theme.itemHeight) + 2.0f * theme.borderWidth);
    setBounds (x, y, width, height);
}

void MyGridList::clear()
{
    items.clear();
    itemCount = 0;
    selectedIndex = -1;
}

int MyGridList::cellAt (int px, int py) const noexcept
{
    return legacyGridHit (px, py, (int) theme.borderWidth, theme.itemHeight, rows, columns, width, itemCount);
}

void MyGridList::cellChosen (int index)
{
    if (onChange)
        onChange (items[(size_t) index].value);
}

void MyGridList::paint (juce::Graphics& g)
{
    const auto b = theme.borderWidth;
    standardRect (g, 0.0f, 0.0f, (float) width, (float) height, b, theme.cornerRadius, theme.backgroundColour,
                  theme.borderColour);

    for (int i = 0; i < itemCount && i < (int) items.size(); ++i)
    {
        const auto row = i / columns, column = i - row * columns;
        const juce::Rectangle<int> cell ((int) ((float) (column * cellWidth) + b), (int) ((float) (row * theme.itemHeight) + b),
                                         cellWidth, theme.itemHeight);
        const auto& set = cellColours (i, pressedIndex, selectedIndex, hoveredIndex, theme.itemNormal, theme.itemHover,
                                       theme.itemSelected);

        // Corners belong to the full grid. With 7 items in 3 columns the total is 9, so index 6 is
        // rounded at the bottom left, while the bottom right corner is index 8, which has no cell.
        paintLegacyGridCell (g, cell, theme.cornerRadius, theme.itemBorderWidth, GridCorners::of (i, columns, rows),
                             set.fill, set.border);

        g.setColour (set.text);
        g.setFont (theme.font);
        g.setFont (theme.fontSize);
        g.drawText (items[(size_t) i].label, cell, juce::Justification::centred, true);
    }
}
