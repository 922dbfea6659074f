/*
 * Runs the settings dialog on copies of the stored values. refresh fills the copies and the
 * controls, the controls' callbacks change the copies, and save compares or writes them into the
 * settings tree, saves the config and closes through onClose. The two clearing buttons work
 * outside this cycle and leave the copies alone. Clearing the cache spans several timer ticks,
 * from clearCache through timerCallback to endCacheClearing, which share clearingCache and retry;
 * clearing the media database finishes within one call.
 */
#include "ui/dialogs/SettingsContent.h"

#include "app/PluginProcessor.h"
#include "state/Ids.h"
#include "state/SafeJson.h"
#include "ui/dialogs/DialogContent.h"
#include "ui/main/MainMenu.h"

// settings points into the processor, which must therefore outlive the dialog. loader is declared
// before ownLoader, so it receives the address of a member that is constructed a moment later;
// nothing may call through it until the constructor body runs.
SettingsContent::SettingsContent (ZBAudioProcessor& p)
    : processor (p),
      settings (&p.settings),
      themes (kv::Themes::getInstance()),
      loader (&ownLoader),
      ownLoader (p.samplePlayer.sampleLoader, nullptr)
{
    initLaunchpadTypeCombo();
    initRescaleCombo();
    initThemeCombo();
    initLatencyCheckbox();
    initRelativePathsCheckbox();
    initAutoConvertTempoCheckbox();
    initClearCacheBtn();
    initClearMediaDbBtn();
    initActionButtons();

    // The controls are members and stay owned by this object; adding them only makes them visible
    // children. The list order is also their stacking order.
    for (auto* child : std::initializer_list<juce::Component*> { &launchpadTypeCombo, &rescaleCombo, &themeCombo,
                                                                 &latencyCheckbox, &relativePathsCheckbox,
                                                                 &autoConvertTempoCheckbox, &clearCacheBtn,
                                                                 &clearMediaDbBtn, &closeBtn, &saveBtn })
        addAndMakeVisible (child);
}

SettingsContent::~SettingsContent()
{
    // A tick uses retry, loader and the processor, so the timer ends before any member is
    // destroyed.
    stopTimer();
}

//==============================================================================
void SettingsContent::initLaunchpadTypeCombo()
{
    // The item ids are the values kept under id_launchpadType, and onChange passes them on
    // unchanged. Giving an item another id would change the meaning of settings already saved.
    launchpadTypeCombo.addItem ("No controller", 1);
    launchpadTypeCombo.addItem ("Launchpad X/Pro/MK3", 3);
    launchpadTypeCombo.selectItem (1, false);
    launchpadTypeCombo.onChange = [this] (int value, juce::String) { newLaunchpadType = value; };
}

void SettingsContent::initRescaleCombo()
{
    // The zoom level doubles as the item id, so onChange can store it without a lookup. Levels are
    // hundredths of a percent: 10000 / 100 is shown as "100%".
    for (auto scale : MainMenu::zoomLevels)
        rescaleCombo.addItem (juce::String (scale / 100) + "%", scale);

    rescaleCombo.onChange = [this] (int value, juce::String) { newWindowScale = value; };
}

void SettingsContent::initThemeCombo()
{
    themeCombo.addItem ("Light", 1);
    themeCombo.addItem ("Dark", 2);
    // The theme is stored by name, so the label itself becomes the value. A changed label here
    // must also be changed in refresh, which compares with "Light".
    themeCombo.onChange = [this] (int, juce::String label) { newTheme = label; };
}

// The callback holds references to the button and the flag, so both must live as long as the
// callback can run; the callers pass members of this dialog. Code that changes the flag directly
// must also call setOn, as refresh does, or the two drift apart.
void SettingsContent::initCheckbox (kv::Button& checkbox, const juce::String& label, bool& flag)
{
    checkbox.setText (label);
    checkbox.setOnIcon (kv::Icon::checkboxOn);
    checkbox.setOffIcon (kv::Icon::checkboxOff);
    // The button switches first and the flag then copies its state, so they agree after each
    // click.
    checkbox.onClick = [&checkbox, &flag] {
        checkbox.toggle();
        flag = checkbox.on;
    };
}

