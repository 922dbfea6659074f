/*
 * Implements two drop-down fields on one shared template, one with a plain list as popup and one
 * with a filtered list. A click runs open, which finds the editor's overlay, lets the subclass
 * prepare and measure its popup, and shows it below the field. A pick travels back from the list's
 * onChange to choose, which stores the value and label, closes the popup and then tells the owner.
 * Selecting from code sets both the popup's selection and the field's own copy, which must agree.
 */
#include "ui/widgets/Select.h"

namespace kv
{
namespace
{
    // The pointer's type alone picks the overload; its value is unused, so it may still be null,
    // as it is during construction.
    auto& fieldRecords (Theme& t, const Theme::SelectProps*)           { return t.selects; }
    auto& fieldRecords (Theme& t, const Theme::SearchableSelectProps*) { return t.searchableSelects; }
} // namespace

template <typename FieldProps>
SelectField<FieldProps>::SelectField (float defaultMaxPopupHeight)
    : ButtonBase (0),
      maxPopupHeight (defaultMaxPopupHeight)
{
    fieldState = refreshFieldRecord (fieldRecords (*theme, fieldProps), fieldVariant, *this, fieldProps);
    setIcon (Icon::dropdown);
    // The handler calls pure virtual methods, which works because it runs on a click, after the
    // derived class is built.
    onClick = [this] { open(); };
}

template <typename FieldProps>
void SelectField<FieldProps>::themeChanged()
{
    fieldState = refreshFieldRecord (fieldRecords (*theme, fieldProps), fieldVariant, *this, fieldProps);

    if (hasIcon)
        resizeIcon();
}

template <typename FieldProps>
void SelectField<FieldProps>::resizeIcon()
{
    if (! hasIcon || fieldProps == nullptr || icon == Icon::blank)
        return;

    const auto& p = *fieldProps;
    iconPath = icons->getIconBox (icon, (float) getWidth() - p.paddingRight - p.iconSize,
                                  (p.height - p.iconSize) / 2.0f, p.iconSize, p.iconSize);
}

template <typename FieldProps>
void SelectField<FieldProps>::resized()
{
    resizeIcon();
}

template <typename FieldProps>
float SelectField<FieldProps>::getComponentWidth()
{
    if ((text.isEmpty() && ! hasIcon) || fieldProps == nullptr)
        return 0.0f;

    const auto& p = *fieldProps;
    // Example: paddings of 8 and 8, a label of 60.4, an icon of 12 and a gap of 4 give 92.4,
    // rounded up to 93 so the label isn't cut.
    auto width = p.paddingLeft + p.paddingRight + getTextWidth (text, fieldFont (*theme, p, p.boldValue));

    if (hasIcon)
        width += p.iconSize + p.iconGap;

    return std::ceil (width);
}

template <typename FieldProps>
void SelectField<FieldProps>::paint (juce::Graphics& g)
{
    updateThemeIfNeeded();

    if (fieldProps == nullptr)
        return;

    const auto& p = *fieldProps;

    if (! paintFieldBase (g, *this, p))
        return;

    // With nothing chosen the label is drawn in the regular font, although getComponentWidth
    // measures it in bold when the record asks for bold.
    g.setFont (fieldFont (*theme, p, p.boldValue && selectedValue != -1));

    // Clamped at 0 because a field narrower than its paddings and icon would give a negative
    // width.
    const auto textWidth = std::max (0, (int) ((float) getWidth() - (float) (int) (p.paddingLeft + p.iconGap + p.iconSize)
                                               - p.paddingRight - p.iconGap));
    g.drawText (text, juce::Rectangle<int> ((int) p.paddingLeft, 0, textWidth, getHeight()),
                juce::Justification (p.justification), true);
}

template <typename FieldProps>
void SelectField<FieldProps>::open()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // Raising the limit to the field's width keeps the popup at least as wide as the field. For a
    // field of 180 and a limit of 250, a wanted width of 320 becomes 250 and one of 120 becomes
    // 180.
    maxPopupWidth = std::max (maxPopupWidth, (float) getWidth());

    juce::Point<float> topLeft;
    overlay = findWidgetOverlay (*this, topLeft);

    if (overlay == nullptr)
        return;

    // Must come before popupSize, since preparing can refill the list and so change the height.
    preparePopup();

