#pragma once

#include "ui/theme/StyleMap.h"
#include "ui/theme/ThemeData.h"

namespace kv
{

/** One complete look: name and id, sizes, fonts, named colours, pad display colours, the
    background levels, and one style map per widget kind (records looked up by variant, and by
    state for the two-level maps).

    The base constructor builds the base theme; the dark and light themes run it first and then
    set their own values. Widgets keep pointers to records, which never move while the theme
    lives. Message thread only: a lookup may insert (see StyleMap). */
struct Theme : ThemeData
{
    Theme();
    ~Theme() = default;

    StyleMap<PanelVariant, PanelProps> panels;
    StyleMap<SpinnerVariant, SpinnerProps> spinners;
    StyleMap<ButtonVariant, StyleMap<ButtonState, ButtonProps>> buttons;
    StyleMap<ScrollbarVariant, StyleMap<ScrollbarState, ScrollbarProps>> scrollbars;
    StyleMap<SelectVariant, StyleMap<SelectState, SelectProps>> selects;
    StyleMap<TextFieldVariant, StyleMap<TextFieldState, TextFieldProps>> textFields;
    StyleMap<ColorGridVariant, ColorGridProps> colorGrids;
    StyleMap<ColorPickerVariant, StyleMap<ColorPickerState, ColorPickerProps>> colorPickers;
    StyleMap<IconGridVariant, IconGridProps> iconGrids;
    StyleMap<IconGridFilterVariant, IconGridFilterProps> iconGridFilters;
    StyleMap<IconPickerVariant, StyleMap<IconPickerState, IconPickerProps>> iconPickers;
    StyleMap<KnobVariant, StyleMap<KnobState, KnobProps>> knobs;
    StyleMap<DialogVariant, DialogProps> dialogs;
    TooltipProps tooltip;
    StyleMap<ListVariant, ListProps> lists;
    StyleMap<ListScrollableVariant, ListScrollableProps> scrollableLists;
    StyleMap<ListFilterVariant, ListFilterProps> listFilters;
    StyleMap<SearchableSelectVariant, StyleMap<SearchableSelectState, SearchableSelectProps>> searchableSelects;
    StyleMap<IconGridScrollableVariant, IconGridScrollableProps> scrollableIconGrids;

    /** Background level `index`: entry `index` of `backgrounds`, the first entry for an index out
        of range, transparent black when there are none. */
    juce::Colour background (int index) const noexcept;

    // The fill steps of the constructor, in its order. Each fills one map (or the tooltip).
    void fillTooltip();
    void fillPanels();
    void fillSpinners();
    void initButton();
    void initScrollbar();
    void initSelect();
    void initTextField();
    void fillColorGrids();
    void initColorPicker();
    void fillIconGrids();
    void fillIconGridFilters();
    void initIconPicker();
    void initKnob();
    void fillDialogs();
    void fillLists();
    void fillScrollableLists();
    void fillListFilters();
    void initSearchableSelect();
    void fillScrollableIconGrids();

protected:
    /** Sizes, fonts and named colours, then `padColours` and `backgrounds`. */
    void setOwnFields();

    /** The palette's colours in palette order, with entry 0 ("off") shown as `offColour`. */
    static juce::Array<juce::Colour> paletteColours (juce::Colour offColour);

    /** The eight background levels, read from the named colours as they stand. */
    juce::Array<juce::Colour> backgroundsFromNamedColours() const;

    /** Runs every fill step after the plain fields, in the constructors' order. */
    template <typename ThemeType>
    static void fillStyles (ThemeType& theme)
    {
        theme.fillPanels();
        theme.fillSpinners();
        theme.initButton();
        theme.initScrollbar();
        theme.initSelect();
        theme.initTextField();
        theme.fillColorGrids();
        theme.initColorPicker();
        theme.fillIconGrids();
        theme.fillIconGridFilters();
        theme.initIconPicker();
        theme.initKnob();
        theme.fillDialogs();
        theme.fillLists();
        theme.fillScrollableLists();
        theme.fillListFilters();
        theme.initSearchableSelect();
        theme.fillScrollableIconGrids();
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Theme)
};

} // namespace kv
