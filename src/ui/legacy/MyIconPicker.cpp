/*
 * Draws square icon cells, wraps them in a scrolling frame and offers that frame as the popup of a
 * drop-down. Sizes flow inwards: the picker sets columns, width and requested height, recalcSize
 * fits the frame and scrollbar, and layoutCells derives cell size, rows and content height.
 * Scrolling does not move the grid component; it changes rowOffset, which painting and hit testing
 * both apply. A chosen cell reaches the picker's select through onSelect.
 */
#include "ui/legacy/MyIconPicker.h"

MyIconGrid::MyIconGrid (IconGridTheme& t) : theme (t)
{
}

void MyIconGrid::layoutCells()
{
    const auto b = theme.borderWidth;
    columns = juce::jmax (1, columns); // no column count divides by zero
    cellSize = (int) (((float) width - 2.0f * b) / (float) columns);
    // 13 items in 6 columns give 12 / 6 + 1 = 3 rows. An empty grid of several columns still gets
    // one row, because -1 / columns truncates to 0.
    rows = (itemCount - 1) / columns + 1;
    height = (int) ((float) (rows * cellSize) + 2.0f * b);
}

void MyIconGrid::setSize (int newX, int newY, int newWidth, int newColumns)
{
    x = newX;
    y = newY;
    width = newWidth;
    columns = newColumns;
    layoutCells();
    // Trims the width to whole cells after layoutCells has used the requested one: 203 with border
    // 1 and 6 columns gives cells of 33 and a width of 200.
    width = (int) ((float) (cellSize * columns) + 2.0f * theme.borderWidth);
    setBounds (x, y, width, height);
}

void MyIconGrid::addItem (int value)
{
    items.push_back (value);
    itemCount = (int) items.size();
    layoutCells();
    setBounds (x, y, width, height);
}

int MyIconGrid::cellAt (int px, int py) const noexcept
{
    // Undoes the shift that paint adds: with rowOffset -60, a click at 10 is tested as content
    // position 70.
    return legacyGridHit (px, py - rowOffset, (int) theme.borderWidth, cellSize, rows, columns, width, itemCount);
}

// Expects an index that exists in items; it is not checked here.
void MyIconGrid::cellChosen (int index)
{
    if (onSelect)
        onSelect (items[(size_t) index]);
}

void MyIconGrid::paint (juce::Graphics& g)
{
    const auto b = theme.borderWidth;
    standardRect (g, 0.0f, 0.0f, (float) width, (float) height, b, theme.cornerRadius, theme.backgroundColour,
                  theme.borderColour);

    // Cells scrolled out of view are drawn too and cut off by the component's clip.
    for (int i = 0; i < itemCount && i < (int) items.size(); ++i)
    {
        const auto row = i / columns, column = i % columns;
        const juce::Rectangle<int> cell ((int) ((float) (column * cellSize) + b),
                                         (int) ((float) (rowOffset + row * cellSize) + b), cellSize, cellSize);
        // Pressed and selected share one look and outrank hover.
        const auto& set = (i == pressedIndex || i == selectedIndex) ? theme.itemSelected
                        : i == hoveredIndex                          ? theme.itemHover
                                                                      : theme.itemNormal;

        paintLegacyGridCell (g, cell, theme.cornerRadius, theme.itemBorderWidth, GridCorners::of (i, columns, rows),
                             set.fill, set.border);

        // The padding applies on both sides: cellSize 40 and iconPadding 6 leave a 28 pixel box.
        const auto pad = (float) theme.iconPadding;
        const auto icon = getIconBox (items[(size_t) i], (float) cell.getX() + pad, (float) cell.getY() + pad,
                                      (float) cellSize - 2 * pad, (float) cellSize - 2 * pad);

        // An item whose path is empty shows just its cell.
        if (! icon.isEmpty())
        {
            g.setColour (set.text);
            g.fillPath (icon);
        }
    }
}

//==============================================================================
MyScrollableIconGrid::MyScrollableIconGrid (ScrollableIconGrid& t)
    : theme (t), grid (t.grid), scrollbar (t.scrollbar, 0, 0, 0)
{
    addAndMakeVisible (grid);
    addAndMakeVisible (scrollbar);
    // Starting values only: recalcSize replaces the position and width, and the picker sets its
    // own column count.
    grid.setSize (0, 0, 100, 8);
    // A positive step moves the content up: offset -20 and step 5 give -25.
    scrollbar.onScroll = [this] (int step) { scrollTo ((float) (scrollOffset - step)); };
}

void MyScrollableIconGrid::addItem (int value)
{
    grid.addItem (value);
    scrollbar.setContentHeight (grid.height);
    // Comes last because grid.addItem gives the grid bounds of its full content height, which
    // recalcSize cuts back to the inside of the frame.
    recalcSize();
}

void MyScrollableIconGrid::recalcSize()
{
    const auto B = theme.borderWidth, I = theme.borderWidth + theme.padding;
    const auto W = theme.scrollbar.width, S = theme.scrollbarGap;
    const auto contentBefore = grid.height;

    // Unless fixedHeight is set, the frame shrinks around short content: with 230 requested and a
    // frame of 5 per side, content of 120 gives 130 and content of 400 gives 230.
    height = fixedHeight ? requestedHeight : juce::jmin (requestedHeight, grid.height + 2 * I);
    setBounds (x, y, width, height);
    needsScrollbar = contentBefore > height;

    grid.x = I;
    grid.y = I;
    grid.width = width - 2 * I;
    visibleHeight = height - 2 * B;

    if (needsScrollbar)
    {
        // Reserves room for the bar and its gap: an inner width of 290 with a bar of 8 and a gap
        // of 2 leaves 280 for cells.
        grid.width -= W + S;
        scrollbar.setVisible (true);
        scrollbar.setSize (width - (W + B), B, visibleHeight);
    }
    else
    {
        scrollbar.setVisible (false);
    }

    // Needs the final grid.width, so it follows the scrollbar branch.
    grid.layoutCells();
    // The component is only as tall as the frame's inside, while grid.height keeps the full
    // content height that scrollRange reads.
    grid.setBounds (I, I, grid.width, height - 2 * I);
    grid.rowOffset = B + scrollOffset;
    grid.repaint();
}

