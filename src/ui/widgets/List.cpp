/*
 * Lays out a column of buttons and scrolls it inside a frame. A click runs from the button through
 * List::selectItem to the list's onChange, which ListScrollable passes on to its own. Scroll
 * positions from the bar, the wheel or a selection all go through scrollListTo, which clamps them
 * and moves the buttons. offset is the frame's copy of the position, with -1 standing for no
 * selection to centre on. Both classes notice a theme change in paint and fetch their record again
 * there.
 */
#include "ui/widgets/List.h"

namespace kv
{

List::List (Theme::ListVariant v)
    : themes (Themes::getInstance()),
      variant (v),
      props (&themes.getCurrent().lists[v])
{
    addAndMakeVisible (panel);
}

void List::setVariant (Theme::ListVariant newVariant)
{
    variant = newVariant;
    props = &themes.getCurrent().lists[variant];
    panel.setVisible (props->drawPanel);
    repaint();
}

void List::addItem (const juce::String& label, int value)
{
    auto button = std::make_unique<Button> (props->itemVariant);
    button->setText (label);
    button->setOn (false);

    if (props->checkIcon)
        button->setOnIcon (Icon::checkSmall);

    // The button carries the value, not its index, so with duplicate values a click selects the
    // first item that has it.
    button->onClick = [this, value] { selectItem (value, true); };
    addAndMakeVisible (*button);

    const auto w = button->getComponentWidth();
    const auto& bp = *button->props;
    // The tallest item so far sets the row pitch for all of them: height 24 with marginY 2 gives
    // 28. It never shrinks, not even when the items are cleared.
    itemHeight = std::max (itemHeight, bp.height + 2.0f * bp.marginY);

    items.push_back (std::move (button));
    values.push_back (value);

    contentHeight = itemHeight * (float) items.size() + 2.0f * props->padding;
    contentWidth = std::max (contentWidth, w + 2.0f * props->padding);
    // Called directly because the component's own size has not changed, so JUCE would not call it.
    resized();
}

int List::indexOf (int value) const noexcept
{
    const auto it = std::find (values.begin(), values.end(), value);
    return it == values.end() ? -1 : (int) std::distance (values.begin(), it);
}

float List::maxScrollOffset() const noexcept
{
    // Ten rows of 28 with padding 4 in a view of 200 give 280 + 8 - 200 = 88; content that fits
    // gives 0.
    return std::max (0.0f, (float) items.size() * itemHeight + 2.0f * props->padding - (float) getHeight());
}

void List::selectItem (int value, bool notify)
{
    for (auto& item : items)
        item->setOn (false);

    const auto index = indexOf (value);

    if (index < 0)
        return;

    auto& button = *items[(size_t) index];
    button.setOn (true);
    selectedLabel = button.text;
    selectedValue = value;

    // The selection is stored before the call, so a handler that reads selectedValue already sees
    // the new one.
    if (notify && onChange)
        onChange (value, selectedLabel);
}

void List::calcSizes()
{
    const auto pad = props->padding;
    panel.setBounds (getLocalBounds());

    const auto itemWidth = (int) ((float) getWidth() - 2.0f * pad);

    for (size_t i = 0; i < items.size(); ++i)
    {
        auto& item = *items[i];
        const auto& bp = *item.props;
        // Scrolling is done by shifting the buttons: row 3 at pitch 28, padding 4 and offset 50
        // sits at 84 + 4 - 50 = 38. While the list has no width yet, a button keeps its own.
        item.setBounds ((int) pad, (int) ((float) i * itemHeight + pad - scrollOffset),
                        itemWidth > 0 ? itemWidth : (int) item.getComponentWidth(),
                        (int) (bp.height + 2.0f * bp.marginY));
        item.resizeIcon();
    }
}

void List::resized()
{
    calcSizes();
}

void List::paint (juce::Graphics& g)
{
    auto& t = themes.getCurrent();

    if (t.themeId != lastThemeId)
    {
        lastThemeId = t.themeId;
        // props points into the theme's records, so it has to be taken again when another theme
        // becomes current.
        props = &t.lists[variant];
        panel.setVisible (props->drawPanel);
        repaint();
    }

    if (fillBackground)
        fillThemeBackground (g, t, backgroundIndex, getLocalBounds());
}

ListScrollable::ListScrollable (Theme::ListScrollableVariant v)
    : themes (Themes::getInstance()),
      variant (v),
      props (&themes.getCurrent().scrollableLists[v])
{
    scrollbarWidth = scrollbar.props->width;

    if (props->drawPanel)
        addAndMakeVisible (panel);

    addAndMakeVisible (list);
    addAndMakeVisible (scrollbar);

    list.onChange = [this] (int value, juce::String label)
    {
        if (onChange)
            onChange (value, label);
    };

    scrollbar.onScroll = [this] (float position)
    {
        offset = position;

        if (list.getHeight() > 0)
            scrollListTo (position);
    };
}

void ListScrollable::scrollListTo (float listOffset)
{
    // Only the list moves here; callers bring offset and the scrollbar into line themselves.
    list.scrollOffset = juce::jlimit (0.0f, list.maxScrollOffset(), listOffset);
    list.calcSizes();
}

void ListScrollable::calcSizes()
{
    width = (float) getWidth();
    height = (float) getHeight();

    if (width <= 0.0f || height <= 0.0f)
        return;

    const auto pad = props->padding;
    listHeight = height - 2.0f * pad;
    contentHeight = list.contentHeight;
    // Content up to one pixel taller than the view still counts as fitting: in a view of 200, 201
    // does not scroll and 202 does.
    scrollable = listHeight > 0.0f && contentHeight > listHeight + 1.0f;

    const auto listWidth = width - 2.0f * pad - (scrollable ? props->scrollbarGap + scrollbarWidth : 0.0f);
    list.setBounds ((int) pad, (int) pad, (int) listWidth, (int) listHeight);

    if (scrollable)
    {
        scrollbar.setBounds ((int) (width - scrollbarWidth - pad), (int) pad, (int) scrollbarWidth, (int) listHeight);
        scrollbar.contentSize = contentHeight;
        scrollbar.visibleSize = listHeight;

        // -1 is a marker, not a position, so the scrollbar keeps the one it has.
        if (offset != -1.0f)
            scrollbar.position = offset;

        scrollbar.calcSize();
    }

    panel.setBounds (getLocalBounds());
    scrollbar.setVisible (scrollable);
}

void ListScrollable::centreSelection()
{
    const auto index = list.indexOf (list.selectedValue);
    const auto h = (float) list.getHeight();

    // Row 5 at pitch 28 and padding 4 in a view of 200 asks for 6 * 28 + 4 - 100 = 72. Near either
    // end the clamp wins and the item sits off the middle, which is why offset is then read back
    // from the list.
    if (index >= 0 && h > 0.0f)
        scrollListTo ((float) (index + 1) * list.itemHeight + list.props->padding - h / 2.0f);

    offset = index >= 0 ? list.scrollOffset : -1.0f;
}

void ListScrollable::selectItem (int value, bool notify)
{
    list.selectItem (value, notify);
    centreSelection();
    repaint();
}

void ListScrollable::resized()
{
    // The order matters: centring needs the list height set by calcSizes, and the scrollbar needs
    // the offset that centring produces.
    calcSizes();
    centreSelection();
    scrollbar.setPosition (offset);
}

void ListScrollable::clearItems()
{
    for (auto it = list.items.rbegin(); it != list.items.rend(); ++it)
        it->reset();

    // Both vectors are emptied before any layout, since List::calcSizes dereferences every entry
    // and the loop above has left them null. They are parallel and must stay the same length.
    list.items.clear();
    list.values.clear();
    list.contentHeight = 2.0f * list.props->padding;

    if (list.getHeight() > 0)
    {
        list.scrollOffset = 0.0f;
        list.calcSizes();
    }

    offset = 0.0f;
    scrollbar.setPosition (0.0f);
    calcSizes();
    repaint();
}

void ListScrollable::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (! scrollable)
        return;

