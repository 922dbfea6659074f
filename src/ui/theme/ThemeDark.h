#pragma once

#include "ui/theme/Theme.h"

namespace kv
{

/** The dark theme, "Dark", id 2, current at start-up unless the settings name the light theme.
    It sets every field and fills every style map, the button table included; the tooltip
    stays the base one. */
struct ThemeDark : Theme
{
    ThemeDark();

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
