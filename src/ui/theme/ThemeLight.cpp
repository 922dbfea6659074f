/*
 * Gives the light theme its identity and fields, then its styles.
 */
#include "ui/theme/ThemeLight.h"

namespace kv
{

ThemeLight::ThemeLight()
{
    name = "Light";
    themeId = 1;
    setOwnFields();
    fillStyles (*this);
}

} // namespace kv