void SettingsContent::initLatencyCheckbox()
{
    initCheckbox (latencyCheckbox, "Latency Compensation", newLatencyCompensation);
}

void SettingsContent::initRelativePathsCheckbox()
{
    initCheckbox (relativePathsCheckbox, "Use Relative Paths", newRelativePaths);
}

void SettingsContent::initAutoConvertTempoCheckbox()
{
    initCheckbox (autoConvertTempoCheckbox, "Auto-Convert Tempo", newAutoConvertTempo);
}

void SettingsContent::initClearCacheBtn()
{
    clearCacheBtn.setText ("Clear Cache");
    clearCacheBtn.onClick = [this] {
        // The answer arrives later, when the dialog may already be deleted. The weak reference is
        // null then and the confirmation has no effect.
        processor.askToConfirm ("Clear Cache", "Are you sure you want to clear the cache?", "OK",
                                [weak = juce::WeakReference<SettingsContent> (this)] (bool confirmed) {
                                    if (confirmed && weak != nullptr)
                                        weak->clearCache();
                                });
    };
}

void SettingsContent::initClearMediaDbBtn()
{
    clearMediaDbBtn.setText ("Clear Media DB");
    clearMediaDbBtn.onClick = [this] {
        processor.askToConfirm ("Clear Media Database",
                                "This will delete the entire media database. All media folders will need to be scanned again.",
                                "OK", [weak = juce::WeakReference<SettingsContent> (this)] (bool confirmed) {
                                    if (confirmed && weak != nullptr)
                                        weak->clearMediaDatabase();
                                });
    };
}

void SettingsContent::initActionButtons()
{
    closeBtn.setText ("Close");
    saveBtn.setText ("Save");

    // onClose is looked up at the click, so the host can set it after construction; until then the
    // button does nothing.
    closeBtn.onClick = [this] {
        if (onClose)
            onClose();
    };

    saveBtn.onClick = [this] { save(); };
}

//==============================================================================
void SettingsContent::refresh()
{
    // The default for an absent property must be the one save uses in its comparison. Here both
    // read 1, so saving an untouched dialog sends no launchpad event.
    newLaunchpadType = SafeJson::toInt (settings->getProperty (id_launchpadType, 1));
    launchpadTypeCombo.selectItem (newLaunchpadType, false);

    // A zoom that is none of the items shows an empty field and stays as it is unless one is picked.
    newWindowScale = SafeJson::toInt (settings->getProperty (id_windowScale, 10000));
    // Cleared first, so that an item chosen at an earlier opening cannot stay visible for a zoom
    // the list does not have.
    rescaleCombo.clearSelection();
    rescaleCombo.selectItem (newWindowScale, false);

    newTheme = settings->getProperty (id_theme, "Light").toString();
    // Any stored name other than "Light" selects the Dark item, while newTheme keeps the stored
    // name until an item is picked.
    themeCombo.selectItem (newTheme == "Light" ? 1 : 2, false);

    newLatencyCompensation = settings->getProperty (id_latencyCompensation, true);
    newRelativePaths = settings->getProperty (id_relativePaths, false);
    newAutoConvertTempo = settings->getProperty (id_autoConvertTempo, true);

    // The pairs hold copies of the flags, so this loop carries values from the flags to the
    // checkboxes and not back.
    for (auto [checkbox, flag] : { std::pair { &latencyCheckbox, newLatencyCompensation },
                                   std::pair { &relativePathsCheckbox, newRelativePaths },
                                   std::pair { &autoConvertTempoCheckbox, newAutoConvertTempo } })
        checkbox->setOn (flag);

    // Both sizes can change while the dialog is closed, so they are read again here.
    updateCacheSize();
    updateMediaDbSize();
}

