/*
 * Shows popups, dialogs and alerts in a stub editor of 800 by 600 and checks where they lie, which
 * presses and keys they take and what they report when they close. Content components belong to
 * the tests; an overlay adopts them as children while it shows them and lets go of them on
 * closing. Events are sent by calling the handlers directly, so even a hidden overlay can receive
 * one and has to cope. For keys, findKeyLayer names the one layer that takes them: alert, then
 * dialog, then the older modal layer.
 */
#include "ui/widgets/Overlay.h"

#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using velmor::test::click;
using velmor::test::mouseAt;

// The editor is built on the processor, so the processor is declared first and outlives it.
struct OverlayFixture
{
    velmor::test::StubProcessor processor;
    velmor::test::OverlayEditor editor { processor };
};

TEST (DialogOverlay, CentresTheContentInsideItsTitledFrame)
{
    OverlayFixture f;
    auto& overlay = f.editor.dialogOverlay;
    const auto& p = *overlay.dialog.props;
    ASSERT_FLOAT_EQ (p.borderWidth, 1.06f);
    ASSERT_FLOAT_EQ (p.radius, 5.1f);
    ASSERT_FLOAT_EQ (p.titleBarHeight, 25.5f);

    juce::Component content;
    overlay.showDialog (content, 300.0f, 120.0f, "Project settings", false);

    // In an 800 x 600 editor the content starts at (800 - 300) / 2 = 250 and (600 - 120) / 2 =
    // 240. The frame is built around it and does not shift it: 250 - 1.06 = 248.94 at the left,
    // 240 - 25.5 - 1 = 213.5 at the top.
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (250, 240, 300, 120));
    EXPECT_NEAR (overlay.contentBounds.getX(), 248.94f, 1e-4f);
    EXPECT_NEAR (overlay.contentBounds.getY(), 213.5f, 1e-4f);
    EXPECT_NEAR (overlay.contentBounds.getWidth(), 302.12f, 1e-4f);
    // 120 of content, 25.5 of title bar, two borders of 1.06 and the radius of 5.1 add up to
    // 152.72.
    EXPECT_NEAR (overlay.contentBounds.getHeight(), 152.72f, 1e-4f);
    // The component reaches one pixel beyond the frame on each side, with fractions dropped:
    // 248.94 - 1 becomes 247, 302.12 + 2 becomes 304 and 152.72 + 2 becomes 154.
    EXPECT_EQ (overlay.dialog.getBounds(), juce::Rectangle<int> (247, 212, 304, 154));
    EXPECT_EQ (overlay.dialog.title, "Project settings");
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.content, &content);
    // The content has to come after the frame in the child order, or the frame would cover it and
    // take its presses.
    EXPECT_EQ (overlay.getIndexOfChildComponent (&content), overlay.getNumChildComponents() - 1) << "topmost";

    // Presses outside the frame change nothing.
    overlay.mouseDown (mouseAt (overlay, { 10.0f, 10.0f }));
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (content.getParentComponent(), &overlay);

    overlay.hideDialog();
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (content.getParentComponent(), nullptr);
}

TEST (DialogOverlay, WithoutTitleTheContentStartsBelowTheTopBorder)
{
    OverlayFixture f;
    auto& overlay = f.editor.dialogOverlay;
    juce::Component content;
    // An empty title removes the 25.5 pixels of the title bar from the frame alone; the content
    // stays centred at 240.
    overlay.showDialog (content, 300.0f, 120.0f, {}, false);
    EXPECT_NEAR (overlay.contentBounds.getY(), 240.0f - 1.0f, 1e-4f);
    EXPECT_EQ (content.getY(), 240);
    overlay.hideDialog();
}

