/*
 * Runs the whole controller panel on a real processor and checks how its parts work together.
 * Commands reach the panel either straight through handleCommand() or through the context's modal
 * event bus, and the tests then compare panel visibility, settings flags and published events. The
 * central test is a table of command sequences, each run on a fresh processor and panel. Others
 * cover the layout, the tooltip window's lifetime, the hooks that lead from the grid to the
 * processor, and a file drop followed through to the imported box. Work that is carried out later
 * needs the message loop pumped before its result can be checked.
 */
#include "ui/main/ControllerPanelEditor.h"

#include "MainScreenFixture.h"
#include "samples/SampleFixtures.h"
#include "state/BoxObjects.h"
#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace velmor::test;

// A snapshot of what the panel shows and what the settings say. The table below fills it by
// position, so the order of these nine fields must match its rows: four visibilities first, then
// five flags.
struct PanelState
{
    bool box, page, timeline, explorer;   // visibility of the right-hand panels
    bool boxEdited, pageEdited, timelineActive, explorerActive, block;
};

// A flag that was never written reads as false, so a fresh processor counts as having all flags
// off.
PanelState stateOf (ControllerPanelEditor& panel)
{
    const auto& s = panel.settings;
    auto flag = [&] (const juce::Identifier& id) { return (bool) s.getProperty (id, false); };
    return { panel.boxEditor.isVisible(), panel.pageEditor.isVisible(), panel.timelineEditor.isVisible(),
             panel.mediaExplorer.isVisible(), flag (id_boxEdited), flag (id_pageEdited), flag (id_timelineActive),
             flag (id_mediaExplorerActive), flag (id_blockControllerInput) };
}

// Turns a snapshot into the names of whatever is on, so two states can be compared as text and a
// failure names the panels and flags that differ. A state with box and block on gives "box block
// ".
std::string describe (const PanelState& s)
{
    std::string out;
    // Only the first entry spells out std::pair; the list takes its element type from it, and the
    // remaining braces are converted to that type.
    for (auto [name, on] : { std::pair { "box", s.box }, { "page", s.page }, { "timeline", s.timeline },
                             { "explorer", s.explorer }, { "boxEdited", s.boxEdited }, { "pageEdited", s.pageEdited },
                             { "timelineActive", s.timelineActive }, { "explorerActive", s.explorerActive },
                             { "block", s.block } })
        if (on)
            out += std::string (name) + " ";
    return out.empty() ? "nothing" : out;
}

