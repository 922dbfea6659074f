#pragma once

#include "ui/widgets/Button.h"
#include "ui/widgets/Panel.h"
#include "ui/widgets/Scrollbar.h"

#include <memory>
#include <vector>

namespace kv
{

/** A column of item buttons, one per (label, value), with one selected value. It does not scroll
    by itself: its owner sets scrollOffset and lays it out. Built only inside ListScrollable. */
class List : public juce::Component
{
public:
    explicit List (Theme::ListVariant variant);

    /** Appends an item and lays the list out. */
    void addItem (const juce::String& label, int value);

    /** Marks the first item with `value` as selected; with `notify`, reports it through onChange.
        A value not in the list changes nothing and reports nothing. */
    void selectItem (int value, bool notify);

    /** Lays out the panel and the item buttons. */
    void calcSizes();

    /** Uses the record of another variant from now on. */
    void setVariant (Theme::ListVariant newVariant);

    /** Index of the first item with `value`, or -1. */
    int indexOf (int value) const noexcept;

    /** The largest scroll offset for a view of the list's current height. */
    float maxScrollOffset() const noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (int, juce::String)> onChange;
    Themes& themes;
    int lastThemeId = 0;
    float itemHeight = 0.0f;
    float contentWidth = 0.0f;
    float contentHeight = 0.0f;
    bool fillBackground = false;
    int backgroundIndex = 2;
    float scrollOffset = 0.0f;
    juce::String selectedLabel;
    Theme::ListVariant variant;
    const Theme::ListProps* props;
    Panel panel { 0 };
    std::vector<std::unique_ptr<Button>> items;
    std::vector<int> values;
    int selectedValue = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (List)
};

/** A List in a padded frame with an optional background panel and a scrollbar at the right,
    shown only while the content is taller than the view. The mouse wheel scrolls it (40 pixels
    per unit), and selecting an item scrolls it to the middle of the view. */
class ListScrollable : public juce::Component, public KvGraphics
{
public:
    explicit ListScrollable (Theme::ListScrollableVariant variant);

    /** Selects through the inner list and scrolls the selected item's bottom edge to the middle. */
    void selectItem (int value, bool notify);

    /** Removes every item; the selection of the inner list is kept. */
    void clearItems();

    void calcSizes();

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (int, juce::String)> onChange;
    int lastThemeId = -1;
    Themes& themes;
    const Theme::ListScrollableVariant variant;
    const Theme::ListScrollableProps* props;
    Panel panel { 0 };
    List list { 3 };
    Scrollbar scrollbar { 2 };
    float scrollbarWidth;
    float width = 0.0f, height = 0.0f;
    float listHeight = 0.0f;
    float contentHeight = 0.0f;
    bool fillBackground = false;
    bool scrollable = true;
    float offset = 0.0f;
    int backgroundIndex = 2;

private:
    /** Scrolls the list so the selected item sits mid-view; sets offset (-1 without a selection). */
    void centreSelection();
    void scrollListTo (float listOffset);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListScrollable)
};

} // namespace kv
