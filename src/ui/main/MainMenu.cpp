/*
 * Builds the application's menus and ties each item to its action. When a menu opens,
 * getMenuForIndex() copies the panel flags from the settings into members and builds the requested
 * menu from them. The actions post numbered commands on the Context's modal events, call a dialog
 * hook or the processor, or write a setting. closeAllEditors() relies on the copied flags, so they
 * have to be fresh when an item is chosen.
 */
#include "ui/main/MainMenu.h"

#include "app/AppInfo.h"
#include "app/AudioSettings.h"
#include "app/PluginProcessor.h"
#include "app/UpdateCheck.h"
#include "state/Ids.h"
#include "state/SafeJson.h"

MainMenu::MainMenu (ZBAudioProcessor& p)
    : processor (p), themes (kv::Themes::getInstance()), gridTesting (p)
{
    // paint() fills the whole area, so nothing behind this component needs drawing.
    setOpaque (true);
    menuBar = std::make_unique<juce::MenuBarComponent> (this);
    addAndMakeVisible (*menuBar);
}

MainMenu::~MainMenu()
{
    // The timer stops before anything is torn down. The menu bar goes next, while this object,
    // which is its model, is still whole.
    gridTesting.stopTimer();
    menuBar.reset();
}

void MainMenu::paint (juce::Graphics& g)
{
    g.fillAll (themes.getCurrent().background (0));
}

void MainMenu::resized()
{
    menuBar->setBounds (getLocalBounds());
}

juce::StringArray MainMenu::getMenuBarNames()
{
    return { "File", "Edit", "View", "Help", "Developer" };
}

juce::PopupMenu MainMenu::getMenuForIndex (int index, const juce::String&)
{
    // Read again for every menu, not just "View", so the flags match the panels at the moment of
    // opening.
    const auto& settings = processor.context.settings;
    timelineActive = settings.getProperty (id_timelineActive, false);
    pageEdited = settings.getProperty (id_pageEdited, false);
    boxEdited = settings.getProperty (id_boxEdited, false);
    mediaExplorerActive = settings.getProperty (id_mediaExplorerActive, false);

    // The cases follow the order of getMenuBarNames(); a name added or moved there needs the same
    // change here.
    switch (index)
    {
        case 0: return fileMenu();
        case 1: return editMenu();
        case 2: return viewMenu();
        case 3: return helpMenu();
        case 4: return developerMenu();
        default: return {};
    }
}

void MainMenu::post (int command)
{
    // The number is cast unchecked, so it has to match the value of the intended ModalTypes
    // enumerator. Renumbering that enum would silently change what the menu items do.
    processor.context.modalEvents.next (static_cast<ModalTypes> (command));
}

//==============================================================================
juce::PopupMenu MainMenu::fileMenu()
{
    juce::PopupMenu m;
    m.addItem ("New Project", [this] { post (35); });
    m.addItem ("Reload Project", [this] { post (37); });
    m.addItem ("Open Project", [this] { post (36); });
    m.addItem ("Save", [this] { post (38); });
    m.addItem ("Save As", [this] { post (39); });
    m.addSeparator();
    m.addItem ("Render Audio", [this] { post (40); });
    m.addItem ("Export Project", [this] { post (46); });
    m.addSeparator();
    m.addItem ("Exit", [] {
        // Inside a plug-in host there is no JUCE application object, and the item then does
        // nothing.
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });
    return m;
}

juce::PopupMenu MainMenu::editMenu()
{
    juce::PopupMenu m;
    m.addItem ("Audio Settings", [this] { openAudioSettings(); });
    m.addItem ("Project Settings", [this] {
        // The hook is tested at the click, since it may have been emptied after the menu was
        // built.
        if (processor.modals.openSettingsDialog)
            processor.modals.openSettingsDialog();
    });
    m.addSeparator();
    m.addItem ("Turn off All Sounds", [this] { turnOffAllSounds(); });
    m.addItem ("Refresh MIDI Grid Device", [this] {
        processor.context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::startup, 1, 127, 0 });
    });
    return m;
}

int MainMenu::zoomIndexOf (int windowScale)
{
    for (size_t i = 0; i < zoomLevels.size(); ++i)
        if (zoomLevels[i] == windowScale)
            return (int) i;

    return 0;
}

