/*
 * Drives the plugin's editor on a real processor and checks its layers, size, window position,
 * keyboard focus, spinner, start-up timer and dialogs. A test usually sets a settings property or
 * sends a modal event, runs the message loop because many reactions are posted, then reads the
 * editor's members. Tests that need a real window return early unless the run has a display of its
 * own. The window scale is global to the desktop, so tests that change it leave it at 10000. An
 * editor refers to its processor and has to be destroyed first.
 */
#include "app/PluginEditor.h"
#include "app/DisplayRefresh.h"
#include "project/StateText.h"
#include "state/Ids.h"

#include "app/HttpStub.h"
#include "samples/SampleFixtures.h"
#include "samples/SampleTools.h"
#include "support/MessagePump.h"
#include "support/OwnDisplay.h"
#include "support/ProjectFixture.h"
#include "support/TestHome.h"
#include "ui/main/GridTestRig.h"
#include "ui/widgets/WidgetTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace velmor::test;

// Owns a processor and its editor for the length of one test, without putting them in a window.
struct Editor
{
    Editor() { editor = std::make_unique<ZBAudioProcessorEditor> (processor); }
    // The editor goes first, then the message loop runs briefly while the processor still lives,
    // so calls the editor left posted find a valid processor.
    ~Editor() { editor.reset(); pumpMessages (5); }

    /** Sets a settings property and lets the posted reaction run. */
    void set (const juce::Identifier& id, const juce::var& value)
    {
        processor.settings.setProperty (id, value, nullptr);
        pumpMessages (20);
    }

    ZBAudioProcessor processor;
    std::unique_ptr<ZBAudioProcessorEditor> editor;
};

TEST (PluginEditor, LayersStackAboveThePanel)
{
    Editor e;
    auto& ed = *e.editor;
    EXPECT_EQ (ed.getComponentID(), "PluginEditor");

    // Child order is drawing order: index 0 lies at the back, the last entry in front. The alert
    // layer therefore covers the spinner, and the spinner covers the dialogs.
    const std::vector<juce::Component*> expected { &ed.controllerPanelEditor, &ed.modalsOld, &ed.dialogOverlay,
                                                   &ed.widgetOverlay, &ed.spinner, &ed.alertOverlay };
    // An assertion and not an expectation, as the loop indexes the expected list with the editor's
    // own child count.
    ASSERT_EQ (ed.getNumChildComponents(), (int) expected.size());
    for (int i = 0; i < ed.getNumChildComponents(); ++i)
        EXPECT_EQ (ed.getChildComponent (i), expected[(size_t) i]) << i;

    // The legacy layer shows only while it has a window open.
    EXPECT_FALSE (ed.modalsOld.isVisible());
    EXPECT_EQ (ed.modalsOld.getBounds(), ed.getLocalBounds());

    // These layers start hidden but already cover the whole editor, so showing one needs no layout
    // first.
    for (auto [layer, id] : { std::pair<juce::Component*, const char*> { &ed.widgetOverlay, "WidgetOverlay" },
                              { &ed.dialogOverlay, "DialogOverlay" }, { &ed.alertOverlay, "AlertOverlay" } })
    {
        EXPECT_EQ (layer->getComponentID(), id);
        EXPECT_FALSE (layer->isVisible()) << id;
        EXPECT_EQ (layer->getBounds(), ed.getLocalBounds()) << id;
    }
}

// The expected width is checked after a panel switch. Setting the type to the value it already has
// would notify nobody, so each step goes to 3 and back to 1 to have the panel shown again.
TEST (PluginEditor, SizeFollowsThePanelAndTheRightHandFlags)
{
    Editor e;
    auto& ed = *e.editor;
    EXPECT_EQ (ed.getBounds().getWidth(), 603);
    EXPECT_EQ (ed.getBounds().getHeight(), 687);

    for (auto flag : { id_boxEdited, id_pageEdited, id_timelineActive, id_mediaExplorerActive })
    {
        e.processor.settings.setProperty (flag, true, nullptr);
        e.set (id_panelType, 3);
        e.set (id_panelType, 1);
        EXPECT_EQ (ed.getWidth(), 1077) << flag.toString();
        // Cleared before the next flag is tried, so each of them is shown to widen the window from
        // 603 to 1077 alone.
        e.processor.settings.setProperty (flag, false, nullptr);
        e.set (id_panelType, 3);
        e.set (id_panelType, 1);
        EXPECT_EQ (ed.getWidth(), 603) << flag.toString();
    }

    e.set (id_panelType, 2);
    EXPECT_EQ (ed.getBounds().getWidth(), 700);
    EXPECT_EQ (ed.getBounds().getHeight(), 400);
    EXPECT_EQ (ed.getChildComponent (0), &ed.instrumentPanelEditor);

    // "Dev Panel" and "Developer Tools" have no panel of their own: the panel on screen stays,
    // with its way back ("Controller Panel" in the list or in the Developer menu).
    e.set (id_panelType, 4);
    EXPECT_EQ (ed.getWidth(), 700) << "no panel of its own: the size stays";
    EXPECT_EQ (ed.getChildComponent (0), &ed.instrumentPanelEditor);
    EXPECT_TRUE (ed.instrumentPanelEditor.isVisible());

    // The same again from the other panel: type 4 now has to leave the 603 wide controller panel
    // in place, where above it left the 700 wide instrument panel.
    e.set (id_panelType, 1);
    e.set (id_panelType, 4);
    EXPECT_EQ (ed.getWidth(), 603);
    EXPECT_EQ (ed.getChildComponent (0), &ed.controllerPanelEditor);
    EXPECT_TRUE (ed.controllerPanelEditor.isVisible());
    EXPECT_TRUE (ed.controllerPanelEditor.padGrid.active) << "the grid keeps playing";

    e.set (id_panelType, 1);
    EXPECT_EQ (ed.getChildComponent (0), &ed.controllerPanelEditor);
}

// A handler that stayed subscribed after the panel was hidden would act twice once the panel came
// back. Three rounds would let such leftovers add up.
TEST (PluginEditor, PanelSwitchesNeverDoubleTheGridSubscriptions)
{
    Editor e;
    auto& grid = e.editor->controllerPanelEditor.padGrid;
    auto& toolbar = e.editor->controllerPanelEditor.leftToolbar;
    auto& context = e.processor.context;

    for (int round = 0; round < 3; ++round)
    {
        e.set (id_panelType, 2);
        // -1 marks a subscription that isn't held. With the instrument panel shown the grid must
        // hold none of these, and both tickers must stand still.
        for (int id : { grid.launchpadSubscription, grid.pageModelSubscription, grid.playerSubscription,
                        grid.positionSubscription, grid.modalSubscription })
            EXPECT_EQ (id, -1);
        EXPECT_FALSE (grid.active);
        EXPECT_FALSE (grid.ticker.isStarted());
        EXPECT_FALSE (toolbar.ticker.isStarted());

        e.set (id_panelType, 1);
        EXPECT_TRUE (grid.active);
        EXPECT_EQ (grid.ticker.getInterval(), 50);
        EXPECT_EQ (toolbar.ticker.getInterval(), 200);
        for (int id : { grid.launchpadSubscription, grid.pageModelSubscription, grid.playerSubscription,
                        grid.positionSubscription, grid.modalSubscription })
            EXPECT_NE (id, -1);

        // One grid handler per bus: a press is held once, a deselect announces one change.
        grid.pressedPads.clear();
        // The press is published on the bus and not handed to the grid, so every handler still
        // subscribed there would add pad 5 to the list.
        LaunchpadEvent press { LaunchpadEvent::padPress, 5, 127, 0 };
        context.launchpadInEvents.publish (press);
        EXPECT_EQ (std::count (grid.pressedPads.begin(), grid.pressedPads.end(), 5), 1) << "round " << round;

        int changes = 0;
        const auto counter = context.modalEvents.subscribe ([&] (ModalTypes type, juce::var) {
            changes += type == ModalTypes::projectChanged ? 1 : 0;
        });
        e.processor.sendEditMsg (EditMessage::editDeselect);
        // The handler refers to the local counter, so it has to leave the bus before the round
        // ends.
        context.modalEvents.unsubscribe (counter);
        EXPECT_EQ (changes, 1) << "round " << round;
    }
}

