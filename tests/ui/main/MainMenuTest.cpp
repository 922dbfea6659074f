/*
 * Tests the main menu by building a menu for an index, finding an item by its text and calling its
 * action, without opening a window. Results are read from recorded commands, grid events, settings
 * and sample slots. Items take their text, tick and enabled state when the menu is built, so tests
 * that change state either build the menu again or keep an old one on purpose. The selected theme
 * lives in a shared instance that outlasts each test and is put back by hand.
 */
#include "ui/main/MainMenu.h"

#include "MainScreenFixture.h"
#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace velmor::test;

// The processor comes first because the menu is built from it and must be destroyed before it.
struct Menu
{
    ZBAudioProcessor processor;
    MainMenu menu { processor };

    /** The item of menu `index` with this text, or nullptr. */
    const juce::PopupMenu::Item* find (juce::PopupMenu& m, const juce::String& text)
    {
        // The iterator stays on the top level, so items inside submenus are not found. The
        // returned pointer refers to an item owned by the menu passed in, so that menu must stay
        // alive while the pointer is used.
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            if (it.getItem().text == text)
                return &it.getItem();
        return nullptr;
    }

    /** Builds menu `index` as the menu bar would and picks the item with this text. */
    void pick (int index, const juce::String& text)
    {
        auto m = menu.getMenuForIndex (index, {});
        const auto* item = find (m, text);
        // A failed ASSERT leaves only this helper, not the test that called it; the checks keep a
        // null item or an empty action from being used here.
        ASSERT_NE (item, nullptr) << text;
        ASSERT_TRUE (item->action != nullptr) << text;
        item->action();
    }
};

TEST (MainMenu, FiveMenusAndNothingBeyond)
{
    Menu m;
    // The order matters beyond the display: its positions are the indexes used throughout these
    // tests, from 0 for File to 4 for Developer.
    EXPECT_EQ (m.menu.getMenuBarNames(), juce::StringArray ({ "File", "Edit", "View", "Help", "Developer" }));
    EXPECT_EQ (m.menu.getMenuForIndex (5, {}).getNumItems(), 0);
    EXPECT_EQ (m.menu.getMenuForIndex (-1, {}).getNumItems(), 0);
}

TEST (MainMenu, FileItemsPostTheirCommands)
{
    const std::vector<std::pair<const char*, int>> rows {
        { "New Project", 35 }, { "Reload Project", 37 }, { "Open Project", 36 }, { "Save", 38 },
        { "Save As", 39 }, { "Render Audio", 40 }, { "Export Project", 46 }
    };

    for (auto [text, command] : rows)
    {
        Menu m;
        CommandRecorder commands (m.processor.context);
        m.pick (0, text);
        EXPECT_EQ (commands.commands, std::vector<int> { command }) << text;
    }
}

TEST (MainMenu, ZoomStepsThroughItsTable)
{
    struct Row
    {
        juce::var windowScale;   // void: property missing
        bool zoomInEnabled, zoomOutEnabled;
        int afterZoomIn, afterZoomOut;
    };

    // A missing scale behaves like 10000. The value 9000 is treated as if it stood at the first
    // step, 7500: zooming in goes to 8500, while zooming out is disabled and leaves 9000
    // untouched.
    const std::vector<Row> rows {
        { 10000, true, true, 12500, 8500 },
        { 7500, true, false, 8500, 7500 },
        { 50000, false, true, 50000, 40000 },
        { {}, true, true, 12500, 8500 },
        { 9000, true, false, 8500, 9000 },   // not a step: counts as the first
    };

    for (const auto& row : rows)
    {
        for (auto [text, enabled, after] : { std::tuple { "Zoom In", row.zoomInEnabled, row.afterZoomIn },
                                              std::tuple { "Zoom Out", row.zoomOutEnabled, row.afterZoomOut } })
        {
            Menu m;
            auto& s = m.processor.settings;
            if (row.windowScale.isVoid())
                s.removeProperty (id_windowScale, nullptr);
            else
                s.setProperty (id_windowScale, row.windowScale, nullptr);

            auto view = m.menu.getMenuForIndex (2, {});
            const auto* item = m.find (view, text);
            ASSERT_NE (item, nullptr);
            EXPECT_EQ (item->isEnabled, enabled) << text << " at " << row.windowScale.toString();

            // The action is called even when the item is disabled, so it has to hold at the ends
            // of the table by itself: at 50000 zooming in must leave 50000.
            item->action();
            const auto expected = row.windowScale.isVoid() && ! enabled ? juce::var() : juce::var (after);
            EXPECT_EQ ((int) s.getProperty (id_windowScale, 10000), (int) expected) << text << " at " << row.windowScale.toString();
        }
    }
}