TEST (ControllerPanel, CommandsKeepPanelsAndFlagsInStep)
{
    struct Row
    {
        const char* what;
        std::vector<int> before;   // commands carried out first
        int command;
        PanelState expected;
        std::vector<int> panelTypeWrites;
    };

    // In each expected state, input is blocked exactly when boxEdited or pageEdited is on. That is
    // why 25 after 22 and 24 leaves it blocked: the page editor closes, but the box editor is
    // still open. The arrangement differs from the other panels in that its flag stays on while
    // another panel covers it, which lets 23 or a second 44 bring it back. The last list holds the
    // values written to id_panelType in order: 3 then 1 for a command that changes the panels,
    // none for one that does not.
    const std::vector<Row> rows {
        { "22 opens the box editor and blocks controller input", {}, 22,
          { true, false, false, false, true, false, false, false, true }, { 3, 1 } },
        { "22 over the arrangement hides it; arrangement mode stays", { 26 }, 22,
          { true, false, false, false, true, false, true, false, true }, { 3, 1 } },
        { "23 with arrangement mode shows the arrangement again", { 26, 22 }, 23,
          { false, false, true, false, false, false, true, false, false }, { 3, 1 } },
        { "22 then 24: both flags, input stays blocked", { 22 }, 24,
          { true, true, false, false, true, true, false, false, true }, { 3, 1 } },
        { "25 after 22, 24: still blocked for the box editor", { 22, 24 }, 25,
          { true, false, false, false, true, false, false, false, true }, { 3, 1 } },
        { "26 opens the arrangement", {}, 26, { false, false, true, false, false, false, true, false, false }, { 3, 1 } },
        { "27 closes it", { 26 }, 27, { false, false, false, false, false, false, false, false, false }, { 3, 1 } },
        { "44 opens the explorer", {}, 44, { false, false, false, true, false, false, false, true, false }, { 3, 1 } },
        { "44 over the box editor closes it and unblocks input", { 22 }, 44,
          { false, false, false, true, false, false, false, true, false }, { 3, 1 } },
        { "44 over the arrangement keeps arrangement mode", { 26 }, 44,
          { false, false, false, true, false, false, true, true, false }, { 3, 1 } },
        { "44 again closes the explorer and shows the arrangement", { 26, 44 }, 44,
          { false, false, true, false, false, false, true, false, false }, { 3, 1 } },
        { "45 while shown closes it", { 44 }, 45, { false, false, false, false, false, false, false, false, false }, { 3, 1 } },
        { "45 while hidden only clears the flag", {}, 45, { false, false, false, false, false, false, false, false, false }, {} },
        { "24 over the explorer closes it", { 44 }, 24, { false, true, false, false, false, true, false, false, true }, { 3, 1 } },
        { "other commands are ignored", {}, 29, { false, false, false, false, false, false, false, false, false }, {} },
    };

    for (const auto& row : rows)
    {
        // A new processor for each row keeps flags left by one sequence from leaking into the
        // next.
        ZBAudioProcessor processor;
        ControllerPanelEditor panel (processor);
        panel.setBounds (0, 0, ControllerPanelEditor::fullWidth, panel.getFullHeight());

        for (auto c : row.before)
            panel.handleCommand (static_cast<ModalTypes> (c));

        // Attached only after the preparatory commands, so it records the writes of the command
        // under test alone.
        PropertyRecorder writes (processor.settings, id_panelType);
        panel.handleCommand (static_cast<ModalTypes> (row.command));

        EXPECT_EQ (describe (stateOf (panel)), describe (row.expected)) << row.what;
        std::vector<int> written;
        for (auto& v : writes.values)
            written.push_back ((int) v);
        EXPECT_EQ (written, row.panelTypeWrites) << row.what;
        // Runs the message loop while the panel and processor still exist, so that anything the
        // command posted can be handled before they are destroyed.
        pumpMessages (5);
    }
}

TEST (ControllerPanel, EditorCommandsAnnounceThemselvesOnTheGridBus)
{
    ZBAudioProcessor processor;
    ControllerPanelEditor panel (processor);
    GridEventRecorder events (processor.context);

    // Three commands but two events: the box and page editors announce themselves and the explorer
    // does not. The explorer also closes the box editor and unblocks input, so the block flag
    // checked at the end comes from the page editor.
    panel.handleCommand (ModalTypes::boxEditorOpen);
    panel.handleCommand (ModalTypes::mediaExplorerOpen);   // no announcement on this path
    panel.handleCommand (ModalTypes::pageEditorOpen);

    ASSERT_EQ (events.events.size(), 2u);
    EXPECT_EQ (events.events[0], (std::array<int, 4> { 101, 0, 0, 0 }));
    EXPECT_EQ (processor.context.launchpadInEvents.getSettings()[id_blockControllerInput], juce::var (true));
    pumpMessages (5);
}

TEST (ControllerPanel, CommandsAreCarriedOutLaterOnTheMessageThread)
{
    ZBAudioProcessor processor;
    ControllerPanelEditor panel (processor);

    // Published on the bus instead of calling handleCommand(), because the point is when the
    // command runs: the panel must be unchanged when next() returns and change only once messages
    // are pumped.
    processor.context.modalEvents.next (ModalTypes::boxEditorOpen);
    EXPECT_FALSE (panel.boxEditor.isVisible()) << "never on the publishing call";

    EXPECT_TRUE (pumpMessagesUntil ([&] { return panel.boxEditor.isVisible(); }, 20000));
    EXPECT_TRUE ((bool) processor.settings[id_boxEdited]);
}

TEST (ControllerPanel, OpeningThePageEditorEmptiesClipboardAndHistory)
{
    ZBAudioProcessor processor;
    ControllerPanelEditor panel (processor);
    auto& c = processor.context;
    // Clipboard, undo and redo each get an entry, since empty containers would pass the checks
    // below without the command doing anything. The redo entry goes in last, so saveState() cannot
    // affect it.
    c.copiedBoxes.push_back (juce::var (1));
    c.undoRedo.saveState (c.data);
    c.undoRedo.redoStack.push_back (juce::var (2));

    panel.handleCommand (ModalTypes::pageEditorOpen);

    EXPECT_TRUE (c.copiedBoxes.empty());
    EXPECT_TRUE (c.undoRedo.undoStack.empty());
    EXPECT_TRUE (c.undoRedo.redoStack.empty());
    pumpMessages (5);
}