TEST (PluginEditor, ZoomIsHeldToItsRange)
{
    Editor e;
    // The stored number is the zoom times 10000, held between 0.75 and 5: 15000 gives 1.5, 0 and
    // -5 give 0.75, and 900000 would be 90 but gives 5.
    for (auto [stored, zoom] : { std::pair { 15000, 1.5f }, { 10000, 1.0f }, { 0, 0.75f }, { -5, 0.75f }, { 900000, 5.0f } })
    {
        e.set (id_windowScale, stored);
        EXPECT_FLOAT_EQ (e.editor->getZoom(), zoom) << stored;
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), zoom) << stored;
    }
    // The desktop's scale factor outlives the editor and would change the sizes later tests see.
    e.set (id_windowScale, 10000);
}

TEST (PluginEditor, WindowsAboveTheScreenTopMoveDown)
{
    struct Row
    {
        int x, y, frameTop;
        float scale;
        juce::Point<int> expected;
    };

    // The frame height is divided by the scale: 28 / 1.5 = 18.67, so 19 is expected. At y 28 a
    // window under a 28 high frame is left alone, even at x -10. At y 10 it moves down and x rises
    // to 0, while at y -40 only y changes.
    const std::vector<Row> rows {
        { -10, -40, 28, 1.0f, { -10, 28 } },
        { -10, 10, 28, 1.0f, { 0, 28 } },
        { -10, 28, 28, 1.0f, { -10, 28 } },
        { 40, -40, 28, 1.5f, { 40, 19 } },
        { 40, 0, 20, 1.0f, { 40, 20 } },
    };

    for (const auto& row : rows)
    {
        // A plain component that is never shown is enough, as only its bounds are read and set.
        juce::Component window;
        window.setBounds (row.x, row.y, 300, 200);
        ZBAudioProcessorEditor::fixWindowPosition (window, row.frameTop, row.scale);
        EXPECT_EQ (window.getPosition(), row.expected) << row.x << ", " << row.y;
        EXPECT_EQ (window.getWidth(), 300);
    }
}

TEST (PluginEditor, WindowsPastTheScreenEdgesMoveBackOntoIt)
{
    struct Row
    {
        const char* what;
        // The content without its frame. The frame is added outside it, so the content has to keep
        // the frame's width away from the edges of the area.
        juce::Rectangle<int> window;
        juce::BorderSize<int> frame;
        juce::Rectangle<int> area;
        juce::Point<int> expected;
    };

    const juce::Rectangle<int> screen (0, 0, 1400, 900);
    const juce::BorderSize<int> none, titleBar (28, 4, 4, 4);

    // Worked from the rows: the widened window would end at 399 + 1077 = 1476, past 1400, so x
    // becomes 1400 - 1077 = 323, or 319 with a 4 wide frame at the right. Past the bottom y
    // becomes 900 - 4 - 687 = 209. A window too large for the area starts at its left or top edge
    // plus the frame, as in 4 or 28. One that only hangs out at the left stays at -10.
    const std::vector<Row> rows {
        { "centred, then widened", { 399, 100, 1077, 687 }, none, screen, { 323, 100 } },
        { "widened, with a frame", { 399, 100, 1077, 687 }, titleBar, screen, { 319, 100 } },
        { "inside the area", { 399, 100, 603, 687 }, titleBar, screen, { 399, 100 } },
        { "touching the right edge", { 323, 100, 1077, 687 }, none, screen, { 323, 100 } },
        { "wider than the area", { 100, 50, 1600, 600 }, titleBar, screen, { 4, 50 } },
        { "partly left of the area", { -10, 100, 603, 687 }, none, screen, { -10, 100 } },
        { "past the bottom", { 100, 500, 603, 687 }, titleBar, screen, { 100, 209 } },
        { "taller than the area", { 100, 300, 603, 1000 }, titleBar, screen, { 100, 28 } },
        { "past both edges", { 900, 400, 1077, 687 }, none, screen, { 323, 213 } },
        { "beside a side panel", { 200, 100, 1360, 600 }, none, { 60, 30, 1340, 870 }, { 60, 100 } },
        { "on a second screen", { 2800, 100, 1077, 687 }, none, { 1400, 0, 1920, 1080 }, { 2243, 100 } },
    };

    for (const auto& row : rows)
        EXPECT_EQ (ZBAudioProcessorEditor::positionOnScreen (row.window, row.frame, row.area), row.expected) << row.what;
}

// The box editor widens the window; it must stay on a screen narrower than the widened window.
TEST (PluginEditor, AWidenedWindowStaysOnTheScreen)
{
    // Without a display of its own the test ends here and checks nothing, as the window couldn't
    // be shown.
    if (! onOwnDisplay())
        return;

    Editor e;
    juce::DocumentWindow window ("Velmor", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    // The window only borrows the editor, which the Editor object owns. The second argument makes
    // the window follow the editor's size, and that is how a wider panel widens the window.
    window.setContentNonOwned (e.editor.get(), true);
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // Centred while narrow, so on a screen that isn't wide enough the extra width runs past the
    // right edge.
    window.setTopLeftPosition (area.getCentreX() - window.getWidth() / 2, area.getY() + 100);
    window.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.isShowing(); }, 10000));
    pumpMessages (600);

    for (auto scale : { 10000, 7500 })
    {
        SCOPED_TRACE (scale);
        e.set (id_windowScale, scale);
        e.set (id_boxEdited, true);
        e.set (id_panelType, 3);
        e.set (id_panelType, 1);
        ASSERT_EQ (e.editor->getWidth(), ControllerPanelEditor::fullWidth);

        // Read again after the change of scale, because the area is given in scaled units.
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        // The frame is known only once the window system has reported it; until then the bounds
        // alone are compared.
        const auto frame = window.getPeer()->getFrameSizeIfPresent();
        const auto framed = frame ? frame->addedTo (window.getBounds()) : window.getBounds();
        EXPECT_GE (framed.getX(), screen.getX());
        EXPECT_GE (framed.getY(), screen.getY());
        // Either the right edge fits, or the window is too wide for the screen and has to start at
        // its left edge.
        EXPECT_TRUE (framed.getRight() <= screen.getRight() || framed.getX() == screen.getX())
            << framed.toString() << " on " << screen.toString();

        // Back to the narrow panel in the middle, so the next scale starts from the same
        // situation.
        e.set (id_boxEdited, false);
        e.set (id_panelType, 3);
        e.set (id_panelType, 1);
        window.setTopLeftPosition (screen.getCentreX() - window.getWidth() / 2, screen.getY() + 100);
    }

    e.set (id_windowScale, 10000);
    // Takes the editor out of the window while both still exist.
    window.clearContentComponent();
}

