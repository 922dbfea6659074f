/*
 * Checks a Context's undo history by driving saveState, undo and redo, then looking at the model,
 * the two stacks and the events sent. The table tests build a fresh Context for each case, so no
 * history carries over. The model in ctx.data is a reference-counted juce::var edited in place,
 * which is why some tests compare object addresses and not just values. The last tests plant
 * malformed models and expect a refusal that changes no stack and sends no event.
 */
#include "state/Context.h"
#include "state/Ids.h"
#include "state/UndoRedo.h"

#include <gtest/gtest.h>

namespace
{
// The name of the project model serves as the visible state: each edit sets it
// to the next number.
juce::String nameOf (const Context& ctx) { return ctx.data[id_name].toString(); }

// Writes both kinds of event into one list, so a test can check the order between pad and modal
// events. The callbacks capture this and unsubscribing needs the Context, so a Recorder must be
// declared after its Context and go before it.
struct Recorder
{
    explicit Recorder (Context& c) : ctx (c)
    {
        padId = ctx.launchpadInEvents.subscribe ([this] (LaunchpadEvent& e)
        {
            events.add ("pad" + juce::String (e.type) + "/" + juce::String (e.index) + "/"
                        + juce::String (e.velocity) + "/" + juce::String (e.samplePos));
        });
        modalId = ctx.modalEvents.subscribe ([this] (ModalTypes t, juce::var payload)
        {
            // A void payload adds nothing, so an expected "modal29" also demands that the event
            // carried no payload.
            events.add ("modal" + juce::String ((int) t) + (payload.isVoid() ? "" : "+payload"));
        });
    }

    ~Recorder()
    {
        ctx.launchpadInEvents.unsubscribe (padId);
        ctx.modalEvents.unsubscribe (modalId);
    }

