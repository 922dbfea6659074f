#pragma once

#include "diagnostics/GridTesting.h"
#include "ui/theme/Themes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class ZBAudioProcessor;

/**
    The menu strip across the top of the main panel, and its own menu bar model: "File", "Edit",
    "View", "Help" and "Developer". Each menu is built afresh when it opens, from the settings as
    they stand; every item carries its own action. Message thread only.
*/
class MainMenu : public juce::Component, public juce::MenuBarModel
{
public:
    explicit MainMenu (ZBAudioProcessor& processor);
    ~MainMenu() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int, int) override {}

    /** Closes whatever right-hand panel the flags of the last menu build show as open. */
    void closeAllEditors();

    /** "Check for Updates": the processor's update check; its verdict opens the update dialog. */
    void checkForUpdates();

    /** The step of `windowScale` in zoomLevels; a value not in the table counts as step 0. */
    static int zoomIndexOf (int windowScale);

    ZBAudioProcessor& processor;
    std::unique_ptr<juce::MenuBarComponent> menuBar;
    kv::Themes& themes;
    bool timelineActive = false, boxEdited = false, pageEdited = false, mediaExplorerActive = false;
    static constexpr std::array<int, 13> zoomLevels { 7500, 8500, 10000, 12500, 15000, 17500, 20000,
                                                      22500, 25000, 27500, 30000, 40000, 50000 };
    GridTesting gridTesting;
    bool gridTestRunning = false;

private:
    juce::PopupMenu fileMenu();
    juce::PopupMenu editMenu();
    juce::PopupMenu viewMenu();
    juce::PopupMenu helpMenu();
    juce::PopupMenu developerMenu();

    void post (int command);
    void selectTheme (const juce::String& current, const juce::String& name);
    void openAudioSettings();
    void turnOffAllSounds();
    void openWebPage (const juce::String& path);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenu)
};