TEST (PluginEditor, DisplaysWithoutARefreshRateAreTakenAsCommonDisplays)
{
    // An empty optional stands for a display that reports no rate, which is a different case from
    // one that reports 0.
    struct Row { std::optional<double> reported; double taken; const char* what; };
    const Row rows[] { { {}, assumedRefreshRateHz, "none reported (a virtual X server)" },
                       { 0.0, assumedRefreshRateHz, "zero reported (some VNC setups)" },
                       { 59.94, 59.94, "a display's own rate stays" },
                       { 144.0, 144.0, "a fast display's too" } };

    juce::Array<juce::Displays::Display> displays;

    for (const auto& row : rows)
    {
        juce::Displays::Display display;
        display.verticalFrequencyHz = row.reported;
        displays.add (display);
    }

    // Changes the displays in place and keeps their order, so index i still belongs to row i
    // below.
    fillUnknownRefreshRates (displays);

    for (int i = 0; i < displays.size(); ++i)
        EXPECT_EQ (displays[i].verticalFrequencyHz, rows[i].taken) << rows[i].what;
}

// JUCE repaints a window from a timer at its display's rate, 100 Hz where the display reports
// none, idle or not. A change of scale has the desktop list its displays again.
TEST (PluginEditor, TheEditorFillsInTheRateOfAVirtualDisplayAtEveryScale)
{
    if (! onOwnDisplay())
        return;

    // Xvfb reports none: the rate the window reads is ours (or the server's own, should it
    // report one), never JUCE's fallback.
    const auto primaryRate = [] { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->verticalFrequencyHz.value_or (0.0); };

    Editor e;
    EXPECT_GE (primaryRate(), 1.0);

    for (auto scale : { 7500, 10000 })
    {
        e.set (id_windowScale, scale);
        EXPECT_GE (primaryRate(), 1.0) << scale;
    }
}

TEST (PluginEditor, ConfirmationAndAlertHooks)
{
    Editor e;
    auto& alert = e.editor->alertOverlay.alert;
    std::vector<bool> answers;

    // Both buttons have to close the alert and call the callback once, with true for the confirm
    // button and false for the other.
    for (bool confirm : { true, false })
    {
        e.processor.confirm ("Delete", "Delete the box?", "Delete", [&] (bool yes) { answers.push_back (yes); });
        ASSERT_TRUE (e.editor->alertOverlay.isVisible());
        const int w = alert.getWidth();
        // Two buttons 90 wide with a gap of 10 around the middle: the left one runs from w / 2 -
        // 95 to w / 2 - 5, the right one starts at w / 2 + 5.
        EXPECT_EQ (alert.confirmButton.getBounds(), juce::Rectangle<int> (w / 2 - 95, 115, 90, 25));
        EXPECT_EQ (alert.closeButton.getBounds(), juce::Rectangle<int> (w / 2 + 5, 115, 90, 25));
        EXPECT_EQ (alert.confirmButton.text, "Delete");
        EXPECT_EQ (alert.closeButton.text, "Cancel");

        auto& button = confirm ? alert.confirmButton : alert.closeButton;
        click (button, { 5.0f, 5.0f });
        EXPECT_FALSE (e.editor->alertOverlay.isVisible());
    }
    EXPECT_EQ (answers, (std::vector<bool> { true, false }));

    e.processor.alert ("Samples Skipped", "Too long");
    EXPECT_TRUE (e.editor->alertOverlay.isVisible());
    // A message offers no choice, so the confirm button is hidden and the other one moves to the
    // middle with the text "Close".
    EXPECT_FALSE (alert.confirmButton.isVisible());
    EXPECT_EQ (alert.closeButton.text, "Close");
    EXPECT_EQ (alert.closeButton.getX(), (alert.getWidth() - 90) / 2);
    click (alert.closeButton, { 5.0f, 5.0f });
    EXPECT_FALSE (e.editor->alertOverlay.isVisible());
    EXPECT_EQ (answers.size(), 2u) << "an alert calls no callback";

    const auto& overlayBounds = e.editor->getLocalBounds();
    // One pixel of tolerance covers the rounding when the spare width is odd.
    EXPECT_NEAR (alert.getBounds().getCentre().x, overlayBounds.getCentre().x, 1);
}

/** A click at editor point `p` where the window system would deliver it: to the component the
    editor finds there. Returns that component. */
juce::Component* clickInEditor (ZBAudioProcessorEditor& editor, juce::Point<int> p)
{
    // Finds the frontmost visible component at the point, so a layer lying over a button gets the
    // click in its place. It is null when the point is outside the editor.
    auto* target = editor.getComponentAt (p);

    if (target != nullptr)
        click (*target, target->getLocalPoint (&editor, p).toFloat());

    return target;
}