    Context& ctx;
    juce::StringArray events;
    int padId = -1, modalId = -1;
};

struct SequenceRow
{
    const char* what;
    const char* ops;          // s = snapshot, e = edit, u = undo, r = redo
    const char* finalName;
    size_t undoSize, redoSize;
};

TEST (UndoRedo, SequencesOfSnapshotsUndosAndRedos)
{
    // In "seseuus" the snapshots store 0 and 1, the undos go back from 2 to 1 and then 0, and the
    // last snapshot stores 0 and drops both redo entries. Eleven snapshots store 0 to 10, of which
    // 0 falls out at the limit of ten, so ten undos end at 1.
    const std::vector<SequenceRow> rows {
        { "snapshot, edit, undo: the model is the snapshot", "seu", "0", 0, 1 },
        { "then redo: the edited model is back", "seur", "1", 1, 0 },
        { "a new snapshot after undo empties the redo stack", "seseuus", "0", 1, 0 },
        { "redo after three undos and a new snapshot does nothing", "seseseuuuser", "4", 1, 0 },
        { "eleven snapshots keep ten, the first one gone", "sesesesesesesesesesese", "11", 10, 0 },
        { "ten undos after eleven snapshots stop at the second state", "seseseseseseseseseseseuuuuuuuuuu", "1", 0, 10 },
        { "ten undos after ten snapshots reach the start; an eleventh does nothing", "seseseseseseseseseseuuuuuuuuuuu", "0", 0, 10 },
        { "undo on an empty stack does nothing", "eu", "1", 0, 0 },
        { "redo on an empty stack does nothing", "seser", "2", 2, 0 },
        { "undo, redo, undo again walk the same entries", "seseuuru", "0", 0, 2 },
        { "redo keeps the undo stack and grows it", "seseuurr", "2", 2, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Context ctx;
        int counter = 0;
        // Edits change the live object in place, so a snapshot that merely shared it would change
        // too and undo could not bring the old name back.
        ctx.data.getDynamicObject()->setProperty (id_name, "0");

        for (auto op : juce::String (row.ops))
        {
            switch (op)
            {
                case 's': ctx.saveState(); break;
                // The counter does not go back on undo, so no name is used twice: in
                // "seseseuuuser" the edit after three undos writes 4, not 1.
                case 'e': ctx.data.getDynamicObject()->setProperty (id_name, juce::String (++counter)); break;
                case 'u': ctx.undo(); break;
                case 'r': ctx.redo(); break;
                default:  FAIL() << "unknown op";
            }
        }

        EXPECT_EQ (nameOf (ctx), row.finalName);
        EXPECT_EQ (ctx.undoRedo.undoStack.size(), row.undoSize);
        EXPECT_EQ (ctx.undoRedo.redoStack.size(), row.redoSize);
    }
}

TEST (UndoRedo, EventsFollowInTheirOrderAndOnlyWhenSomethingChanged)
{
    struct Row
    {
        const char* what;
        std::function<void (Context&)> act;
        juce::StringArray expected;
    };

    // The one entry prepared for each row lets a single undo succeed: in the fourth row the first
    // undo sends both events and the second adds none.
    const std::vector<Row> rows {
        { "a snapshot announces the change", [] (Context& c) { c.saveState(); }, { "modal29" } },
        { "undo redraws the grid, then announces the change",
          [] (Context& c) { c.undo(); }, { "pad16/0/0/0", "modal29" } },
        { "redo does the same", [] (Context& c) { c.undo(); c.redo(); },
          { "pad16/0/0/0", "modal29", "pad16/0/0/0", "modal29" } },
        { "undo with nothing to undo sends nothing", [] (Context& c) { c.undo(); c.undo(); },
          { "pad16/0/0/0", "modal29" } },
        { "redo with nothing to redo sends nothing", [] (Context& c) { c.redo(); }, {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Context ctx;
        ctx.undoRedo.saveState (ctx.data); // one entry to undo, without events
        Recorder rec (ctx);

        row.act (ctx);
        EXPECT_EQ (rec.events, row.expected);
    }
}

TEST (UndoRedo, SnapshotsAreDeepAndUndoInstallsANewObject)
{
    Context ctx;
    auto boxBefore = BoxObjects::getBoxById (ctx.data, 1);
    ctx.saveState();
    boxBefore.getDynamicObject()->setProperty (id_type, 5);

    EXPECT_EQ (BoxObjects::getType (BoxObjects::getBoxById (ctx.undoRedo.undoStack.back(), 1)), 0)
        << "editing the model after a snapshot leaves the snapshot alone";

    // Holding the old model keeps it alive, so the new object cannot take its address and the
    // comparison below means something.
    auto modelBefore = ctx.data;
    ctx.undo();

    EXPECT_NE (ctx.data.getDynamicObject(), modelBefore.getDynamicObject());
    EXPECT_EQ (BoxObjects::getType (BoxObjects::getBoxById (ctx.data, 1)), 0);

    // The old box now hangs on the model that went to the redo stack, so this write reaches that
    // entry and not ctx.data.
    boxBefore.getDynamicObject()->setProperty (id_type, 6);
    EXPECT_EQ (BoxObjects::getType (BoxObjects::getBoxById (ctx.data, 1)), 0)
        << "a box fetched before the undo no longer belongs to the model";

    EXPECT_EQ (ctx.undoRedo.redoStack.back().getDynamicObject(), modelBefore.getDynamicObject())
        << "the replaced model itself goes onto the redo stack";
}

TEST (UndoRedo, StacksTrimToTheirLevelsOldestFirst)
{
    // With room for three, saving 0 to 4 drops 0 and 1 and leaves 2, 3, 4 from front to back, the
    // newest last.
    UndoRedo history (3);

    for (int i = 0; i < 5; ++i)
        history.saveState (juce::var (i));

    ASSERT_EQ (history.undoStack.size(), 3u);
    EXPECT_EQ ((int) history.undoStack.front(), 2);
    EXPECT_EQ ((int) history.undoStack.back(), 4);

    // The argument is the current state, which a successful redo would put onto the undo stack;
    // with nothing to redo, 99 must not be stored.
    EXPECT_TRUE (history.takeRedo (juce::var (99)).isVoid());
    EXPECT_EQ (history.undoStack.size(), 3u) << "taking from an empty stack changes nothing";

    for (int i = 0; i < 3; ++i)
        history.takeUndo (juce::var (10 + i));

    EXPECT_TRUE (history.undoStack.empty());
    EXPECT_EQ (history.redoStack.size(), 3u);
}
// A model nested without bound: a box whose "data" holds `levels` arrays inside each other.
juce::var deeplyNestedModel (int levels)
{
    // Wraps an empty array once per level, from the inside out, so 2 levels give [[[]]].
    auto model = ProgramData::createDefault();
    juce::var inner = juce::Array<juce::var>();

    for (int i = 0; i < levels; ++i)
    {
        juce::Array<juce::var> outer;
        outer.add (inner);
        inner = outer;
    }

    BoxObjects::getBoxById (model, 1).getDynamicObject()->setProperty (id_data, inner);
    return model;
}

TEST (UndoRedo, AHistoryEntryThatIsNoProjectIsRefusedWithoutAnyChange)
{
    const std::vector<std::pair<const char*, juce::var>> badEntries {
        { "not an object", juce::var (42) },
        { "seven pages", [] { auto m = ProgramData::createDefault(); m[id_pages].getArray()->remove (7); return m; }() },
        { "nested beyond any project", deeplyNestedModel (1000) },
    };

    for (const auto& [what, bad] : badEntries)
    {
        for (const bool onUndo : { true, false })
        {
            SCOPED_TRACE (juce::String (what) + (onUndo ? " on undo" : " on redo"));
            Context ctx;
            // The valid snapshot comes first because saving empties the redo stack and would drop
            // a bad entry already there. It also gives the undo stack an entry in the redo case,
            // which back() below needs.
            ctx.undoRedo.saveState (ctx.data);
            (onUndo ? ctx.undoRedo.undoStack : ctx.undoRedo.redoStack).push_back (bad);

            const auto undoBefore = ctx.undoRedo.undoStack;
            const auto redoBefore = ctx.undoRedo.redoStack;
            const auto* modelBefore = ctx.data.getDynamicObject();
            Recorder rec (ctx);

            EXPECT_FALSE (onUndo ? ctx.undo() : ctx.redo());

            EXPECT_EQ (ctx.data.getDynamicObject(), modelBefore);
            EXPECT_EQ (ctx.undoRedo.undoStack.size(), undoBefore.size());
            EXPECT_EQ (ctx.undoRedo.redoStack.size(), redoBefore.size());
            // For the entry 42 on undo both sides are false, which shows that the refused entry is
            // still on top of the valid one.
            EXPECT_TRUE (ctx.undoRedo.undoStack.back().isObject() == undoBefore.back().isObject());
            EXPECT_TRUE (rec.events.isEmpty()) << rec.events.joinIntoString (",");
        }
    }
}

TEST (UndoRedo, AMalformedLiveModelIsNotSnapshotted)
{
    Context ctx;
    ctx.data = deeplyNestedModel (1000); // bypasses replaceData, as a careless editor might
    Recorder rec (ctx);

    EXPECT_FALSE (ctx.saveState());
    EXPECT_TRUE (ctx.undoRedo.undoStack.empty());
    EXPECT_TRUE (rec.events.isEmpty());

    ctx.data = ProgramData::createDefault();
}
} // namespace