    // Without a selection to centre, offset is -1; the list's own offset is where the view is.
    const auto from = offset < 0.0f ? list.scrollOffset : offset;

    // A positive deltaY moves towards the top: 0.5 from offset 60 gives 60 - 20 = 40.
    if (listHeight > 0.0f && contentHeight > 0.0f)
        offset = juce::jlimit (0.0f, std::max (0.0f, contentHeight - listHeight), from + wheel.deltaY * -40.0f);

    if (list.getHeight() >= 1)
        scrollListTo (offset);

    scrollbar.setPosition (offset);
}

void ListScrollable::paint (juce::Graphics& g)
{
    auto& t = themes.getCurrent();

    if (t.themeId != lastThemeId)
    {
        lastThemeId = t.themeId;
        props = &t.scrollableLists[variant];
        calcSizes();

        if (props->listVariant != list.variant)
            list.setVariant (props->listVariant);

        if (props->panelVariant != panel.variant)
            panel.setVariant (props->panelVariant);

        // The constructor adds the panel only if the first theme draws one. Adding it later at
        // z-order 0 puts it behind the list and the scrollbar.
        if (props->drawPanel && panel.getParentComponent() == nullptr)
            addChildComponent (panel, 0);

        panel.setVisible (props->drawPanel);
        repaint();
    }

    if (fillBackground)
        fillThemeBackground (g, t, backgroundIndex, getLocalBounds());
}

} // namespace kv
