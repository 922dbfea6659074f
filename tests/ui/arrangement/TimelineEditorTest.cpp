/*
 * Drives the arrangement window: button layout, keyboard commands, selecting, pasting, undo
 * history and painting. The tests start from the fixture's arrangement, with sample box 3 at bar 0
 * of track 8 and a run of loop box 1 over bars 2 to 5 of track 0. Changes made directly through
 * the parser are followed by updateTimes (true) before buttons, cells or pixels are read. Edits of
 * boxes take another path: the context announces them, and the open grid must follow without that
 * call.
 */
#include "ArrangementFixture.h"

#include "ui/main/MainScreenFixture.h"
#include "ui/resources/GridColors.h"
#include "ui/widgets/WidgetTestSupport.h"

namespace
{
using namespace velmor::test;

TEST_F (ArrangementWindow, ToolbarAndChildrenInPlace)
{
    // The height holds sixteen rows exactly: 1 pixel plus 16 steps of 33 puts the last lower edge
    // at 529, so pixels 0 to 529 make 530.
    EXPECT_EQ (grid().getBounds(), juce::Rectangle<int> (2, 90, 462, 530));
    EXPECT_EQ (window.copyBtn.getX(), 32);
    EXPECT_EQ (window.redoBtn.getPosition(), juce::Point<int> (176, 8));
    EXPECT_EQ (window.debug3Btn.getX(), 56);
    EXPECT_EQ (window.debug3Btn.getBottom(), 662 - 4);
    EXPECT_EQ (window.copyBtn.getWidth(), window.editBtn.getWidth());
    EXPECT_TRUE (window.editBtn.on);
    EXPECT_TRUE ((bool) context.settings.getProperty (id_timelineEdited));
    EXPECT_TRUE (window.copyBtn.disabled);
    EXPECT_FALSE (window.debugBtn.disabled);
}

// Checks two separate results: whether keyPressed consumed the key and which button handler ran.
// They differ for a disabled button, where the key is consumed but no handler runs.
TEST_F (ArrangementWindow, Keys)
{
    struct Case
    {
        const char* shows;
        juce::KeyPress key;
        bool enabled;
        bool taken;
        const char* click;   // the handler called, "" for none
    };

    // JUCE maps commandModifier to Cmd on macOS and to Ctrl elsewhere, so the table holds on both.
    // The text character is 0, so a match has to come from key code and modifiers.
    const auto command = [] (int code, bool shift = false)
    {
        return juce::KeyPress (code, juce::ModifierKeys (juce::ModifierKeys::commandModifier
                                                         | (shift ? juce::ModifierKeys::shiftModifier : 0)), 0);
    };

    // Shift turns Ctrl+Z from undo into redo but leaves Ctrl+Y as redo, and it does not stop
    // Backspace from deleting. Ctrl+Delete is left alone, although plain Delete is taken.
    const Case cases[] = {
        { "Ctrl+C copies", command ('C'), true, true, "copy" },
        { "Ctrl+c in lower case too", command ('c'), true, true, "copy" },
        { "Ctrl+C on a disabled button is consumed", command ('C'), false, true, "" },
        { "Ctrl+V pastes", command ('V'), true, true, "paste" },
        { "Ctrl+X cuts", command ('X'), true, true, "cut" },
        { "Ctrl+Z undoes", command ('Z'), true, true, "undo" },
        { "Ctrl+Shift+Z redoes", command ('Z', true), true, true, "redo" },
        { "Ctrl+Y redoes", command ('Y'), true, true, "redo" },
        { "Ctrl+Shift+Y redoes", command ('Y', true), true, true, "redo" },
        { "Delete deletes", juce::KeyPress (juce::KeyPress::deleteKey), true, true, "delete" },
        { "Shift+Backspace deletes", juce::KeyPress (juce::KeyPress::backspaceKey, juce::ModifierKeys::shiftModifier, 0),
          true, true, "delete" },
        { "Delete on a disabled button is consumed", juce::KeyPress (juce::KeyPress::deleteKey), false, true, "" },
        { "Ctrl+Delete is not handled", command (juce::KeyPress::deleteKey), true, false, "" },
        { "a plain letter is not handled", juce::KeyPress ('c'), true, false, "" },
        { "Ctrl+Q is not handled", command ('Q'), true, false, "" },
    };

    for (const auto& c : cases)
    {
        recordClicks();
        clicks.clear();

        // The state is forced on the buttons directly, so the table does not depend on the
        // selection or the clipboard.
        for (auto* button : { &window.copyBtn, &window.pasteBtn, &window.cutBtn, &window.delBtn, &window.undoBtn, &window.redoBtn })
            button->setDisabled (! c.enabled);

        EXPECT_EQ (window.keyPressed (c.key), c.taken) << c.shows;
        // An empty list is read as an empty string, since front() on an empty vector is undefined.
        EXPECT_EQ (clicks.empty() ? juce::String() : clicks.front(), juce::String (c.click)) << c.shows;
    }

    // The page editor has the keyboard: nothing is taken, Delete included.
    context.settings.setProperty (id_pageEdited, true, nullptr);
    clicks.clear();
    // The last table row left the six buttons enabled, so the refusal comes from id_pageEdited and
    // not from a button's state.
    EXPECT_FALSE (window.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_FALSE (window.keyPressed (command ('A')));
    EXPECT_TRUE (clicks.empty());
}

// A run of several bars counts as one item. The loop covers bars 2 to 5, so a walk over the cells
// that did not skip its later bars would give five selected runs instead of two.
TEST_F (ArrangementWindow, ControlASelectsEachRunOnce)
{
    int changes = 0;
    // The init-capture copies the window's own handler before the assignment replaces it. Without
    // the call of that copy the window would no longer hear of selection changes.
    grid().onSelectionChanged = [&changes, windowHandler = grid().onSelectionChanged]
    {
        ++changes;
        windowHandler();
    };

    EXPECT_TRUE (window.keyPressed (juce::KeyPress ('A', juce::ModifierKeys::commandModifier, 0)));
    ASSERT_EQ (grid().selectedRuns.size(), 2u);
    // The order goes by bar before track: track 8 at bar 0 comes ahead of track 0 at bar 2.
    EXPECT_EQ (grid().selectedRuns[0].column, 8) << "the sample in bar 0 first";
    EXPECT_EQ (grid().focusEntry.startRow, 2) << "the loop run, taken once, is the focus";
    EXPECT_EQ (changes, 1);
    EXPECT_FALSE (window.copyBtn.disabled);

    setTimeline (context, "[{}, {}, {}]");
    grid().unselect();
    grid().updateTimes (true);
    // Reset after unselect and updateTimes, so that a report from either is not blamed on the key
    // press.
    changes = 0;
    EXPECT_TRUE (window.keyPressed (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (changes, 0) << "an arrangement without runs selects nothing";
}

// minimumLength gives a number of bars, one more than the index of the last bar needed. A looping
// box needs the bars it is drawn over: 10 to 12 give 13. A one-shot needs its full length even
// when its run was shortened: length 4 from bar 10 gives 14. That length is held to 32, so
// 2147483647 gives 10 + 32 = 42 instead of overflowing.
TEST_F (ArrangementWindow, MinimumLength)
{
    struct Case { const char* shows; const char* timeline; int loopLength; bool loop; int needed; };
    const Case cases[] = {
        { "a one-shot loop of length 4 at bar 10, shortened to two bars", "l10:11", 4, false, 14 },
        { "a loop of length 1 over bars 10 to 12", "l10:12", 1, true, 13 },
        { "a sample at bar 20", "s20", 1, true, 21 },
        { "a one-shot loop claiming 2147483647 bars at bar 10, over two bars: held to 32", "l10:11", 2147483647, false, 42 },
        { "an empty arrangement", "", 1, true, 0 },
    };

    for (const auto& c : cases)
    {
        setTimeline (context, "[]");
        juce::Array<juce::var> rows;

        // Twenty-four rows make room for the sample at bar 20. The expected 42 lies beyond them,
        // so the result is not limited to the present length.
        for (int i = 0; i < 24; ++i)
            rows.add (juce::JSON::parse ("{\"l\": [0, 0, 0, 0, 0, 0, 0, 0], \"s\": [{}, {}, {}, {}]}"));

        context.data.getDynamicObject()->setProperty (id_timeline, rows);
        setBox (context, 1, { { id_length, c.loopLength }, { id_loop, c.loop } });
        parse();

        const juce::String spec (c.timeline);

        if (spec.startsWith ("l"))
        {
            // getIntValue stops at the colon: "l10:11" gives 10 from "10:11" and 11 from "11".
            // dropLoop takes a count of bars, here 11 - 10 + 1 = 2.
            const int first = spec.substring (1).getIntValue(), last = spec.fromFirstOccurrenceOf (":", false, false).getIntValue();
            parser().dropLoop (first, 0, 1, last - first + 1);
        }
        else if (spec.startsWith ("s"))
        {
            parser().dropSample (spec.substring (1).getIntValue(), 8, 3, 0, 0.0f);
        }

        grid().updateTimes (true);
        EXPECT_EQ (window.minimumLength(), c.needed) << c.shows;
    }
}

// The button is enabled when the clipboard fits at the selected cell. A loop item needs a loop
// track, room for its whole length and no run in the way; strict mode also ties it to the track of
// its group.
TEST_F (ArrangementWindow, PasteButtonFollowsTheClipboardAndStrictMode)
{
    const auto loopItem = [] (int group)
    {
        return juce::JSON::parse ("{\"type\": 6, \"id\": 7, \"offsetTime\": 0, \"offsetCol\": 0, \"length\": 2, \"group\": "
                                  + juce::String (group) + "}");
    };

    // The largest 32-bit int as length and as offset: added to bar 8 it no longer fits in an int,
    // so a check for room must not rest on the plain sum.
    const auto hugeLoop = juce::JSON::parse ("{\"type\": 6, \"id\": 7, \"length\": 2147483647, \"group\": 1}");
    const auto farItem = juce::JSON::parse ("{\"type\": 5, \"id\": 3, \"offsetTime\": 2147483647, \"offsetCol\": 0}");

    struct Case
    {
        const char* shows;
        std::vector<juce::var> clipboard;
        int bar, track;
        bool strict, enabled;
    };

    // Groups count from 1 and tracks from 0, so group 3 belongs on track 2. The two-bar item at
    // bar 15 would need bar 16, which does not exist; at bar 1 of track 0 it would reach bar 2,
    // where the fixture's run begins. One item that does not fit refuses the whole clipboard.
    const Case cases[] = {
        { "a loop item of group 3 on track 2 in strict mode", { loopItem (3) }, 8, 2, true, true },
        { "the same on track 1", { loopItem (3) }, 8, 1, true, false },
        { "strict mode off: any loop track", { loopItem (3) }, 8, 1, false, true },
        { "a loop item on a sample track", { loopItem (1) }, 8, 9, false, false },
        { "a loop item of two bars at the last bar", { loopItem (1) }, 15, 1, false, false },
        { "a loop item over a run", { loopItem (1) }, 1, 0, false, false },
        { "a note box of the page editor: any empty cell", { juce::JSON::parse ("{\"type\": 1, \"name\": \"N\"}") }, 8, 10,
          false, true },
        { "a sample item on the last bar's empty sample cell", { juce::JSON::parse ("{\"type\": 5, \"id\": 3}") }, 15, 8,
          false, true },
        { "an empty clipboard", {}, 8, 2, false, false },
        { "a loop box of the page editor claiming 2147483647 bars", { hugeLoop }, 8, 1, false, false },
        { "two items, one of them claiming 2147483647 bars", { hugeLoop, loopItem (1) }, 8, 1, false, false },
        { "two items, one of them 2147483647 bars away", { loopItem (1), farItem }, 8, 1, false, false },
    };

    for (const auto& c : cases)
    {
        context.settings.setProperty (id_strictMode, c.strict, nullptr);
        context.copiedBoxes = c.clipboard;
        // Several rows use the same cell, and toggling a cell that is still selected could
        // deselect it.
        grid().unselect();
        grid().toggleSelect (grid().cellAt (c.bar, c.track), false);
        window.updateButtonStatuses();
        EXPECT_EQ (! window.pasteBtn.disabled, c.enabled) << c.shows;
    }

    // A run is selected: no paste.
    context.copiedBoxes = { juce::JSON::parse ("{\"type\": 1}") };
    grid().toggleSelect (grid().cellAt (3, 0), false);
    window.updateButtonStatuses();
    EXPECT_TRUE (window.pasteBtn.disabled);

    // Below the last bar nothing fits.
    setTimeline (context, "[{}, {}, {}, {}]");
    grid().updateTimes (true);
    context.copiedBoxes = { juce::JSON::parse ("{\"type\": 5, \"id\": 3}") };
    // The grid still yields a cell for row 12 although the arrangement now has four bars. A sample
    // item suits an empty sample cell, so the missing bar is what refuses it.
    grid().toggleSelect (grid().cellAt (12, 9), false);
    window.updateButtonStatuses();
    EXPECT_TRUE (window.pasteBtn.disabled);
}

// The same projectRefresh event has two outcomes: history and clipboard stay while the project
// data is the same, and are emptied once replaceData has put in other data. The event alone is no
// sign of a new project.
TEST_F (ArrangementWindow, HistoryAndClipboardLastForTheProject)
{
    context.saveState();
    context.copiedBoxes = { juce::JSON::parse ("{\"type\": 1}") };

    context.modalEvents.next (ModalTypes::projectRefresh);   // the transport bar's Play and Stop
    EXPECT_EQ (context.undoRedo.undoStack.size(), 1u);
    EXPECT_EQ (context.copiedBoxes.size(), 1u);

    context.replaceData (ProgramData::createDefault());
    context.modalEvents.next (ModalTypes::projectRefresh);
    EXPECT_TRUE (context.undoRedo.undoStack.empty());
    EXPECT_TRUE (context.copiedBoxes.empty()) << "a new project starts without clipboard";

    context.saveState();
    context.copiedBoxes = { juce::JSON::parse ("{\"type\": 1}") };
    // The pair stands for closing and reopening the window. The data is unchanged this time, so
    // the emptying comes from the reopening.
    window.unsubscribeEvents();
    window.subscribeEvents();
    EXPECT_TRUE (context.undoRedo.undoStack.empty()) << "opening the window empties both";
    EXPECT_TRUE (context.copiedBoxes.empty());
}

// There is no call of updateButtonStatuses here: the buttons must follow saveState and undo
// through the window's own subscriptions.
TEST_F (ArrangementWindow, UndoButtonsFollowProjectChanges)
{
    EXPECT_TRUE (window.undoBtn.disabled);

    context.saveState();   // posts ModalTypes 29
    EXPECT_FALSE (window.undoBtn.disabled);
    EXPECT_TRUE (window.redoBtn.disabled);

    context.undo();
    EXPECT_TRUE (window.undoBtn.disabled);
    EXPECT_FALSE (window.redoBtn.disabled);
}

// Two runs are deleted with one snapshot, so a single undo covers both. Cell (3, 0) is the second
// bar of the loop run, yet the whole run over bars 2 to 5 goes.
TEST_F (ArrangementWindow, DraggedOutRunsAreDeletedWithASnapshot)
{
    auto& g = grid();
    g.toggleSelect (g.cellAt (0, 8), true);
    g.toggleSelect (g.cellAt (3, 0), true);
    ASSERT_EQ (g.selectedRuns.size(), 2u);

    g.onDragOutLeft();
    EXPECT_EQ (context.undoRedo.undoStack.size(), 1u);
    EXPECT_EQ (column (0), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ (juce::JSON::toString (parser().getSample (0, 8), true), "{}");
    EXPECT_FALSE (g.selectionActive);
}

TEST_F (ArrangementWindow, PaintsFrameHeadingsAndMessageInBothThemes)
{
    for (const char* name : { "Dark", "Light" })
    {
        ScopedTheme scope (name);
        parser().dropSample (5, 9, 88, 0, 0.0f);   // no voice: "Missing Samples"
        grid().updateTimes (true);
        // The last pixel check below expects the error tint, which needs an error message on show.
        ASSERT_EQ (grid().messageText, "Missing Samples");

        const auto image = paintToImage (window);
        EXPECT_TRUE (closeColours (image.getPixelAt (300, 2), scope.theme.panelBackgroundColour)) << name;
        EXPECT_TRUE (closeColours (image.getPixelAt (200, 45), scope.theme.timelineBackgroundColour)) << name;
        // 0x1A is 26 of 255, so the error colour is laid over the message box colour at about a
        // tenth of its strength.
        const auto fill = scope.theme.messageBoxColour.overlaidWith (scope.theme.errorColour.withAlpha ((juce::uint8) 0x1A));
        EXPECT_TRUE (closeColours (image.getPixelAt (455, 30), fill)) << name << ": the message box tinted in the error colour";
    }
}

// A run is drawn from the box it names as that box is now: cleared, converted or given a new file
// in the box editor while the arrangement is open (behind it), the run shows it at once, as a
// fresh opening of the arrangement does, whether playback runs (the runs drawn from a cache) or
// not. It kept the box's old name and colour until the arrangement was opened again.
TEST_F (ArrangementWindow, ARunIsDrawnAnewWhenItsBoxChanges)
{
    const auto& theme = kv::currentTheme();
    const auto colour = [] (int index) { return kv::GridColors::colors[(size_t) index].argb; };
    // Column 0 is the ruler, so track 0 is drawn in column 1 and track 8 in column 9. The pixels
    // are (41 + 4, 100 + 20) = (45, 120) and (305 + 4, 1 + 20) = (309, 21).
    const auto runPixel = TimelineDnD::cellOrigin (1, 3) + juce::Point<int> (4, 20);   // bar 3 of box 1's run
    const auto samplePixel = TimelineDnD::cellOrigin (9, 0) + juce::Point<int> (4, 20);

    struct Row
    {
        const char* shows;
        int box;
        std::function<void (juce::DynamicObject&)> change;
        int bar, track;
        const char* label;
        bool error;
        // When this is empty, the sample's pixel is checked instead and must have lost its old
        // colour.
        std::optional<juce::Colour> drawn;   // at the run's pixel
    };
    // A sample box on a loop track is an error that keeps its name but loses its colour. The
    // temporary juce::var takes a reference to the object and drops it again, so the object must
    // already be owned elsewhere, as it is by the context's data.
    const Row rows[] {
        { "a loop box cleared", 1, [] (juce::DynamicObject& o) { BoxObjects::clear (juce::var (&o)); }, 2, 0, "Box\nempty", true,
          theme.timelineBarColour },
        { "a loop box turned into a sample box", 1, [] (juce::DynamicObject& o) { o.setProperty (id_type, 5); }, 2, 0,
          "Take", true, theme.timelineBarColour },
        { "a loop box given a new file", 1, [] (juce::DynamicObject& o)
          { o.setProperty (id_name, "Other"); o.setProperty (id_color, 9); o.setProperty (id_filePath, "/loops/other.wav"); },
          2, 0, "Other", false, colour (9) },
        { "a sample box cleared", 3, [] (juce::DynamicObject& o) { BoxObjects::clear (juce::var (&o)); }, 0, 8, "Box\nempty", true, {} },
    };

    for (bool playing : { false, true })
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (row.shows) + (playing ? ", playing" : ""));
            // The row before changed one of these boxes, so both are written anew.
            setBox (context, 1, { { id_type, 6 }, { id_group, 1 }, { id_length, 1 }, { id_id, 1 }, { id_name, "Take" }, { id_color, 5 } });
            setBox (context, 3, { { id_type, 5 }, { id_id, 3 }, { id_name, "Hit" }, { id_color, 9 } });
            grid().updateTimes (true);
            transport.running = playing;
            grid().tick();
            ASSERT_EQ (grid().playing, playing);

            // This painting also fills the cache used while playing. A cache kept past the change
            // would bring the old colour back in the second picture.
            const auto before = paintToImage (grid());
            ASSERT_TRUE (closeColours (before.getPixelAt (runPixel.x, runPixel.y), colour (5)));
            ASSERT_TRUE (closeColours (before.getPixelAt (samplePixel.x, samplePixel.y), colour (9)));

            // The box editor (over the arrangement, which stays open) changes the box.
            window.setVisible (false);
            ASSERT_TRUE (context.editBox (row.box, row.change));
            window.setVisible (true);

            // No updateTimes call comes before this: the new label and error flag must follow from
            // the edit or from the window being shown again.
            const auto cell = grid().cellAt (row.bar, row.track);
            EXPECT_EQ (cell.label, row.label);
            EXPECT_EQ (cell.error, row.error);
            EXPECT_EQ (grid().messageText, row.error ? "Missing Samples" : "");

            const auto after = paintToImage (grid());

            if (row.drawn)
                EXPECT_TRUE (closeColours (after.getPixelAt (runPixel.x, runPixel.y), *row.drawn));
            else
                EXPECT_FALSE (closeColours (after.getPixelAt (samplePixel.x, samplePixel.y), colour (9)));
        }
    }

    transport.running = false;
}

// A knob drag on a box that the arrangement names changes nothing it draws or plays: it is not
// parsed again at each step (1.6 ms a step for a 128-bar song). A change of what it reads from a
// box is (the run of the loop box 1 over bars 2-5, the sample box 3 at bar 0).
TEST_F (ArrangementWindow, OnlyAChangeOfWhatItReadsFromABoxParsesTheArrangementAgain)
{
    using Edit = std::function<void (juce::DynamicObject&)>;
    // Key and value are captured by copy, since the function is stored in the table and runs after
    // the arguments are gone.
    const auto put = [] (const juce::Identifier& key, juce::var value)
    {
        return Edit ([key, value] (juce::DynamicObject& o) { o.setProperty (key, value); });
    };

    struct Row
    {
        const char* shows;
        int box;
        Edit change;   // none: the box's slot gets other audio
        bool parsed;
    };
    // A rename counts for box 1 but not for box 2, which no run names. The rows that expect
    // parsing change what a run shows or is checked by, such as kind, group, length, name, colour
    // or tempo. The length "1" as text has the same value as the number and still counts as a
    // change.
    const Row rows[] {
        { "a volume step", 1, put (id_vol, 73), false },
        { "a volume step on the sample box", 3, put (id_vol, 12), false },
        { "a pan step", 1, put (id_pan, -20), false },
        { "another output pair", 1, put (id_out, 3), false },
        { "a transpose", 3, put (id_transpose, 2.0), false },
        { "another instrument", 3, put (id_instrument, 4), false },
        { "velocity switched off", 3, put (id_enableVel, false), false },
        { "the loop's file tempo and ratio", 1, [] (juce::DynamicObject& o) { o.setProperty (id_obpm, 96); o.setProperty (id_tempoRatio, 1.25); },
          false },
        { "a box the arrangement does not name renamed", 2, put (id_name, "Elsewhere"), false },

        { "the loop box cleared", 1, [] (juce::DynamicObject& o) { BoxObjects::clear (juce::var (&o)); }, true },
        { "the sample box cleared", 3, [] (juce::DynamicObject& o) { BoxObjects::clear (juce::var (&o)); }, true },
        { "the loop box made a sample box", 1, put (id_type, 5), true },
        { "a new file", 1, put (id_filePath, "/loops/other.wav"), true },
        { "another length", 1, put (id_length, 2), true },
        { "another group", 1, put (id_group, 2), true },
        { "marked by a failed load", 1, put (id_error, true), true },
        { "the sample box marked by a failed load", 3, put (id_error, true), true },
        { "made a one-shot", 1, put (id_loop, false), true },
        { "stopped on note off", 3, put (id_off, true), true },
        { "renamed", 1, put (id_name, "Other"), true },
        { "recoloured", 3, put (id_color, 4), true },
        { "another icon", 1, put (id_icon, 7), true },
        { "another id", 1, put (id_id, 9), true },
        { "another tempo", 1, put (id_bpm, 90), true },
        { "the length written as text", 1, put (id_length, "1"), true },
        { "its slot given other audio", 1, {}, true },
    };

    const auto parses = [this] { return parser().getParseCount(); };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.shows);
        ASSERT_TRUE (context.setBox (1, juce::JSON::parse (R"({"type": 6, "group": 1, "length": 1, "id": 1, "name": "Take", "color": 5})")));
        ASSERT_TRUE (context.setBox (2, juce::JSON::parse (R"({"type": 6, "group": 1, "length": 1, "id": 2, "name": "Aside"})")));
        ASSERT_TRUE (context.setBox (3, juce::JSON::parse (R"({"type": 5, "id": 3, "name": "Hit", "color": 9})")));
        grid().updateTimes (true);
        ASSERT_FALSE (grid().cellAt (2, 0).error);
        // Read after updateTimes, so that parses caused by setting up the boxes are not counted.
        const int before = parses();

        if (row.change)
        {
            ASSERT_TRUE (context.editBox (row.box, row.change));
        }
        else
        {
            {
                // The lock covers the write to the buffer entry and is released before publish, so
                // the listeners do not run under it.
                const juce::ScopedLock sl (context.sampleLock);
                context.sampleBuffers[(size_t) context.getSample (row.box).bufferIndex].length += 500;
            }

            const std::vector<int> ids { row.box };
            // No property of the box has changed, so editBox is not involved and the box is
            // announced by hand. The grid has to notice the slot's audio as well as the
            // properties.
            context.boxChanges.publish (ids);
        }

        EXPECT_EQ (parses() > before, row.parsed);
    }
}

} // namespace