TEST (MainMenu, ViewTogglesPostFromTheFlagsAtOpening)
{
    struct Row
    {
        const char* what;
        std::vector<juce::Identifier> flags;
        const char* item;
        std::vector<int> posted;
    };

    // Closing commands come before the opening one, with the page editor (25) ahead of the box
    // editor (23). An open explorer takes precedence over the arranger: with both flags set, the
    // Arranger item posts just 45 and arrangement mode stays.
    const std::vector<Row> rows {
        { "explorer opens", {}, "Media Explorer", { 44 } },
        { "explorer over both editors", { id_pageEdited, id_boxEdited }, "Media Explorer", { 25, 23, 44 } },
        { "explorer closes, arrangement stays", { id_mediaExplorerActive, id_timelineActive }, "Media Explorer", { 45 } },
        { "box editor opens", {}, "Box Editor", { 22 } },
        { "box editor closes and opens nothing", { id_boxEdited }, "Box Editor", { 23 } },
        { "page editor replaces the box editor", { id_boxEdited }, "Page Editor", { 23, 24 } },
        { "arranger under the explorer: only the explorer closes", { id_mediaExplorerActive, id_timelineActive },
          "Arranger", { 45 } },
        { "arranger closes", { id_timelineActive }, "Arranger", { 27 } },
        { "arranger replaces the page editor", { id_pageEdited }, "Arranger", { 25, 26 } },
    };

    for (const auto& row : rows)
    {
        Menu m;
        for (auto& f : row.flags)
            m.processor.settings.setProperty (f, true, nullptr);

        // The menu is kept in a local because find() returns a pointer into it; a temporary would
        // be gone before the action ran.
        auto view = m.menu.getMenuForIndex (2, {});
        CommandRecorder commands (m.processor.context);
        m.find (view, row.item)->action();
        EXPECT_EQ (commands.commands, row.posted) << row.what;
    }
}

TEST (MainMenu, ThemeItemsSwitchOnlyOnChangeButAlwaysRedraw)
{
    Menu m;
    auto& s = m.processor.settings;
    s.removeProperty (id_theme, nullptr);
    // The shared instance is set to Dark while the setting is absent, so the two disagree. The
    // tick on Light then shows that the menu follows the setting.
    kv::Themes::getInstance().select ("Dark");

    auto view = m.menu.getMenuForIndex (2, {});
    EXPECT_TRUE (m.find (view, "Light Theme")->isTicked) << "no theme reads as Light";
    EXPECT_FALSE (m.find (view, "Dark Theme")->isTicked);

    GridEventRecorder events (m.processor.context);
    m.find (view, "Light Theme")->action();
    EXPECT_FALSE (s.hasProperty (id_theme)) << "no switch for the ticked theme";
    // Picking the ticked theme writes no setting but still sends one redraw event, with 16 as its
    // first value.
    EXPECT_EQ (events.events, (std::vector<std::array<int, 4>> { { 16, 0, 0, 0 } }));

    m.pick (2, "Dark Theme");
    EXPECT_EQ (s[id_theme].toString(), "Dark");
    EXPECT_EQ (events.events.size(), 2u);

    m.pick (2, "Light Theme");
    EXPECT_EQ (s[id_theme].toString(), "Light");
    // The addresses are compared, so the current theme must be the light object itself and not a
    // copy that looks the same.
    EXPECT_EQ (&kv::Themes::getInstance().getCurrent(), &kv::Themes::getInstance().light);
    // Puts the shared instance back to Dark so that later tests don't inherit the light theme.
    kv::Themes::getInstance().select ("Dark");
}