TEST (ControllerPanel, LaysOutFromTheFullSizeAndDrawsTheLogo)
{
    ZBAudioProcessor processor;
    ControllerPanelEditor panel (processor);
    EXPECT_EQ (panel.getFullHeight(), 687);

    panel.setBounds (0, 0, ControllerPanelEditor::gridOnlyWidth, panel.getFullHeight());

    // The panel is only gridOnlyWidth wide here, yet the right-hand panels get their full bounds,
    // so their layout does not depend on the current width. All four end at x 1068: 604 + 464, or
    // 602 + 466 for the arrangement.
    EXPECT_EQ (panel.padGrid.getBounds(), juce::Rectangle<int> (10, 60, 583, 583));
    EXPECT_EQ (panel.boxEditor.getBounds(), juce::Rectangle<int> (604, 20, 464, 657));
    EXPECT_EQ (panel.pageEditor.getBounds(), juce::Rectangle<int> (604, 60, 464, 584));
    EXPECT_EQ (panel.timelineEditor.getBounds(), juce::Rectangle<int> (602, 20, 466, 662));
    EXPECT_EQ (panel.mediaExplorer.getBounds(), juce::Rectangle<int> (604, 20, 464, 657));

    // Every right-hand panel, frame included, lies inside the full-width window.
    for (auto* rightHand : std::initializer_list<juce::Component*> { &panel.boxEditor, &panel.pageEditor,
                                                                      &panel.timelineEditor, &panel.mediaExplorer })
        EXPECT_TRUE (juce::Rectangle<int> (ControllerPanelEditor::fullWidth, panel.getFullHeight())
                         .contains (rightHand->getBounds())) << rightHand->getBounds().toString();
    // The three bars stand 7 pixels apart, and the last ends at 499 + 94 = 593, level with the
    // right edge of the pad grid at 10 + 583. A change to one width therefore affects its
    // neighbours.
    EXPECT_EQ (panel.transportBar.getBounds(), juce::Rectangle<int> (220, 25, 125, 29));
    EXPECT_EQ (panel.tempoBar.getBounds(), juce::Rectangle<int> (352, 25, 140, 29));
    EXPECT_EQ (panel.masterVolumeBar.getBounds(), juce::Rectangle<int> (499, 25, 94, 29));
    EXPECT_EQ (panel.menu.getBounds(), juce::Rectangle<int> (5, 5, 603, 17));
    EXPECT_EQ (panel.leftToolbar.getBounds(), juce::Rectangle<int> (10, 28, 200, 24));
    EXPECT_EQ (panel.getLogoArea(), juce::Rectangle<float> (247.0f, 657.0f, 107.0f, 17.0f));

    ASSERT_TRUE (panel.getLogo().isValid());
    EXPECT_EQ (panel.getLogo().getWidth(), 660);
    EXPECT_EQ (panel.getLogo().getHeight(), 106);
    EXPECT_TRUE (panel.getLogo().hasAlphaChannel());
}

// JUCE's tooltip window polls the mouse while it lives: it lives only while the pointer is over
// the panel, and moving from one child to another keeps it.
TEST (ControllerPanel, TooltipsExistOnlyWhileThePointerIsOverThePanel)
{
    ZBAudioProcessor processor;
    ControllerPanelEditor panel (processor);
    panel.setBounds (0, 0, ControllerPanelEditor::gridOnlyWidth, panel.getFullHeight());
    EXPECT_EQ (panel.tooltipWindow, nullptr);

    // The event comes from a child, with a position relative to that child: (5, 5) on the pad grid
    // is (15, 65) on the panel.
    panel.mouseEnter (mouseAt (panel.padGrid, { 5.0f, 5.0f }));
    ASSERT_NE (panel.tooltipWindow, nullptr);
    EXPECT_EQ (panel.tooltipWindow->getParentComponent(), &panel);

    // Leaving a child is not leaving the panel. The position still lies inside the panel, so the
    // window stays; the next exit, at x -3, lies outside and destroys it.
    panel.mouseExit (mouseAt (panel.padGrid, { 5.0f, 5.0f }));
    EXPECT_NE (panel.tooltipWindow, nullptr) << "still over the panel";

    panel.mouseExit (mouseAt (panel, { -3.0f, 40.0f }));
    EXPECT_EQ (panel.tooltipWindow, nullptr) << "the pointer left the panel";
}