juce::PopupMenu MainMenu::viewMenu()
{
    const auto& settings = processor.context.settings;
    juce::PopupMenu m;

    auto toggle = [this] (const juce::String& text, bool ticked, std::function<void()> action) {
        juce::PopupMenu::Item item (text);
        item.setTicked (ticked).setAction (std::move (action));
        return item;
    };

    // Local copies let the actions capture plain values, so each item acts on the same state as
    // its tick mark shows.
    const bool timeline = timelineActive, box = boxEdited, page = pageEdited, explorer = mediaExplorerActive;

    // The page and box editors are closed before the explorer is opened or closed; the arranger is
    // left as it is.
    m.addItem (toggle ("Media Explorer", explorer, [this, box, page, explorer] {
        if (page) post (25);
        if (box) post (23);
        post (explorer ? 45 : 44);
    }));
    m.addSeparator();
    // closeAllEditors() already closes an open box editor, so only an unticked item has to post
    // the opening command afterwards. The page editor below works the same way.
    m.addItem (toggle ("Box Editor", box, [this, box] {
        closeAllEditors();
        if (! box) post (22);
    }));
    m.addItem (toggle ("Page Editor", page, [this, page] {
        closeAllEditors();
        if (! page) post (24);
    }));
    // With both the explorer and the arranger open, the choice closes only the explorer and leaves
    // the arranger up.
    m.addItem (toggle ("Arranger", timeline, [this, timeline, explorer] {
        if (explorer && timeline)
        {
            post (45);
            return;
        }
        closeAllEditors();
        if (! timeline) post (26);
    }));
    m.addSeparator();

    // For a scale of 12500 the step is 3, so "Zoom In" goes to 15000 and "Zoom Out" to 10000. At
    // the first or last step the matching item is disabled.
    const auto step = zoomIndexOf (SafeJson::toInt (settings.getProperty (id_windowScale, 10000)));
    const bool canZoomIn = step < (int) zoomLevels.size() - 1, canZoomOut = step > 0;
    auto zoomTo = [this] (bool enabled, int target) {
        return [this, enabled, target] {
            if (enabled)
                processor.context.settings.setProperty (id_windowScale, target, nullptr);
        };
    };
    // The target is worked out even for a disabled item, so the condition keeps the index inside
    // the table; the 0 in its place is never written, because zoomTo checks the same flag.
    m.addItem ("Zoom In", canZoomIn, false, zoomTo (canZoomIn, canZoomIn ? zoomLevels[(size_t) step + 1] : 0));
    m.addItem ("Zoom Out", canZoomOut, false, zoomTo (canZoomOut, canZoomOut ? zoomLevels[(size_t) step - 1] : 0));
    m.addSeparator();

    const auto theme = settings.getProperty (id_theme, "Light").toString();
    m.addItem ("Light Theme", true, theme == "Light", [this, theme] { selectTheme (theme, "Light"); });
    m.addItem ("Dark Theme", true, theme == "Dark", [this, theme] { selectTheme (theme, "Dark"); });
    return m;
}

juce::PopupMenu MainMenu::helpMenu()
{
    juce::PopupMenu m;
    m.addItem ("Project Notes", [this] {
        if (processor.modals.openProjectInfoDialog)
            processor.modals.openProjectInfoDialog();
    });
    m.addSeparator();
    m.addItem ("Online Help", [this] { openWebPage ("/manual"); });
    m.addItem ("User Panel", [this] { openWebPage ("/user-panel"); });
    m.addItem ("Check for Updates", [this] { checkForUpdates(); });
    m.addItem ("About", [this] {
        if (processor.modals.openAboutDialog)
            processor.modals.openAboutDialog();
    });
    return m;
}

juce::PopupMenu MainMenu::developerMenu()
{
    juce::PopupMenu m;

    // The label follows the flag when the menu is built, and the action checks the flag again, so
    // a stale menu can't start or stop the test twice.
    if (gridTestRunning)
        m.addItem ("Stop Grid Test", [this] {
            if (gridTestRunning)
            {
                gridTestRunning = false;
                gridTesting.stopTimer();
            }
        });
    else
        m.addItem ("Start Grid Test", [this] {
            if (! gridTestRunning)
            {
                gridTestRunning = true;
                gridTesting.startTimer (500);
            }
        });

    // The label names the panel the item switches to. Type 1, also assumed when the setting is
    // missing, leads to 4; every other type leads back to 1.
    const bool controllerPanel = SafeJson::toInt (processor.context.settings.getProperty (id_panelType, 1)) == 1;
    m.addItem (controllerPanel ? "Developer Tools" : "Controller Panel", [this, controllerPanel] {
        processor.context.settings.setProperty (id_panelType, controllerPanel ? 4 : 1, nullptr);
    });
    m.addItem ("Show Example Dialog", [this] {
        if (processor.modals.openExampleDialog)
            processor.modals.openExampleDialog();
    });
    m.addSeparator();

    for (auto* text : { "Debug Sample Processor", "Debug Undo", "Debug Sample Load", "Debug BPM / Settings" })
        m.addItem (text, [] {});

    m.addSeparator();

    for (auto* text : { "Debug Buffers", "Show Log", "Clear Log" })
        m.addItem (text, [] {});

    return m;
}

//==============================================================================
void MainMenu::closeAllEditors()
{
    // Posts a closing command for each flag that is set but leaves the flags alone; they change
    // only when a menu is next built.
    if (timelineActive) post (27);
    if (pageEdited) post (25);
    if (boxEdited) post (23);
    if (mediaExplorerActive) post (45);
}

void MainMenu::selectTheme (const juce::String& current, const juce::String& name)
{
    // Choosing the current theme skips setTheme(), but modelChanged is published either way.
    if (current != name)
        processor.setTheme (name);

    processor.context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::modelChanged, 0, 0, 0 });
}

void MainMenu::openAudioSettings()
{
    // Local play is stopped before the voice is removed, and the settings open last.
    processor.loopPlayer.stopLocalPlay();

    // The preview's voice goes: the device may change under it.
    processor.samplePlayer.removeVoice (previewSlotId);

    AudioSettings::show();
}

void MainMenu::turnOffAllSounds()
{
    processor.turnOffAllSounds();
}

void MainMenu::openWebPage (const juce::String& path)
{
    // The path is appended as it stands, so callers pass it with its leading slash.
    juce::URL (UpdateCheck::siteFrom (processor.context.settings) + path).launchInDefaultBrowser();
}

void MainMenu::checkForUpdates()
{
    // The verdict reaches the dialog hook only while the processor lives; the editor empties the
    // hook when it goes.
    processor.checkForUpdates();
}