TEST (MainMenu, AudioSettingsRemovesThePreviewTurnOffKeepsIt)
{
    // Turning off sounds silences all three slots and keeps them. Audio Settings drops the preview
    // slot and leaves the other voices playing.
    for (auto [item, previewKept] : { std::pair { "Turn off All Sounds", true }, std::pair { "Audio Settings", false } })
    {
        Menu m;
        auto& slots = m.processor.context.sampleSlots;
        slots.resize (3);
        slots[0].id = 1;
        slots[1].id = previewSlotId;
        slots[2].id = 70;
        for (auto& s : slots)
            s.playing = s.tailPlaying = true;

        m.pick (1, item);

        // Looked up by id because removing a slot shifts the ones behind it, so index 1 may then
        // hold another box.
        const auto preview = std::find_if (slots.begin(), slots.end(), [] (auto& s) { return s.id == previewSlotId; });
        EXPECT_EQ (preview != slots.end(), previewKept) << item;
        if (preview != slots.end())
        {
            EXPECT_FALSE (preview->playing || preview->tailPlaying) << item;
        }

        // The preview slot is skipped so that the result speaks for the box voices alone. For
        // Audio Settings it must come out false, which fails if the action silences them as well.
        const bool othersSilent = std::all_of (slots.begin(), slots.end(), [] (auto& s) {
            return s.id == previewSlotId || ! (s.playing || s.tailPlaying);
        });
        EXPECT_EQ (othersSilent, previewKept) << item << ": only the turn-off silences the box voices";
    }
}

TEST (MainMenu, RefreshSendsTheControllerStartUpEvent)
{
    Menu m;
    GridEventRecorder events (m.processor.context);
    m.pick (1, "Refresh MIDI Grid Device");
    // The whole event is compared and must be the only one sent, so a second start-up event would
    // fail as well.
    EXPECT_EQ (events.events, (std::vector<std::array<int, 4>> { { 9, 1, 127, 0 } }));
}

TEST (MainMenu, DeveloperMenuDrivesTheGridTestAndThePanelType)
{
    Menu m;
    // This menu is built before the test starts and is reused below as the outdated one that still
    // offers "Start Grid Test".
    auto dev = m.menu.getMenuForIndex (4, {});
    EXPECT_NE (m.find (dev, "Start Grid Test"), nullptr);

    m.pick (4, "Start Grid Test");
    EXPECT_TRUE (m.menu.gridTesting.isTimerRunning());
    EXPECT_EQ (m.menu.gridTesting.getTimerInterval(), 500);
    m.find (dev, "Start Grid Test")->action();   // a stale menu: the running test is not restarted
    EXPECT_TRUE (m.menu.gridTestRunning);

    // Built again because the item changes with the running state: after the start, "Stop Grid
    // Test" takes the place of "Start Grid Test".
    dev = m.menu.getMenuForIndex (4, {});
    EXPECT_EQ (m.find (dev, "Start Grid Test"), nullptr);
    m.pick (4, "Stop Grid Test");
    EXPECT_FALSE (m.menu.gridTesting.isTimerRunning());

    m.pick (4, "Developer Tools");
    EXPECT_EQ ((int) m.processor.settings[id_panelType], 4);
    m.pick (4, "Controller Panel");
    EXPECT_EQ ((int) m.processor.settings[id_panelType], 1);
}

TEST (MainMenu, EmptyDialogHooksDoNothing)
{
    Menu m;
    // No dialog hook has been set yet, so each action must cope with an empty one. pick() still
    // insists that the item has an action, so a menu entry without one would not pass as doing
    // nothing.
    for (auto [index, item] : { std::pair { 1, "Project Settings" }, { 3, "Project Notes" }, { 3, "About" },
                                { 4, "Show Example Dialog" } })
        m.pick (index, item);

    int opened = 0;
    // With a hook in place the same item must call it exactly once, which shows that the quiet
    // result above came from the empty hook.
    m.processor.modals.openAboutDialog = [&] { ++opened; };
    m.pick (3, "About");
    EXPECT_EQ (opened, 1);
}
}
