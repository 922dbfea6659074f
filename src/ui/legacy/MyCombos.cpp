/*
 * Implements three drop-downs that differ mainly in their popup: a plain list, a grid of text
 * cells and a scrolling list. In each, the popup's change callback runs select with notify set,
 * which finds the index, stores it in the popup, refreshes label and closes the popup. The fields
 * are painted from the cached label, not from the entries, so code that changes entries or
 * selectedIndex directly has to refresh label as well.
 */
#include "ui/legacy/MyCombos.h"

namespace
{
int valueOf (const MyList::Item& item) { return item.value; }

juce::String labelAt (const std::vector<MyList::Item>& items, int index)
{
    // An index without an entry gives an empty label, which covers index 0 of an empty list.
    return index >= 0 && index < (int) items.size() ? items[(size_t) index].label : juce::String();
}

/** The label's room: between the indent and the arrow. */
template <typename Theme>
juce::Rectangle<int> labelRoom (const LegacyDropDown& d, const Theme& theme, int x0)
{
    // Width 120, textIndent 8 and arrowAreaWidth 20 leave 92 pixels, starting at x0 + 8.
    return { x0 + theme.textIndent, 0, d.width - (theme.textIndent + theme.arrowAreaWidth), d.height };
}

/** The field's frame, leaving the label's colour set. */
template <typename Theme>
void paintComboFrame (juce::Graphics& g, const LegacyDropDown& d, const Theme& theme, int x0)
{
    const auto& set = d.look (theme);
    Shapes::standardRect (g, (float) x0, 0.0f, (float) d.width, (float) d.height, theme.borderWidth,
                          theme.cornerRadius, set.fill, set.border);
    g.setColour (set.text);
}

template <typename Theme>
void paintComboField (juce::Graphics& g, const LegacyDropDown& d, const Theme& theme, const juce::String& label, int x0,
                      juce::Justification labelJustification)
{
    // The frame goes first because the text is drawn over its fill, in the colour it leaves set.
    paintComboFrame (g, d, theme, x0);
    g.setFont (theme.font);
    g.setFont (theme.fontSize);
    g.drawText (label, labelRoom (d, theme, x0), labelJustification, true);
}
} // namespace

//==============================================================================
MyCombo::MyCombo (ComboTheme& t) : LegacyDropDown (0, t.height), theme (t), list (t.list)
{
    adoptPopup (list);
    list.onChange = [this] (int value) { select (value, true); };
    setBounds (fieldBounds());
    list.setSize (0, height, width);
}

juce::Rectangle<int> MyCombo::openBounds() const
{
    // The open component spans field and list at the same x and y: a field of 24 and a list of 100
    // give a height of 124.
    return { x, y, width, height + list.height };
}

void MyCombo::select (int value, bool notify)
{
    const auto index = legacySelectIndex (list.items, value, valueOf);
    list.selectedIndex = index;
    label = labelAt (list.items, index);
    repaint();

    // label and selectedIndex are already updated here, so a handler can read the new choice from
    // the combo.
    if (notify && onChange)
        onChange (value);

    closePopup();
}

void MyCombo::paint (juce::Graphics& g)
{
    // The constructor passes a width of 0, so nothing is drawn until a real width is set.
    if (width == 0)
        return;

    paintComboField (g, *this, theme, label, 0, juce::Justification::left);
    paintArrow (g, 0, theme.arrowGlyph, theme.arrowSize, theme.arrowRightMargin, look (theme).text);
}

//==============================================================================
MyGridCombo::MyGridCombo (ComboGridTheme& t) : LegacyDropDown (0, t.height), theme (t), grid (t.grid)
{
    adoptPopup (grid);
    grid.onChange = [this] (int value) { select (value, true); };
    setBounds (fieldBounds());
    grid.setSize (0, height, -1, grid.columns);
}

void MyGridCombo::setSize (int newX, int newY, int newWidth, int popupWidth, int columns, AlignmentType align)
{
    placeField (newX, newY, newWidth, popupWidth, align);
    grid.setSize (0, height, popupWidth, columns);
}

juce::Rectangle<int> MyGridCombo::openBounds() const
{
    return hangingBounds (grid.width, grid.height);
}

// An onChange handler must not call select on the same combo: notify is not consulted, so the call
// would recurse.
void MyGridCombo::select (int value, bool)
{
    const auto index = legacySelectIndex (grid.items, value, valueOf);
    grid.selectedIndex = index;
    label = labelAt (grid.items, index);
    repaint();

    if (onChange)
        onChange (value);

    closePopup();
}

