/*
 * Checks how the host turns the processor's modal hooks into dialogs on a single overlay. A hook
 * called on the message thread shows its dialog at once if nothing else is open; otherwise the
 * opening waits, and each close posts the next one through the message loop. Calls from another
 * thread are posted as well, so those tests pump messages before they look. When the host goes, it
 * empties the hooks and takes its content out of the overlay, and openings still posted must come
 * to nothing.
 */
#include "state/Ids.h"
#include "ui/dialogs/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace velmor::test;

struct Opening
{
    const char* what;
    std::function<void (Modals&)> call;
    // Returns a reference to the host's own content object. The lambdas below spell out the return
    // type because a plain lambda would return by value, and a juce::Component cannot be copied.
    std::function<juce::Component& (ModalsEditor&)> content;
    juce::String title;
    int width, height;
};

TEST (ModalsEditor, EveryHookOpensItsDialogCentredAndItsButtonsCloseIt)
{
    const std::vector<Opening> openings {
        { "example", [] (Modals& m) { m.openExampleDialog(); }, [] (ModalsEditor& h) -> juce::Component& { return h.exampleDialogContent; },
          "Example Dialog Content", 350, 170 },
        { "text", [] (Modals& m) { m.openGenericTextDialog ("Error loading files", "lines", 500, 400); },
          [] (ModalsEditor& h) -> juce::Component& { return h.genericTextContent; }, "Error loading files", 500, 400 },
        { "tempo", [] (Modals& m) { m.openChangeTempoDialog(); }, [] (ModalsEditor& h) -> juce::Component& { return h.changeTempoContent; },
          "Convert Loop Tempo", 300, 140 },
        { "edit box", [] (Modals& m) { m.openEditBoxDialog(); }, [] (ModalsEditor& h) -> juce::Component& { return h.editBoxContent; },
          "Edit Box Content", 580, 368 },
        { "settings", [] (Modals& m) { m.openSettingsDialog(); }, [] (ModalsEditor& h) -> juce::Component& { return h.settingsContent; },
          "Project Settings", 390, 250 },
        { "about", [] (Modals& m) { m.openAboutDialog(); }, [] (ModalsEditor& h) -> juce::Component& { return h.aboutContent; },
          "About", 270, 160 },
        { "notes", [] (Modals& m) { m.openProjectInfoDialog(); }, [] (ModalsEditor& h) -> juce::Component& { return h.projectInfoContent; },
          "Project Notes", 500, 400 },
        { "render", [] (Modals& m) { m.openRenderDialog ({}); }, [] (ModalsEditor& h) -> juce::Component& { return h.renderContent; },
          "Render Audio", 265, 165 },
        { "update", [] (Modals& m) { m.openCheckForUpdatesDialog ("Velmor is Up to Date", "You have the newest version.", ""); },
          [] (ModalsEditor& h) -> juce::Component& { return h.checkForUpdatesContent; }, "Velmor is Up to Date", 300, 120 },
    };

    // One rig serves every row, so a dialog that did not close fully would make the next opening
    // wait, and the check right after its call would fail.
    DialogRig rig;
    auto& overlay = rig.overlay;

    for (const auto& opening : openings)
    {
        SCOPED_TRACE (opening.what);
        auto& content = opening.content (*rig.host);
        opening.call (rig.processor.modals);

        ASSERT_TRUE (showsOnly (overlay, content));
        EXPECT_EQ (overlay.dialog.title, opening.title);
        // The expected position uses whole-number division: the 350 x 170 example sits at 225,
        // 215, and the 265 x 165 render dialog at 267, 217, its odd halves rounded down.
        EXPECT_EQ (content.getBounds(), juce::Rectangle<int> ((800 - opening.width) / 2, (600 - opening.height) / 2,
                                                              opening.width, opening.height));
        EXPECT_EQ (rig.host->getShownContent(), &content);

        // A click on the dimmed area beside the dialog leaves it open.
        overlay.mouseDown (mouseAt (overlay, { 2.0f, 2.0f }));
        EXPECT_TRUE (showsOnly (overlay, content));

        // The content's close or cancel button (the last button it has) closes it.
        kv::Button* close = nullptr;

        // The search does not stop at the first match, so the last button labelled Close or Cancel
        // is the one clicked.
        for (auto* child : content.getChildren())
            if (auto* button = dynamic_cast<kv::Button*> (child); button != nullptr && (button->text == "Close" || button->text == "Cancel"))
                close = button;

        ASSERT_NE (close, nullptr);
        click (*close, { 5.0f, 5.0f });
        EXPECT_FALSE (overlay.isVisible());
        EXPECT_EQ (content.getParentComponent(), nullptr);
        EXPECT_EQ (rig.host->getShownContent(), nullptr);
    }
}

