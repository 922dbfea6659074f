#pragma once

#include "ui/legacy/LegacyDropDown.h"
#include "ui/legacy/MyLists.h"
#include "ui/legacy/ThemesOld.h"

#include <optional>

/** Drop-down with a MyList popup. */
class MyCombo : public LegacyDropDown
{
public:
    explicit MyCombo (ComboTheme& theme);

    void paint (juce::Graphics&) override;
    void resized() override {}

    /** Selects the first entry carrying `value` (entry 0 when none does), shows its label,
        reports `value` when `notify` is set, and closes the popup. */
    void select (int value, bool notify);

    juce::String label;
    ComboTheme& theme;
    MyList list;

protected:
    juce::Rectangle<int> openBounds() const override;
};

/** Drop-down with a grid of text cells, centred under the field. */
class MyGridCombo : public LegacyDropDown
{
public:
    explicit MyGridCombo (ComboGridTheme& theme);

    void paint (juce::Graphics&) override;
    void resized() override {}

    /** Like MyCombo::select, but always reports to onChange. */
    void select (int value, bool notify);

    void setSize (int x, int y, int width, int popupWidth, int columns, AlignmentType alignment);

    juce::String label;
    ComboGridTheme& theme;
    MyGridList grid;

protected:
    juce::Rectangle<int> openBounds() const override;
};

/** Drop-down with a scrolling list, opening below, centred on or above the field. */
class MyScrollableCombo : public LegacyDropDown, public juce::SettableTooltipClient
{
public:
    MyScrollableCombo (ScrollableComboTheme& theme, int);

    void paint (juce::Graphics&) override;

    /** Like MyCombo::select; also scrolls the popup so the selected row sits in its middle. */
    void select (int value, bool notify);

    void setSize (int x, int y, int width, int popupHeight);

    /** Shows the label of the popup's selected entry (after the entries were rebuilt). */
    void updateLabel();

    /** Draws the label in `font` from now on, at the field's font size or, when that is too
        wide for the room between the indent and the arrow, as large as fits down to
        `minimumHeight` (then narrowed a little); only what still does not fit is cut. */
    void fitLabel (juce::Font font, float minimumHeight);

    /** The label as paint draws it after fitLabel. */
    juce::GlyphArrangement labelGlyphs() const;

    juce::String label;
    ScrollableComboTheme& theme;
    MyScrollableList list;
    int popupPosition = 2; // 0 above, 1 centred on, 2 below the field

private:
    std::optional<juce::Font> fittedFont;
    float minimumFittedHeight = 0.0f;

protected:
    juce::Rectangle<int> openBounds() const override;
    bool disabledIgnoresMouse() const override { return true; }
    bool pointerOnPopupScrollbar() const override { return list.scrollbar.hover; }
};
