#pragma once

#include "ui/legacy/LegacyDropDown.h"
#include "ui/legacy/MyLists.h"
#include "ui/legacy/ThemesOld.h"

/** Cells in the pad palette's own colours. */
class MyColourGrid : public LegacyCellGrid
{
public:
    struct Item
    {
        juce::String name;
        int value = 0; // palette position
    };

    explicit MyColourGrid (ColourGridTheme& theme);

    void paint (juce::Graphics&) override;

    /** Appends the palette entry at `position`; a position outside the palette adds nothing. */
    void addItem (int position);

    int cellAt (int px, int py) const noexcept override;

    std::vector<Item> items;
    int itemCount = 0;
    ColourGridTheme& theme;
    std::function<void (int)> onSelect;
    int cellWidth = 0;

protected:
    void cellChosen (int index) override;
};

/** Drop-down for a pad colour: the field shows a swatch of the selected colour. */
class MyColourPicker : public LegacyDropDown, public juce::SettableTooltipClient
{
public:
    explicit MyColourPicker (ColourPickerTheme& theme);

    void paint (juce::Graphics&) override;

    void setSize (int x, int y, int popupWidth, int columns, AlignmentType alignment);

    /** Selects the first cell with palette position `value` (cell 0 when none), reports
        `value` when `notify` is set, and closes the popup. */
    void select (int value, bool notify);

    ColourPickerTheme& theme;
    MyColourGrid grid;

protected:
    juce::Rectangle<int> openBounds() const override;
};
