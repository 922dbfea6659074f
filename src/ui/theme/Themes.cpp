/*
 * Selects the current theme by name and carries that choice between the settings tree and the
 * registry. Start-up reads the tree without writing to it. A switch selects first, writes second
 * and runs the hook last, so settings listeners and the hook already find the new theme in place.
 */
#include "ui/theme/Themes.h"

#include "state/Ids.h"

namespace kv
{

// Taking the address of dark is enough here: current is declared before it, so dark is not yet
// constructed at this point.
Themes::Themes()
    : current (&dark)
{
}

Themes& Themes::getInstance()
{
    static Themes instance;
    return instance;
}

Theme& Themes::select (const juce::String& name) noexcept
{
    if (name == dark.name)
        current = &dark;
    else if (name == light.name)
        current = &light;

    return *current;
}

juce::String themeNameForSettings (const juce::String& settingsFileValue, bool desktopIsDark)
{
    if (settingsFileValue.isNotEmpty())
        return settingsFileValue;

    return desktopIsDark ? "Dark" : "Light";
}

Theme& selectThemeFromSettings (const juce::ValueTree& settings)
{
    return Themes::getInstance().select (settings.getProperty (id_theme).toString());
}

Theme& switchTheme (juce::ValueTree settings, const juce::String& name,
                    const std::function<void()>& themeChanged)
{
    auto& theme = Themes::getInstance().select (name);
    settings.setProperty (id_theme, name, nullptr);

    if (themeChanged)
        themeChanged();

    return theme;
}

} // namespace kv
