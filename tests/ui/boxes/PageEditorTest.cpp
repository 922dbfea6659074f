/*
 * Tests the page editor's toolbar, keys and batch commands against a real processor, with a fake
 * loader in place of the file work and logs in place of the dialogs and message receivers. A test
 * fills pads in the model, selects cells, refreshes the button states and then presses a key or
 * runs a command. Results are read from the model, the undo stack, the loader's request list and
 * the logs. Button states are not live, so they have to be re-evaluated after each change to the
 * selection, clipboard or history. Conversions that need a reload finish later, on the message
 * loop, and those tests pump messages until the editor reports that it is done.
 */
#include "app/PluginProcessor.h"
#include "state/BoxObjects.h"
#include "state/Ids.h"
#include "support/MessagePump.h"
#include "support/Contrast.h"
#include "support/ProjectFixture.h"
#include "ui/boxes/PageEditor.h"
#include "ui/main/GridTestRig.h"
#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace velmor::test;

namespace
{

/** A processor, a fake loader, the hooks recorded and a page editor 464 by 584, opened. */
struct PageRig
{
    PageRig()
    {
        // The page number is set before the editor opens, so the first evaluation of the buttons
        // looks at page 0, where the helpers below put their boxes.
        settings.setProperty (id_pageNo, 0, nullptr);
        editor.setBounds (0, 0, 464, 584);
        editor.open();
    }

    /** A loop (pad 0 of page 0 unless said), with an id and a file. */
    void loop (int pad, BoxProperties more = {})
    {
        const int id = BoxObjects::boxId (0, pad);
        setBox (context, id, { { id_type, 6 }, { id_id, id }, { id_filePath, "L" + juce::String (pad) + ".wav" } });
        // Applied second so that a test can override the defaults, for instance with a zero id or
        // another file name.
        setBox (context, id, more);
    }

    void sample (int pad, BoxProperties more = {})
    {
        const int id = BoxObjects::boxId (0, pad);
        // Type 5 is a sample and type 6 a loop. The default .ogg name can be changed through more,
        // as the .mp3 cases do.
        setBox (context, id, { { id_type, 5 }, { id_id, id }, { id_filePath, "S" + juce::String (pad) + ".ogg" } });
        setBox (context, id, more);
    }

    // A note has neither an id nor a file, so it can be copied and deleted but not converted or
    // edited.
    void note (int pad) { setBox (context, BoxObjects::boxId (0, pad), { { id_type, 1 }, { id_name, "n" } }); }

    // Looks the box up anew on each call, because an edit may put a new object in the model
    // instead of changing the old one.
    juce::var box (int pad) const { return BoxObjects::getBox (context.data, 0, pad); }

    /** The names of the enabled buttons, in toolbar order. */
    juce::String enabled()
    {
        // Re-evaluates first; otherwise the flags would still describe the state before the test's
        // last change.
        editor.updateButtonStatuses();
        // The order here fixes the order of the words in the expected strings.
        const std::pair<kv::Button*, const char*> all[] {
            { &editor.editBtn, "edit" }, { &editor.copyBtn, "copy" }, { &editor.pasteBtn, "paste" },
            { &editor.cutBtn, "cut" }, { &editor.delBtn, "delete" }, { &editor.toSampleBtn, "sample" },
            { &editor.toLoopBtn, "loop" }, { &editor.tempoBtn, "tempo" }, { &editor.deselectBtn, "deselect" },
            { &editor.undoBtn, "undo" }, { &editor.redoBtn, "redo" }, { &editor.saveMetaBtn, "save" } };
        juce::StringArray names;

        for (const auto& [button, name] : all)
            if (! button->disabled)
                names.add (name);

        return names.joinIntoString (" ");
    }

