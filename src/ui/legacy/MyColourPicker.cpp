/*
 * Shows palette colours as a grid of cells inside a drop-down whose field carries a swatch of the
 * selection. Items store palette positions, and colours are looked up from them while painting. A
 * chosen cell goes from cellChosen through onSelect to the picker's select, which records the
 * index, reports the value and closes the popup. Adding items updates only rows and height, so
 * column count and cell width have to come from the picker's setSize.
 */
#include "ui/legacy/MyColourPicker.h"

#include "ui/resources/GridColors.h"

namespace
{
juce::Colour paletteColour (int position)
{
    return kv::GridColors::rowOrOff (position).argb;
}
} // namespace

MyColourGrid::MyColourGrid (ColourGridTheme& t) : theme (t)
{
}

void MyColourGrid::addItem (int position)
{
    // Must precede the push below, which indexes the colour table with position directly.
    if (! kv::GridColors::isColourIndex (position))
        return;

    items.push_back ({ juce::String (kv::GridColors::colors[(size_t) position].name), position });
    itemCount = (int) items.size();
    // Rounds up so that a partly filled row counts: 17 items in 8 columns give (17 + 7) / 8 = 3.
    // columns must not be 0.
    rows = (itemCount + columns - 1) / columns;
    height = (int) ((float) (rows * theme.itemHeight) + 2.0f * theme.borderWidth);
    setBounds (x, y, width, height);
}

int MyColourGrid::cellAt (int px, int py) const noexcept
{
    return legacyGridHit (px, py, (int) theme.borderWidth, theme.itemHeight, rows, columns, width, itemCount);
}

// The index is used unchecked, so callers must pass one that exists in items.
void MyColourGrid::cellChosen (int index)
{
    if (onSelect)
        onSelect (items[(size_t) index].value);
}

void MyColourGrid::paint (juce::Graphics& g)
{
    const auto B = theme.borderWidth, r = theme.cornerRadius, w = theme.itemBorderWidth;
    standardRect (g, 0.0f, 0.0f, (float) width, (float) height, B, r, theme.backgroundColour, theme.borderColour);

    // itemCount is a public field kept beside items, so the loop is bounded by both.
    for (int i = 0; i < itemCount && i < (int) items.size(); ++i)
    {
        // Row-major order: with 8 columns, item 10 lands in row 1, column 2.
        const auto row = i / columns, column = i - row * columns;
        const juce::Rectangle<int> cell ((int) ((float) (column * cellWidth) + B), (int) ((float) (row * theme.itemHeight) + B),
                                         cellWidth, theme.itemHeight);
        const auto fill = paletteColour (items[(size_t) i].value);
        // Pressed and selected outrank hover. State changes only the outline, since the fill has
        // to stay the palette colour.
        const auto outline = (i == pressedIndex || i == selectedIndex) ? theme.itemSelectedBorder
                           : i == hoveredIndex                          ? theme.itemHoverBorder
                                                                         : theme.itemNormalBorder;
        const auto c = GridCorners::of (i, columns, rows);
        const auto f = cell.toFloat();

        if (r > 0.0f)
        {
            g.setColour (fill);
            fillCustomRoundedRectangle (g, f.getX(), f.getY(), f.getWidth(), f.getHeight(), r, c.topLeft, c.topRight,
                                        c.bottomRight, c.bottomLeft);

            if (w > 0.0f)
            {
                g.setColour (outline);
                drawCustomRoundedRectangle (g, f.getX(), f.getY(), f.getWidth(), f.getHeight(), r, w, c.topLeft,
                                            c.topRight, c.bottomRight, c.bottomLeft);
            }
        }
        else
        {
            paintLegacyGridCell (g, cell, 0.0f, w, c, fill, outline);
        }
    }
}

//==============================================================================
MyColourPicker::MyColourPicker (ColourPickerTheme& t) : LegacyDropDown (t.width, t.height), theme (t), grid (t.grid)
{
    adoptPopup (grid);
    // The captured this stays valid because grid is a member and goes away with the picker.
    grid.onSelect = [this] (int value) { select (value, true); };
    setBounds (fieldBounds());
    grid.setBounds (grid.x, grid.y, grid.width, grid.height);
}

void MyColourPicker::setSize (int newX, int newY, int popupWidth, int columns, AlignmentType align)
{
    placeField (newX, newY, theme.width, popupWidth, align);
    const auto B = grid.theme.borderWidth;

    columns = juce::jmax (1, columns); // no column count divides by zero
    grid.x = 0;
    // A theme height of -1 leaves the stored y alone; otherwise the grid starts at the field's
    // lower edge.
    if (theme.height != -1) grid.y = theme.height;
    // Truncates to whole pixels: popupWidth 203, border 1 and 8 columns give 201 / 8 = 25.
    grid.cellWidth = (int) (((float) popupWidth - 2.0f * B) / (float) columns);
    grid.columns = columns;
    grid.rows = (grid.itemCount + columns - 1) / columns;
    // Recomputed from whole cells so no strip is left at the right: 25 * 8 + 2 = 202 instead of
    // the requested 203. With no items, rows is 0 and the height below is just the two borders.
    grid.width = (int) ((float) (grid.cellWidth * columns) + 2.0f * B);
    grid.height = (int) ((float) (grid.rows * grid.theme.itemHeight) + 2.0f * B);
    grid.setBounds (grid.x, grid.y, grid.width, grid.height);
}

juce::Rectangle<int> MyColourPicker::openBounds() const
{
    return hangingBounds (grid.width, grid.height);
}

void MyColourPicker::select (int value, bool notify)
{
    const auto index = legacySelectIndex (grid.items, value, [] (const MyColourGrid::Item& item) { return item.value; });
    grid.selectedIndex = index;
    repaint();

    // Runs after selectedIndex is stored and before the popup is closed, so a handler sees the new
    // selection.
    if (notify && onChange)
        onChange (value);

    closePopup();
}

void MyColourPicker::paint (juce::Graphics& g)
{
    // While open, the field is drawn popupOffset pixels in from the component's left edge; frame,
    // swatch and arrow must share this x0.
    const auto x0 = open ? popupOffset : 0;
    const auto& set = look (theme);
    standardRect (g, (float) x0, 0.0f, (float) width, (float) height, theme.borderWidth, theme.cornerRadius, set.fill,
                  set.border);

    // No swatch until a colour is selected.
    const auto selected = grid.selectedIndex;
    // The size test also covers an index with no item behind it, such as 0 in an empty grid.
    if (selected >= 0 && selected < (int) grid.items.size())
    {
        g.setColour (paletteColour (grid.items[(size_t) selected].value));
        g.fillRect (x0 + 4, 4, height - 8, height - 8);
    }

    paintArrow (g, x0, theme.arrowGlyph, theme.arrowSize, theme.arrowRightMargin, set.text);
}
