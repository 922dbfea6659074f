/*
 * Drives the edit box dialog over a prepared row of pads and checks what Apply leaves in the
 * model, the event bus, the undo history and the sample slots. A changed control stays pending
 * until onApply(), which writes each field only into the kinds of box it belongs to, puts new box
 * objects in the model and closes the dialog. EditRig sets up boxes and selection before opening,
 * since the controls take their enabled state from the selection at that point. Apply looks at the
 * selection again, so a test may alter it in between.
 */
#include "ui/dialogs/DialogTestSupport.h"

#include "analysis/KeyScale.h"
#include "state/BoxObjects.h"
#include "state/Ids.h"
#include "support/ProjectFixture.h"
#include "ui/arrangement/TimelineEditor.h"
#include "ui/boxes/PageEditor.h"
#include "ui/main/GridTestRig.h"

#include <gtest/gtest.h>

using namespace velmor::test;

namespace
{

/** Page 0, row 0: two loops (pads 0, 1), a sample (2), an empty pad (3) and a note box (4);
    the selection is that row, and the dialog is open over it. */
struct EditRig : DialogRig
{
    // Box ids count from 1 and pads from 0, so box 1 is pad 0 and box 5 is pad 4; id 4 is left out
    // to keep pad 3 empty. The selection has to stand before the dialog opens, or the controls
    // would open disabled.
    EditRig()
    {
        settings.setProperty (id_pageNo, 0, nullptr);
        setBox (context, 1, { { id_type, 6 }, { id_id, 1 }, { id_name, "Bass Am 120" }, { id_key, keyScaleFromName ("Am") },
                              { id_group, 1 }, { id_obpm, 90 } });
        setBox (context, 2, { { id_type, 6 }, { id_id, 2 }, { id_name, "Drums 100" }, { id_group, 2 } });
        setBox (context, 3, { { id_type, 5 }, { id_id, 3 }, { id_name, "Hit" }, { id_choke, juce::Array<juce::var> { 9 } } });
        setBox (context, 5, { { id_type, 1 }, { id_name, "n" } });
        selectCells (context, 0, 0, 4, 0);
        bus = std::make_unique<BusLog> (context);
        processor.modals.openEditBoxDialog();
    }

    EditBoxContent& form() { return host->editBoxContent; }
    juce::var box (int pad) const { return BoxObjects::getBox (context.data, 0, pad); }

    /** Each pad's value of `key` as text, "-" where the box lacks it. */
    juce::String column (const juce::Identifier& key) const
    {
        // Values go through JSON, so text comes out in quotes and a list in brackets. That keeps
        // an empty list, "[]", apart from a missing property, "-".
        juce::StringArray values;

        for (int pad = 0; pad < 5; ++pad)
            values.add (box (pad).hasProperty (key) ? juce::JSON::toString (box (pad)[key], true) : "-");

        return values.joinIntoString (" ");
    }

    Context& context = processor.context;
    juce::ValueTree& settings = processor.context.settings;
    // Belongs to the derived rig, so it is destroyed before the base rig's host and processor,
    // whose context it was built on.
    std::unique_ptr<BusLog> bus;
};

} // namespace