    ZBAudioProcessor processor;
    Context& context = processor.context;
    juce::ValueTree& settings = processor.context.settings;
    FakeGridLoader loader;
    HookLog log;
    BusLog bus { context };
    // Declared last because it uses the processor, hooks and loader above it. Members are
    // destroyed in reverse order, so the editor goes before them.
    PageEditor editor { processor, log.hooks, &loader };
};

juce::KeyPress command (int key, juce::ModifierKeys extra = {})
{
    // The command modifier is Ctrl on Windows and Linux and Cmd on macOS. Extra modifiers such as
    // Shift are merged into the same flags.
    return { key, juce::ModifierKeys (juce::ModifierKeys::commandModifier | extra.getRawFlags()), 0 };
}

} // namespace

TEST (PageEditor, EnableTableFollowsSelectionClipboardAndHistory)
{
    using Setup = std::function<void (PageRig&)>;

    struct Row
    {
        const char* what;
        Setup setup;
        const char* expected;
    };

    // Returns a setup to run later, so the corners are captured by value. It can be a row's whole
    // setup, or be called at once with the rig after a setup has placed its boxes.
    const auto select = [] (int x1, int y1, int x2, int y2) { return [=] (PageRig& t) { selectCells (t.context, x1, y1, x2, y2); }; };

    // Pads are numbered along rows of eight, so pad 18 is column 2, row 2, and lies inside the
    // selection from 2, 2 to 3, 3.
    const std::vector<Row> rows {
        { "no selection: only undo and redo could act, and both stacks are empty", [] (PageRig&) {}, "" },
        { "no selection with both stacks filled: undo and redo",
          [] (PageRig& t) { t.context.undoRedo.undoStack.push_back (t.context.data.clone());
                            // The stacks are filled directly, which leaves the project data and
                            // the selection untouched.
                            t.context.undoRedo.redoStack.push_back (t.context.data.clone()); },
          "undo redo" },
        { "a selection of empty pads: deselect only", select (2, 2, 3, 3), "deselect" },
        { "an empty-typed faulty pad makes the selection clearable",
          [=] (PageRig& t) { setBox (t.context, BoxObjects::boxId (0, 18), { { id_error, true } }); select (2, 2, 3, 3) (t); },
          "delete deselect" },
        { "a faulty loop only: delete, never the loop commands",
          [=] (PageRig& t) { t.loop (0, { { id_error, true } }); select (0, 0, 0, 0) (t); }, "delete deselect" },
        { "a loop with a writable file: edit, copy, cut, delete, to sample, tempo, save",
          [=] (PageRig& t) { t.loop (0); select (0, 0, 0, 0) (t); },
          "edit copy cut delete sample tempo deselect save" },
        { "a sample whose file cannot be tagged (mp3): to loop but no save",
          [=] (PageRig& t) { t.sample (1, { { id_filePath, "S.mp3" } }); select (1, 0, 1, 0) (t); },
          "edit copy cut delete loop deselect" },
        { "a note box: copy, cut, delete; no conversions, no edit",
          [=] (PageRig& t) { t.note (9); select (0, 0, 1, 1) (t); }, "copy cut delete deselect" },
        { "a clipboard with an active selection enables paste",
          [=] (PageRig& t) { t.context.copiedBoxes.push_back (juce::var()); select (4, 4, 4, 4) (t); }, "paste deselect" },
        { "a clipboard without a selection does not",
          [] (PageRig& t) { t.context.copiedBoxes.push_back (juce::var()); }, "" },
        { "an active flag with a cleared corner: deselect and paste follow the flag, the rest does not",
          [=] (PageRig& t) { t.loop (0); t.context.copiedBoxes.push_back (juce::var()); select (0, 0, 0, 0) (t);
                             // Invalidates one corner after the selection was made, so the active
                             // flag and the corners disagree. Commands that walk the selected pads
                             // then find none.
                             t.context.selEndRow = -1; },
          "paste deselect" },
        { "a page number outside 0 to 7 finds no boxes",
          [=] (PageRig& t) { t.loop (0); select (0, 0, 0, 0) (t); t.settings.setProperty (id_pageNo, 9, nullptr); },
          "deselect" },
    };

    for (const auto& row : rows)
    {
        // A new rig for each row keeps clipboard, history and selection from carrying over.
        PageRig t;
        row.setup (t);
        EXPECT_EQ (t.enabled(), juce::String (row.expected)) << row.what;
    }
}

