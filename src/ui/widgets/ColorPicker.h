#pragma once

#include "ui/widgets/Select.h"

#include <string>

namespace kv
{

/** Colour cells in rows of a fixed number of columns with one selected cell framed; reports a
    click on a cell. The owner fills it; it does not size itself. */
class ColorGrid : public juce::Component, public KvGraphics
{
public:
    struct ColorProps
    {
        int value;
        juce::Colour colour;
        std::string name;
    };

    ColorGrid();

    /** Appends a cell and lays the grid out again. */
    void addItem (int value, juce::Colour colour, std::string name);

    /** The selected cell's name, or an empty string. */
    juce::String getLabel() const;

    /** Rows and content size for the current cells and record. */
    void layout();

    /** The cell's rectangle in the grid. */
    juce::Rectangle<float> cellBounds (int index) const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    std::function<void (int, juce::Colour, juce::String)> onSelect;
    juce::int32 lastThemeId = 0;
    Themes* themes;
    Theme* theme;
    const Theme::ColorGridVariant variant = 0;
    const Theme::ColorGridProps* props;
    juce::Array<ColorProps> items;
    Panel panel { 0 };
    juce::int32 backgroundIndex = 0;
    bool fillBackground = false;
    juce::int32 rows = 0, columns = 0;
    float contentWidth = 0.0f, contentHeight = 0.0f;
    juce::int32 selectedIndex = -1;
    juce::int32 hoveredIndex = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorGrid)
};

/** The drop-down field that gives a pad its colour: a swatch of the chosen colour, its name and
    the arrow; a click opens the colour grid below it in the editor's widget overlay, and a pick
    closes it and reports (value, colour, name). */
class ColorPicker : public KvGraphics, public ButtonBase
{
public:
    explicit ColorPicker (Theme::ColorPickerVariant = 0);

    /** Shows the colour whose value is `value` without reporting it; a value no cell holds
        clears the grid's selection and leaves the field as it is. */
    void select (int value, bool);

    /** The grid's content width. */
    float getComponentWidth() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void resizeIcon() override;
    void themeChanged() override;

    float maxPopupWidth = 250.0f;
    float maxPopupHeight = 150.0f;
    bool hasValue = false;
    std::function<void (int, juce::Colour, juce::String)> onChange;
    const Theme::ColorPickerVariant variant = 0;
    Theme::ColorPickerState state = 0;
    const Theme::ColorPickerProps* props = nullptr;
    juce::Colour swatchColour;
    WidgetOverlay* overlay = nullptr;
    ColorGrid grid;
    juce::int32 value = -1;

private:
    void open();
    void pick (int value, juce::Colour colour, const juce::String& name);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorPicker)
};

} // namespace kv