TEST (ModalsEditor, AnOpeningWhileAnotherDialogShowsWaitsForItToClose)
{
    DialogRig rig;
    auto& hooks = rig.processor.modals;
    auto& host = *rig.host;

    hooks.openAboutDialog();
    // Both texts use the same content object, so title, text and size have to be kept with the
    // waiting opening. Filling the content straight away would make "First" appear with the text
    // of "Second".
    hooks.openGenericTextDialog ("First", "one", 400, 300);
    hooks.openGenericTextDialog ("Second", "two", 450, 350);
    EXPECT_TRUE (showsOnly (rig.overlay, host.aboutContent)) << "the dialog that shows stays";
    EXPECT_EQ (host.getNumWaiting(), 2);

    // Opening the dialog that shows refreshes it and waits for nothing.
    hooks.openAboutDialog();
    EXPECT_EQ (host.getNumWaiting(), 2);

    host.aboutContent.onClose();
    // The close hides the overlay first; the next dialog comes from a posted message, so it cannot
    // show until the loop has run.
    EXPECT_FALSE (rig.overlay.isVisible());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.overlay.isVisible(); }));
    EXPECT_TRUE (showsOnly (rig.overlay, host.genericTextContent));
    EXPECT_EQ (rig.overlay.dialog.title, "First");
    EXPECT_EQ (host.genericTextContent.textField.editor.getText(), "one");

    host.genericTextContent.onClose();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.overlay.isVisible(); }));
    EXPECT_EQ (rig.overlay.dialog.title, "Second");
    EXPECT_EQ (host.genericTextContent.getWidth(), 450);
    EXPECT_EQ (host.getNumWaiting(), 0);
}

// A dialog closes and the next waiting one is posted; an opening made before that post runs
// waits behind it instead of showing at once and being replaced (which left its Close dead).
TEST (ModalsEditor, AnOpeningBetweenACloseAndTheNextWaitingOneShowsInItsTurn)
{
    DialogRig rig;
    auto& hooks = rig.processor.modals;
    auto& host = *rig.host;
    juce::StringArray shown;
    // Gives the loop time to run what is posted and then names the dialog on screen, or "-" for
    // none. Called after each step, it builds the order in which the dialogs were seen.
    const auto showing = [&]
    {
        pumpMessages (20);
        return rig.overlay.isVisible() ? rig.overlay.dialog.title : juce::String ("-");
    };

    hooks.openAboutDialog();
    hooks.openGenericTextDialog ("First", "one", 400, 300);
    // Pumping alone must not move the queue on: About is still open, so it is still the one shown.
    shown.add (showing());

    host.aboutContent.onClose();   // "First" is on its way
    hooks.openSettingsDialog();
    // The count is 1 because "First" has left the queue and is only posted. The overlay is empty
    // at this moment, so checking for a shown dialog alone would let the settings in ahead of it.
    EXPECT_EQ (host.getNumWaiting(), 1) << "the settings wait behind the posted opening";
    shown.add (showing());

    host.genericTextContent.onClose();
    shown.add (showing());
    EXPECT_TRUE (showsOnly (rig.overlay, host.settingsContent));

    // Its Close works: nothing is left open or waiting.
    host.settingsContent.onClose();
    shown.add (showing());
    EXPECT_EQ (host.getShownContent(), nullptr);
    EXPECT_EQ (host.getNumWaiting(), 0);
    EXPECT_EQ (shown, juce::StringArray ({ "About", "First", "Project Settings", "-" }));
}