TEST (ControllerPanel, GridAndTempoBarHooksGoThroughTheProcessor)
{
    ZBAudioProcessor processor;
    ControllerPanelEditor panel (processor);
    juce::StringArray seen;
    processor.alert = [&] (const juce::String& title, const juce::String& text) { seen.add ("alert " + title + "|" + text); };
    processor.confirm = [&] (const juce::String& title, const juce::String& text, const juce::String& button,
                             std::function<void (bool)> answer)
    {
        seen.add ("confirm " + title + "|" + text + "|" + button);
        answer (true);
    };

    std::vector<std::pair<int, juce::String>> commands;
    // Payloads are kept as JSON on a single line so that they compare as plain strings; a command
    // without a payload reads "null".
    const auto id = processor.context.modalEvents.subscribe ([&] (ModalTypes type, juce::var payload) {
        commands.emplace_back ((int) type, juce::JSON::toString (payload, true));
    });

    auto& hooks = panel.gridHooks;
    hooks.alert ("A", "a");
    hooks.confirm ("C", "c", "OK", [&] (bool yes) { seen.add (yes ? "yes" : "no"); });
    hooks.showSpinner ("Loading samples", "");
    hooks.finishLoading();
    hooks.sendEditMsg (7);
    // With only the page editor marked as open, closeAllWindows() is expected to send 25 and
    // nothing for the box editor.
    processor.settings.setProperty (id_pageEdited, true, nullptr);
    hooks.closeAllWindows();
    // The callback writes to a local vector that is destroyed before the processor, so the
    // subscription ends here, before messages are pumped.
    processor.context.modalEvents.unsubscribe (id);

    EXPECT_EQ (seen, juce::StringArray ("alert A|a", "confirm C|c|OK", "yes"));
    const std::vector<std::pair<int, juce::String>> expected {
        { 20, R"({"title": "Loading samples", "message": ""})" }, { 21, "null" }, { 28, R"({"msg": 7})" }, { 25, "null" },
    };
    EXPECT_EQ (commands, expected);
    pumpMessages (5);
}

TEST (ControllerPanel, AFileDroppedOnTheGridIsImportedByTheProcessorsLoader)
{
    ZBAudioProcessor processor;
    ControllerPanelEditor panel (processor);
    TempFolder folder;
    const auto file = writeAudio (folder / "snare.wav", 1, 8000.0, 4000, sine (300.0, 8000.0), {}, 16);
    CommandRecorder commands (processor.context);
    panel.padGrid.activate();

    // The offset of 30 pixels puts the drop inside the cell instead of on its corner. Cells count
    // from 0 and box ids from 1, so cell 9 is the box with id 10 looked up below.
    const auto point = GridGeometry::cellOrigin (9) + juce::Point<int> (30, 30);
    ASSERT_TRUE (panel.padGrid.isInterestedInFileDrag ({ file.getFullPathName() }));
    panel.padGrid.filesDropped ({ file.getFullPathName() }, point.x, point.y);

    // The import finishes after filesDropped() returns, so the test waits for command 21, which
    // hides the spinner, before it looks at the box.
    auto hidden = [&] { return std::count (commands.commands.begin(), commands.commands.end(), 21) > 0; };
    ASSERT_TRUE (pumpMessagesUntil (hidden, 20000)) << "the spinner is hidden after the import and the loop check";

    const auto box = BoxObjects::getBoxById (processor.context.data, 10);
    EXPECT_EQ (BoxObjects::getType (box), 5);
    // Only the name is compared, so the test does not depend on the folder or exact file name the
    // import stores.
    EXPECT_TRUE (box[id_filePath].toString().contains ("snare")) << juce::JSON::toString (box);
    EXPECT_EQ (commands.commands.front(), 20) << "the spinner came up first";
    panel.padGrid.deactivate();
}
}