TEST (WidgetOverlay, ClickOutsideThePopupClosesItOnce)
{
    OverlayFixture f;
    auto& overlay = f.editor.widgetOverlay;
    juce::Component popup;
    int closes = 0;
    overlay.onClose = [&closes] { ++closes; };
    overlay.open (popup, { 10.4f, 20.5f, 100.6f, 50.0f });

    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (popup.getBounds(), juce::Rectangle<int> (10, 21, 101, 50)) << "rounded, halves away from zero";
    EXPECT_EQ (overlay.getBounds(), f.editor.getLocalBounds());

    overlay.mouseDown (mouseAt (overlay, { 500.0f, 500.0f }));
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (popup.getParentComponent(), nullptr);
    EXPECT_EQ (overlay.content, nullptr);
    EXPECT_EQ (closes, 1);

    // The overlay is hidden and its content gone by now, so this must neither run the callback
    // again nor touch a null content.
    overlay.mouseDown (mouseAt (overlay, { 500.0f, 500.0f }));
    EXPECT_EQ (closes, 1) << "the close callback is one-shot";
}

TEST (WidgetOverlay, CloseCallbackMayOpenTheNextPopup)
{
    OverlayFixture f;
    auto& overlay = f.editor.widgetOverlay;
    juce::Component first, second;
    int secondCloses = 0;

    // The callback replaces onClose while it is running. close() therefore has to take the old
    // callback out of the member before it calls it: clearing the member afterwards would lose the
    // new one, and assigning over a running function would destroy it. The inner lambda refers to
    // the local counter itself, so it does not need the outer one to live on.
    overlay.onClose = [&]
    {
        overlay.onClose = [&secondCloses] { ++secondCloses; };
        overlay.open (second, { 0.0f, 0.0f, 10.0f, 10.0f });
    };
    overlay.open (first, { 0.0f, 0.0f, 10.0f, 10.0f });

    overlay.close();
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.content, &second);
    overlay.close();
    EXPECT_EQ (secondCloses, 1) << "the callback set while closing survives";
}

TEST (AlertOverlay, AlertAndConfirmationButtons)
{
    OverlayFixture f;
    auto& overlay = f.editor.alertOverlay;
    auto& alert = overlay.alert;
    const auto& p = f.editor.dialogOverlay.dialog.props;

    std::vector<std::pair<bool, bool>> answers;   // (result, overlay visible when the callback ran)
    // Notes the visibility at the time of the call, which shows that the overlay is hidden before
    // the answer is given. A callback may then open the next question without having it hidden
    // again.
    const auto record = [&] (bool ok) { answers.emplace_back (ok, overlay.isVisible()); };

    overlay.showConfirm ("Save", "Save the project?", "Save", record);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (alert.getBounds(), juce::Rectangle<int> ((int) ((800.0f - p->alertWidth) * 0.5f),
                                                        (int) ((600.0f - p->alertHeight) * 0.5f),
                                                        (int) p->alertWidth, (int) p->alertHeight));
    EXPECT_TRUE (alert.confirmButton.isVisible());
    EXPECT_EQ (alert.confirmButton.text, "Save");
    EXPECT_EQ (alert.closeButton.text, "Cancel");
    EXPECT_EQ (alert.confirmButton.getRight() + 10, alert.closeButton.getX()) << "10 apart about the centre";
    EXPECT_EQ (alert.messageEditor.getText(), "Save the project?");

    overlay.mouseDown (mouseAt (overlay, { 5.0f, 5.0f }));
    EXPECT_TRUE (overlay.isVisible()) << "clicks outside the alert do nothing";

    click (alert.closeButton, { 5.0f, 5.0f });
    click (alert.confirmButton, { 5.0f, 5.0f });   // hidden by now in the app; the answer comes once per showing

    ASSERT_EQ (answers.size(), 2u);
    EXPECT_EQ (answers[0], std::make_pair (false, false)) << "Cancel: false, after the overlay was hidden";
    EXPECT_EQ (answers[1], std::make_pair (true, false));

    answers.clear();
    // If the callback were kept, closing the error message would answer the question about
    // deleting that the message has replaced.
    overlay.showConfirm ("Delete", "Delete?", "Delete", record);
    overlay.showAlert ("Error", "Could not open the file.");
    EXPECT_FALSE (alert.confirmButton.isVisible());
    EXPECT_EQ (alert.closeButton.text, "Close");
    EXPECT_EQ (alert.closeButton.getX(), (int) ((alert.getWidth() - alert.buttonWidth) * 0.5f)) << "centred";
    click (alert.closeButton, { 5.0f, 5.0f });
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_TRUE (answers.empty()) << "an alert shown over a confirmation drops its callback";
}