// A question that comes while a load shows the spinner (a project handed over by a later launch,
// say) lies above it: its buttons take the clicks, whichever panel was shown meanwhile. They were
// drawn dimmed under the spinner, which took every click until the load ended.
TEST (PluginEditor, AQuestionAskedWhileTheSpinnerShowsIsAnsweredWithTheMouse)
{
    Editor e;
    auto& ed = *e.editor;
    ed.setVisible (true);   // as in its window
    auto& alert = ed.alertOverlay.alert;
    juce::var loading (new juce::DynamicObject());
    loading.getDynamicObject()->setProperty ("title", "Loading samples");
    loading.getDynamicObject()->setProperty ("message", "Please wait...");

    // What happens before the spinner shows. A panel switch or a zoom could change the order of
    // the editor's children, so the order is checked after each.
    struct Row { const char* shows; std::function<void()> before; };
    const Row rows[] {
        { "the spinner shown first", [] {} },
        { "after the instrument panel and back", [&] { e.set (id_panelType, 2); e.set (id_panelType, 1); } },
        { "after a zoom", [&] { e.set (id_windowScale, 12500); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.shows);
        row.before();
        e.processor.context.modalEvents.next (ModalTypes::spinnerShow, loading);
        ASSERT_TRUE (ed.spinner.isVisible());
        // A higher child index lies further in front.
        EXPECT_GT (ed.getIndexOfChildComponent (&ed.alertOverlay), ed.getIndexOfChildComponent (&ed.spinner));

        std::vector<bool> answers;

        for (bool agree : { true, false })
        {
            e.processor.askToConfirm ("Open Project", "Discard your changes?", "OK", [&] (bool yes) { answers.push_back (yes); });
            auto& button = agree ? alert.confirmButton : alert.closeButton;
            // The button's centre in the editor's coordinates, since the click is aimed at the
            // editor and not at the button.
            const auto centre = ed.getLocalPoint (&button, button.getLocalBounds().getCentre());
            auto* clicked = clickInEditor (ed, centre);

            // The frontmost component may be a child inside the button, which counts as a hit as
            // well.
            EXPECT_TRUE (clicked == &button || button.isParentOf (clicked)) << (clicked != nullptr ? clicked->getName() : "nothing");
            EXPECT_FALSE (ed.alertOverlay.isVisible());
        }

        EXPECT_EQ (answers, (std::vector<bool> { true, false }));

        // A message is closed the same way.
        e.processor.showAlert ("Samples Skipped", "Too long");
        clickInEditor (ed, ed.getLocalPoint (&alert.closeButton, alert.closeButton.getLocalBounds().getCentre()));
        EXPECT_FALSE (ed.alertOverlay.isVisible());
        EXPECT_TRUE (ed.spinner.isVisible()) << "the load goes on";

        // Hidden again, so the next row shows the spinner anew after its own preparation.
        e.processor.context.modalEvents.next (ModalTypes::spinnerHide);
    }

    e.set (id_windowScale, 10000);
}

// Files dropped from the file manager onto the pads while an earlier drop is still loaded or
// analysed, the busy spinner over the window: each lands on its pad, the loop analysed. The
// spinner took the second drop, which was lost without a word.
TEST (PluginEditor, AFileDroppedWhileTheLastDropIsLoadedOrAnalysedLandsToo)
{
    if (! onOwnDisplay())
        return;

    // Each title stands for one phase of the first drop. The second drop is made when a spinner
    // with that title shows, so both phases get their turn with a new editor.
    for (const juce::String during : { PadFileDrop::analyzingTitle, PadFileDrop::loadingTitle })
    {
        SCOPED_TRACE ("the second drop while \"" + during + "\" shows");
        Editor e;
        auto& ed = *e.editor;
        auto& grid = ed.controllerPanelEditor.padGrid;
        auto& context = e.processor.context;
        juce::DocumentWindow window { "Velmor", juce::Colours::black, 0 };
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (&ed, true);
        window.setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return grid.isShowing() && window.getPeer() != nullptr; }, 20000));

        TempFolder folder;
        // The first file lasts 16000 / 8000 = 2 seconds and ends up as a loop, the second half a
        // second and ends up as a one-shot.
        const auto loop = writeAudio (folder / "loop_safari.wav", 1, 8000.0, 16000, sine (300.0, 8000.0), {}, 16);
        const auto kick = writeAudio (folder / "kick_tek.aiff", 1, 8000.0, 4000, sine (300.0, 8000.0), {}, 16);

        // Through the window's peer, as X hands a drop over.
        const auto drop = [&] (int pad, const juce::File& file)
        {
            juce::ComponentPeer::DragInfo info;
            info.files = { file.getFullPathName() };
            // A point 30 pixels inside the pad's cell, converted from the grid to the window,
            // because the peer works in window coordinates.
            info.position = window.getLocalPoint (&grid, GridGeometry::cellOrigin (pad) + juce::Point<int> (30, 30));
            window.getPeer()->handleDragMove (info);
            window.getPeer()->handleDragDrop (info);
        };

        bool second = false;
        const auto id = context.modalEvents.subscribe ([&] (ModalTypes type, juce::var payload)
        {
            // std::exchange returns the old value and sets the flag, so only the first matching
            // spinner makes the second drop. It stands last in the condition, so a spinner with
            // another title leaves the flag alone.
            if (type == ModalTypes::spinnerShow && payload["title"].toString() == during && ! std::exchange (second, true))
            {
                EXPECT_TRUE (ed.spinner.isVisible());
                // Dropped from inside the spinner event, so the first drop is certainly still
                // being worked on.
                drop (9, kick);
            }
        });

        drop (7, loop);

        auto& loader = e.processor.samplePlayer.sampleLoader;
        // Box ids on the first page are the pad number plus one: pad 7 is box 8 and pad 9 is box
        // 10.
        const auto type = [&] (int boxId) { return BoxObjects::getType (BoxObjects::getBoxById (context.data, boxId)); };
        // Loading, dropping and analysing end at different times, so all of them have to be quiet.
        // The sample tools may not exist yet, which counts as quiet.
        const auto idle = [&]
        {
            return ! ed.spinner.isVisible() && ! loader.busy.load() && ! grid.drop.isBusy()
                && (grid.sampleTools == nullptr || ! grid.sampleTools->running.load());
        };

        // Being idle isn't enough, as it can also hold between two steps of the work. The boxes
        // must have their types as well.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return idle() && type (8) == 6 && type (10) != 0; }, 30000));
        pumpPostedCalls();
        // The posted calls just run may have started more work, so the wait is repeated.
        EXPECT_TRUE (pumpMessagesUntil (idle, 30000));
        // The handler refers to locals of this round and must not outlive them.
        context.modalEvents.unsubscribe (id);

        EXPECT_TRUE (second);
        EXPECT_EQ (type (8), 6) << "the loop on pad 7, analysed";
        EXPECT_TRUE (BoxObjects::getBoxById (context.data, 8)[id_filePath].toString().endsWith ("loop_safari.wav"));
        EXPECT_EQ (type (10), 5) << "the one-shot on pad 9";
        EXPECT_TRUE (BoxObjects::getBoxById (context.data, 10)[id_filePath].toString().endsWith ("kick_tek.aiff"));
        EXPECT_FALSE (ed.alertOverlay.isVisible()) << "nothing to report";
        window.clearContentComponent();
    }
}

/** The editor in a window of its own on the test's display, the page editor open over three
    note boxes (pads 0 to 2, colours 3, 4, 5); keys reach it through the window's peer, as X
    delivers them. */
struct PageEditorWindow
{
    // Members are built in the order they are declared, so the editor, the references into it and
    // the window all exist when this body runs. The boxes are set before the page editor opens, so
    // it opens over a filled page.
    PageEditorWindow()
    {
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (e.editor.get(), true);
        window.setVisible (true);

        for (int pad : { 0, 1, 2 })
            setBox (context, BoxObjects::boxId (0, pad),
                    { { id_type, 1 }, { id_id, BoxObjects::boxId (0, pad) }, { id_name, "n" }, { id_color, 3 + pad } });

        context.modalEvents.next (ModalTypes::pageEditorOpen);
    }

    // The window doesn't own the editor and has to let go of it before the members are destroyed.
    ~PageEditorWindow() { window.clearContentComponent(); }

    // Keys need a peer and a showing page editor, so each test asserts this before it presses one.
    bool ready() { return pumpMessagesUntil ([&] { return page.isShowing() && window.getPeer() != nullptr; }, 20000); }

    /** Every posted call made so far (and the calls those made) has run. */
    void settle() { pumpPostedCalls(); }

    // The peer hands the key to the component with the focus, as with a real key press. What the
    // key posts has run when this returns.
    void press (const juce::KeyPress& key)
    {
        window.getPeer()->handleKeyPress (key);
        settle();
    }

    bool focus (juce::Component& c)
    {
        // Asks for the focus again on each pass, since a request made before the window system has
        // activated the window can go unanswered.
        return pumpMessagesUntil ([&] { c.grabKeyboardFocus(); return c.hasKeyboardFocus (false); });
    }

    // The content of pads 0 to 5 as text, to be compared before and after a key. The pads next to
    // the three filled ones are included, so a change there shows too.
    juce::String boxes() const
    {
        juce::String text;

        for (int pad = 0; pad < 6; ++pad)
            text << juce::JSON::toString (BoxObjects::getBox (context.data, 0, pad), true) << ";";

        return text;
    }