TEST (EditBoxContent, ApplyWritesTheTouchedFieldsByKind)
{
    using Change = std::function<void (EditBoxContent&)>;

    // One change to the form and the column of one property it should leave across the five pads.
    // Pads that the field does not apply to must keep what the rig gave them.
    struct Row
    {
        const char* what;
        Change change;
        juce::Identifier key;
        const char* expected;   // pads 0 to 4: loop, loop, sample, empty, note
    };

    const auto text = [] (kv::TextField EditBoxContent::*field, const char* t)
    {
        // Captures by value because the returned function runs long after this call has ended; the
        // text pointer stays valid since the callers pass literals.
        return [=] (EditBoxContent& f) { type (f.*field, t); };
    };

    // The select boxes are driven by item index, and for the key list that index equals the key's
    // own number, with 0 as "-". The rows on an ignored tempo expect "90 - - - -", the rig's own
    // values: pad 0 keeps its 90 and pad 1 does not gain a tempo.
    const std::vector<Row> rows {
        { "a colour goes into every box, the empty pad included",
          [] (EditBoxContent& f) { f.colourPicker.onChange (5, {}, "Red"); }, id_color, "5 5 5 5 5" },
        { "a group goes into the loops only",
          [] (EditBoxContent& f) { f.groupSelect.selectItem (3, true); }, id_group, "3 3 - - -" },
        { "the velocity toggle goes into the samples only",
          [] (EditBoxContent& f) { f.velocityToggle.onClick(); }, id_enableVel, "- - true - -" },
        { "a choke list with empty entries is written in normal form",
          text (&EditBoxContent::chokeField, "5,,7,"), id_choke, "- - [5, 7] - -" },
        { "a cleared choke field empties the list",
          [] (EditBoxContent& f) { type (f.chokeField, "6"); type (f.chokeField, ""); },
          id_choke, "- - [] - -" },
        { "a tempo goes into the loops",
          text (&EditBoxContent::tempoField, "120"), id_obpm, "120 120 - - -" },
        { "a tempo typed and deleted is no change (never obpm 1)",
          [] (EditBoxContent& f) { for (auto t : { "1", "12", "120", "12", "1", "" }) type (f.tempoField, t); },
          id_obpm, "90 - - - -" },
        { "a tempo of 0 is no change", text (&EditBoxContent::tempoField, "0"), id_obpm, "90 - - - -" },
        { "the key drop-down's \"-\" removes the key",
          [] (EditBoxContent& f) { f.keySelect.selectItem (0, true); }, id_key, "- - - - -" },
        { "choosing \"-\" takes the key out of the name",
          [] (EditBoxContent& f) { f.keySelect.selectItem (0, true); }, id_name, "\"Bass 120\" \"Drums 100\" \"Hit\" - \"n\"" },
        { "choosing C puts it in the name's place",
          [] (EditBoxContent& f) { f.keySelect.selectItem ((int) keyScaleFromName ("C"), true); }, id_name,
          "\"Bass C 120\" \"Drums 100\" \"Hit\" - \"n\"" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EditRig t;
        row.change (t.form());
        t.form().onApply();

        EXPECT_EQ (t.column (row.key), juce::String (row.expected));

        // One Apply is one step however many boxes it touches: a single model event, a single
        // project change and a single undo entry. The rows whose tempo counts as no change go
        // through the same steps, since onApply() is called directly.
        EXPECT_EQ (t.bus->count (t.bus->pad, LaunchpadEvent::modelChanged), 1);
        EXPECT_EQ (t.bus->count (t.bus->modal, (int) ModalTypes::projectChanged), 1);
        EXPECT_EQ (t.context.undoRedo.undoStack.size(), 1u);
        EXPECT_TRUE (t.form().pendingNames().isEmpty()) << "Apply ends in the neutral state";
        EXPECT_EQ (t.host->getShownContent(), nullptr) << "and closes";
    }
}

TEST (EditBoxContent, ApplyPutsNewObjectsInTheModelAndUndoTakesItBack)
{
    EditRig t;
    // A juce::var holding an object shares it instead of copying it, so this is the very object
    // the model held. Keeping it alive also stops its address from being reused, which the pointer
    // comparison below depends on.
    const auto before = t.box (0);
    t.form().colourPicker.onChange (9, {}, "x");
    t.form().onApply();

    EXPECT_NE (t.box (0).getDynamicObject(), before.getDynamicObject()) << "the live box object is never edited";
    EXPECT_FALSE (before.hasProperty (id_color));
    EXPECT_EQ ((int) t.box (0)[id_color], 9);

    ASSERT_TRUE (t.context.undo());
    EXPECT_FALSE (t.box (0).hasProperty (id_color)) << "the snapshot was taken before the change";
    ASSERT_TRUE (t.context.redo());
    EXPECT_EQ ((int) t.box (0)[id_color], 9);
}

TEST (EditBoxContent, VolumePanAndOutputsReachTheVoicesAtOnce)
{
    EditRig t;
    // Slots are addressed by box id: 1 is the loop on pad 0 and 3 the sample on pad 2, so volume
    // and output are checked on both kinds. Volume 50 with the pan at its centre gives a gain of
    // 0.5.
    addLoadedSlot (t.context, 1, 64);
    addLoadedSlot (t.context, 3, 64);
    t.form().volumeKnob.onChange (50);
    t.form().outputsSelect.selectItem (2, true);
    t.form().onApply();

    for (int id : { 1, 3 })
    {
        const auto& slot = t.context.getSample (id);
        EXPECT_FLOAT_EQ (slot.gainLeft, 0.5f) << id;
        EXPECT_EQ (slot.outputPair, 2) << id;
    }
}

// An undo or a redo of an Apply is heard: every sound box's voices take the volume, pan and
// output pair of the model restored, whichever editor stepped the history.
TEST (EditBoxContent, UndoAndRedoOfAnApplyAreHeard)
{
    struct Editors
    {
        explicit Editors (EditRig& t) : page (t.processor, log.hooks, &loader),
                                        arrangement (ArrangementEngine { t.context, &t.processor.loopPlayer,
                                                                         &t.processor.samplePlayer, log.hooks, {} })
        {
        }

        // The log and the loader are declared ahead of the editors because members are built in
        // this order and both editors take log.hooks, while the page editor also keeps to the
        // loader's address. Destruction runs the other way, so the editors go first.
        HookLog log;
        FakeGridLoader loader;
        PageEditor page;
        TimelineEditor arrangement;
    };

    // One way for a user to step the history. The paths cover both editors, since each has to
    // bring the voices into line with the restored model by itself.
    struct Path
    {
        const char* what;
        std::function<void (Editors&)> undo, redo;
    };

    const auto key = [] (int code, int mods)
    {
        return juce::KeyPress (code, juce::ModifierKeys (juce::ModifierKeys::commandModifier | mods), 0);
    };

    // Undo is the command key with Z, and redo adds Shift. The lambdas hold the key helper by
    // reference, so it has to be declared before this array and live as long as it.
    const Path paths[] {
        { "page editor buttons", [] (Editors& e) { e.page.undoBtn.onClick(); }, [] (Editors& e) { e.page.redoBtn.onClick(); } },
        { "page editor keys",
          [&] (Editors& e) { e.page.updateButtonStatuses(); e.page.keyPressed (key ('z', 0)); },
          [&] (Editors& e) { e.page.updateButtonStatuses(); e.page.keyPressed (key ('z', juce::ModifierKeys::shiftModifier)); } },
        { "arrangement buttons", [] (Editors& e) { e.arrangement.undoBtn.onClick(); },
          [] (Editors& e) { e.arrangement.redoBtn.onClick(); } },
    };

    struct Gains { float left, right; int pair; };

    const auto expectVoices = [] (EditRig& t, Gains g, const char* when)
    {
        for (int id : { 1, 3 })
        {
            // The slot is read under sampleLock, the lock that guards the sample slots, so that
            // its gains, pair and velocity flag are compared as one state.
            const juce::ScopedLock sl (t.context.sampleLock);
            const auto& slot = t.context.getSample (id);
            EXPECT_FLOAT_EQ (slot.gainLeft, g.left) << when << ", box " << id;
            EXPECT_FLOAT_EQ (slot.gainRight, g.right) << when << ", box " << id;
            EXPECT_EQ (slot.outputPair, g.pair) << when << ", box " << id;
            EXPECT_TRUE (slot.useVelocity) << when << ", box " << id;
        }
    };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.what);
        EditRig t;
        setBox (t.context, 1, { { id_vol, 80 }, { id_out, 1 } });
        addBoxAudio (t.context, 1, 64);
        addBoxAudio (t.context, 3, 64);
        Editors editors (t);
        editors.page.open();
        // Gives slot 1 the values its box stores: volume 80, pan 0 and output pair 1. Undo then
        // has to return box 1 to 0.8 and pair 1 but box 3, which stores neither, to 1.0 and pair
        // 0, so a fixed reset for both would fail.
        t.processor.samplePlayer.sampleLoader.updateParams (1, 80, 0, 1);

        t.form().volumeKnob.onChange (50);
        t.form().panKnob.onChange (50);
        t.form().outputsSelect.selectItem (2, true);
        t.form().velocityToggle.onClick();
        t.form().onApply();
        // Volume 50 gives 0.5, and pan 50 to the right halves the left side only: 0.5 x 0.5 = 0.25
        // on the left, 0.5 on the right.
        expectVoices (t, { 0.25f, 0.5f, 2 }, "applied");

        path.undo (editors);
        // Makes sure the model itself went back before the voices are judged; if the undo did
        // nothing, the gains below would tell nothing about the path.
        ASSERT_FALSE (t.box (0).hasProperty (id_pan));

        {
            const juce::ScopedLock sl (t.context.sampleLock);
            EXPECT_FLOAT_EQ (t.context.getSample (1).gainLeft, 0.8f) << "box 1 at its own volume again";
            EXPECT_EQ (t.context.getSample (1).outputPair, 1);
            EXPECT_FLOAT_EQ (t.context.getSample (3).gainLeft, 1.0f) << "box 3 at full volume again";
            EXPECT_EQ (t.context.getSample (3).outputPair, 0);
        }

        path.redo (editors);
        expectVoices (t, { 0.25f, 0.5f, 2 }, "redone");
    }
}

