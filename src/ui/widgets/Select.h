#pragma once

#include "ui/widgets/Button.h"
#include "ui/widgets/FieldHelpers.h"
#include "ui/widgets/List.h"
#include "ui/widgets/Overlay.h"
#include "ui/widgets/TextField.h"

namespace kv
{

/** The part the drop-down and the searchable drop-down share: a ButtonBase painted from its own
    field record (looked up without inserting; a miss keeps the previous record), showing the
    chosen label and the drop-down arrow, whose click opens the popup below the field in the
    editor's widget overlay. A pick closes the popup, then reports (value, label). */
template <typename FieldProps>
class SelectField : public KvGraphics, public ButtonBase
{
public:
    /** The record's height, or 0 without a record; owners give the field this height. */
    float getComponentHeight() const noexcept { return fieldProps != nullptr ? fieldProps->height : 0.0f; }

    /** Natural width of the field for its label and arrow. */
    float getComponentWidth() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void resizeIcon() override;
    void themeChanged() override;

    float maxPopupWidth = 250.0f;
    float maxPopupHeight;
    std::function<void (int, juce::String)> onChange;
    const int fieldVariant = 0;
    int fieldState = 0;
    const FieldProps* fieldProps = nullptr;
    WidgetOverlay* overlay = nullptr;
    int selectedValue = -1;

protected:
    explicit SelectField (float defaultMaxPopupHeight);

    /** The popup component shown in the overlay. */
    virtual juce::Component& popup() = 0;

    /** The popup's wanted width and its height. */
    virtual juce::Point<float> popupSize() = 0;

    /** Runs just before the popup opens. */
    virtual void preparePopup() {}

    /** The choice handler of the popup. */
    void choose (int value, const juce::String& label);

private:
    void open();
};

/** The drop-down field: a click opens a scrollable list of (label, value) items below it. */
class Select : public SelectField<Theme::SelectProps>
{
public:
    explicit Select (Theme::SelectVariant variant = 0);

    void addItem (const juce::String& label, int value);

    /** Selects `value`; with `notify` and a value in the list, the choice is reported as a click
        in the popup would report it. A value not in the list still becomes selectedValue but
        leaves the label. */
    void selectItem (int value, bool notify);

    /** No value and an empty label; reports nothing unless an item has the value -1. */
    void clearSelection();

    void clearItems();

    ListScrollable list { 1 };

protected:
    juce::Component& popup() override { return list; }
    juce::Point<float> popupSize() override;
};

/** The filterable list of the searchable drop-down: a search row (magnifier, text field, clear
    button) above a scrollable list of the items whose label contains the search text in any
    letter case. The chosen item stays chosen while it is filtered out. */
class ListFilter : public juce::Component, public KvGraphics
{
public:
    ListFilter();

    struct Item
    {
        juce::String label;
        int value;
    };

    /** Appends an item; the list shows it when it matches the current search text. */
    void addItem (const juce::String& label, int value);

    /** Shows the items that match `search` and highlights the chosen one when it is shown. */
    void rebuildList (const juce::String& search);

    /** Whether `label` matches the search text (lower-cased, not trimmed). */
    static bool matches (const juce::String& label, const juce::String& lowerCaseQuery);

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (int, juce::String)> onChange;
    int lastThemeId = -1;
    Themes& themes;
    const Theme::ListFilterVariant variant = 0;
    const Theme::ListFilterProps* props;
    Icons& icons;
    juce::Path searchIcon;
    Panel panel { 0 };
    TextField searchField { 1 };
    ListScrollable list { 2 };
    Button clearButton { 10 };
    std::vector<Item> items;
    int selectedValue = -1;
    juce::String selectedLabel;

private:
    void addToList (const Item&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListFilter)
};

/** The searchable drop-down: its popup is a ListFilter. The search text is emptied each time the
    popup opens. */
class SearchableSelect : public SelectField<Theme::SearchableSelectProps>
{
public:
    explicit SearchableSelect (Theme::SearchableSelectVariant variant = 0);

    void addItem (const juce::String& label, int value);

    /** Shows the label of the first item with `value` (also while it is filtered out); the flag
        has no effect and nothing is reported. */
    void selectItem (int value, bool notify);

    void clearSelection();

    ListFilter filter;

protected:
    juce::Component& popup() override { return filter; }
    juce::Point<float> popupSize() override;
    void preparePopup() override;
};

} // namespace kv
