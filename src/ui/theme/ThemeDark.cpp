/*
 * Gives the dark theme its identity and fields, then its styles.
 */
#include "ui/theme/ThemeDark.h"

namespace kv
{

ThemeDark::ThemeDark()
{
    name = "Dark";
    themeId = 2;
    setOwnFields();
    fillStyles (*this);
}

} // namespace kv