    /** What each key would change: the three boxes selected, pad 1 on the clipboard (Ctrl+C
        through the window), a step to undo (pad 0 had colour 3) and one to redo (pad 2 colour 8). */
    void arm()
    {
        // Only pad 1 is selected for the copy. The page editor has to have the focus, or Ctrl+C
        // wouldn't reach it.
        selectCells (context, 1, 0, 1, 0);
        page.updateButtonStatuses();
        focus (page);
        press (juce::KeyPress ('C', juce::ModifierKeys::commandModifier, 0));
        selectCells (context, 0, 0, 2, 0);
        // Both stacks are emptied first, so one undo and one redo lead exactly to the states
        // prepared here.
        context.undoRedo.undoStack.clear();
        context.undoRedo.redoStack.clear();
        setBox (context, BoxObjects::boxId (0, 0), { { id_color, 3 } });
        // Saved while pad 0 has colour 3. It gets 7 right after, so an undo would visibly bring 3
        // back.
        context.undoRedo.saveState (context.data);
        setBox (context, BoxObjects::boxId (0, 0), { { id_color, 7 } });
        // Going through JSON text makes a deep copy, so setting colour 8 for the redo state leaves
        // the live boxes alone.
        auto redo = juce::JSON::parse (juce::JSON::toString (context.data));
        BoxObjects::getBox (redo, 0, 2).getDynamicObject()->setProperty (id_color, 8);
        context.undoRedo.redoStack.push_back (redo);
        page.updateButtonStatuses();
    }

    Editor e;
    Context& context = e.processor.context;
    ControllerPanelEditor& panel = e.editor->controllerPanelEditor;
    PageEditor& page = panel.pageEditor;
    juce::DocumentWindow window { "Velmor", juce::Colours::black, 0 };
};

// While a dialog or an alert shows, the keys go to it and nowhere else: none of the page
// editor's keys changes a box behind it, wherever the focus was left, and Escape closes it.
TEST (PluginEditor, KeysPressedWithADialogOrAlertOpenChangeNoBox)
{
    if (! onOwnDisplay())
        return;

    PageEditorWindow w;
    ASSERT_TRUE (w.ready());
    auto& overlays = *w.e.editor;
    const auto beat = juce::JSON::parse (R"({ "y": "Groove", "b": "Verse", "c": "1" })");

    // A way to open something over the page editor, and the component that has to show and take
    // the keys then.
    struct Layer
    {
        const char* what;
        std::function<void()> open;
        juce::Component& layer;
    };

    // The last three open through an event whose effect is posted, so they settle before they are
    // checked. The others have to be visible as soon as their call returns.
    const std::vector<Layer> layers {
        { "Edit Box Content", [&] { w.e.processor.modals.openEditBoxDialog(); }, overlays.dialogOverlay },
        { "Convert Loop Tempo", [&] { w.e.processor.modals.openChangeTempoDialog(); }, overlays.dialogOverlay },
        { "Project Settings", [&] { w.e.processor.modals.openSettingsDialog(); }, overlays.dialogOverlay },
        { "a message", [&] { w.e.processor.alert ("Save Metadata", "1 file failed to save metadata."); }, overlays.alertOverlay },
        { "a question", [&] { w.e.processor.confirm ("Save Metadata", "Save metadata to 3 selected files?", "Save", [] (bool) {}); },
          overlays.alertOverlay },
        { "the load-beat dialog", [&] { w.context.modalEvents.next (ModalTypes::loadBeatShow); w.settle(); }, overlays.modalsOld },
        { "the save-beat dialog", [&] { w.context.modalEvents.next (ModalTypes::saveBeatShow, beat); w.settle(); }, overlays.modalsOld },
        { "the JSON view", [&] { w.context.modalEvents.next (ModalTypes::textModalShow, "{ \"type\": 1 }"); w.settle(); },
          overlays.modalsOld },
    };

    const juce::ModifierKeys command (juce::ModifierKeys::commandModifier);
    const std::vector<std::pair<const char*, juce::KeyPress>> keys {
        { "Delete", juce::KeyPress (juce::KeyPress::deleteKey) }, { "Ctrl+X", juce::KeyPress ('X', command, 0) },
        { "Ctrl+V", juce::KeyPress ('V', command, 0) }, { "Ctrl+Z", juce::KeyPress ('Z', command, 0) },
        { "Ctrl+Y", juce::KeyPress ('Y', command, 0) },
    };

    // The ways a key could still get to the page editor: it had the focus when the layer opened,
    // it asks for the focus afterwards, or the key is passed to the panel directly.
    enum class Focus { leftOnThePageEditor, givenToThePageEditorLater, keyHandedToThePanel };

    for (const auto& layer : layers)
    {
        for (auto focus : { Focus::leftOnThePageEditor, Focus::givenToThePageEditorLater, Focus::keyHandedToThePanel })
        {
            SCOPED_TRACE (juce::String (layer.what) + ", focus case " + juce::String ((int) focus));
            // Prepared anew for each case, so that each of the keys has something it could change.
            // Without that an unchanged page would prove nothing.
            w.arm();
            const auto before = w.boxes();
            ASSERT_TRUE (w.focus (w.page)) << "as after a click on the page editor's Edit button";
            // Opened while the page editor has the focus, which is the state the layer has to take
            // over from.
            layer.open();
            ASSERT_TRUE (layer.layer.isVisible());

            if (focus == Focus::givenToThePageEditorLater)
            {
                w.page.grabKeyboardFocus();
                EXPECT_TRUE (layer.layer.hasKeyboardFocus (true)) << "the focus goes on to the layer";
            }
            else if (focus == Focus::leftOnThePageEditor)
            {
                EXPECT_TRUE (layer.layer.hasKeyboardFocus (true)) << "the layer takes the focus when it shows";
            }

            for (const auto& [name, key] : keys)
            {
                if (focus == Focus::keyHandedToThePanel)
                {
                    // The page editor returns false, so the key isn't used up there, and the panel
                    // returns true because it passed the key to the layer. Both are called
                    // directly, so the focus plays no part.
                    EXPECT_FALSE (w.page.keyPressed (key)) << name << ": not the page editor's";
                    EXPECT_TRUE (w.panel.keyPressed (key)) << name << ": the panel hands it over";
                    w.settle();
                }
                else
                {
                    w.press (key);
                }

                // Compared after each key and not once at the end, as an undo followed by a redo
                // could cancel out.
                EXPECT_EQ (w.boxes(), before) << name;
                EXPECT_TRUE (layer.layer.isVisible()) << name;
            }

            // Escape is the layer's, whichever way it came (the older layer hides on a posted request).
            if (focus == Focus::keyHandedToThePanel)
            {
                w.panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
                w.settle();
            }
            else
            {
                w.press (juce::KeyPress (juce::KeyPress::escapeKey));
            }

            EXPECT_FALSE (layer.layer.isVisible());
            EXPECT_EQ (w.boxes(), before);
        }
    }

    // With nothing over it the page editor has its keys again: Delete empties the boxes.
    w.arm();
    // The counterpart to the loops above: the same preparation and a key that now works, which
    // shows that the boxes stayed unchanged because of the layers and not because keys never
    // arrive.
    ASSERT_TRUE (w.focus (w.page));
    w.press (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return BoxObjects::getInt (BoxObjects::getBox (w.context.data, 0, 1), id_type, 0) == 0; }));
}

