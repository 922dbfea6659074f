#pragma once

#include "ui/theme/Theme.h"

namespace kv
{

/** The light theme, "Light", id 1. Its values equal the base theme's but for the text fields'
    horizontal font scale; it still sets every field and fills every style map itself. */
struct ThemeLight : Theme
{
    ThemeLight();

    void setOwnFields();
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
};

} // namespace kv