juce::Range<float> MyScrollableIconGrid::scrollRange() const noexcept
{
    const auto I = theme.borderWidth + theme.padding;
    const auto content = grid.height;

    // Positions are negative as content moves up: height 230, content 400 and 5 per side give a
    // lower end of -180. The upper end of -borderWidth cancels the border added to rowOffset, so
    // the rows start at 0.
    if (height < content)
        return { (float) (height - (content + 2 * I)), (float) -theme.borderWidth };

    // The default range runs from 0 to 0, so content that fits has no scroll distance.
    return {};
}

void MyScrollableIconGrid::scrollTo (float position)
{
    setLegacyScroll (position, scrollRange(), scrollPosition, scrollOffset);
    // The grid does not read scrollOffset itself, so rowOffset has to be refreshed after each
    // change to it.
    grid.rowOffset = theme.borderWidth + scrollOffset;
    grid.repaint();
    scrollbar.followScrollOffset (scrollOffset);
}

void MyScrollableIconGrid::scrollToSelection()
{
    // No selection counts as the first icon, which scrolls to the top.
    const auto s = juce::jmax (0, grid.selectedIndex);
    // Integer division finds the row: index 20 in 6 columns is row 3, and cells of 33 give a
    // target of -99.
    setLegacyScroll ((float) -((s / grid.columns) * grid.cellSize), scrollRange(), scrollPosition, scrollOffset);
    grid.rowOffset = theme.borderWidth + scrollOffset;
    grid.repaint();

    if (auto* parent = getParentComponent())
        parent->repaint();
}

void MyScrollableIconGrid::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Continues from the float position rather than the whole-pixel offset. A deltaY of 0.1 with
    // cells of 30 moves 0.1 * 30 * 16 = 48 pixels.
    scrollTo (scrollPosition + wheel.deltaY * (float) grid.cellSize * 16.0f);
}

void MyScrollableIconGrid::paint (juce::Graphics& g)
{
    const auto B = theme.borderWidth, P = theme.padding;
    standardRect (g, 0.0f, 0.0f, (float) getWidth(), (float) height, (float) B, theme.cornerRadius,
                  theme.backgroundColour, theme.borderColour);

    if (needsScrollbar)
    {
        g.setColour (theme.separatorColour);
        // Given the width set in recalcSize, this x equals width - B - scrollbar width - gap,
        // which is directly left of the scrollbar.
        g.fillRect (B + 2 * P + grid.width, B, theme.scrollbarGap, visibleHeight);
    }
}

//==============================================================================
MyIconPicker::MyIconPicker (IconPickerTheme& t) : LegacyDropDown (t.width, t.height), theme (t), grid (t.grid)
{
    adoptPopup (grid);
    grid.setWantsKeyboardFocus (true);
    grid.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    grid.grid.onSelect = [this] (int value) { select (value, true); };
    setBounds (fieldBounds());

    // Columns, y and requested height are plain fields, so they take effect through the recalcSize
    // call that ends the constructor.
    grid.grid.columns = 6;
    grid.x = 0;
    if (theme.height != -1) grid.y = theme.height;
    grid.requestedHeight = popupHeight;
    grid.recalcSize();
}

void MyIconPicker::setSize (int newX, int newY, int popupWidth, int columns, AlignmentType align)
{
    placeField (newX, newY, theme.width, popupWidth, align);
    grid.grid.columns = juce::jmax (1, columns);
    grid.x = 0;
    if (theme.height != -1) grid.y = theme.height;
    grid.width = popupWidth;
    grid.requestedHeight = popupHeight;
    // Must stay after the assignments above; it also settles the frame height that openBounds
    // reads.
    grid.recalcSize();
}

juce::Rectangle<int> MyIconPicker::openBounds() const
{
    return hangingBounds (grid.width, grid.height);
}

void MyIconPicker::select (int value, bool notify)
{
    const auto& items = grid.grid.items;
    const auto index = legacySelectIndex (items, value);
    grid.grid.selectedIndex = index;
    grid.grid.repaint();
    // Reads selectedIndex, so the new index has to be stored first.
    grid.scrollToSelection();

    if (notify && onChange)
        onChange (value);

    closePopup();
}

void MyIconPicker::paint (juce::Graphics& g)
{
    const auto x0 = open ? popupOffset : 0;
    const auto& set = look (theme);
    standardRect (g, (float) x0, 0.0f, (float) width, (float) height, theme.borderWidth, theme.cornerRadius, set.fill,
                  set.border);

    const auto& items = grid.grid.items;
    const auto selected = grid.grid.selectedIndex;
    // -1 stands for no selection, and the field then draws an icon only if the returned path has
    // content.
    const auto value = selected >= 0 && selected < (int) items.size() ? items[(size_t) selected] : -1;
    // Inset by 4 on each side: a field 30 high gives a 22 pixel icon.
    const auto icon = getIconBox (value, (float) (x0 + 4), 4.0f, (float) (height - 8), (float) (height - 8));

    if (! icon.isEmpty())
    {
        g.setColour (juce::Colours::white);
        g.fillPath (icon);
    }

    paintArrow (g, x0, theme.arrowGlyph, theme.arrowSize, theme.arrowRightMargin, set.text);
}