// A dialog under an alert takes the keys back when the alert closes.
TEST (PluginEditor, ADialogTakesTheKeysBackFromAnAlertRaisedOverIt)
{
    if (! onOwnDisplay())
        return;

    PageEditorWindow w;
    ASSERT_TRUE (w.ready());
    auto& ed = *w.e.editor;
    w.arm();
    const auto before = w.boxes();
    ASSERT_TRUE (w.focus (w.page));

    // The dialog is opened first and the question over it, so there are two layers that could
    // claim the focus.
    w.e.processor.modals.openSettingsDialog();
    w.e.processor.confirm ("Clear Cache", "Delete every cached file?", "Clear", [] (bool) {});
    // Asks for the focus on the alert itself. For the dialog further down, a focused child counts
    // as well.
    EXPECT_TRUE (ed.alertOverlay.alert.hasKeyboardFocus (false));

    w.press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (ed.alertOverlay.isVisible());
    EXPECT_TRUE (ed.dialogOverlay.isVisible()) << "Escape answered the question only";
    EXPECT_TRUE (ed.dialogOverlay.hasKeyboardFocus (true));

    // Delete shows that the keys went back to the dialog and not through to the page editor, which
    // still has boxes selected.
    w.press (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_EQ (w.boxes(), before);
    w.press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (ed.dialogOverlay.isVisible());
}

// A file chooser that closes leaves the focus on the window itself, which no child of the editor
// hears of: an alert raised meanwhile ("Export Complete", say) takes it back, and its keys.
TEST (PluginEditor, AnAlertTakesTheKeysWhenTheFocusComesBackToTheWindow)
{
    if (! onOwnDisplay())
        return;

    PageEditorWindow w;
    ASSERT_TRUE (w.ready());
    auto& ed = *w.e.editor;

    // Either key has to close a message. Each pass gives the focus to the page editor first, so
    // the alert has to win it anew.
    for (const auto& key : { juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey) })
    {
        SCOPED_TRACE (key.getTextDescription());
        ASSERT_TRUE (w.focus (w.page));
        w.e.processor.alert ("Export Complete", "Exported 13 file(s) to:\n/tmp/Songs/grid");
        ASSERT_TRUE (ed.alertOverlay.isVisible());

        // Puts the focus on the window as a closing file chooser does. The alert may take it back
        // a little later, hence the wait.
        w.window.grabKeyboardFocus();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ed.alertOverlay.alert.hasKeyboardFocus (false); }));

        w.press (key);
        EXPECT_FALSE (ed.alertOverlay.isVisible());
    }
}

TEST (PluginEditor, SpinnerCommandsShowOnceAndHideOnce)
{
    Editor e;
    auto& events = e.processor.context.modalEvents;
    auto payload = [] (const char* title, const char* message) {
        auto* o = new juce::DynamicObject();
        o->setProperty ("title", title);
        o->setProperty ("message", message);
        return juce::var (o);
    };

    events.next (ModalTypes::spinnerShow, payload ("Loading samples", "Kick.wav"));
    // Ticks by hand move the fade part of the way. A second show that started the fade again would
    // change the opacity noted here.
    e.editor->spinner.timerCallback();
    e.editor->spinner.timerCallback();
    e.editor->spinner.timerCallback();
    const auto fadedTo = e.editor->spinner.opacity;
    events.next (ModalTypes::spinnerShow, payload ("Loading samples", "Snare.wav"));

    EXPECT_TRUE (e.editor->spinner.isVisible());
    EXPECT_EQ (e.editor->spinner.opacity, fadedTo) << "one fade-in";
    EXPECT_EQ (e.editor->spinner.text, "Snare.wav");

    // The file commands send the same texts as JSON.
    events.next (ModalTypes::spinnerShow, juce::var (R"({"title": "Loading data...", "message": "Song \"A\".vlm"})"));
    EXPECT_EQ (e.editor->spinner.title, "Loading data...");
    EXPECT_EQ (e.editor->spinner.text, "Song \"A\".vlm");
    EXPECT_EQ (e.editor->spinner.opacity, fadedTo) << "still one fade-in";

    // A text that can't be parsed as an object leaves the title empty, and the spinner doesn't
    // keep the earlier one.
    events.next (ModalTypes::spinnerShow, juce::var ("not an object"));
    EXPECT_EQ (e.editor->spinner.title, "");

    events.next (ModalTypes::spinnerHide);
    // A second hide has to change nothing: both the component and the editor's own flag stay off.
    events.next (ModalTypes::spinnerHide);
    EXPECT_FALSE (e.editor->spinner.isVisible());
    EXPECT_FALSE (e.editor->spinnerVisible);
}

TEST (PluginEditor, WindowTitleNamesTheTopLevelComponent)
{
    Editor e;
    // Any top-level component will do as the window, since the title is set as its name.
    juce::Component window;
    window.addAndMakeVisible (*e.editor);
    e.processor.context.modalEvents.next (ModalTypes::windowTitle, "My Song");
    EXPECT_EQ (window.getName(), "My Song");
    window.removeChildComponent (e.editor.get());
}

// Half a second after start the window takes the name of the project the processor restored.
TEST (PluginEditor, TheFirstTitleNamesTheRestoredProject)
{
    // The extension is dropped for the title, as in "Live Set". A file called just ".vlm" would
    // have nothing left, so its name is kept whole.
    for (auto [fileName, title] : { std::pair { "Live Set.vlm", "Live Set" }, { "New Project.vlm", "New Project" }, { ".vlm", ".vlm" } })
    {
        ZBAudioProcessor processor;
        processor.settings.setProperty (id_fileName, fileName, nullptr);
        processor.settings.setProperty (id_newProjectName, StateText::newProjectNameFor (fileName), nullptr);
        juce::Component window;
        // Created after the settings are filled in, because the first title is taken from them.
        // Each row needs a new editor, as this happens once after its start.
        auto editor = std::make_unique<ZBAudioProcessorEditor> (processor);
        window.addAndMakeVisible (*editor);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return window.getName().isNotEmpty(); }, 5000));
        EXPECT_EQ (window.getName(), title);
        window.removeChildComponent (editor.get());
        // The editor has to go before the processor it refers to, with a short run of the message
        // loop in between for calls still posted.
        editor.reset();
        pumpMessages (5);
    }
}