void SettingsContent::updateCacheSize()
{
    // The text is drawn by paint rather than held by a label component, hence the repaint.
    cacheSizeText = juce::File::descriptionOfSizeInBytes (processor.samplePlayer.sampleLoader.getCacheSize());
    repaint();
}

// The displayed size and the deletion both take the path from here, so they refer to the same
// file.
juce::File SettingsContent::mediaDbFile() const
{
    return processor.context.config.appDataFolder.getChildFile (MediaDatabase::defaultFileName);
}

// Also runs after clearing, so the label shows what is left on disk: nothing after a deletion, or
// the size of the emptied file where only the save succeeded.
void SettingsContent::updateMediaDbSize()
{
    const auto file = mediaDbFile();
    mediaDbSizeText = juce::File::descriptionOfSizeInBytes (file.existsAsFile() ? file.getSize() : 0);
    repaint();
}

//==============================================================================
void SettingsContent::save()
{
    // Without a host that can close the dialog nothing is written at all. Otherwise the values are
    // applied in memory first, then saved to the file, and a failed save is reported at the end.
    if (onClose == nullptr)
        return;

    auto& context = processor.context;

    if (SafeJson::toInt (settings->getProperty (id_launchpadType, 1)) != newLaunchpadType)
    {
        // The property is set before the event is published, so a receiver that reads the settings
        // while redrawing finds the new type.
        settings->setProperty (id_launchpadType, newLaunchpadType, nullptr);
        LaunchpadEvent redraw { LaunchpadEvent::modelChanged, 0, 0, 0 };
        context.launchpadInEvents.publish (redraw);
    }

    // The processor's settings listener writes the zoom and the theme into the settings file.
    if (! settings->hasProperty (id_windowScale) || SafeJson::toInt (settings->getProperty (id_windowScale)) != newWindowScale)
        settings->setProperty (id_windowScale, newWindowScale, nullptr);

    // The theme goes through the processor instead of a plain setProperty, and only when the name
    // differs, so an untouched dialog does not apply the theme again.
    if (settings->getProperty (id_theme, "Light").toString() != newTheme)
        processor.setTheme (newTheme);

    // Written without a comparison, since a ValueTree does not notify its listeners when the value
    // is the same. The null undo manager keeps settings out of the undo history.
    settings->setProperty (id_latencyCompensation, newLatencyCompensation, nullptr);
    // Each completed save turns this property off, whatever it held before; the dialog has no
    // control for it.
    settings->setProperty (id_strictMode, false, nullptr);

    // Without a document folder the paths cannot be converted, and the setting stays as it was.
    if ((bool) settings->getProperty (id_relativePaths, false) != newRelativePaths)
        if (newRelativePaths ? context.convertToRelPaths() : context.convertToAbsPaths())
            settings->setProperty (id_relativePaths, newRelativePaths, nullptr);

    // The value lives both in the settings tree and in the config, and both are set before
    // saveConfig runs.
    settings->setProperty (id_autoConvertTempo, newAutoConvertTempo, nullptr);
    context.config.autoConvertTempo = newAutoConvertTempo;
    // The result is kept for later, so a failed write neither holds back the settingsApplied event
    // nor keeps the dialog open.
    const auto written = context.config.saveConfig();
    context.modalEvents.next (ModalTypes::settingsApplied, juce::var());
    onClose();

    if (written.failed())
        processor.showAlert ("Settings Not Saved", "The settings apply now, but could not be saved to "
                                                       + context.config.iniFile.getFullPathName() + ":\n"
                                                       + written.getErrorMessage());
}

//==============================================================================
void SettingsContent::clearCache()
{
    // The button is disabled and the flag set before the request goes out, so a second click
    // cannot start another clearing on top of this one.
    processor.showSpinner ("Clearing cache...", "");
    clearCacheBtn.setDisabled (true);
    clearingCache = true;

    retry.start ([this] { return loader->clearCache(); },
                 [this] {
                     // The loader stayed busy all along: nothing was cleared.
                     endCacheClearing();
                     // Comes after endCacheClearing, so the spinner has been told to hide and the
                     // button works again when the alert appears.
                     processor.showAlert (LoaderRetry::busyTitle, LoaderRetry::busyText);
                 },
                 clearCacheRetryTicks);
    // The ticks serve two phases: repeating a refused request, and noticing when the loader has
    // finished one it took.
    startTimer (clearCachePollMs);
}