TEST (PageEditor, OpeningShowsEveryButtonAndDisablesHistoryAndPaste)
{
    PageRig t;
    // A second editor on the same processor, needed because the rig's own one has already been
    // opened.
    PageEditor fresh { t.processor, t.log.hooks, &t.loader };

    EXPECT_FALSE (fresh.copyBtn.isVisible()) << "the selection buttons show only once the editor opens";
    EXPECT_TRUE (fresh.toLoopBtn.isVisible());

    // The content is in place before open, which evaluates the buttons itself: copy comes out
    // enabled without a separate refresh.
    t.loop (0);
    selectCells (t.context, 0, 0, 0, 0);
    fresh.open();

    for (auto* b : { &fresh.copyBtn, &fresh.pasteBtn, &fresh.cutBtn, &fresh.delBtn, &fresh.deselectBtn, &fresh.undoBtn,
                     &fresh.redoBtn })
        EXPECT_TRUE (b->isVisible());

    EXPECT_TRUE (fresh.undoBtn.disabled);
    EXPECT_TRUE (fresh.pasteBtn.disabled);
    EXPECT_FALSE (fresh.copyBtn.disabled);
}

TEST (PageEditor, ProjectChangeReevaluatesTheButtonsShortlyAfter)
{
    PageRig t;
    t.loop (0);
    selectCells (t.context, 0, 0, 0, 0);
    ASSERT_TRUE (t.editor.copyBtn.disabled) << "not evaluated since the selection was made";

    // Saving the state publishes a project change and also adds an undo step, which is why undo is
    // enabled at the end.
    t.context.saveState();
    EXPECT_TRUE (t.editor.copyBtn.disabled) << "the re-evaluation is posted, not run inside the publish";
    // The posted re-evaluation runs only when messages are dispatched, so the test has to pump
    // them.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! t.editor.copyBtn.disabled; }, 30000));
    EXPECT_FALSE (t.editor.undoBtn.disabled);
}

TEST (PageEditor, KeysAreConsumedEvenWhenTheirButtonIsDisabled)
{
    struct Row
    {
        const char* what;
        juce::KeyPress key;
        bool withContent;
        bool consumed;
        const char* posted;
    };

    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

    // A key whose button is disabled is still consumed, so it does not travel on to another
    // handler. Keys the editor does not use return false and post nothing.
    const std::vector<Row> rows {
        { "Ctrl+C copies", command ('C'), true, true, "edit 2" },
        { "Ctrl+c in lower case copies", command ('c'), true, true, "edit 2" },
        { "Ctrl+Shift+C copies too", command ('C', shift), true, true, "edit 2" },
        { "Ctrl+C with copy disabled is consumed and posts nothing", command ('C'), false, true, "" },
        { "Ctrl+X cuts", command ('X'), true, true, "edit 3" },
        { "Ctrl+V pastes without a preview", command ('V'), true, true, "edit 4" },
        { "Delete deletes", juce::KeyPress (juce::KeyPress::deleteKey), true, true, "edit 5" },
        { "Backspace deletes", juce::KeyPress (juce::KeyPress::backspaceKey), true, true, "edit 5" },
        { "Delete with delete disabled is consumed", juce::KeyPress (juce::KeyPress::deleteKey), false, true, "" },
        { "Ctrl+Delete is not consumed", command (juce::KeyPress::deleteKey), true, false, "" },
        { "Ctrl+Z with an empty undo stack is consumed", command ('Z'), true, true, "" },
        { "Ctrl+Y with an empty redo stack is consumed", command ('Y'), true, true, "" },
        { "Ctrl+A is not consumed", command ('A'), true, false, "" },
        { "a plain letter is not consumed", juce::KeyPress ('c'), true, false, "" },
    };

    for (const auto& row : rows)
    {
        PageRig t;

        // The loop enables copy, cut and delete, and the clipboard entry enables paste. Without
        // them the selection covers an empty pad and those buttons stay disabled.
        if (row.withContent)
        {
            t.loop (0);
            t.context.copiedBoxes.push_back (juce::var());
        }

        selectCells (t.context, 0, 0, 0, 0);
        // Brings the disabled flags in line with the content before the key arrives.
        t.editor.updateButtonStatuses();

        EXPECT_EQ (t.editor.keyPressed (row.key), row.consumed) << row.what;
        EXPECT_EQ (t.log.lines.joinIntoString (","), juce::String (row.posted)) << row.what;
    }
}