TEST (PluginEditor, StartUpTimerRefreshesTheSpinnerThenFinishes)
{
    Editor e;
    auto& player = e.processor.samplePlayer;
    auto& loader = player.sampleLoader;
    auto& spinner = e.editor->spinner;

    juce::StringArray reports;
    // Replaces the dialog so that the test can read the report as title and text.
    e.processor.modals.openGenericTextDialog = [&] (juce::String title, juce::String text, int, int) { reports.add (title + "|" + text); };

    // These two flags stand in for a running load; the test then calls the timer's callback itself
    // and so decides when each tick happens.
    player.loadingAllSamples = true;
    loader.busy = true;

    e.editor->timerCallback();
    EXPECT_FALSE (spinner.isVisible()) << "no title yet: nothing is sent";

    loader.setTitle ("Loading samples");
    // 53 letters is the longest message shown whole. One more is cut to 50 letters plus "...",
    // which makes 53 characters again.
    const juce::String fits (std::string (53, 'a').c_str()), tooLong (std::string (54, 'b').c_str());
    loader.setMessage (fits);
    e.editor->timerCallback();
    EXPECT_EQ (spinner.text, fits);
    loader.setMessage (tooLong);
    e.editor->timerCallback();
    EXPECT_EQ (spinner.text, juce::String (std::string (50, 'b').c_str()) + "...");

    // A box whose file is missing leaves a line in the loader's report.
    setBox (e.processor.context, 3, { { id_type, 5 }, { id_id, 3 }, { id_filePath, "/nowhere/missing-kick.wav" } });
    // Loading the box directly leaves the missing file in the error log without a full load of all
    // samples.
    loader.loadBox (BoxObjects::getBoxById (e.processor.context.data, 3));
    ASSERT_TRUE (loader.getErrorLog().contains ("missing-kick"));

    e.processor.settings.setProperty (id_timelineActive, true, nullptr);
    e.processor.settings.setProperty (id_mediaExplorerActive, true, nullptr);
    // No longer busy but started: to the next tick this is a load that has finished, so it ends
    // the start-up.
    loader.busy = false;
    e.processor.loadingStarted = true;

    std::vector<int> commands;
    // Records the commands in the order they are sent; the check below covers their order as well
    // as their number.
    const auto id = e.processor.context.modalEvents.subscribe ([&] (ModalTypes t, juce::var) { commands.push_back ((int) t); });
    e.editor->timerCallback();
    e.processor.context.modalEvents.unsubscribe (id);

    EXPECT_FALSE (player.loadingAllSamples.load());
    EXPECT_FALSE (spinner.isVisible());
    EXPECT_FALSE (e.editor->isTimerRunning());
    EXPECT_EQ (commands, (std::vector<int> { 21, 26, 44 }));
    // The tick clears this flag, though it was set just before.
    EXPECT_FALSE ((bool) e.processor.settings[id_mediaExplorerActive]);
    ASSERT_EQ (reports.size(), 1) << "the loading errors are reported when start-up ends";
    EXPECT_TRUE (reports[0].startsWith ("Error loading files|"));
    EXPECT_TRUE (reports[0].contains ("missing-kick"));
}

// A first start restores no state and starts no load: the timer stops at its first tick, and the
// spinner of a start-up load (a project opened later) starts it again to finish that start-up.
TEST (PluginEditor, StartUpTimerStopsWithoutALoadAndTheLoadsSpinnerRestartsIt)
{
    Editor e;
    ASSERT_FALSE (e.processor.loadingStarted);
    e.editor->timerCallback();
    EXPECT_FALSE (e.editor->isTimerRunning());

    std::vector<std::function<void()>> retries;
    // Keeps the delayed calls in a list instead of waiting for them, so the test chooses when the
    // next attempt is made.
    e.processor.callAfterDelay = [&] (int, std::function<void()> call) { retries.push_back (std::move (call)); };
    e.processor.initModules();   // no device prepared: the processor waits for it under its spinner
    EXPECT_TRUE (e.editor->isTimerRunning());

    // The device has to be prepared before the stored attempt runs, or the processor would go on
    // waiting.
    e.processor.prepareToPlay (48000.0, 256);
    retries.back()();
    // The samples are loaded in the background, so the end of the load is awaited before the tick
    // that finishes the start-up.
    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return ! e.processor.isLoadingSamples(); }, 20000));
    e.editor->timerCallback();
    EXPECT_FALSE (e.editor->isTimerRunning());
    EXPECT_FALSE (e.editor->spinner.isVisible()) << "the start-up was finished";

    e.processor.showSpinner ("Saving", "Please wait...");
    EXPECT_FALSE (e.editor->isTimerRunning()) << "a later spinner is not a start-up";
    e.processor.releaseResources();
}

TEST (PluginEditor, StartUpWaitsWhileTheProcessorWaitsForTheAudioDevice)
{
    Editor e;
    std::vector<std::function<void()>> retries;
    e.processor.callAfterDelay = [&] (int, std::function<void()> call) { retries.push_back (std::move (call)); };
    e.processor.initModules();   // no device prepared: the processor waits for it, with its own countdown
    ASSERT_TRUE (e.processor.isLoadingSamples());
    // Noted so the check after the tick can tell whether the timer wrote its own text over the
    // processor's countdown.
    const auto countdown = e.editor->spinner.title;
    e.processor.loadingStarted = true;   // set by an earlier start that the user let go without samples

    e.editor->timerCallback();
    EXPECT_TRUE (e.editor->isTimerRunning()) << "start-up does not end while the device is awaited";
    EXPECT_TRUE (e.editor->spinner.isVisible());
    EXPECT_EQ (e.editor->spinner.title, countdown) << "the countdown is left alone";

    e.processor.prepareToPlay (48000.0, 256);
    // Runs the latest delayed call by hand in place of its delay.
    retries.back()();   // the next attempt finds the device and starts loading every box
    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return ! e.processor.isLoadingSamples(); }, 20000));
    e.editor->timerCallback();
    EXPECT_FALSE (e.editor->isTimerRunning());
    EXPECT_FALSE (e.editor->spinner.isVisible());
    e.processor.releaseResources();
}

TEST (PluginEditor, TheFirstPanelReportsTheLoadingErrorsOnce)
{
    // The processor stands alone here, because the failed load has to be in the log before an
    // editor exists to report it.
    ZBAudioProcessor processor;
    juce::StringArray reports;
    setBox (processor.context, 9, { { id_type, 5 }, { id_id, 9 }, { id_filePath, "/nowhere/missing-snare.wav" } });
    processor.samplePlayer.sampleLoader.loadBox (BoxObjects::getBoxById (processor.context.data, 9));

    // The editor's own dialog layer shows the report.
    {
        ZBAudioProcessorEditor editor (processor);
        ASSERT_TRUE (editor.dialogOverlay.isVisible());
        EXPECT_EQ (editor.dialogOverlay.dialog.title, "Error loading files");
        auto& report = editor.modalsEditor.genericTextContent;
        EXPECT_EQ (report.getParentComponent(), &editor.dialogOverlay);
        EXPECT_EQ (report.getBounds().getWidth(), 500);
        const auto text = report.textField.editor.getText();
        EXPECT_TRUE (text.startsWith ("Warning! Some files were not loaded properly. Please check if files exist.\n\n")) << text;
        EXPECT_TRUE (text.contains ("Page: 1, box: 9, file: /nowhere/missing-snare.wav")) << text;
        click (report.closeBtn, { 5.0f, 5.0f });
        EXPECT_FALSE (editor.dialogOverlay.isVisible());

        // Replaced only after the editor has been built and its own dialog has shown the report,
        // so the list collects further reports only. Showing the panel again and switching twice
        // must add none.
        processor.modals.openGenericTextDialog = [&] (juce::String title, juce::String, int, int) { reports.add (title); };
        editor.showPanel();
        processor.settings.setProperty (id_panelType, 2, nullptr);
        pumpMessages (20);
        processor.settings.setProperty (id_panelType, 1, nullptr);
        pumpMessages (20);
    }
    pumpMessages (5);
    EXPECT_TRUE (reports.isEmpty()) << "shown once";
}