void SettingsContent::timerCallback()
{
    // While the request is still waiting, the loader is busy with other work, so its state says
    // nothing about the clearing. If the loader takes the request on tick 3, tick 4 is the first
    // that can end the clearing.
    if (retry.isWaiting())
    {
        retry.tick();
        return;
    }

    if (clearingCache && ! loader->isBusy())
        endCacheClearing();
}

// Both outcomes end here, the finished clearing and the abandoned one, so the spinner, button,
// flag and timer are reset in one place.
void SettingsContent::endCacheClearing()
{
    stopTimer();
    clearingCache = false;
    processor.context.modalEvents.next (ModalTypes::spinnerHide, juce::var());
    clearCacheBtn.setDisabled (false);
    updateCacheSize();
}

void SettingsContent::clearMediaDatabase()
{
    // The records go from memory too, or the database would be written back at exit.
    auto& database = processor.context.mediaDatabase;
    database.clear();
    const auto file = mediaDbFile();

    // A missing file needs nothing and a deletable one is deleted. If deletion fails, the database
    // just emptied in memory is saved over the file, which is why clear must come first; the alert
    // appears only when that fails too.
    if (file.existsAsFile() && ! file.deleteFile() && ! database.save (file))
        processor.showAlert ("Clear Media Database",
                             "The media database could not be deleted or emptied:\n" + file.getFullPathName());

    updateMediaDbSize();
}

//==============================================================================
void SettingsContent::paint (juce::Graphics& g)
{
    // The label rows at 15, 45 and 75 match the combo boxes placed in resized, so a row must be
    // moved in both methods. The two size texts start 10 pixels right of their buttons: 15 + 100 +
    // 10 = 125 and 200 + 110 + 10 = 320.
    DialogContent::paintBackground (g, getLocalBounds());
    DialogContent::drawLabel (g, "Controller", { 15, 15, 80, 25 });
    DialogContent::drawLabel (g, "Zoom", { 15, 45, 80, 25 });
    DialogContent::drawLabel (g, "Theme", { 15, 75, 80, 25 });
    DialogContent::drawLabel (g, cacheSizeText, { 125, 180, 200, 25 });
    DialogContent::drawLabel (g, mediaDbSizeText, { 320, 180, 200, 25 });
}

void SettingsContent::resized()
{
    // One measured height serves all three combo boxes and another all three checkboxes.
    const int selectH = DialogContent::selectHeight (launchpadTypeCombo);
    const int buttonH = DialogContent::buttonHeight (latencyCheckbox);
    const int closeH = DialogContent::buttonHeight (closeBtn);

    launchpadTypeCombo.setBounds (80, 15, 180, selectH);
    rescaleCombo.setBounds (80, 45, 90, selectH);
    themeCombo.setBounds (80, 75, 90, selectH);
    latencyCheckbox.setBounds (15, 115, 160, buttonH);
    relativePathsCheckbox.setBounds (200, 115, 180, buttonH);
    autoConvertTempoCheckbox.setBounds (15, 145, 180, buttonH);
    clearCacheBtn.setBounds (15, 180, 100, DialogContent::buttonHeight (clearCacheBtn));
    clearMediaDbBtn.setBounds (200, 180, 110, DialogContent::buttonHeight (clearMediaDbBtn));
    // Anchored to the bottom right corner. In a dialog 400 wide, Close spans 215 to 295 and Save
    // 305 to 385.
    closeBtn.setBounds (getWidth() - 185, getHeight() - closeH - 5, 80, closeH);
    saveBtn.setBounds (getWidth() - 95, getHeight() - closeH - 5, 80, DialogContent::buttonHeight (saveBtn));
}
