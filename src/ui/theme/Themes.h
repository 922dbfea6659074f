#pragma once

#include "ui/theme/ThemeDark.h"
#include "ui/theme/ThemeLight.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace kv
{

/** The registry of the two themes: owns the dark and the light theme and points at the current
    one. A process-wide singleton built on first use, on the message thread; both themes are
    built once and only read afterwards (apart from entries that lookups insert). */
class Themes
{
public:
    static Themes& getInstance();

    /** The current theme; the dark one until a theme is selected. */
    Theme& getCurrent() const noexcept { return *current; }

    /** Makes the theme of that name current: compared case-sensitively with the dark theme's name,
        then the light theme's. A name that matches neither keeps the current theme. */
    Theme& select (const juce::String& name) noexcept;

    Theme* current;
    ThemeDark dark;
    ThemeLight light;

private:
    Themes();
    ~Themes() = default;

    JUCE_DECLARE_NON_COPYABLE (Themes)
};

/** The current theme. */
inline Theme& currentTheme() noexcept { return Themes::getInstance().getCurrent(); }

/** What the settings property "theme" starts with: the settings file's value, or, when that is
    empty, "Dark" or "Light" to match the desktop's dark mode. */
juce::String themeNameForSettings (const juce::String& settingsFileValue, bool desktopIsDark);

/** The processor's start-up selection: selects the theme named by the settings property "theme".
    Writes nothing. Returns the current theme, which the processor keeps as its theme pointer. */
Theme& selectThemeFromSettings (const juce::ValueTree& settings);

/** The processor's theme switch: selects `name`, writes it into the settings property "theme"
    (listeners hear of it only when the value changes) and then runs `themeChanged` when set.
    An unknown name keeps the current theme but is still written, and the hook still runs.
    Returns the current theme. */
Theme& switchTheme (juce::ValueTree settings, const juce::String& name,
                    const std::function<void()>& themeChanged);

} // namespace kv