TEST (PluginEditor, HooksAndLookAndFeelAreGivenBackAtDestruction)
{
    ZBAudioProcessor processor;
    {
        ZBAudioProcessorEditor editor (processor);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &editor.lookAndFeel);
        EXPECT_TRUE (processor.onThemeChanged != nullptr);
    }
    // The cast gives null when the default is no longer of the editor's type, so nothing points at
    // the destroyed look-and-feel.
    EXPECT_EQ (dynamic_cast<kv::KVLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_TRUE (processor.onThemeChanged == nullptr);
    EXPECT_TRUE (processor.modals.openCheckForUpdatesDialog == nullptr);

    bool called = false;
    // With the editor gone the hooks can still be called. The question isn't answered, so its
    // callback doesn't run, and a change of theme works without a listener.
    processor.alert ("Gone", "No editor");
    processor.confirm ("Gone", "No editor", "OK", [&] (bool) { called = true; });
    processor.setTheme ("Light");
    processor.setTheme ("Dark");
    EXPECT_FALSE (called);
    pumpMessages (5);
}
}

namespace
{
TEST (PluginEditor, UpdateVerdictReachesTheDialogWhileTheEditorLives)
{
    velmor::test::HttpStub stub;
    stub.setReply ({ 200, { { "Content-Type", "application/json" } }, R"({"versionNo":1,"version":"1.2.0"})" });

    ZBAudioProcessor processor;
    // Points the update check at the stub, so the answer set above is the one it reads.
    processor.settings.setProperty (UpdateCheck::siteProperty, "http://127.0.0.1:" + juce::String (stub.getPort()), nullptr);

    {
        ZBAudioProcessorEditor editor (processor);
        auto& menu = editor.controllerPanelEditor.menu;
        menu.checkForUpdates();   // the processor's check: its verdict goes to the editor's dialog layer
        // The worker has finished after this, but its verdict comes through the message loop,
        // which is why the dialog needs the pumping below.
        processor.updateChecker.waitForWorkers();
        ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return editor.dialogOverlay.isVisible(); }));
        EXPECT_EQ (editor.dialogOverlay.dialog.title, "Velmor is Up to Date");
        EXPECT_EQ (editor.dialogOverlay.content, &editor.modalsEditor.checkForUpdatesContent);
        EXPECT_FALSE (editor.modalsEditor.checkForUpdatesContent.downloadBtn.isVisible());

        menu.checkForUpdates();   // still on its way when the editor goes
        // The verdict is ready, but the message loop doesn't run again before the editor is
        // destroyed at the end of this block.
        processor.updateChecker.waitForWorkers();
    }

    std::vector<juce::String> shown;
    // Without a dialog to open, a verdict that still arrived could only come out through the
    // alert, and that is recorded.
    processor.modals.openCheckForUpdatesDialog = nullptr;
    processor.alert = [&] (const juce::String& title, const juce::String&) { shown.push_back (title); };
    velmor::test::pumpMessages (50);
    EXPECT_TRUE (shown.empty()) << "the verdict is dropped with the editor";
}

// The Render command through the editor: the file commands hand it to the editor's renderer,
// which asks through the processor's dialog hook and alerts through the processor's alert hook.
TEST (PluginEditor, TheRenderCommandRendersTheArrangementThroughTheEditor)
{
    // A beat at 120 bpm lasts half a second, so a bar of four is 2 seconds or 96000 frames.
    constexpr int framesPerBar = 96000;   // 120 bpm at 48 kHz
    velmor::test::ScopedTempFolder folder;
    ZBAudioProcessor processor;
    processor.prepareToPlay (48000.0, 480);
    processor.settings.setProperty (id_bpm, 120, nullptr);
    processor.settings.setProperty (id_docFolder, folder.getFolder().getFullPathName(), nullptr);
    processor.context.sampleOverallVol = 100.0f;

    // Held by pointer, so the test can destroy the editor while the processor lives on.
    auto editor = std::make_unique<ZBAudioProcessorEditor> (processor);
    auto& alert = editor->alertOverlay.alert;
    editor->renderer.spoolFolder = folder.getFolder();

    juce::StringArray offered;
    const auto chosen = folder.getFolder().getChildFile ("song.wav");
    // Answers the file chooser at once with a fixed file and notes the name it was offered.
    editor->renderer.hooks.chooseSaveFile = [&] (const juce::String&, const juce::File& initial, const juce::String&,
                                                 std::function<void (const juce::File&)> done) {
        offered.add (initial.getFileName());
        done (chosen);
    };

    // Nothing in the arrangement: the alert says so.
    processor.context.modalEvents.next (ModalTypes::fileRender);
    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return editor->alertOverlay.isVisible(); }));
    EXPECT_EQ (alert.title, "No content to render");
    click (alert.closeButton, { 5.0f, 5.0f });

    // A two-bar loop in the arrangement: the render dialog asks, "Render" writes the file.
    setBox (processor.context, 1, { { id_type, 6 }, { id_id, 1 }, { id_group, 1 }, { id_length, 2 }, { id_bpm, 120 } });
    // The sample holds two bars, 192000 frames, to match the box's length of 2.
    addLoadedSlot (processor.context, 1, 2 * framesPerBar, 48000.0, 0.5f);
    // Three bars, with the loop's box listed in the first one only.
    setTimeline (processor.context, R"([{"l": [1]}, {}, {}])");
    processor.context.updateTimes();

    processor.context.modalEvents.next (ModalTypes::fileRender);
    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return editor->dialogOverlay.isVisible(); }));
    EXPECT_EQ (editor->dialogOverlay.dialog.title, "Render Audio");
    auto& dialog = editor->modalsEditor.renderContent;
    EXPECT_EQ (dialog.formatCombo.selectedValue, 1) << "WAV when nothing is stored";
    // The click on the button leads through the chooser hook to the rendering. The test waits for
    // the file to exist, then pumps a little longer to let the rest finish.
    click (dialog.renderBtn, { 5.0f, 5.0f });
    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return chosen.existsAsFile(); }, 20000));
    velmor::test::pumpMessages (50);

    // One entry in all, so the attempt with the empty arrangement never got as far as asking for a
    // file.
    EXPECT_EQ (offered, juce::StringArray ("New Project.wav"));
    // The processor's output has to be audible again once the rendering is over.
    EXPECT_FALSE (processor.outputMute.isMuted());
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (chosen));
    ASSERT_NE (reader, nullptr);
    // The file is as long as the arrangement, 3 * 96000 = 288000 frames, not as long as the
    // two-bar loop.
    EXPECT_EQ (reader->lengthInSamples, 3 * framesPerBar);
    EXPECT_EQ (reader->sampleRate, 48000.0);

    // The renderer's hooks reach nothing once the editor is gone.
    processor.context.modalEvents.next (ModalTypes::fileRender);
    // Destroyed before the message loop runs again, so whatever the command posted meets an editor
    // that is gone.
    editor.reset();
    velmor::test::pumpMessages (20);
    processor.releaseResources();
}
}