TEST (PageEditor, UndoAndRedoKeysStepTheHistoryAndDeselect)
{
    PageRig t;
    t.loop (0, { { id_color, 3 } });
    t.context.saveState();
    // Box id 1 is pad 0 of page 0, the loop made above. The snapshot holds colour 3 and the model
    // now holds 9, so undo and redo can be told apart.
    setBox (t.context, 1, { { id_color, 9 } });
    t.editor.updateButtonStatuses();

    EXPECT_TRUE (t.editor.keyPressed (command ('z')));
    EXPECT_EQ (BoxObjects::getInt (t.box (0), id_color), 3);
    EXPECT_EQ (t.log.lines.joinIntoString (","), "edit 1");
    EXPECT_EQ (t.bus.count (t.bus.pad, LaunchpadEvent::modelChanged), 1);

    // Redo became possible only through the undo, so its button has to be evaluated again before
    // the key is tried.
    t.editor.updateButtonStatuses();
    EXPECT_TRUE (t.editor.keyPressed (command ('Z', juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ (BoxObjects::getInt (t.box (0), id_color), 9);
    EXPECT_EQ (t.log.lines.joinIntoString (","), "edit 1,edit 1");
}

TEST (PageEditor, PasteHoverPreviewsOnlyWhileEnabled)
{
    PageRig t;
    selectCells (t.context, 0, 0, 0, 0);
    t.editor.updateButtonStatuses();

    // The handlers are called directly, which bypasses any check made by the button itself, so the
    // editor's own handlers must respect the disabled state.
    t.editor.pasteBtn.onMouseEnter();
    t.editor.pasteBtn.onMouseExit();
    EXPECT_TRUE (t.log.lines.isEmpty()) << "an empty clipboard: the button is disabled";

    // An empty var is enough, since the button depends on whether the clipboard has entries and
    // not on what they hold.
    t.context.copiedBoxes.push_back (juce::var());
    t.editor.updateButtonStatuses();
    t.editor.pasteBtn.onMouseEnter();
    t.editor.pasteBtn.onMouseExit();
    EXPECT_EQ (t.log.lines.joinIntoString (","), "edit 6,edit 7");
}

namespace
{
/** The fake loader converts as the sample tools do: the box's type changes in place. */
void convertInModel (PageRig& t, int status)
{
    // The status is copied because the callback runs after this function has returned. The rig is
    // held by reference, which is fine as the callback is stored in the rig's own loader.
    t.loader.convert = [&t, status] (int boxId, BoxType type)
    {
        setBox (t.context, boxId, { { id_type, (int) type } });
        // The returned status decides whether the editor reloads the box and applies the tempo
        // afterwards.
        return status;
    };
}
} // namespace

TEST (PageEditor, ToLoopSetsTheTempoRatioAndReloadsUnderTheSpinner)
{
    PageRig t;
    t.settings.setProperty (id_bpm, 120, nullptr);
    // The sample's own tempo is 90 and the project's is 120, so the expected ratio is 90 / 120 =
    // 0.75.
    t.sample (0, { { id_obpm, 90 } });
    t.sample (1, { { id_obpm, 90 } });
    t.note (2);
    convertInModel (t, 1);
    // The selection also covers the note on pad 2, which has to be passed over: only ids 1 and 2
    // appear in the requests.
    selectCells (t.context, 0, 0, 2, 0);
    // Keeps hold of the old object, to show later that the tempo did not go into it.
    const auto before = t.box (0);

    t.editor.convertToLoop();

    for (int pad : { 0, 1 })
    {
        EXPECT_EQ (BoxObjects::getType (t.box (pad)), 6);
        EXPECT_DOUBLE_EQ ((double) t.box (pad)[id_tempoRatio], 0.75);
        EXPECT_EQ ((int) t.box (pad)[id_bpm], 120);
    }

    EXPECT_FALSE (before.hasProperty (id_tempoRatio)) << "the tempo is written into a new object";
    // Both conversions come first, followed by a single load for the two boxes together.
    EXPECT_EQ (t.loader.requests.joinIntoString (","), "convert 1 to 6,convert 2 to 6,load 1,2");
    EXPECT_EQ (t.log.lines.joinIntoString (","), "spinner Converting...");
    // One snapshot covers the whole batch, so a single undo takes back both conversions.
    EXPECT_EQ (t.context.undoRedo.undoStack.size(), 1u);
    EXPECT_TRUE (t.editor.isConverting());

    // The reload finishes on the message loop. Only then is the spinner hidden and the end
    // announced, once for the batch and not once per box.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! t.editor.isConverting(); }, 30000));
    EXPECT_EQ (t.bus.count (t.bus.modal, (int) ModalTypes::spinnerHide), 1);
    EXPECT_EQ (t.bus.count (t.bus.modal, (int) ModalTypes::conversionFinished), 1);
    EXPECT_EQ (t.bus.count (t.bus.pad, LaunchpadEvent::modelChanged), 1);
}

TEST (PageEditor, ToLoopReloadsAtTheProjectTempoOnlyWhenTheConversionAsks)
{
    struct Row
    {
        const char* what;
        int status;
        juce::var obpm, bpm;
        bool autoTempo;
        const char* requests;
    };

    // With status 1 a reload depends on the tempos: 100 against 100 needs none, while 90 against
    // the default of 100 does. Status 2 reloads even at equal tempo, and status 3 does not reload
    // although 90 and 120 differ.
    const std::vector<Row> rows {
        { "same tempo, converted in place: nothing to load", 1, 100, {}, true, "convert 1 to 6" },
        { "same tempo, the conversion asks for a reload", 2, 100, {}, true, "convert 1 to 6,load 1" },
        { "a missing project tempo reads 100", 1, 90, {}, true, "convert 1 to 6,load 1" },
        { "automatic tempo off", 1, 90, 120, false, "convert 1 to 6" },
        { "status 3 skips the tempo", 3, 90, 120, true, "convert 1 to 6" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        PageRig t;

        // A void value leaves the property unset, so that the fallback tempo is what gets tested.
        if (! row.bpm.isVoid())
            t.settings.setProperty (id_bpm, row.bpm, nullptr);

        t.settings.setProperty (id_autoConvertTempo, row.autoTempo, nullptr);
        t.sample (0, { { id_obpm, row.obpm } });
        convertInModel (t, row.status);
        selectCells (t.context, 0, 0, 0, 0);
        t.editor.convertToLoop();

        EXPECT_EQ (t.loader.requests.joinIntoString (","), juce::String (row.requests));

        // With nothing to load the command finishes before it returns, so the end can be checked
        // without pumping messages.
        if (! juce::String (row.requests).contains ("load"))
        {
            EXPECT_FALSE (t.editor.isConverting());
            EXPECT_EQ (t.bus.count (t.bus.modal, (int) ModalTypes::conversionFinished), 1);
        }
    }
}

TEST (PageEditor, ABusyLoaderKeepsTheReloadListUntilItTakesIt)
{
    PageRig t;
    t.settings.setProperty (id_bpm, 120, nullptr);
    t.sample (0, { { id_obpm, 90 } });
    convertInModel (t, 1);
    // Makes the loader turn down loads at first. The editor has to stay in its converting state
    // and offer the list again from the message loop until it is taken.
    t.loader.refusals = 3;
    selectCells (t.context, 0, 0, 0, 0);

    t.editor.convertToLoop();
    EXPECT_FALSE (t.loader.requests.contains ("load 1"));
    EXPECT_TRUE (t.editor.isConverting());

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! t.editor.isConverting(); }, 30000));
    EXPECT_TRUE (t.loader.requests.contains ("load 1")) << "never converted but left unloaded";
    EXPECT_EQ (t.bus.count (t.bus.modal, (int) ModalTypes::conversionFinished), 1);
}

TEST (PageEditor, ToSampleConvertsTheSelectedLoopsAfterASnapshot)
{
    PageRig t;
    // The selection covers pads 0, 1, 8 and 9, but only pad 0 qualifies: pad 1 is faulty, pad 8
    // has id 0 and pad 9 is already a sample.
    t.loop (0);
    t.loop (1, { { id_error, true } });
    t.loop (8, { { id_id, 0 } });
    t.sample (9);
    selectCells (t.context, 0, 0, 1, 1);

    t.editor.convertToSample();

    EXPECT_EQ (t.loader.requests.joinIntoString (","), "convert 1 to 5");
    // The snapshot is taken once, and one change is announced, however many boxes were left out.
    EXPECT_EQ (t.context.undoRedo.undoStack.size(), 1u);
    EXPECT_EQ (t.bus.count (t.bus.pad, LaunchpadEvent::modelChanged), 1);
}

TEST (PageEditor, SaveMetadataAsksWithTheCountAndReportsFailures)
{
    struct Row
    {
        const char* what;
        int writable;
        const char* question;
        const char* report;
    };

    const std::vector<Row> rows {
        { "two files", 2, "Save metadata to 2 selected files?", "2 files failed to save metadata." },
        { "one file", 1, "Save metadata to 1 selected file?", "1 file failed to save metadata." },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        PageRig t;

        for (int pad = 0; pad < row.writable; ++pad)
            t.loop (pad);

        // The .mp3 file cannot take metadata, so it lies in the selection but must not be counted
        // in the question or in the report.
        t.sample (2, { { id_filePath, "S.mp3" } });
        selectCells (t.context, 0, 0, 2, 0);
        t.editor.saveMetadata();

        ASSERT_EQ (t.log.lines.joinIntoString (","), "confirm Save Metadata|" + juce::String (row.question) + "|Save");
        // Stops here if no question is pending, because calling an empty function would throw.
        ASSERT_TRUE (t.log.pendingAnswer != nullptr);
        t.log.pendingAnswer (true);

        // The fake loader resolves the paths into a folder that does not exist: every write fails.
        EXPECT_EQ (t.log.lines[1], "alert Save Metadata|" + juce::String (row.report));
    }

    // A separate rig for the refusal: the log must still hold just the question after the answer.
    PageRig t;
    t.loop (0);
    selectCells (t.context, 0, 0, 0, 0);
    t.editor.saveMetadata();
    t.log.pendingAnswer (false);
    EXPECT_EQ (t.log.lines.size(), 1) << "declined: nothing written, nothing reported";
}

// The tip under the page editor's panels, measured from the pixels in both themes: faded for the
// dark panels, it read at 2.9:1 on the light one.
TEST (PageEditor, TheTipReadsInBothThemes)
{
    for (const auto* name : { "Dark", "Light" })
    {
        PageRig rig;
        // The theme is set up before the look and, being declared first, is taken down after it.
        // Both end with each pass, so one theme does not leak into the next.
        ScopedTheme theme (name);
        ScopedAppLook look;
        const auto image = rig.editor.createComponentSnapshot (rig.editor.getLocalBounds());
        // Narrows the 50-pixel tip area to a 16-pixel strip around its centre line. In the
        // 584-high editor the area starts at y 539 and the strip covers y 556 to 572, clear of the
        // bottom edge.
        const auto tipLine = juce::Rectangle<int> (15, rig.editor.getHeight() - 45, rig.editor.getWidth() - 30, 50)
                                 .withSizeKeepingCentre (rig.editor.getWidth() - 30, 16);
        const auto text = measureDrawnText (image, tipLine);
        EXPECT_GE (text.ratio, 3.0) << name << ": on #" << text.ground.toDisplayString (false);
    }
}