TEST (AlertOverlay, EscapeCancelsOrClosesAndReturnPressesTheDefaultButton)
{
    struct Row { const char* what; bool confirmation; int key; std::vector<bool> answers; };

    const std::vector<Row> rows {
        { "Escape on a question answers Cancel", true, juce::KeyPress::escapeKey, { false } },
        { "Return on a question answers its confirmation button", true, juce::KeyPress::returnKey, { true } },
        { "Escape closes a message", false, juce::KeyPress::escapeKey, {} },
        { "Return closes a message", false, juce::KeyPress::returnKey, {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        OverlayFixture f;
        auto& overlay = f.editor.alertOverlay;
        std::vector<bool> answers;

        if (row.confirmation)
            overlay.showConfirm ("Apply Tempo", "Change 3 loops?", "Apply", [&] (bool ok) { answers.push_back (ok); });
        else
            overlay.showAlert ("Warning", "Cannot apply changes while the project is playing.");

        ASSERT_TRUE (overlay.isVisible());
        EXPECT_TRUE (overlay.alert.getWantsKeyboardFocus());

        // The read-only message passes keys on to the alert, whichever of them has the focus.
        EXPECT_FALSE (overlay.alert.messageEditor.keyPressed (juce::KeyPress (row.key)));
        // JUCE offers a key that a component leaves to its parent; the test makes that second step
        // by hand, by calling the alert directly.
        EXPECT_TRUE (overlay.alert.keyPressed (juce::KeyPress (row.key)));
        EXPECT_FALSE (overlay.isVisible());
        EXPECT_EQ (answers, row.answers);
        // The alert itself leaves the key; it is the overlay around it that stops it, as the key
        // layer test shows.
        EXPECT_FALSE (overlay.alert.keyPressed (juce::KeyPress ('a'))) << "other keys are not taken";
    }
}

// The keys a dialog's content leaves stop at the dialog: none reaches the window behind it.
TEST (DialogOverlay, EveryKeyStopsAtAShownDialog)
{
    // consumed is kept apart from the two counts because a key can be stopped without any effect,
    // as Delete is, and only a consumed key stays away from the window behind.
    struct Row
    {
        const char* what;
        juce::KeyPress key;
        bool defaultDisabled;
        int escapes, presses;
        bool consumed;
    };

    const juce::KeyPress command ('x', juce::ModifierKeys::commandModifier, 0);
    const std::vector<Row> rows {
        { "Escape runs the close action", juce::KeyPress (juce::KeyPress::escapeKey), false, 1, 0, true },
        { "Return presses the default button", juce::KeyPress (juce::KeyPress::returnKey), false, 0, 1, true },
        { "Return leaves a disabled default button alone", juce::KeyPress (juce::KeyPress::returnKey), true, 0, 0, true },
        { "Delete stops here", juce::KeyPress (juce::KeyPress::deleteKey), false, 0, 0, true },
        { "a command stops here", command, false, 0, 0, true },
        { "a letter stops here", juce::KeyPress ('a'), false, 0, 0, true },
        { "Tab goes on to move between the content's fields", juce::KeyPress (juce::KeyPress::tabKey), false, 0, 0, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        OverlayFixture f;
        auto& overlay = f.editor.dialogOverlay;
        juce::Component content;
        kv::Button apply { 1 };
        int escapes = 0, presses = 0;
        apply.disabled = row.defaultDisabled;
        apply.onClick = [&] { ++presses; };

        overlay.showDialog (content, 300.0f, 120.0f, "Edit Box Content", false);
        // These two are set for each showing, after showDialog, because hideDialog drops them. The
        // dialog holds a plain pointer to the button, which therefore has to live until the dialog
        // is hidden.
        overlay.onEscapeKey = [&] { ++escapes; };
        overlay.defaultButton = &apply;

        EXPECT_EQ (overlay.keyPressed (row.key), row.consumed);
        EXPECT_EQ (escapes, row.escapes);
        EXPECT_EQ (presses, row.presses);

        overlay.hideDialog();
        EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "no dialog, no keys";
        EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        EXPECT_EQ (escapes, row.escapes) << "the key actions go with the dialog";
        EXPECT_EQ (presses, row.presses);
    }
}

// The layer that takes the keys: the alert over the dialog over the older modal layer over
// nothing; a drop-down's list is not one.
TEST (KeyLayer, TheAlertAboveTheDialogAboveTheWindow)
{
    OverlayFixture f;
    auto& panel = f.editor.place (std::make_unique<juce::Component>(), { 0, 0, 800, 600 });
    juce::Component dialogContent, popup;

    EXPECT_EQ (kv::findKeyLayer (panel), nullptr);
    f.editor.widgetOverlay.open (popup, { 10.0f, 10.0f, 100.0f, 100.0f });
    EXPECT_EQ (kv::findKeyLayer (panel), nullptr);
    f.editor.widgetOverlay.close();

    f.editor.dialogOverlay.showDialog (dialogContent, 300.0f, 120.0f, "Project Settings", false);
    EXPECT_EQ (kv::findKeyLayer (panel), &f.editor.dialogOverlay);
    EXPECT_EQ (kv::findKeyLayer (f.editor), &f.editor.dialogOverlay) << "from the editor itself";

    f.editor.alertOverlay.showConfirm ("Clear Cache", "Delete the cached files?", "Clear", [] (bool) {});
    EXPECT_EQ (kv::findKeyLayer (panel), &f.editor.alertOverlay);
    EXPECT_TRUE (f.editor.alertOverlay.keyPressed (juce::KeyPress ('a'))) << "every key stops at the alert";
    EXPECT_TRUE (f.editor.alertOverlay.isVisible());

    // Escape reaching the layer past the alert still answers it.
    EXPECT_TRUE (f.editor.alertOverlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (f.editor.alertOverlay.isVisible());
    EXPECT_EQ (kv::findKeyLayer (panel), &f.editor.dialogOverlay);

    // A drop-down list open over the dialog goes with it (Escape may close the dialog under it).
    int listCloses = 0;
    f.editor.widgetOverlay.open (popup, { 10.0f, 10.0f, 100.0f, 100.0f });
    f.editor.widgetOverlay.onClose = [&] { ++listCloses; };
    // Hiding the dialog closes the drop-down as well and runs its onClose, although nobody pressed
    // outside it; a list left open would stand over a dialog that is gone.
    f.editor.dialogOverlay.hideDialog();
    EXPECT_EQ (kv::findKeyLayer (panel), nullptr);
    EXPECT_FALSE (f.editor.widgetOverlay.isVisible());
    EXPECT_EQ (listCloses, 1);

    // The older modal layer takes them while it shows, below a dialog.
    juce::Component older;
    older.setComponentID ("ModalsOld");
    // This layer is recognised by its component ID and counts only while visible;
    // addChildComponent adds it hidden, which is why the first lookup finds nothing.
    f.editor.addChildComponent (older);
    EXPECT_EQ (kv::findKeyLayer (panel), nullptr);
    older.setVisible (true);
    EXPECT_EQ (kv::findKeyLayer (panel), &older);
    f.editor.dialogOverlay.showDialog (dialogContent, 300.0f, 120.0f, "Project Settings", false);
    EXPECT_EQ (kv::findKeyLayer (panel), &f.editor.dialogOverlay);
    f.editor.dialogOverlay.hideDialog();
    EXPECT_EQ (kv::findKeyLayer (panel), &older);

    juce::Component alone;
    EXPECT_EQ (kv::findKeyLayer (alone), nullptr) << "outside an editor";
}

// A message left on screen never blocks the window: a press outside it (on the menu bar, say)
// goes through and closes it. A question keeps the window until it is answered.
TEST (AlertOverlay, AMessageLetsPressesOutsideItThroughAndCloses)
{
    OverlayFixture f;
    auto& overlay = f.editor.alertOverlay;
    auto& menuBar = f.editor.place (std::make_unique<juce::Component>(), { 0, 0, 800, 20 });
    f.editor.setVisible (true); // components are found only in a visible parent

    overlay.showAlert ("Error loading files", "Page: 1, box: 2, file: /a.wav");
    const auto boxCentre = overlay.alert.getBounds().getCentre();
    // When hitTest returns false JUCE goes on to the components below, so the overlay's own
    // mouseDown is not called for such a press. Closing the message has to come from
    // outsidePresses instead.
    EXPECT_FALSE (overlay.hitTest (10, 10)) << "the press reaches what lies below";
    EXPECT_TRUE (overlay.hitTest (boxCentre.x, boxCentre.y));
    EXPECT_EQ (f.editor.getComponentAt (10, 10), &menuBar);

    // The event comes from a child of the alert, so the listener leaves it alone; acting on it
    // would close the message on the press, before the button sees its click.
    overlay.outsidePresses.mouseDown (mouseAt (overlay.alert.closeButton, { 5.0f, 5.0f }));
    EXPECT_TRUE (overlay.isVisible()) << "a press on the message itself is its own";
    overlay.outsidePresses.mouseDown (mouseAt (menuBar, { 10.0f, 10.0f }));
    EXPECT_FALSE (overlay.isVisible());

    std::vector<bool> answers;
    overlay.showConfirm ("Apply Tempo", "Change 3 loops?", "Apply", [&] (bool ok) { answers.push_back (ok); });
    EXPECT_TRUE (overlay.hitTest (10, 10));
    overlay.outsidePresses.mouseDown (mouseAt (menuBar, { 10.0f, 10.0f }));
    EXPECT_TRUE (overlay.isVisible()) << "a question waits for its answer";
    EXPECT_TRUE (answers.empty());
}

TEST (AlertOverlay, LaysItselfOutAgainForANewSize)
{
    OverlayFixture f;
    auto& overlay = f.editor.alertOverlay;
    overlay.showAlert ("Error", "First");
    // The alert has been laid out once at its first size. Changing the size between two showings
    // proves that showAlert places the buttons again and does not keep their first positions.
    overlay.contentBounds.setSize (400.0f, 220.0f);
    overlay.showAlert ("Error", "Second");

    const auto& alert = overlay.alert;
    EXPECT_EQ (alert.getWidth(), 400);
    EXPECT_EQ (alert.closeButton.getX(), (int) ((400.0f - alert.buttonWidth) * 0.5f));
    EXPECT_EQ (alert.closeButton.getBottom(), (int) (220.0f - alert.margin)) << "the button row follows the new height";
}

TEST (AlertOverlay, ConfirmationCallbackMayAskTheNextQuestion)
{
    OverlayFixture f;
    auto& overlay = f.editor.alertOverlay;
    std::vector<juce::String> log;

    // The second question replaces the stored callback while the first is still running; that
    // "first done" is logged afterwards shows that the first has been kept alive. The close button
    // then answers the second one, not the first.
    overlay.showConfirm ("First", "One?", "Yes", [&] (bool ok)
    {
        log.push_back (juce::String ("first ") + (ok ? "yes" : "no"));
        overlay.showConfirm ("Second", "Two?", "Yes", [&] (bool again) { log.push_back (juce::String ("second ") + (again ? "yes" : "no")); });
        log.push_back ("first done");
    });

    click (overlay.alert.confirmButton, { 5.0f, 5.0f });
    EXPECT_TRUE (overlay.isVisible());
    click (overlay.alert.closeButton, { 5.0f, 5.0f });
    EXPECT_EQ (log, (std::vector<juce::String> { "first yes", "first done", "second no" }));
}

TEST (AlertOverlay, ThemeSwitchRestylesTheMessage)
{
    OverlayFixture f;
    auto& overlay = f.editor.alertOverlay;
    overlay.showAlert ("Title", "Message");
    // Each colour check follows a paint, which lets the widgets take over the current theme. The
    // text is checked at the end, because restyling must not reset it.
    velmor::test::paintToImage (f.editor);
    const auto darkText = overlay.alert.messageEditor.findColour (juce::TextEditor::textColourId);
    EXPECT_EQ (darkText, kv::Themes::getInstance().dark.textColour);

    velmor::test::ScopedTheme light ("Light");
    velmor::test::paintToImage (f.editor);
    EXPECT_EQ (overlay.alert.messageEditor.findColour (juce::TextEditor::textColourId), light.theme.textColour);
    EXPECT_EQ (overlay.alert.messageEditor.getText(), "Message");
}

} // namespace
