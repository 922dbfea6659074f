/*
 * Lets the user choose an icon from a table through a field that opens a searchable popup.
 * IconGrid lays table rows out as cells and handles hovering, selection and scrolling;
 * IconGridFilter puts a search text and a scrollbar around it and decides which rows become cells.
 * A click travels from the grid's onSelect through the filter's onChange to IconPicker::pick(),
 * which closes the popup, stores the choice and calls the picker's own onChange. The scroll
 * position exists in the grid, the filter and the scrollbar, so a change to one has to be passed
 * on to the others.
 */
#include "ui/widgets/IconPicker.h"

namespace kv
{
namespace
{
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    bool isTableRow (int index) noexcept
    {
        return index >= 0 && (size_t) index < allIconsData.size();
    }

    void allTableRows (std::vector<juce::int32>& rows)
    {
        rows.clear();

        for (size_t i = 0; i < allIconsData.size(); ++i)
            rows.push_back ((juce::int32) i);
    }
} // namespace

IconGrid::IconGrid (Theme::IconGridVariant v)
    : themes (&Themes::getInstance()),
      theme (&themes->getCurrent()),
      variant (v),
      icons (&Icons::getInstance())
{
    // measure() and cellOrigin() read through props without a check, so the record is taken here
    // and not left to the first paint.
    updateThemeIfNeeded();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// The row count rounds up: 10 items in 4 columns give (10 + 3) / 4 = 3 rows. With cells of 24, a
// gap of 4 and padding of 8, the content is 4 * 24 + 3 * 4 + 16 = 124 wide and 3 * 24 + 2 * 4 + 16
// = 96 high. Has to run after each change to the items or the record, because scrolling and the
// filter's layout rely on the results.
void IconGrid::measure()
{
    const auto& p = *props;
    columns = p.columns;
    rows = columns > 0 ? (items.size() + columns - 1) / columns : 0;
    contentWidth = p.cellSize * (float) columns + p.gap * (float) (columns - 1) + 2.0f * p.padding;
    contentHeight = p.cellSize * (float) rows + p.gap * (float) (rows - 1) + 2.0f * p.padding;
    panel.setBounds (0, 0, (int) contentWidth, (int) contentHeight);
}

void IconGrid::updateThemeIfNeeded()
{
    theme = &themes->getCurrent();

    if (theme->themeId == lastThemeId)
        return;

    lastThemeId = theme->themeId;
    props = &theme->iconGrids[variant];

    if (props->panelVariant != panel.variant)
        panel.setVariant (props->panelVariant);

    measure();
}

void IconGrid::setVariant (Theme::IconGridVariant newVariant)
{
    variant = newVariant;
    // Makes the theme check below see a change, so the new variant's record is taken. This relies
    // on the current theme's id not being 0.
    lastThemeId = 0;
    updateThemeIfNeeded();
    repaint();
}

// The position is in content coordinates, before scrolling; painting and hit testing apply
// scrollOffset themselves. With cells of 24, a gap of 4, padding of 8 and 4 columns, index 5 is
// column 1, row 1, at (36, 36).
juce::Point<float> IconGrid::cellOrigin (int index) const noexcept
{
    const auto& p = *props;
    const auto column = columns > 0 ? index % columns : 0;
    const auto row = columns > 0 ? index / columns : 0;
    return { (float) column * (p.cellSize + p.gap) + p.padding, (float) row * (p.cellSize + p.gap) + p.padding };
}

// The index must be in range, as the item is fetched unchecked; the callers here test it or loop
// over the items. The path is not scrolled either.
juce::Path IconGrid::cellPath (int index) const
{
    const auto& p = *props;
    const auto origin = cellOrigin (index);
    return icons->getIconBox (items.getReference (index).value, origin.x, origin.y, p.cellSize, p.cellSize);
}

bool IconGrid::addItem (int iconIndex)
{
    // The label is read from the table row, so only rows of the table can be cells.
    if (! isTableRow (iconIndex))
        return false;

    // A row added twice becomes two cells, and select() then finds the first.
    items.add ({ iconIndex, allIconsData[(size_t) iconIndex].name });
    measure();
    return true;
}

// Searches by table row, not by cell position, and does not call onSelect.
void IconGrid::select (int value, bool)
{
    for (int i = 0; i < items.size(); ++i)
    {
        if (items.getReference (i).value == value)
        {
            selectedIndex = i;
            repaint();
            return;
        }
    }

    // A value without a cell, such as one the search has filtered out, leaves nothing selected.
    selectedIndex = -1;
}

juce::String IconGrid::getLabel() const
{
    return juce::isPositiveAndBelow (selectedIndex, items.size()) ? items.getReference (selectedIndex).label
                                                                  : juce::String();
}

juce::Path IconGrid::getSelectedPath() const
{
    return juce::isPositiveAndBelow (selectedIndex, items.size()) ? cellPath (selectedIndex) : juce::Path();
}

// Zero when the content fits. Content 572 high in a view of 100 can scroll by 472.
float IconGrid::maxScrollOffset() const noexcept
{
    const auto& p = *props;
    const auto content = p.cellSize * (float) rows + p.gap * (float) (rows - 1) + 2.0f * p.padding;
    return std::max (0.0f, content - (float) getHeight());
}

// Scrolls so that the selected row's middle is at the middle of the view, within the scroll range.
// Row 10 with cells of 24, a gap of 4 and padding of 8 has its middle at 300, so a view of 100
// gets offset 250. Without a selection the offset is left alone and -1 is returned, which the
// filter stores as "no position".
float IconGrid::setInView (int)
{
    updateThemeIfNeeded();

    if (! juce::isPositiveAndBelow (selectedIndex, items.size()))
        return -1.0f;

    const auto& p = *props;
    const auto row = selectedIndex / std::max (1, columns);
    const auto target = (float) row * (p.cellSize + p.gap) + p.padding + p.cellSize / 2.0f - (float) getHeight() / 2.0f;
    scrollOffset = target < 0.0f ? 0.0f : std::min (target, maxScrollOffset());

    if (getHeight() > 0)
    {
        scrollOffset = juce::jlimit (0.0f, maxScrollOffset(), scrollOffset);
        repaint();
    }

    return scrollOffset;
}

void IconGrid::clear()
{
    items.clear();
    selectedIndex = -1;
    measure();
    repaint();
}

void IconGrid::setScrollOffset (float offset)
{
    updateThemeIfNeeded();

    // Without a height there is no view to limit the offset against, so the request is dropped and
    // the old offset stays.
    if (getHeight() <= 0)
        return;

    scrollOffset = juce::jlimit (0.0f, maxScrollOffset(), offset);
    repaint();
}

void IconGrid::mouseMove (const juce::MouseEvent& e)
{
    hoveredIndex = -1;
    const auto& p = *props;
    const auto mx = e.getPosition().x;
    // Cell origins are in content coordinates, so the pointer is moved into them by adding the
    // scroll offset.
    const auto my = (int) ((float) e.getPosition().y + scrollOffset);

    for (int i = 0; i < items.size(); ++i)
    {
        const auto origin = cellOrigin (i);
        const auto cx = (int) origin.x;
        const auto cy = (int) origin.y;

        // The right and bottom edges are exclusive, and gaps belong to no cell. With cells of 24,
        // a gap of 4 and padding of 8, x = 31 is still in the first column, 33 is in none and 36
        // is in the second.
        if ((float) cx <= (float) mx && (float) mx < (float) cx + p.cellSize && (float) cy <= (float) my
            && (float) my < (float) cy + p.cellSize)
        {
            hoveredIndex = i;
            return;
        }
    }
}

// The cell is the one found by the last mouseMove(), not looked up from this event. The range test
// also covers an index left from before the items were replaced. A press outside the cells drops
// the selection without calling onSelect.
void IconGrid::mouseDown (const juce::MouseEvent&)
{
    if (! juce::isPositiveAndBelow (hoveredIndex, items.size()))
    {
        selectedIndex = -1;
        return;
    }

    selectedIndex = hoveredIndex;
    repaint();

    const auto& cell = items.getReference (selectedIndex);

    // The path goes out in grid coordinates, so a receiver has to fit it to its own place, as
    // IconPicker::paint() does.
    if (cell.value != -1 && onSelect)
        onSelect (cell.value, cellPath (selectedIndex), getLabel());
}

void IconGrid::paint (juce::Graphics& g)
{
    updateThemeIfNeeded();
    const auto& p = *props;

    if (fillBackground)
        fillThemeBackground (g, *theme, backgroundIndex, getLocalBounds());

    if (p.drawPanel)
    {
        panel.updateThemeIfNeeded();
        drawPanelLook (g, *panel.props, 0.0f, 0.0f, (float) panel.getWidth(), (float) panel.getHeight());
    }

    const auto scrolled = juce::AffineTransform::translation (0.0f, -scrollOffset);

    for (int i = 0; i < items.size(); ++i)
    {
        const auto origin = cellOrigin (i);
        const auto top = origin.y - scrollOffset;

        // Cells scrolled out of view, with the selection's margin.
        if (top + p.cellSize + p.gap < 0.0f || top - p.gap > (float) getHeight())
            continue;

        if (i == selectedIndex)
        {
            // The square extends past the cell by the gap less the inset. For a cell of 24, a gap
            // of 4 and an inset of 2, the side is 28, 2 beyond the cell on each side.
            const auto side = p.cellSize + 2.0f * p.gap - 2.0f * p.selectionInset;
            g.setColour (p.selectionColour);
            g.fillRoundedRectangle (origin.x - p.gap + p.selectionInset,
                                    origin.y - p.gap + p.selectionInset - scrollOffset, side, side, p.gap);
        }

        g.setColour (i == selectedIndex ? p.selectedIconColour : p.iconColour);
        g.fillPath (cellPath (i), scrolled);
    }
}

IconGridFilter::IconGridFilter (Theme::IconGridFilterVariant v)
    : icons (&Icons::getInstance()),
      themes (&Themes::getInstance()),
      variant (v),
      props (&themes->getCurrent().iconGridFilters[v])
{
    searchIcon = icons->getIconBox (Icon::search, 5.0f, 5.0f, 16.0f, 16.0f);
    scrollbarWidth = scrollbar.props->width;
    clearButton.setIcon (Icon::close);

    addAndMakeVisible (searchField);
    addAndMakeVisible (grid);
    addAndMakeVisible (scrollbar);
    addChildComponent (clearButton);   // shown while there is a search text

    clearButton.onClick = [this]
    {
        // The text is cleared without a change notification, so the filter has to be run by hand
        // afterwards.
        searchField.editor.setText ({}, false);
        filterIcons ({});
    };

    // An empty items list stands for the whole table, so every row is shown until addItem()
    // supplies a list.
    allTableRows (shownItems);
    grid.onSelect = [this] (int value, juce::Path path, juce::String label)
    {
        if (onChange)
            onChange (value, path, label);
    };
    // The scrollbar is the source here, so only the other two copies of the position are updated.
    scrollbar.onScroll = [this] (float position)
    {
        scrollPosition = position;
        grid.setScrollOffset (position);
    };
    searchField.onTextChange = [this] (const juce::String& text) { filterIcons (text); };

    updateIconGridItems();
}

// Finds the query anywhere in the name or the keywords, ignoring case. The query itself must
// already be in lower case; both callers trim and convert it.
bool IconGridFilter::matches (int index, const juce::String& query)
{
    if (! isTableRow (index))
        return false;

    const auto& row = allIconsData[(size_t) index];
    return row.name.toLowerCase().contains (query) || row.keywords.toLowerCase().contains (query);
}

bool IconGridFilter::addItem (int iconIndex)
{
    if (! isTableRow (iconIndex))
        return false;

    // The first added item replaces the whole-table default, so the rows shown for it are removed.
    if (items.empty())
    {
        shownItems.clear();
        grid.clear();
    }

    items.push_back (iconIndex);
    const auto query = searchField.editor.getText().trim().toLowerCase();

    // An item that does not match the current search is still kept in items and appears once a
    // later search admits it. The result is true in that case too.
    if (query.isEmpty() || matches (iconIndex, query))
    {
        shownItems.push_back (iconIndex);
        grid.addItem (iconIndex);
        calcSizes();
    }

    repaint();
    return true;
}

// Returns to the top first, since an old offset may lie beyond a shorter result. Text made of
// spaces alone counts as no search, which also hides the clear button.
void IconGridFilter::filterIcons (const juce::String& text)
{
    grid.setScrollOffset (0.0f);
    scrollPosition = 0.0f;
    scrollbar.setPosition (0.0f);

    const auto query = text.trim().toLowerCase();
    std::vector<juce::int32> source;

    if (items.empty())
        allTableRows (source);
    else
        source = items;

    shownItems.clear();

    for (auto index : source)
        if (query.isEmpty() ? true : matches (index, query))
            shownItems.push_back (index);

    updateIconGridItems();
    clearButton.setVisible (query.isNotEmpty());
}

void IconGridFilter::resetFilter (bool)
{
    const auto text = searchField.editor.getText();
    searchField.editor.setText ({}, false);

    // With no text there was no search to undo, so the grid keeps its cells, selection and scroll
    // position.
    if (text.isNotEmpty())
        filterIcons ({});
}

// Rebuilding the cells clears the grid's selection, even if the selected icon is still among them.
void IconGridFilter::updateIconGridItems()
{
    grid.clear();

    for (auto index : shownItems)
        grid.addItem (index);

    calcSizes();
    repaint();
}

// Without a size nothing is placed; resized() runs this again. The column count comes from the
// grid's record and not from its width, so making room for the scrollbar cannot change the content
// height and one pass is enough.
void IconGridFilter::calcSizes()
{
    width = (float) getWidth();
    height = (float) getHeight();

    if (width <= 0.0f || height <= 0.0f)
        return;

    const auto& p = *props;
    const auto pad = p.padding;
    const auto r = searchField.props->height;
    const auto top = pad + r + p.searchGap;
    // With a height of 300, padding of 8, a search field of 26 and a search gap of 6, top is 40
    // and the grid gets 300 - 40 - 8 = 252. Content higher than that needs the scrollbar.
    const auto gh = height - top - pad;
    contentHeight = grid.contentHeight;
    needsScrollbar = gh > 0.0f && gh < contentHeight;

    const auto side = needsScrollbar ? p.scrollbarGap + scrollbarWidth : 0.0f;
    const auto place = [] (juce::Component& c, float x, float y, float w, float h)
    {
        c.setBounds (roundHalfAway (x), roundHalfAway (y), roundHalfAway (w), roundHalfAway (h));
    };

    // A square as wide as the field is high stays free at each end: the search icon goes into the
    // left one, the clear button into the right one.
    searchField.setBounds (roundHalfAway (r) + roundHalfAway (pad), roundHalfAway (pad),
                           roundHalfAway (width - 2.0f * pad - 2.0f * r), roundHalfAway (r));
    place (grid, pad, top, width - 2.0f * pad - side, gh);

    if (needsScrollbar)
    {
        place (scrollbar, width - scrollbarWidth - pad, top, scrollbarWidth, gh);
        scrollbar.contentSize = contentHeight;
        scrollbar.visibleSize = gh;

        // -1 comes from setInView() when nothing is selected; the bar then keeps the position it
        // has.
        if (scrollPosition != -1.0f)
            scrollbar.position = scrollPosition;

        scrollbar.calcSize();
    }

    place (panel, 0.0f, 0.0f, width, height);
    scrollbar.setVisible (needsScrollbar);
    searchIcon = icons->getIconBox (Icon::search, 2.0f * pad, 2.0f * pad, r - 2.0f * pad, r - 2.0f * pad);
    place (clearButton, width - pad - r, pad, r, r);
}

void IconGridFilter::resized()
{
    // The grid needs its new height before setInView() can centre the selection in it.
    calcSizes();
    scrollPosition = grid.setInView (0);
    scrollbar.setPosition (scrollPosition);
}

// Sets all three copies of the position, for moves that do not start at the scrollbar.
void IconGridFilter::scrollTo (float position)
{
    scrollPosition = position;
    grid.setScrollOffset (position);
    scrollbar.setPosition (position);
}

void IconGridFilter::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (! needsScrollbar)
        return;

    // Without a selection to centre the position is -1; the grid's offset is where the view is.
    const auto from = scrollPosition < 0.0f ? grid.scrollOffset : scrollPosition;
    const auto largest = std::max (0.0f, contentHeight - (float) grid.getHeight());
    // A positive delta moves towards the top: from 100, a deltaY of 0.5 leads to 80. The result
    // stays between 0 and the largest offset.
    scrollTo (juce::jlimit (0.0f, largest, from - 40.0f * wheel.deltaY));
}

void IconGridFilter::paint (juce::Graphics& g)
{
    auto& t = themes->getCurrent();

    if (t.themeId != lastThemeId)
    {
        lastThemeId = t.themeId;
        // The record belongs to one theme, so the pointer is replaced before anything below paints
        // from it.
        props = &t.iconGridFilters[variant];
        calcSizes();

        if (props->gridVariant != grid.variant)
            grid.setVariant (props->gridVariant);

        if (props->panelVariant != panel.variant)
            panel.setVariant (props->panelVariant);

        repaint();
    }

    if (fillBackground)
        fillThemeBackground (g, t, backgroundIndex, getLocalBounds());

    panel.updateThemeIfNeeded();
    drawPanelLook (g, *panel.props, 0.0f, 0.0f, (float) getWidth(), (float) getHeight());

    const auto pad = props->padding;
    g.setColour (props->searchBackgroundColour);
    // One background spans the whole search row, behind the icon, the text field and the clear
    // button.
    g.fillRoundedRectangle (pad, pad, (float) getWidth() - 2.0f * pad, searchField.props->height, 4.0f);
    g.setColour (props->searchIconColour);
    g.fillPath (searchIcon);
}

IconPicker::IconPicker (Theme::IconPickerVariant) : ButtonBase (0)
{
    state = refreshFieldRecord (theme->iconPickers, variant, *this, props);
    repaint();
    setIcon (Icon::dropdown);
    onClick = [this] { open(); };
    popup.onChange = [this] (int v, juce::Path path, juce::String label) { pick (v, path, label); };
}

// Sets the value from code, without calling onChange. The grid has to select first, because the
// label and path are read from its selection. A value with no cell in the grid is still stored,
// with an empty label and path; -1 clears the field.
void IconPicker::select (int newValue, bool)
{
    popup.grid.select (newValue, false);
    popup.scrollPosition = popup.grid.setInView (0);
    popup.repaint();
    value = newValue;

    if (newValue != -1)
    {
        hasValue = true;
        text = popup.grid.getLabel();
        selectedPath = popup.grid.getSelectedPath();
    }
    else
    {
        hasValue = false;
        text = {};
        selectedPath.clear();
    }

    repaint();
}

// Room for the scrollbar is counted whether or not it is needed, so the width does not depend on
// the number of icons.
float IconPicker::getComponentWidth()
{
    const auto& p = *popup.props;
    return 2.0f * p.padding + popup.grid.contentWidth + popup.scrollbarWidth + p.scrollbarGap;
}

void IconPicker::resizeIcon()
{
    if (hasIcon && props != nullptr && icon != Icon::blank)
        iconPath = pickerArrow (*this, *props);
}

void IconPicker::resized()
{
    resizeIcon();
}

void IconPicker::themeChanged()
{
    // If there is no record for this variant and state, props keeps its former value, which is why
    // paint() tests it for null.
    state = refreshFieldRecord (theme->iconPickers, variant, *this, props);

    // The arrow's size and place come from the record, so its path is built again.
    if (hasIcon)
        resizeIcon();
}

void IconPicker::paint (juce::Graphics& g)
{
    updateThemeIfNeeded();

    if (props == nullptr)
        return;

    const auto& p = *props;

    if (! paintFieldBase (g, *this, p))
        return;

    const auto h = (float) getHeight();

    if (value != -1 && hasValue)
    {
        const auto b = p.iconBoxSize;
        const auto t = p.iconBoxBorderWidth;
        const auto y0 = (h - b) / 2.0f;
        g.setColour (juce::Colours::transparentBlack);
        g.fillRoundedRectangle (p.paddingLeft + t / 2.0f, y0 + t / 2.0f, b - t, b - t, p.iconBoxRadius);
        g.setColour (p.iconBoxBorderColour);
        g.drawRoundedRectangle (p.paddingLeft + t / 2.0f, y0 + t / 2.0f, b - t - 0.5f, b - t - 0.5f, p.iconBoxRadius, t);

        const auto bounds = selectedPath.getBounds();

        // An empty path has no size to scale from, so only the box is drawn for it.
        if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
        {
            // The icon is scaled with its proportions kept, to fit a centred square of 0.8 times
            // the box: 24 for a box of 30.
            const auto side = 0.8f * b;
            const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                 .getTransformToFit (bounds, juce::Rectangle<float> (side, side)
                                                                 .withCentre ({ p.paddingLeft + b / 2.0f, y0 + b / 2.0f }));
            g.setColour (p.textColour);
            g.fillPath (selectedPath, fit);
        }
    }

    // The label starts after the box's space even when no icon is chosen, so it does not shift
    // with the value.
    drawPickerLabel (g, *this, p, p.boldValue && value != -1, (int) (p.paddingLeft + p.iconBoxSize + p.iconGap));
}

void IconPicker::open()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto m = 20.0f * theme->sizeScale;
    // Raising the maximum to at least m keeps the width chosen below from falling under the
    // minimum.
    maxPopupWidth = std::max (maxPopupWidth, m);