// Escape is the shown dialog's close or cancel button and Return its default button; the
// default button does nothing while it is disabled.
TEST (ModalsEditor, EscapeClosesTheDialogAndReturnPressesItsDefaultButton)
{
    struct Row
    {
        const char* what;
        std::function<void (Modals&)> call;
        std::function<juce::Component& (ModalsEditor&)> content;
        // A plain key code with no modifiers. The key goes straight to the overlay's keyPressed(),
        // so the result does not depend on keyboard focus.
        int key;
        bool closes;
    };

    const auto about = [] (ModalsEditor& h) -> juce::Component& { return h.aboutContent; };
    const auto tempo = [] (ModalsEditor& h) -> juce::Component& { return h.changeTempoContent; };
    const auto notes = [] (ModalsEditor& h) -> juce::Component& { return h.projectInfoContent; };
    const std::vector<Row> rows {
        { "Escape closes About", [] (Modals& m) { m.openAboutDialog(); }, about, juce::KeyPress::escapeKey, true },
        { "Return presses About's Close", [] (Modals& m) { m.openAboutDialog(); }, about, juce::KeyPress::returnKey, true },
        { "Escape cancels the tempo conversion", [] (Modals& m) { m.openChangeTempoDialog(); }, tempo,
          juce::KeyPress::escapeKey, true },
        { "Return saves the notes and closes", [] (Modals& m) { m.openProjectInfoDialog(); }, notes,
          juce::KeyPress::returnKey, true },
        { "another key leaves the dialog open", [] (Modals& m) { m.openProjectInfoDialog(); }, notes, 'x', false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        DialogRig rig;
        rig.processor.settings.setProperty (id_projectNotes, "Old notes", nullptr);
        auto& content = row.content (*rig.host);
        row.call (rig.processor.modals);
        ASSERT_TRUE (showsOnly (rig.overlay, content));
        // Typed after the opening, which loads the stored notes into the editor. In the rows for
        // other dialogs this text has no effect, and the setting is not checked there.
        rig.host->projectInfoContent.notesEditor.setText ("New notes", false);

        EXPECT_TRUE (rig.overlay.keyPressed (juce::KeyPress (row.key))) << "every key stops at the dialog";
        EXPECT_EQ (rig.overlay.isVisible(), ! row.closes);
        EXPECT_EQ (rig.host->getShownContent(), row.closes ? nullptr : &content);

        if (&content == &rig.host->projectInfoContent)
        {
            // Only Return, the save button, may write the setting. After 'x' the typed text is
            // still in the editor and the stored notes are the old ones.
            EXPECT_EQ (rig.processor.settings[id_projectNotes].toString(), row.closes ? "New notes" : "Old notes");
        }
    }

    // Return with Convert disabled by an invalid tempo converts nothing and closes nothing.
    DialogRig rig;
    rig.processor.modals.openChangeTempoDialog();
    auto& tempoContent = rig.host->changeTempoContent;
    // Disabled by hand, so the test rests on the button's state and not on the tempo rules. The
    // replaced onClick records a press that Return should not have made.
    tempoContent.convertBtn.disabled = true;
    bool converted = false;
    tempoContent.convertBtn.onClick = [&] { converted = true; };
    EXPECT_TRUE (rig.overlay.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (converted);
    EXPECT_TRUE (showsOnly (rig.overlay, tempoContent));
}

TEST (ModalsEditor, AHookCalledOnAnotherThreadOpensOnTheMessageThread)
{
    DialogRig rig;
    std::thread caller ([&] { rig.processor.modals.openGenericTextDialog ("From a thread", "text", 300, 200); });
    // The join also shows that the hook returns without waiting for the message thread: this
    // thread is not running its loop here, so a hook that waited for it would hang the test.
    caller.join();

    EXPECT_FALSE (rig.overlay.isVisible()) << "nothing opens before the message loop runs";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.overlay.isVisible(); }));
    EXPECT_EQ (rig.overlay.dialog.title, "From a thread");
}

TEST (ModalsEditor, AnOpeningPostedBeforeTheHostWentDoesNothing)
{
    ZBAudioProcessor processor;
    juce::Component area;
    kv::DialogOverlay overlay;
    area.setSize (800, 600);
    area.addChildComponent (overlay);

    auto host = std::make_unique<ModalsEditor> (processor, overlay);
    // A copy, because the host empties the processor's own hooks when it goes. The copied
    // functions can still be called, and what they post can outlive the host.
    auto hooks = processor.modals;   // as a caller may hold them
    std::thread caller ([&] {
        hooks.openSettingsDialog();
        hooks.openRenderDialog ([] (juce::String, int) {});
        hooks.openCheckForUpdatesDialog ("Title", "Message", "https://velmor.app");
    });
    caller.join();
    // The host goes while the three openings are still in the message queue, as no messages have
    // been pumped since they were posted.
    host.reset();

    for (bool installed : { (bool) processor.modals.openExampleDialog, (bool) processor.modals.openGenericTextDialog,
                           (bool) processor.modals.openChangeTempoDialog, (bool) processor.modals.openEditBoxDialog,
                           (bool) processor.modals.openSettingsDialog, (bool) processor.modals.openAboutDialog,
                           (bool) processor.modals.openProjectInfoDialog, (bool) processor.modals.openRenderDialog,
                           (bool) processor.modals.openCheckForUpdatesDialog })
        EXPECT_FALSE (installed);

    // Now the posted openings run. Each must find out that the host is gone and leave the overlay
    // alone; its dialog contents were members of the host and no longer exist.
    pumpMessages (50);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.getNumChildComponents(), 1) << "only the dialog frame";
}

TEST (ModalsEditor, TheHostTakesItsShownContentOutOfTheOverlayWhenItGoes)
{
    ZBAudioProcessor processor;
    juce::Component area;
    kv::DialogOverlay overlay;
    area.setSize (800, 600);
    area.addChildComponent (overlay);
    overlay.setBounds (area.getLocalBounds());
    {
        // The inner scope destroys the host with About still showing. The overlay lives on and
        // holds only a pointer to the host's content, so the host has to clear it and hide the
        // overlay, or that pointer would dangle.
        ModalsEditor host (processor, overlay);
        host.openAboutDialog();
        EXPECT_EQ (overlay.content, &host.aboutContent);
    }
    EXPECT_EQ (overlay.content, nullptr);
    EXPECT_FALSE (overlay.isVisible());
}
} // namespace
