/*
 * Implements a grid of colour cells and the drop-down field that shows it as a popup. A click on
 * the field opens the grid in the widget overlay; a click on a cell selects it and goes through
 * onSelect to pick, which closes the popup, updates the field and reports through onChange.
 * Calling select sets the field from code without a report. Both classes take their style records
 * again when the theme changes, the grid in its own paint and the field through ButtonBase.
 */
#include "ui/widgets/ColorPicker.h"

namespace kv
{

ColorGrid::ColorGrid()
    : themes (&Themes::getInstance()),
      theme (&themes->getCurrent()),
      props (&theme->colorGrids[variant])
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// Must run again whenever the cells or the record change, because open sizes the popup from the
// results.
void ColorGrid::layout()
{
    const auto& p = *props;
    columns = p.columns;
    // Rounds up, so a partly filled last row counts: 10 cells in 4 columns give 13 / 4 = 3 rows.
    rows = columns > 0 ? (items.size() + columns - 1) / columns : 0;
    // One gap fewer than there are columns: 4 cells of 20 with gap 4 and padding 6 give 80 + 12 +
    // 12 = 104.
    contentWidth = (float) columns * p.cellWidth + (float) (columns - 1) * p.gap + 2.0f * p.padding;
    contentHeight = (float) rows * p.cellHeight + (float) (rows - 1) * p.gap + 2.0f * p.padding;
    panel.setBounds (0, 0, (int) contentWidth, (int) contentHeight);
}

void ColorGrid::addItem (int value, juce::Colour colour, std::string name)
{
    items.add ({ value, colour, std::move (name) });
    layout();
}

juce::String ColorGrid::getLabel() const
{
    return juce::isPositiveAndBelow (selectedIndex, items.size())
             ? juce::String (items.getReference (selectedIndex).name)
             : juce::String();
}

// Cells run left to right, then down. With 4 columns, 20 by 20 cells, gap 4 and padding 6, index 5
// is column 1 of row 1 and starts at (30, 30).
juce::Rectangle<float> ColorGrid::cellBounds (int index) const noexcept
{
    const auto& p = *props;
    const auto column = columns > 0 ? index % columns : 0;
    const auto row = columns > 0 ? index / columns : 0;
    return { p.padding + (float) column * (p.cellWidth + p.gap), p.padding + (float) row * (p.cellHeight + p.gap),
             p.cellWidth, p.cellHeight };
}

void ColorGrid::mouseMove (const juce::MouseEvent& e)
{
    const auto px = e.getPosition().x;
    const auto py = e.getPosition().y;
    // Stays -1 when the pointer is over a gap or the padding, which makes mouseDown ignore a press
    // there.
    hoveredIndex = -1;

    for (int i = 0; i < items.size(); ++i)
    {
        const auto cell = cellBounds (i);
        const auto cx = (int) cell.getX();
        const auto cy = (int) cell.getY();

        // The left and top edges belong to the cell, the right and bottom ones do not.
        if (cx <= px && (float) px < (float) cx + cell.getWidth() && cy <= py && (float) py < (float) cy + cell.getHeight())
        {
            hoveredIndex = i;
            return;
        }
    }
}

void ColorGrid::mouseDown (const juce::MouseEvent&)
{
    // The press uses the cell found by the last mouseMove and does not look at its own position.
    if (! juce::isPositiveAndBelow (hoveredIndex, items.size()))
        return;

    selectedIndex = hoveredIndex;
    repaint();

    const auto& cell = items.getReference (selectedIndex);

    // A cell with value -1 can be selected and framed but is not reported, so in a ColorPicker a
    // click on it leaves the popup open.
    if (cell.value == -1 || ! onSelect)
        return;

    onSelect (cell.value, cell.colour, getLabel());
}

void ColorGrid::paint (juce::Graphics& g)
{
    theme = &themes->getCurrent();

    // lastThemeId starts at 0, which is neither theme's id, so the first paint comes through here
    // as well. The layout has to follow, since cell sizes and columns come from the new record.
    if (theme->themeId != lastThemeId)
    {
        lastThemeId = theme->themeId;
        props = &theme->colorGrids[variant];

        if (props->panelVariant != panel.variant)
            panel.setVariant (props->panelVariant);

        layout();
    }

    if (fillBackground)
        fillThemeBackground (g, *theme, backgroundIndex, getLocalBounds());

    panel.updateThemeIfNeeded();
    drawPanelLook (g, *panel.props, 0.0f, 0.0f, (float) panel.getWidth(), (float) panel.getHeight());

    const auto gap = props->gap;

    for (int i = 0; i < items.size(); ++i)
    {
        const auto cell = cellBounds (i);
        g.setColour (items.getReference (i).colour);
        g.fillRect (cell);

        if (i == selectedIndex)
        {
            g.setColour (props->selectionColour);
            // drawRect draws its line inside the rectangle, so the frame exactly fills the gap
            // around the cell: a cell of 20 with gap 4 gives a square of 28 whose 4-wide line ends
            // at the cell's edge.
            g.drawRect (cell.expanded (gap), gap);
        }
    }
}

// variant, state and props here are this class's own members and hide those of ButtonBase, which
// goes on tracking the mouse and a button record in its own.
ColorPicker::ColorPicker (Theme::ColorPickerVariant) : ButtonBase (0)
{
    // Comes before setIcon, which calls resizeIcon; that builds the arrow from props and does
    // nothing while props is null.
    state = refreshFieldRecord (theme->colorPickers, variant, *this, props);
    repaint();
    setIcon (Icon::dropdown);
    onClick = [this] { open(); };
    grid.onSelect = [this] (int v, juce::Colour colour, juce::String name) { pick (v, colour, name); };
}

float ColorPicker::getComponentWidth()
{
    return grid.contentWidth;
}

void ColorPicker::themeChanged()
{
    // ButtonBase calls this when its own button record changes, by theme or by mouse state, and
    // the field takes its matching record here.
    state = refreshFieldRecord (theme->colorPickers, variant, *this, props);

    if (hasIcon)
        resizeIcon();
}

void ColorPicker::resized()
{
    resizeIcon();
}

void ColorPicker::resizeIcon()
{
    if (hasIcon && props != nullptr && icon != Icon::blank)
        iconPath = pickerArrow (*this, *props);
}

void ColorPicker::select (int newValue, bool)
{
    for (int i = 0; i < grid.items.size(); ++i)
    {
        if (grid.items.getReference (i).value == newValue)
        {
            // Set before getLabel, which reads the name at selectedIndex. If several cells share
            // the value, the first one wins.
            grid.selectedIndex = i;
            grid.repaint();
            hasValue = true;
            value = newValue;
            text = grid.getLabel();
            swatchColour = grid.items.getReference (i).colour;
            repaint();
            return;
        }
    }

    grid.selectedIndex = -1;
}

void ColorPicker::paint (juce::Graphics& g)
{
    updateThemeIfNeeded();

    if (props == nullptr)
        return;

    const auto& p = *props;

    if (! paintFieldBase (g, *this, p))
        return;

    const auto h = (float) getHeight();

    // Without a value, or with -1, the field shows neither swatch nor label.
    if (value == -1 || ! hasValue)
        return;

    const auto t = p.swatchBorderWidth;
    // Inset by half the border, because the stroke is centred on its outline. With left padding 8,
    // width 16 and border 2, the fill runs from 9 to 23 and the stroke, drawn on a rectangle half
    // a pixel smaller, covers 8 to 23.5.
    const juce::Rectangle<float> swatch (p.paddingLeft + t / 2.0f, (h - p.swatchHeight) / 2.0f + t / 2.0f,
                                         p.swatchWidth - t, p.swatchHeight - t);
    g.setColour (swatchColour);
    g.fillRoundedRectangle (swatch, p.swatchRadius);
    g.setColour (p.swatchBorderColour);
    g.drawRoundedRectangle (swatch.withWidth (swatch.getWidth() - 0.5f).withHeight (swatch.getHeight() - 0.5f),
                            p.swatchRadius, t);

    drawPickerLabel (g, *this, p, p.boldValue, (int) (p.paddingLeft + p.swatchWidth + p.swatchGap));
}

void ColorPicker::open()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // Keeps the cap from falling below the minimum popup width of 20 used further down.
    maxPopupWidth = std::max (maxPopupWidth, 20.0f);

    juce::Point<float> topLeft;
    // Kept in a member because pick needs the same overlay to close the popup.
    overlay = findWidgetOverlay (*this, topLeft);

    if (overlay == nullptr)
        return;

    // With the default cap of 250, a content width of 12 gives 20, 104 stays 104 and 300 gives
    // 250. The height has a cap but no minimum.
    const auto width = grid.contentWidth < 20.0f ? 20.0f : std::min (maxPopupWidth, grid.contentWidth);
    const auto height = std::min (maxPopupHeight, grid.contentHeight);
    overlay->open (grid, { topLeft.x, topLeft.y + (float) getHeight(), width, height });
}

void ColorPicker::pick (int newValue, juce::Colour colour, const juce::String& name)
{
    closePopup (overlay, grid);
    hasValue = true;
    text = name;
    value = newValue;
    swatchColour = colour;

    // Called last, so the callback finds the popup closed and the field already holding the new
    // value, name and colour.
    if (onChange)
        onChange (newValue, colour, name);
}

} // namespace kv
