#pragma once

#include "ui/legacy/LegacyDropDown.h"
#include "ui/legacy/MyLists.h"
#include "ui/legacy/ThemesOld.h"
#include "ui/resources/Icons.h"

/** Square icon cells; draws with the shared icon registry's paths. */
class MyIconGrid : public LegacyCellGrid, public kv::Icons
{
public:
    explicit MyIconGrid (IconGridTheme& theme);

    void paint (juce::Graphics&) override;

    void setSize (int x, int y, int width, int columns);
    void addItem (int value);

    /** Recomputes cell size, rows and content height from the stored width and columns. */
    void layoutCells();

    int cellAt (int px, int py) const noexcept override;

    std::vector<int> items;
    int itemCount = 0;
    IconGridTheme& theme;
    std::function<void (int)> onSelect;
    int cellSize = 0;
    int rowOffset = 0;

protected:
    void cellChosen (int index) override;
};

/** The icon picker's popup: a frame around a MyIconGrid with a MyScrollbar when needed. */
class MyScrollableIconGrid : public juce::Component, public Shapes
{
public:
    explicit MyScrollableIconGrid (ScrollableIconGrid& theme);

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    void addItem (int value);
    void recalcSize();

    juce::Range<float> scrollRange() const noexcept;

    /** Moves the rows to `position` (clamped) and the thumb with them. */
    void scrollTo (float position);

    /** Puts the selected icon's row at the top, as far as the range allows. */
    void scrollToSelection();

    ScrollableIconGrid& theme;
    int x = 0, y = 0;
    int scrollOffset = 0;
    float scrollPosition = 0.0f;
    int width = 100, height = 100;
    int requestedHeight = 100;
    int visibleHeight = 100;
    bool needsScrollbar = false;
    bool fixedHeight = false;
    MyIconGrid grid;
    MyScrollbar scrollbar;
};

/** Drop-down for a pad icon: the field shows the chosen icon in white. */
class MyIconPicker : public LegacyDropDown, public juce::SettableTooltipClient, public kv::Icons
{
public:
    explicit MyIconPicker (IconPickerTheme& theme);

    void paint (juce::Graphics&) override;
    void resized() override {}

    void setSize (int x, int y, int popupWidth, int columns, AlignmentType alignment);

    /** Selects the first icon `value` (icon 0 of the list when none), scrolls to it, reports
        `value` when `notify` is set, and closes the popup. */
    void select (int value, bool notify);

    /** Opens the popup. */
    void activate() { openPopup(); }

    int popupHeight = 230;
    IconPickerTheme& theme;
    MyScrollableIconGrid grid;

protected:
    juce::Rectangle<int> openBounds() const override;
    void opened() override { grid.scrollToSelection(); }
    bool pointerOnPopupScrollbar() const override { return grid.scrollbar.hover; }
};
