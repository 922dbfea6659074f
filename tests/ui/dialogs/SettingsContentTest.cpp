/*
 * Opens the settings dialog as the program does, works its controls by clicks and selections, and
 * checks what reaches the settings tree, the settings file, the event bus and the user. Save
 * applies and writes the choices, while Close must leave all of these untouched. Clearing the
 * cache is spread over timer ticks, so two tests put in a fake loader and call timerCallback by
 * hand to step through refusal, work and completion. Two more run the real clearing of the cache
 * folder and of the media database against files on disk.
 */
#include "state/Ids.h"
#include "ui/dialogs/DialogTestSupport.h"
#include "ui/main/GridTestRig.h"

#include "support/FileSizeLimit.h"
#include "support/ProjectFixture.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace
{
using namespace velmor::test;

// Adds to the dialog rig a count of theme changes, a log of bus events and the titles of the
// alerts raised; the message text of an alert is dropped.
struct SettingsRig : DialogRig
{
    SettingsRig()
    {
        processor.onThemeChanged = [this] { ++themeChanges; };
        processor.alert = [this] (const juce::String& title, const juce::String&) { alerts.add (title); };
    }

    SettingsContent& dialog() { return host->settingsContent; }
    juce::ValueTree& settings() { return processor.settings; }
    // Reads the file from disk at each call, so it shows what was really written and not what the
    // settings hold in memory.
    juce::String configText() { return processor.context.config.iniFile.loadFileAsString(); }

    ScopedTheme theme { "Dark" };   // the dark theme again afterwards
    BusLog bus { processor.context };
    int themeChanges = 0;
    juce::StringArray alerts;
};

TEST (SettingsContent, SaveAppliesTheChoicesAndWritesTheSettingsFile)
{
    SettingsRig rig;
    auto& dialog = rig.dialog();
    rig.processor.setTheme ("Dark");
    // Setting the theme just above can count as a change itself, so the counter starts again from
    // 0 for the part under test.
    rig.themeChanges = 0;
    rig.settings().setProperty (id_windowScale, 10000, nullptr);

    rig.processor.modals.openSettingsDialog();
    // The combo's values stand for themes: 2 is Dark and 1 is Light, as the selection and the
    // stored name below show.
    EXPECT_EQ (dialog.themeCombo.selectedValue, 2);
    EXPECT_EQ (dialog.rescaleCombo.selectedValue, 10000);
    EXPECT_TRUE (dialog.autoConvertTempoCheckbox.on);

    dialog.launchpadTypeCombo.selectItem (3, true);
    dialog.rescaleCombo.selectItem (12500, true);
    dialog.themeCombo.selectItem (1, true);
    click (dialog.autoConvertTempoCheckbox, { 5.0f, 5.0f });
    EXPECT_FALSE (dialog.autoConvertTempoCheckbox.on);
    click (dialog.saveBtn, { 5.0f, 5.0f });

    EXPECT_EQ ((int) rig.settings()[id_launchpadType], 3);
    EXPECT_EQ (rig.bus.count (rig.bus.pad, LaunchpadEvent::modelChanged), 1) << "the controller is redrawn";
    EXPECT_EQ ((int) rig.settings()[id_windowScale], 12500);
    EXPECT_EQ (rig.settings()[id_theme].toString(), "Light");
    EXPECT_EQ (rig.themeChanges, 1);
    EXPECT_FALSE ((bool) rig.settings()[id_autoConvertTempo]);
    EXPECT_EQ (rig.bus.count (rig.bus.modal, (int) ModalTypes::settingsApplied), 1);
    EXPECT_FALSE (rig.overlay.isVisible());

    const auto config = rig.configText();
    // Matching up to the line end pins the whole value: "windowScale=12500" alone would also be
    // found in a longer number.
    for (const auto* line : { "theme=Light\r\n", "windowScale=12500\r\n", "autoConvertTempo=0\r\n" })
        EXPECT_TRUE (config.contains (line)) << line << " in " << config;
}

TEST (SettingsContent, SaveOnAFullDiskAppliesTheChoicesAndSaysTheyWereNotSaved)
{
    SettingsRig rig;
    // This first save gives a complete file to compare with after the failed one.
    ASSERT_TRUE (rig.processor.context.config.saveConfig().wasOk());
    const auto before = rig.configText();

    rig.processor.modals.openSettingsDialog();
    auto& dialog = rig.dialog();
    click (dialog.autoConvertTempoCheckbox, { 5.0f, 5.0f });
    {
        // The block keeps the limit to the Save click alone. The assertion stops the test if the
        // limit did not take hold, since the save would then succeed and prove nothing.
        FileSizeLimit full (1);
        ASSERT_TRUE (full.active);
        click (dialog.saveBtn, { 5.0f, 5.0f });
    }

    EXPECT_EQ (rig.alerts, juce::StringArray ("Settings Not Saved"));
    EXPECT_EQ (rig.configText(), before) << "the old file is kept";
    EXPECT_FALSE ((bool) rig.settings()[id_autoConvertTempo]) << "the choice applies all the same";
    EXPECT_FALSE (rig.overlay.isVisible());
}

TEST (SettingsContent, SaveWithoutChangesTouchesNeitherControllerNorTheme)
{
    SettingsRig rig;
    rig.processor.setTheme ("Dark");
    rig.themeChanges = 0;
    // Save switches strict mode off although no control was touched, which is why it is set to
    // true first.
    rig.settings().setProperty (id_strictMode, true, nullptr);
    rig.settings().setProperty (id_windowScale, 11000, nullptr);   // no item of the list

    rig.processor.modals.openSettingsDialog();
    click (rig.dialog().saveBtn, { 5.0f, 5.0f });

    EXPECT_EQ (rig.bus.count (rig.bus.pad, LaunchpadEvent::modelChanged), 0);
    EXPECT_EQ (rig.themeChanges, 0);
    EXPECT_FALSE ((bool) rig.settings()[id_strictMode]);
    EXPECT_EQ ((int) rig.settings()[id_windowScale], 11000) << "an unlisted zoom stays while none is picked";
    // The event is published even when nothing changed, so listeners can't take it as a sign of a
    // difference.
    EXPECT_EQ (rig.bus.count (rig.bus.modal, (int) ModalTypes::settingsApplied), 1);
    EXPECT_FALSE (rig.overlay.isVisible());
}

TEST (SettingsContent, CloseWritesNothing)
{
    SettingsRig rig;
    rig.processor.setTheme ("Dark");
    rig.themeChanges = 0;
    // Saved beforehand so that there is file content to compare with after Close.
    rig.processor.context.config.saveConfig();
    const auto configBefore = rig.configText();
    // A ValueTree is a handle to shared data. A plain copy would follow each change and always
    // compare equal; createCopy takes a separate snapshot.
    const auto settingsBefore = rig.settings().createCopy();

    rig.processor.modals.openSettingsDialog();
    auto& dialog = rig.dialog();
    dialog.rescaleCombo.selectItem (20000, true);
    dialog.themeCombo.selectItem (1, true);
    click (dialog.latencyCheckbox, { 5.0f, 5.0f });
    click (dialog.closeBtn, { 5.0f, 5.0f });

    EXPECT_TRUE (rig.settings().isEquivalentTo (settingsBefore));
    EXPECT_EQ (rig.configText(), configBefore);
    EXPECT_EQ (rig.themeChanges, 0);
    // Not even settingsApplied may be sent after Close.
    EXPECT_TRUE (rig.bus.modal.empty());

    // The next opening shows the stored values again.
    rig.processor.modals.openSettingsDialog();
    EXPECT_EQ (dialog.themeCombo.selectedValue, 2);
    EXPECT_EQ (dialog.latencyCheckbox.on, (bool) rig.settings().getProperty (id_latencyCompensation, true));
}

TEST (SettingsContent, RelativePathsNeedAProjectFolder)
{
    ScopedTempFolder folder;
    const auto song = folder.getFolder().getChildFile ("kick.wav");

    // Both passes tick the box and save. Without a project folder there is nothing to be relative
    // to, so the option stays off and the box keeps its full path; with one, the path shrinks to
    // "kick.wav".
    for (bool withFolder : { false, true })
    {
        SCOPED_TRACE (withFolder ? "with a project folder" : "never saved");
        SettingsRig rig;
        rig.settings().removeProperty (id_relativePaths, nullptr);
        rig.settings().setProperty (id_docFolder, withFolder ? folder.getFolder().getFullPathName() : juce::String(), nullptr);
        // Only the path text matters here: the test never creates the file.
        setBox (rig.processor.context, 1, { { id_type, 5 }, { id_id, 1 }, { id_filePath, song.getFullPathName() } });

        rig.processor.modals.openSettingsDialog();
        EXPECT_FALSE (rig.dialog().relativePathsCheckbox.on) << "absent reads as off";
        click (rig.dialog().relativePathsCheckbox, { 5.0f, 5.0f });
        click (rig.dialog().saveBtn, { 5.0f, 5.0f });

        const auto stored = BoxObjects::getBoxById (rig.processor.context.data, 1)[id_filePath].toString();
        EXPECT_EQ ((bool) rig.settings().getProperty (id_relativePaths, false), withFolder);
        EXPECT_EQ (stored, withFolder ? juce::String ("kick.wav") : song.getFullPathName());
    }
}

TEST (SettingsContent, ClearCacheWaitsForTheLoaderAndEndsTheSpinnerAfterTheClearing)
{
    SettingsRig rig;
    FakeGridLoader loader;
    auto& dialog = rig.dialog();
    // Replaces the loader the dialog asks, so the test decides when a request is refused and when
    // the work is done.
    dialog.loader = &loader;
    rig.answerConfirmations (true);
    rig.processor.modals.openSettingsDialog();

    // The click uses up the first refusal and the first tick the second, so the request is taken
    // on the second tick. busy then holds the spinner through the third tick, and the fourth,
    // after busy is cleared, ends it.
    loader.refusals = 2;
    loader.busy = true;
    click (dialog.clearCacheBtn, { 5.0f, 5.0f });
    EXPECT_EQ (rig.questions, juce::StringArray ("Clear Cache"));
    EXPECT_EQ (rig.bus.count (rig.bus.modal, (int) ModalTypes::spinnerShow), 1);
    // Disabled while a clearing is pending, so a second click can't start another one over it.
    EXPECT_TRUE (dialog.clearCacheBtn.disabled);
    EXPECT_TRUE (loader.requests.isEmpty()) << "refused";

    dialog.timerCallback();
    EXPECT_TRUE (loader.requests.isEmpty());
    dialog.timerCallback();
    EXPECT_EQ (loader.requests, juce::StringArray ("clear cache")) << "tried again until taken";

    dialog.timerCallback();
    EXPECT_TRUE (dialog.isClearingCache()) << "the loader is still clearing";
    EXPECT_EQ (rig.bus.count (rig.bus.modal, (int) ModalTypes::spinnerHide), 0);

    loader.busy = false;
    dialog.timerCallback();
    EXPECT_FALSE (dialog.isClearingCache());
    EXPECT_EQ (rig.bus.count (rig.bus.modal, (int) ModalTypes::spinnerHide), 1);
    EXPECT_FALSE (dialog.clearCacheBtn.disabled);
    EXPECT_TRUE (rig.alerts.isEmpty());
}

TEST (SettingsContent, ClearCacheGivesUpOnALoaderThatStaysBusyAndSaysSo)
{
    SettingsRig rig;
    FakeGridLoader loader;
    auto& dialog = rig.dialog();
    dialog.loader = &loader;
    rig.answerConfirmations (true);
    // Enough refusals to keep the request from being taken while the dialog retries.
    loader.refusals = 100000;

    rig.processor.modals.openSettingsDialog();
    click (dialog.clearCacheBtn, { 5.0f, 5.0f });
    ASSERT_TRUE (dialog.isClearingCache());

    // The bound makes a dialog that never gives up fail the check below instead of looping
    // forever.
    for (int tick = 0; tick < SettingsContent::clearCacheRetryTicks && dialog.isClearingCache(); ++tick)
        dialog.timerCallback();

    EXPECT_FALSE (dialog.isClearingCache());
    EXPECT_EQ (rig.alerts, juce::StringArray (LoaderRetry::busyTitle));
    // Giving up has to undo what the click did, just as success does: the spinner goes and the
    // button works again.
    EXPECT_EQ (rig.bus.count (rig.bus.modal, (int) ModalTypes::spinnerHide), 1);
    EXPECT_FALSE (dialog.clearCacheBtn.disabled);
}

TEST (SettingsContent, ClearCacheEmptiesTheCacheFolder)
{
    SettingsRig rig;
    auto& dialog = rig.dialog();
    const auto cache = rig.processor.samplePlayer.sampleLoader.getCacheFolder();
    ASSERT_TRUE (cache.createDirectory());
    // The name is 64 hex digits plus the extension. The text "converted" is 9 bytes long, which is
    // the size the dialog is expected to show below.
    cache.getChildFile (juce::String::repeatedString ("cd", 32) + ".wav").replaceWithText ("converted");

    rig.processor.modals.openSettingsDialog();
    EXPECT_EQ (dialog.cacheSizeText, juce::File::descriptionOfSizeInBytes (9));

    rig.answerConfirmations (false);
    click (dialog.clearCacheBtn, { 5.0f, 5.0f });
    EXPECT_FALSE (dialog.isClearingCache()) << "not confirmed";

    rig.answerConfirmations (true);
    click (dialog.clearCacheBtn, { 5.0f, 5.0f });
    // The real loader finishes in its own time, so messages are pumped until the dialog reports
    // the end, for a limited time.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! dialog.isClearingCache(); }, 10000));
    EXPECT_EQ (dialog.cacheSizeText, "0 bytes");
}

TEST (SettingsContent, ClearMediaDbEmptiesTheFileAndTheMemory)
{
    SettingsRig rig;
    auto& context = rig.processor.context;
    // Waits for the load at startup to end, so that it can't run into the record stored next.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return context.mediaDatabaseLoaded.load(); }));

    MediaDatabase::Record record;
    record.data.bpm = 120;
    context.mediaDatabase.store ("/music/loop.wav", record);
    const auto file = context.config.appDataFolder.getChildFile (MediaDatabase::defaultFileName);
    // Without a file on disk and a size above 0 in the dialog, the checks after the clearing would
    // pass without anything having been cleared.
    ASSERT_TRUE (context.mediaDatabase.save (file));

    rig.processor.modals.openSettingsDialog();
    auto& dialog = rig.dialog();
    EXPECT_NE (dialog.mediaDbSizeText, "0 bytes");

    rig.answerConfirmations (true);
    click (dialog.clearMediaDbBtn, { 5.0f, 5.0f });
    EXPECT_EQ (rig.questions, juce::StringArray ("Clear Media Database"));
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (context.mediaDatabase.getNumRecords(), 0u);
    EXPECT_FALSE (context.mediaDatabase.isDirty()) << "nothing is written back at exit";
    EXPECT_EQ (dialog.mediaDbSizeText, "0 bytes");
    EXPECT_TRUE (rig.alerts.isEmpty());
}
} // namespace