TEST (EditBoxContent, NothingIsWrittenWithoutASelectionOrWithAnInvalidChokeList)
{
    struct Row
    {
        const char* what;
        std::function<void (EditRig&)> setup;
    };

    // Each setup runs after the dialog has opened and a colour is pending, so it is Apply itself
    // that must notice the bad state. The last row shows that one bad choke entry holds back the
    // colour as well.
    const std::vector<Row> rows {
        { "no selection", [] (EditRig& t) { t.context.selectionActive = false; } },
        { "a negative corner", [] (EditRig& t) { t.context.selStartRow = -1; } },
        { "a page number outside 0 to 7", [] (EditRig& t) { t.settings.setProperty (id_pageNo, 8, nullptr); } },
        { "a choke entry that names no box", [] (EditRig& t) { type (t.form().chokeField, "6,600"); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EditRig t;
        // Kept as text, because a copy of the var would share the model's objects and change along
        // with them, making the comparison below pass whatever happened.
        const auto model = juce::JSON::toString (t.context.data);
        t.form().colourPicker.onChange (5, {}, "Red");
        row.setup (t);
        t.form().onApply();

        EXPECT_EQ (juce::JSON::toString (t.context.data), model);
        EXPECT_TRUE (t.bus->pad.empty());
        EXPECT_EQ (t.bus->count (t.bus->modal, (int) ModalTypes::projectChanged), 0);
        EXPECT_TRUE (t.context.undoRedo.undoStack.empty());
    }
}

TEST (EditBoxContent, AnInvalidChokeListDisablesApplyUntilMended)
{
    EditRig t;
    auto& f = t.form();
    type (f.chokeField, "6");
    EXPECT_FALSE (f.applyBtn.disabled);

    // The field still notifies on invalid text, so the valid 6 typed before must not remain
    // pending; Apply has to be off until the whole list is valid again.
    type (f.chokeField, "600");
    EXPECT_TRUE (f.applyBtn.disabled) << "never the older list 6";
    EXPECT_TRUE (f.chokeInvalid);

    type (f.chokeField, "60");
    EXPECT_FALSE (f.applyBtn.disabled);
    f.onApply();
    EXPECT_EQ (t.column (id_choke), "- - [60] - -");
}

TEST (EditBoxContent, ChokeListNormalFormAndValidity)
{
    struct Row
    {
        const char* text;
        const char* normalForm;
        bool valid;
    };

    // Normal form drops empty entries and the spaces around numbers but keeps order and repeats:
    // ",5,,12,5," becomes "5,12,5". Invalid text is left as typed and fails the check afterwards.
    // Valid entries are whole numbers from 1 to 512, and an empty list is valid, as it is how a
    // choke list is cleared.
    const std::vector<Row> rows {
        { ",5,,12,5,", "5,12,5", true },
        { " 5 , 7 ", "5,7", true },
        { "", "", true },
        { ",,,", "", true },
        { "512", "512", true },
        { "513", "513", false },
        { "0", "0", false },
        { "1,abc", "1,abc", false },
        { "\"1,2\",3", "\"1,2\",3", false },
        { "-4", "-4", false },
    };

    for (const auto& row : rows)
    {
        const auto normalForm = EditBoxContent::normalizeChokeCsv (row.text);
        EXPECT_EQ (normalForm, juce::String (row.normalForm)) << row.text;
        EXPECT_EQ (EditBoxContent::isValidChokeList (normalForm), row.valid) << row.text;
    }
}

TEST (EditBoxContent, OpensNeutralWithTheControlsOfTheSelectedKinds)
{
    struct Row
    {
        const char* what;
        std::function<void (EditRig&)> select;
        // The flags name the groups of controls the selection should enable. Media means at least
        // one loop or sample, so it is true whenever either of the other two is.
        bool loops, samples, media;
    };

    const std::vector<Row> rows {
        { "loops, a sample, an empty pad and a note", [] (EditRig&) {}, true, true, true },
        { "two loops", [] (EditRig& t) { selectCells (t.context, 0, 0, 1, 0); }, true, false, true },
        { "the sample only", [] (EditRig& t) { selectCells (t.context, 2, 0, 2, 0); }, false, true, true },
        { "the empty pad and the note", [] (EditRig& t) { selectCells (t.context, 3, 0, 4, 0); }, false, false, false },
        { "no selection", [] (EditRig& t) { t.context.selectionActive = false; }, false, false, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EditRig t;
        auto& f = t.form();

        // Left over from an earlier, cancelled opening.
        f.groupSelect.selectItem (4, true);
        type (f.tempoField, "99");
        f.cancelBtn.onClick();
        row.select (t);
        // The second opening has to clear what the cancelled one left and read the new selection;
        // the host keeps one form object and uses it again.
        t.processor.modals.openEditBoxDialog();

        EXPECT_TRUE (f.pendingNames().isEmpty());
        EXPECT_TRUE (f.applyBtn.disabled);
        // Neutral means no choice, not the stored values: pad 0 has group 1 and obpm 90, yet the
        // group shows -1 and the tempo is empty. Otherwise Apply could spread one box's values
        // over the whole selection.
        EXPECT_EQ (f.groupSelect.selectedValue, -1);
        EXPECT_EQ (f.tempoField.editor.getText(), "");
        EXPECT_EQ (f.volumeKnob.value, 100);
        EXPECT_EQ (f.panKnob.value, 0);
        EXPECT_FALSE (f.velocityToggle.on);

        EXPECT_EQ (! f.groupSelect.disabled, row.loops);
        EXPECT_EQ (f.tempoField.editor.isEnabled(), row.loops);
        EXPECT_EQ (! f.loopToggle.disabled, row.loops);
        EXPECT_EQ (f.chokeField.editor.isEnabled(), row.samples);
        EXPECT_EQ (! f.noteOffToggle.disabled, row.samples);
        EXPECT_EQ (! f.keySelect.disabled, row.media);
        EXPECT_EQ (! f.instrumentSelect.disabled, row.media);
        // Colour and outputs do not depend on the kinds selected, so they stay enabled even for
        // empty pads or no selection.
        EXPECT_FALSE (f.colourPicker.disabled);
        EXPECT_FALSE (f.outputsSelect.disabled);
    }
}

TEST (EditBoxContent, ChoicesOutputsColoursAndLayout)
{
    EditRig t;
    auto& f = t.form();

    ASSERT_EQ (f.colourPicker.grid.items.size(), 16);
    EXPECT_EQ (f.colourPicker.grid.items[12].value, 22) << "22 comes before 16";
    EXPECT_EQ (f.colourPicker.grid.items[13].value, 16);

    const int channels = t.processor.getTotalNumOutputChannels();
    ASSERT_EQ (f.outputsSelect.list.list.items.size(), 16);

    // Item i is the stereo pair 2i + 1 / 2i + 2, and a pair the processor does not have ends in "
    // !". With 2 output channels only item 0 would be unmarked; item 15 is "31 / 32".
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (f.outputsSelect.list.list.items[(size_t) i]->text.endsWith (" !"), i >= channels / 2) << i;

    EXPECT_EQ (f.outputsSelect.list.list.items[15]->text.upToFirstOccurrenceOf (" !", false, false), "31 / 32");
    EXPECT_EQ (f.getWidth(), 580);
    EXPECT_EQ (f.cancelBtn.getX(), 376);
    EXPECT_EQ (f.applyBtn.getX(), 476);
}

TEST (EditBoxContent, AStoredKeyBeyondEveryIntIsReadClamped)
{
    // A tampered project's key names no key, so the name has nothing to lose.
    EditRig t;
    // 1e300 does not fit an int, and converting such a double directly is undefined in C++, so the
    // key has to be clamped when it is read. The clamped number has no key text, which leaves the
    // name alone while the new key is still stored.
    setBox (t.context, 1, { { id_name, "Bass Am 120" }, { id_key, 1e300 } });
    selectCells (t.context, 0, 0, 0, 0);
    t.form().keySelect.selectItem ((int) keyScaleFromName ("C"), true);
    t.form().onApply();
    EXPECT_EQ (t.box (0)[id_name].toString(), juce::String ("Bass Am 120"));
    EXPECT_EQ ((int) t.box (0)[id_key], (int) keyScaleFromName ("C"));
}

TEST (EditBoxContent, KeyRenamesSkipNamesWithoutTheKeyAndKeysWithoutText)
{
    struct Row
    {
        const char* what;
        const char* name;
        int oldKey;
        const char* newKey;
        const char* expected;
    };

    // The key is looked for with a space on each side. "Long Bass Am Loop 120" first becomes "Long
    // Bass C#m7 Loop 120" and is then cut to 12 characters, "Long Bass C#", while a name that is
    // not changed may stay longer. In the last row an empty key text would match the double space
    // and wrongly give "Bass C 120".
    const std::vector<Row> rows {
        { "the old key between spaces is replaced", "Bass Am 120", 0, "C", "Bass C 120" },
        { "a name longer than 12 after the change is cut", "Long Bass Am Loop 120", 0, "C#m7", "Long Bass C#" },
        { "a name without the key keeps its length", "Longer than twelve", 0, "C", "Longer than twelve" },
        { "the key without spaces around it stays", "BassAm 120", 0, "C", "BassAm 120" },
        { "the same key leaves the name", "Bass Am 120", 0, "Am", "Bass Am 120" },
        { "an old key with no text is never looked for", "Bass  120", 19, "C", "Bass  120" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EditRig t;
        // An oldKey of 0 in a row stands for "Am", whose number comes from keyScaleFromName; any
        // other value is stored as it is.
        setBox (t.context, 1, { { id_name, row.name }, { id_key, row.oldKey != 0 ? row.oldKey : (int) keyScaleFromName ("Am") } });
        selectCells (t.context, 0, 0, 0, 0);
        t.form().keySelect.selectItem ((int) keyScaleFromName (row.newKey), true);
        t.form().onApply();
        EXPECT_EQ (t.box (0)[id_name].toString(), juce::String (row.expected));
    }
}