    const auto size = popupSize();
    const auto width = size.x < (float) getWidth() ? (float) getWidth() : std::min (maxPopupWidth, size.x);
    overlay->open (popup(), { topLeft.x, topLeft.y + (float) getHeight(), width, size.y });
}

template <typename FieldProps>
void SelectField<FieldProps>::choose (int value, const juce::String& label)
{
    selectedValue = value;
    text = label;
    // The new state is stored and the popup closed before onChange runs, so the callback sees the
    // finished choice and a popup it opens isn't closed by this call.
    closePopup (overlay, popup());

    if (onChange)
        onChange (value, label);
}

// The member bodies live in this source file, so each record type needs its instantiation here as
// well as a fieldRecords overload.
template class SelectField<Theme::SelectProps>;
template class SelectField<Theme::SearchableSelectProps>;

Select::Select (Theme::SelectVariant) : SelectField (150.0f)
{
    list.onChange = [this] (int value, juce::String label) { choose (value, label); };
}

void Select::addItem (const juce::String& label, int value)
{
    list.list.addItem (label, value);
    list.calcSizes();
    list.repaint();
    repaint();
}

void Select::selectItem (int value, bool notify)
{
    // A reported choice runs choose, and with it the owner's onChange, before the lines below set
    // the same state for the silent case.
    list.selectItem (value, notify);
    selectedValue = value;
    text = list.list.selectedLabel;
    repaint();
}

void Select::clearSelection()
{
    list.selectItem (-1, true);
    selectedValue = -1;
    // Emptied by hand, because the list keeps its last label when no item has the value -1.
    text = {};
    repaint();
}

void Select::clearItems()
{
    // The items go first, so the search for -1 finds no item and clearing reports nothing.
    list.clearItems();
    clearSelection();
}

juce::Point<float> Select::popupSize()
{
    const auto& l = *list.props;
    const auto wanted = list.list.contentWidth + 2.0f * l.padding + list.scrollbarWidth + l.scrollbarGap;
    // Items beyond maxPopupHeight don't enlarge the popup; the list scrolls to them.
    return { wanted, std::min (maxPopupHeight, list.list.contentHeight + 2.0f * l.padding) };
}

ListFilter::ListFilter()
    : themes (Themes::getInstance()),
      props (&themes.getCurrent().listFilters[variant]),
      icons (Icons::getInstance())
{
    addAndMakeVisible (searchField);
    addAndMakeVisible (list);
    addChildComponent (clearButton);

    clearButton.setIcon (Icon::close);
    clearButton.onClick = [this]
    {
        // The text is set without a change message, so the list has to be rebuilt explicitly.
        searchField.editor.setText ({}, false);
        rebuildList ({});
    };

    searchField.editor.setTextToShowWhenEmpty ("Search...", searchField.props->placeholderColour);

    list.onChange = [this] (int value, juce::String label)
    {
        // The choice is kept here as well as in the list, so rebuildList can highlight it again
        // after filtering has removed and restored its item.
        selectedValue = value;
        selectedLabel = label;

        if (onChange)
            onChange (value, label);
    };

    searchField.onTextChange = [this] (const juce::String& text) { rebuildList (text); };
}

bool ListFilter::matches (const juce::String& label, const juce::String& lowerCaseQuery)
{
    // The query must arrive in lower case: "pia" finds "Grand Piano", while "Pia" would find
    // nothing. An empty query matches every label.
    return lowerCaseQuery.isEmpty() || label.toLowerCase().contains (lowerCaseQuery);
}

void ListFilter::addToList (const Item& item)
{
    list.list.addItem (item.label, item.value);
    list.calcSizes();
    list.repaint();
}

void ListFilter::addItem (const juce::String& label, int value)
{
    // items holds the full set and the list the matching part, so an item that is filtered out now
    // can return later.
    items.push_back ({ label, value });

    if (matches (label, searchField.editor.getText().toLowerCase()))
        addToList (items.back());

    repaint();
}

void ListFilter::rebuildList (const juce::String& search)
{
    const auto query = search.toLowerCase();
    list.clearItems();

    for (const auto& item : items)
        if (matches (item.label, query))
            addToList (item);

    // Selects silently, so typing in the search field doesn't report a choice to the owner.
    if (selectedValue != -1)
        list.selectItem (selectedValue, false);

    clearButton.setVisible (search.isNotEmpty());
}