    juce::Point<float> topLeft;
    overlay = findWidgetOverlay (*this, topLeft);

    if (overlay == nullptr)
        return;

    const auto* editor = overlay->getParentComponent();
    const auto fx = topLeft.x, fy = topLeft.y;
    const auto fw = (float) getWidth(), fh = (float) getHeight();
    const auto editorW = (float) editor->getWidth(), editorH = (float) editor->getHeight();

    const auto natural = getComponentWidth();
    // With m = 20 and a maximum of 120, a natural width of 154 becomes 120 and one of 15 becomes
    // 20.
    const auto w = natural < m ? m : std::min (maxPopupWidth, natural);
    const auto h = props != nullptr ? props->popupHeight : 200.0f;

    juce::Point<float> at;

    // 0, 4 and 5 open below the field, 1, 2 and 3 above it; 0 and 1 are centred, 2 and 4 align
    // left edges, 3 and 5 right edges.
    switch (popupPosition)
    {
        case 0:  at = { fx + (fw - w) / 2.0f, fy + fh }; break;
        case 1:  at = { fx + (fw - w) / 2.0f, fy - h }; break;
        case 2:  at = { fx, fy - h }; break;
        case 3:  at = { fx + fw - w, fy - h }; break;
        case 4:  at = { fx, fy + fh }; break;
        case 5:  at = { fx + fw - w, fy + fh }; break;
        default:
        {
            // Opens upwards only if the popup does not fit below and there is more room above. In
            // an editor 600 high, with a field of 30 and a popup of 200, a field at y = 450 has
            // 120 below, so the popup goes to 250; at y = 300 it has 270 and the popup goes to
            // 330.
            const auto below = editorH - fy - fh;
            at = (fy > below && h > below) ? juce::Point<float> (fx, fy - h) : juce::Point<float> (fx, fy + fh);
        }
    }

    // Pushes the popup back inside the editor. The inner maximum keeps the limits in order when
    // the popup is larger than the editor, which puts it at 0.
    at.x = juce::jlimit (0.0f, std::max (0.0f, editorW - w), at.x);
    at.y = juce::jlimit (0.0f, std::max (0.0f, editorH - h), at.y);
    overlay->open (popup, { at.x, at.y, w, h });
}

// The popup is closed and the new state stored before onChange runs, so the callback sees the new
// value and can open something else in the overlay.
void IconPicker::pick (int newValue, const juce::Path& path, const juce::String& label)
{
    closePopup (overlay, popup);
    text = label;
    value = newValue;
    hasValue = true;
    selectedPath = path;

    if (onChange)
        onChange (newValue, path, label);
}

} // namespace kv