void MyGridCombo::paint (juce::Graphics& g)
{
    // MyCombo can paint at 0 because it opens without changing x; this popup may be offset from
    // its field, so the field is shifted while open.
    const auto x0 = open ? popupOffset : 0;
    paintComboField (g, *this, theme, label, x0, juce::Justification::left);
    paintArrow (g, x0, theme.arrowGlyph, theme.arrowSize, theme.arrowRightMargin, look (theme).text);
}

//==============================================================================
MyScrollableCombo::MyScrollableCombo (ScrollableComboTheme& t, int) : LegacyDropDown (0, t.height), theme (t), list (t.list)
{
    adoptPopup (list);
    list.onChange ([this] (int value) { select (value, true); });
    // The three -1 values keep x, y and the initial width of 0; only the popup height is set.
    setSize (-1, -1, -1, 100);
}

void MyScrollableCombo::setSize (int newX, int newY, int newWidth, int popupHeight)
{
    if (newX != -1) x = newX;
    if (newY != -1) y = newY;
    if (newWidth != -1) width = newWidth;
    // Follows the assignments above, as both the field's bounds and the list's width are taken
    // from the stored values.
    setBounds (fieldBounds());
    list.setSize (0, height, width, popupHeight);
}

juce::Rectangle<int> MyScrollableCombo::openBounds() const
{
    const auto popupHeight = list.height;
    // With y 200 and a popup height of 100, the top is 100 above, 150 centred and 200 below. The
    // centred case leaves 50 pixels of popup over a field of 24 and 50 under it.
    const auto top = popupPosition == 0 ? y - popupHeight : popupPosition == 1 ? y - popupHeight / 2 : y;
    return { x, top, width, height + popupHeight };
}

void MyScrollableCombo::updateLabel()
{
    label = labelAt (list.list.items, list.list.selectedIndex);
}

// The scroll target is half the list's height minus the rows before the selected one: height 200,
// itemHeight 20 and index 7 give 100 - 140 = -40, moving the rows up.
void MyScrollableCombo::select (int value, bool notify)
{
    const auto index = legacySelectIndex (list.list.items, value, valueOf);
    list.list.selectedIndex = index;

    // Centre the selected row in the popup.
    list.setScrollState ((float) (list.height / 2 - index * theme.list.list.itemHeight));
    // Reads scrollOffset, so it must come after setScrollState.
    list.list.rowOffset = theme.list.borderWidth + list.scrollOffset;
    list.list.repaint();

    label = labelAt (list.list.items, index);
    repaint();

    if (notify && onChange)
        onChange (value);

    closePopup();
}

void MyScrollableCombo::fitLabel (juce::Font font, float minimumHeight)
{
    fittedFont = font;
    minimumFittedHeight = minimumHeight;
    repaint();
}

juce::GlyphArrangement MyScrollableCombo::labelGlyphs() const
{
    const auto room = labelRoom (*this, theme, 0).toFloat();
    // The height is forced to the theme's font size, so the size carried by the font given to
    // fitLabel has no effect.
    auto font = fittedFont.value_or (theme.font).withHeight (theme.fontSize);

    if (fittedFont.has_value())
    {
        const auto natural = font.getStringWidthFloat (label);

        // Shrinks in proportion to the overflow: fontSize 16, room 80 and natural width 100 give
        // 12.8, but a minimum of 14 wins.
        if (natural > room.getWidth())
            font = font.withHeight (juce::jmax (minimumFittedHeight, theme.fontSize * room.getWidth() / natural));
    }

    juce::GlyphArrangement glyphs;
    // One line, squeezed to no less than 0.85 of its width. In the example above, the text is
    // about 87.5 wide at height 14 and needs a scale near 0.91, so it still fits.
    glyphs.addFittedText (font, label, room.getX(), room.getY(), room.getWidth(), room.getHeight(),
                          juce::Justification::centred, 1, 0.85f);
    return glyphs;
}

void MyScrollableCombo::paint (juce::Graphics& g)
{
    // Opened above or centred, the component's top is the popup's top rather than the field's, so
    // drawing the field at 0 would put it in the wrong place.
    if (open && popupPosition != 2)
        return;

    if (fittedFont.has_value())
    {
        // Has to run before the glyphs are drawn, since they use the colour it leaves set.
        paintComboFrame (g, *this, theme, 0);
        labelGlyphs().draw (g);
    }
    else
    {
        paintComboField (g, *this, theme, label, 0, juce::Justification::centred);
    }

    paintArrow (g, 0, theme.arrowGlyph, theme.arrowSize, theme.arrowRightMargin, look (theme).text);
}