void ListFilter::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (w <= 0.0f || h <= 0.0f)
        return;

    const auto p = props->padding;
    const auto g = props->searchGap;
    const auto i = props->searchIconInset;
    const auto hT = searchField.props->height;
    const auto place = [] (juce::Component& c, float x, float y, float cw, float ch)
    {
        c.setBounds (roundHalfAway (x), roundHalfAway (y), roundHalfAway (cw), roundHalfAway (ch));
    };

    // Example with width 250, height 200, padding 8, gap 6 and row height 28: the magnifier's
    // square spans x 8 to 36, the field 36 to 214 and the button 214 to 242; the list starts at y
    // 42 and is 150 high.
    place (searchField, hT + p, p, w - 2.0f * p - 2.0f * hT, hT);
    place (clearButton, w - p - hT, p, hT, hT);
    searchIcon = icons.getIconBox (Icon::search, p + i, p + i, hT - 2.0f * i, hT - 2.0f * i);
    place (list, p, hT + p + g, w - 2.0f * p, h - (hT + p + g) - p);
    place (panel, 0.0f, 0.0f, w, h);
}

void ListFilter::paint (juce::Graphics& g)
{
    auto& t = themes.getCurrent();

    if (t.themeId != lastThemeId)
    {
        lastThemeId = t.themeId;
        props = &t.listFilters[variant];

        if (props->panelVariant != panel.variant)
            panel.setVariant (props->panelVariant);

        searchField.editor.setTextToShowWhenEmpty ("Search...", t.textFields[searchField.variant][searchField.state].placeholderColour);
        repaint();
    }

    // The panel isn't added as a child, so its own paint doesn't refresh its record; its look is
    // drawn here from its bounds.
    panel.updateThemeIfNeeded();
    drawPanelLook (g, *panel.props, (float) panel.getX(), (float) panel.getY(), (float) panel.getWidth(),
                   (float) panel.getHeight());

    const auto p = props->padding;
    g.setColour (props->searchBackgroundColour);
    // One background runs behind the whole search row; the text field and the clear button, being
    // children, are painted on top of it.
    g.fillRoundedRectangle (p, p, (float) getWidth() - 2.0f * p, searchField.props->height, 4.0f);
    g.setColour (props->searchIconColour);
    g.fillPath (searchIcon);
}

SearchableSelect::SearchableSelect (Theme::SearchableSelectVariant) : SelectField (200.0f)
{
    filter.onChange = [this] (int value, juce::String label) { choose (value, label); };
}

void SearchableSelect::addItem (const juce::String& label, int value)
{
    filter.addItem (label, value);
    repaint();
}

void SearchableSelect::selectItem (int value, bool)
{
    juce::String label;

    // Searches the full set, not the shown list, so a filtered-out item still gives its label;
    // with duplicate values the first one wins, and an unknown value leaves the label empty.
    for (const auto& item : filter.items)
    {
        if (item.value == value)
        {
            label = item.label;
            break;
        }
    }

    filter.selectedValue = value;
    filter.selectedLabel = label;
    filter.list.selectItem (value, false);
    filter.repaint();
    selectedValue = value;
    text = label;
    repaint();
}

void SearchableSelect::clearSelection()
{
    selectItem (-1, false);
    // An item with the value -1 would have supplied its label, so the text is emptied afterwards.
    text = {};
}

void SearchableSelect::preparePopup()
{
    if (filter.searchField.editor.getText().isNotEmpty())
    {
        filter.searchField.editor.setText ({}, false);
        filter.rebuildList ({});
    }
}

juce::Point<float> SearchableSelect::popupSize()
{
    const auto& l = *filter.list.props;
    const auto& f = *filter.props;
    const auto hT = filter.searchField.props->height;
    const auto& inner = filter.list.list;
    const auto wanted = 2.0f * f.padding + inner.contentWidth + 2.0f * l.padding + filter.list.scrollbarWidth + l.scrollbarGap;
    // Example: content 120, list padding 4, row 28, outer padding 8 and gap 6 give 120 + 8 + 28 +
    // 8 + 6 + 8 = 178, below the default limit of 200.
    const auto height = inner.contentHeight + 2.0f * l.padding + hT + f.padding + f.searchGap + f.padding;
    return { wanted, std::min (maxPopupHeight, height) };
}

} // namespace kv
