#pragma once

#include "ui/widgets/Select.h"

namespace kv
{

/** Icon cells in rows of a fixed number of columns, one selected cell highlighted, scrolled
    vertically by an offset its owner sets; reports a click on a cell. Built inside
    IconGridFilter. */
class IconGrid : public juce::Component, public KvGraphics
{
public:
    struct IconProps
    {
        juce::int32 value;
        juce::String label;
    };

    explicit IconGrid (Theme::IconGridVariant variant);
    ~IconGrid() override = default;

    /** Appends the cell of table row `iconIndex`; a number outside the icon table is refused. */
    bool addItem (int iconIndex);

    /** Selects the first cell holding `value` (none: -1, without repainting). No callback. */
    void select (int value, bool);

    juce::String getLabel() const;
    juce::Path getSelectedPath() const;

    /** Scrolls the selected cell's row to the middle; returns the new offset, or -1 without a
        selection. */
    float setInView (int);

    void updateThemeIfNeeded();

    /** Uses the record of another variant from now on. */
    void setVariant (Theme::IconGridVariant newVariant);

    void clear();
    void setScrollOffset (float offset);

    /** Rows, content size and panel bounds for the current cells and record. */
    void measure();

    /** The largest scroll offset for the grid's height. */
    float maxScrollOffset() const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    std::function<void (int, juce::Path, juce::String)> onSelect;
    juce::int32 lastThemeId = 0;
    Themes* themes;
    Theme* theme;
    Theme::IconGridVariant variant;
    const Theme::IconGridProps* props = nullptr;
    juce::Array<IconProps> items;
    Panel panel { 0 };
    juce::int32 backgroundIndex = 0;
    bool fillBackground = false;
    juce::int32 rows = 0, columns = 0;
    float contentWidth = 0.0f, contentHeight = 0.0f;
    float scrollOffset = 0.0f;
    juce::int32 selectedIndex = -1, hoveredIndex = -1;
    Icons* icons;

private:
    /** Top-left corner of the cell at `index` in content coordinates. */
    juce::Point<float> cellOrigin (int index) const noexcept;

    /** The icon of the cell at `index`, placed in its cell. Made when it is drawn or chosen:
        a picker holds hundreds of cells, and most are never seen. */
    juce::Path cellPath (int index) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconGrid)
};

/** The searchable icon popup: a search row (magnifier, text field, clear button) above an icon
    grid, with a scrollbar beside it when the icons do not fit. Typing filters the icons by their
    display names and keywords (trimmed, any letter case, one contiguous piece). */
class IconGridFilter : public juce::Component, public KvGraphics
{
public:
    explicit IconGridFilter (Theme::IconGridFilterVariant variant);
    ~IconGridFilter() override = default;

    /** Adds an icon to the popup's own list; a number outside the icon table is refused. The
        first one replaces the whole table shown until then. */
    bool addItem (int iconIndex);

    /** Shows the icons of the list (or the table) that match `text`. */
    void filterIcons (const juce::String& text);

    /** Empties the search text and shows every icon again. */
    void resetFilter (bool);

    void updateIconGridItems();
    void calcSizes();

    /** Whether table row `index` matches `query` (trimmed and lower-cased already). */
    static bool matches (int index, const juce::String& query);

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (int, juce::Path, juce::String)> onChange;
    Icons* icons;
    juce::int32 lastThemeId = -1;
    Themes* themes;
    Theme::IconGridFilterVariant variant;
    const Theme::IconGridFilterProps* props;
    Panel panel { 0 };
    TextField searchField { 1 };
    IconGrid grid { 1 };
    Scrollbar scrollbar { 2 };
    juce::Path searchIcon;
    float scrollbarWidth = 10.0f;
    float width = 100.0f, height = 200.0f;
    float contentHeight = 90.0f;
    bool fillBackground = false;
    juce::int32 backgroundIndex = 2;
    bool needsScrollbar = false;
    float scrollPosition = 0.0f;
    Button clearButton { 10 };
    std::vector<juce::int32> items;
    std::vector<juce::int32> shownItems;

private:
    void scrollTo (float position);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconGridFilter)
};

/** The drop-down field that shows the chosen icon in a small box with its name; a click opens
    the searchable icon popup in the editor's widget overlay, and a pick closes it and reports
    (icon number, outline, name). */
class IconPicker : public KvGraphics, public ButtonBase
{
public:
    explicit IconPicker (Theme::IconPickerVariant = 0);
    ~IconPicker() override = default;

    /** Shows icon `value` (-1: none) without reporting it. */
    void select (int value, bool);

    /** The popup's natural width. */
    float getComponentWidth() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void resizeIcon() override;
    void themeChanged() override;

    float maxPopupWidth = 250.0f;
    bool hasValue = false;
    std::function<void (int, juce::Path, juce::String)> onChange;
    const Theme::IconPickerVariant variant = 0;
    Theme::IconPickerState state = 0;
    const Theme::IconPickerProps* props = nullptr;
    juce::Path selectedPath;
    WidgetOverlay* overlay = nullptr;
    IconGridFilter popup { 0 };
    juce::int32 value = -1;

    /** Where the popup opens: 0 below centred, 1 above centred, 2 above left-aligned, 3 above
        right-aligned, 4 below left-aligned, 5 below right-aligned, other: below left-aligned, or
        above when there is more room there. */
    juce::int32 popupPosition = 4;

private:
    void open();
    void pick (int value, const juce::Path& path, const juce::String& label);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconPicker)
};

} // namespace kv
