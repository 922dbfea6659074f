/*
 * Exercises the process-wide theme registry: which theme is current, how a name selects one, and
 * how the choice is tied to the theme property of a settings tree. Switching writes the property
 * and runs a hook, while the start-up path reads the property and leaves it alone. The registry is
 * shared by the tests of a process, so a test that selects the light theme has to put dark back,
 * as the first test expects dark to be current. The last test depends on process state too,
 * because a typeface once built stays built.
 */
#include "ui/theme/Themes.h"

#include "state/Ids.h"

#include <gtest/gtest.h>

namespace
{

// JUCE calls this listener when a property's value really changes; setting an equal value stays
// silent. Other properties are ignored.
struct PropertyCounter : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override
    {
        if (id == id_theme)
            ++changes;
    }

    int changes = 0;
};

TEST (Themes, RegistryStartsDarkAndSwitchesByName)
{
    auto& themes = kv::Themes::getInstance();
    EXPECT_EQ (themes.current, &themes.dark) << "dark is current at first use";
    EXPECT_EQ (themes.dark.name, "Dark");
    EXPECT_EQ (themes.dark.themeId, 2);
    EXPECT_EQ (themes.light.name, "Light");
    EXPECT_EQ (themes.light.themeId, 1);

    juce::ValueTree settings ("settings");
    // Set before the listener is added, so the count starts at 0 and the first step, which writes
    // "Dark" again, leaves it there.
    settings.setProperty (id_theme, "Dark", nullptr);
    PropertyCounter counter;
    settings.addListener (&counter);
    int hookRuns = 0;
    const std::function<void()> hook = [&hookRuns] { ++hookRuns; };

    struct Step { const char* name; kv::Theme* current; int changes; };
    // The change counts are running totals. An unknown name such as "dark" leaves light current
    // but is still written, so going back to "Light" is a change of the property (3 to 4) without
    // a change of theme.
    const Step steps[] = {
        { "Dark",  &themes.dark,  0 },  // the current theme again: property unchanged, not notified
        { "Light", &themes.light, 1 },
        { "dark",  &themes.light, 2 },  // case matters: unknown, kept; still written
        { "",      &themes.light, 3 },
        { "Light", &themes.light, 4 },
        { "Dark",  &themes.dark,  5 },
    };

    int runs = 0;
    for (const auto& step : steps)
    {
        auto& result = kv::switchTheme (settings, step.name, hook);
        ++runs;
        EXPECT_EQ (&result, step.current) << step.name;
        EXPECT_EQ (themes.current, step.current) << step.name;
        // The setting keeps the text exactly as given, so it can name a theme other than the
        // current one.
        EXPECT_EQ (settings[id_theme].toString(), step.name);
        EXPECT_EQ (counter.changes, step.changes) << step.name;
        EXPECT_EQ (hookRuns, runs) << "the hook runs every time";
    }

    // Calling an empty std::function throws, so switchTheme has to test the hook before running
    // it.
    kv::switchTheme (settings, "Light", {});   // no hook installed: nothing to run
    EXPECT_EQ (themes.current, &themes.light);
    // Leaves dark current for the tests that follow in this process.
    themes.select ("Dark");
}

TEST (Themes, StartUpSelectionReadsTheSettingAndWritesNothing)
{
    auto& themes = kv::Themes::getInstance();
    juce::ValueTree settings ("settings");
    PropertyCounter counter;
    settings.addListener (&counter);

    struct Row { const char* value; kv::Theme* expected; };
    // The rows run in order on one registry: "LIGHT" is read while light is current, and the empty
    // value while dark is. Reordering them may change what is expected.
    const Row rows[] = { { "Light", &themes.light }, { "LIGHT", &themes.light }, { "Dark", &themes.dark },
                         { "", &themes.dark } };

    for (const auto& row : rows)
    {
        settings.setProperty (id_theme, row.value, nullptr);
        // Taken after setProperty, since that write by the test itself raises the counter.
        const int before = counter.changes;
        EXPECT_EQ (&kv::selectThemeFromSettings (settings), row.expected) << row.value;
        EXPECT_EQ (counter.changes, before);
    }

    // The flag decides only when the setting is empty. A name that is set is handed back as it is,
    // even an unknown one.
    EXPECT_EQ (kv::themeNameForSettings ("", true), "Dark");
    EXPECT_EQ (kv::themeNameForSettings ("", false), "Light");
    EXPECT_EQ (kv::themeNameForSettings ("Light", true), "Light");
    EXPECT_EQ (kv::themeNameForSettings ("Whatever", false), "Whatever");
}

// Switching never rebuilds: records and entries that lookups inserted survive.
TEST (Themes, SwitchingKeepsBothThemesData)
{
    auto& themes = kv::Themes::getInstance();
    // The address is kept as well as a value, because widgets hold pointers to these records and a
    // rebuilt map would leave them dangling.
    auto* record = &themes.light.buttons[1][4];
    themes.light.panels[12].radius = 2.0f;

    themes.select ("Light");
    themes.select ("Dark");
    themes.select ("Light");

    EXPECT_EQ (record, &themes.light.buttons[1][4]);
    EXPECT_EQ (themes.light.panels[12].radius, 2.0f);
    themes.select ("Dark");
}

// The themes name fonts that nothing draws with; making both themes must not build those
// typefaces, each of which costs its file's size in memory and start-up time.
TEST (Themes, MakingThemesBuildsNoFontThatNothingDrawsWith)
{
    const kv::Fonts::FontRef unread[] = { kv::Fonts::roboto300, kv::Fonts::roboto300i, kv::Fonts::roboto400i,
                                          kv::Fonts::roboto700i, kv::Fonts::robotoMonoBold,
                                          kv::Fonts::robotoMonoLight };

    // Built fonts cannot be told apart by who built them, so the test is skipped if one exists
    // already. This has to come before getInstance, which may create the themes.
    for (const auto& font : unread)
        if (kv::Fonts::isBuilt (font.row))
            GTEST_SKIP() << "row " << font.row << " was built by an earlier test of this process";

    auto& themes = kv::Themes::getInstance();
    // The themes do refer to these fonts, by row, so naming a font has to work without building
    // its typeface.
    EXPECT_EQ (themes.dark.lightFont.row, kv::Fonts::roboto300.row);
    EXPECT_EQ (themes.light.monoLightFont.row, kv::Fonts::robotoMonoLight.row);

    for (const auto& font : unread)
        EXPECT_FALSE (kv::Fonts::isBuilt (font.row)) << "row " << font.row;

    EXPECT_TRUE (kv::Fonts::isBuilt (kv::Fonts::roboto400.row)) << "the regular font is built with the themes";
}

} // namespace
