/*
 * Checks what the edit operations of Context do to the boxes, to the choke lists and arrangement
 * cells that name boxes by id, and to the code that listens or reads meanwhile. fill builds one
 * small project, and every table row runs its edit on a fresh Context, so no row sees another's
 * changes. Pointers to the box objects, taken before the edit, tell a box that kept its object
 * from one that was replaced, which a comparison of values could not show. The last two tests turn
 * to locking and lifetime: when listeners are called, and what becomes of a choke list that a
 * reader still holds.
 */
#include "state/Context.h"
#include "state/Ids.h"
#include "support/ProjectFixture.h"

#include "support/Json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace
{

using velmor::test::setBox;
using velmor::test::setTimeline;

// The var shares the box's reference-counted object instead of copying it, so a change made
// through it reaches the model.
juce::var box (Context& c, int id)               { return BoxObjects::getBoxById (c.data, id); }
// Gives the object's address for identity checks. A void box, which is what an id outside 1 to 512
// yields, gives null here, so the tests dereference it just for ids inside that range.
juce::DynamicObject* object (Context& c, int id)  { return box (c, id).getDynamicObject(); }
using velmor::test::jsonOf;
// Text makes the comparison depend on the ids and their order, whichever array object holds them.
juce::String chokeOf (Context& c, int id)         { return jsonOf (box (c, id)[id_choke]); }

// Builds a box that is not yet part of any model. The returned var takes the first reference to
// the new object, so nobody has to delete it. The id is stored even when it is 0.
juce::var newBox (BoxType type, int id)
{
    auto* o = new juce::DynamicObject();
    o->setProperty (id_type, (int) type);
    o->setProperty (id_id, id);
    return juce::var (o);
}

// Boxes 1 and 2 are sample boxes choking each other, box 3 a note box, box 20 a loop box
// choking 1 and 2; the arrangement plays 1 and 2.
void fill (Context& c)
{
    // Box 10 is deliberately not filled here: it stays empty and serves as the target of the moves
    // and pastes.
    setBox (c, 1, { { id_type, (int) BoxType::sample }, { id_id, 1 }, { id_choke, juce::Array<juce::var> { 2 } }, { id_filePath, "/p/a.wav" } });
    setBox (c, 2, { { id_type, (int) BoxType::sample }, { id_id, 2 }, { id_choke, juce::Array<juce::var> { 1 } }, { id_filePath, "/p/b.wav" } });
    // Box 3 gets no id_id, because one table row checks that a move does not invent an id for such
    // a box.
    setBox (c, 3, { { id_type, (int) BoxType::note }, { id_no, 60 } });
    // Box 20 lists both ids, so a rename shows whether the right entry changed and whether the
    // order survived.
    setBox (c, 20, { { id_type, (int) BoxType::loop }, { id_id, 20 }, { id_choke, juce::Array<juce::var> { 1, 2 } } });
    // Boxes 1 and 2 appear among the "l" cells and again among the "s" cells, which store ids in
    // two different forms: plain numbers and objects with an "i". A rename has to reach both.
    setTimeline (c, R"([ { "l": [1, 2, 0, 0, 0, 0, 0, 0], "s": [ { "i": 1 }, { "i": 2 } ] } ])");
}

// Writes row 0 as one line, the "l" cells, a bar, then the ids of the "s" cells. After fill it
// reads "1 2 0 0 0 0 0 0 | 1 2".
juce::String timelineOf (Context& c)
{
    const auto row = c.data[id_timeline][0];
    juce::String text;

    // The array pointer is dereferenced without a check, so row 0 must hold both an "l" and an "s"
    // array, as fill provides.
    for (const auto& cell : *row[id_l].getArray())
        text << (int) cell << " ";

    text << "|";

    for (const auto& cell : *row[id_s].getArray())
        text << " " << (int) cell[id_i];

    return text;
}

// Each row pairs an edit with the check of its outcome. The checks cover what must change and also
// what must stay, since an id is stored in several places and a rename that touches too much is as
// wrong as one that misses a place.
TEST (ModelEdits, EachOperationWritesTheModelItPromises)
{
    struct Row
    {
        const char* what;
        std::function<void (Context&)> edit;
        // The index into before follows the order of that list, not the box id: before[3] is box
        // 10 and before[4] is box 20.
        std::function<void (Context&, const std::vector<juce::DynamicObject*>& before)> check; // before: boxes 1..3, 10, 20
    };

    const std::vector<Row> rows {
        { "a move empties the source and carries the box, its id, the others' choke lists and the arrangement",
          [] (Context& c) { c.moveBoxes ({ { 1, 10 } }); },
          [] (Context& c, const auto& before) {
              EXPECT_EQ (BoxObjects::getType (box (c, 1)), 0);
              EXPECT_NE (object (c, 1), before[0]) << "the source is a new empty box";
              EXPECT_EQ (object (c, 10), before[0]) << "the moved box keeps its object";
              EXPECT_EQ (BoxObjects::getInt (box (c, 10), id_id), 10);
              // Box 1 listed 2, and box 2 did not move, so the list has nothing to rename.
              EXPECT_EQ (chokeOf (c, 10), jsonOf (juce::Array<juce::var> { 2 })) << "the moved box keeps its own list";
              EXPECT_EQ (chokeOf (c, 2), jsonOf (juce::Array<juce::var> { 10 }));
              // Only the entry 1 turns into 10, in its old position: { 1, 2 } becomes { 10, 2 }.
              EXPECT_EQ (chokeOf (c, 20), jsonOf (juce::Array<juce::var> { 10, 2 }));
              EXPECT_EQ (object (c, 20), before[4]) << "a rewritten list keeps its box's object";
              EXPECT_EQ (timelineOf (c), "10 2 0 0 0 0 0 0 | 10 2");
          } },
        { "a swap exchanges the boxes with their ids and leaves both their own lists",
          [] (Context& c) { c.swapBoxes (1, 2); },
          [] (Context& c, const auto& before) {
              EXPECT_EQ (object (c, 1), before[1]);
              EXPECT_EQ (object (c, 2), before[0]);
              // The objects changed places, so each one's stored id has to be rewritten to match
              // the place it now occupies.
              EXPECT_EQ (BoxObjects::getInt (box (c, 1), id_id), 1);
              EXPECT_EQ (BoxObjects::getInt (box (c, 2), id_id), 2);
              EXPECT_EQ (box (c, 2)[id_filePath].toString(), "/p/a.wav");
              // This is the old box 2, whose list named 1. It now sits in place 1 and the list
              // still says 1, because the two swapped boxes are left out of the rewriting.
              EXPECT_EQ (chokeOf (c, 1), jsonOf (juce::Array<juce::var> { 1 }));
              // Both renames have to be applied in one step. Turning 1 into 2 first and then 2
              // into 1 would make { 1, 2 } end as { 1, 1 } instead of { 2, 1 }.
              EXPECT_EQ (chokeOf (c, 20), jsonOf (juce::Array<juce::var> { 2, 1 }));
              EXPECT_EQ (timelineOf (c), "2 1 0 0 0 0 0 0 | 2 1");
          } },
        { "a box without an id moves without one; nothing else is renamed",
          [] (Context& c) { c.moveBoxes ({ { 3, 10 } }); },
          [] (Context& c, const auto& before) {
              EXPECT_EQ (object (c, 10), before[2]);
              EXPECT_FALSE (object (c, 10)->hasProperty (id_id));
              EXPECT_EQ (chokeOf (c, 20), jsonOf (juce::Array<juce::var> { 1, 2 }));
              EXPECT_EQ (timelineOf (c), "1 2 0 0 0 0 0 0 | 1 2");
          } },
        { "a paste puts the given objects and rewrites the renamed ids",
          [] (Context& c) { c.putBoxes ({ { 10, newBox (BoxType::sample, 10) } }, { { 1, 10 } }); },
          [] (Context& c, const auto&) {
              EXPECT_EQ (BoxObjects::getType (box (c, 10)), (int) BoxType::sample);
              EXPECT_EQ (chokeOf (c, 20), jsonOf (juce::Array<juce::var> { 10, 2 }));
              // Box 1 stays where it is; the rename concerns those who refer to it, such as box 20
              // and the arrangement.
              EXPECT_EQ (chokeOf (c, 1), jsonOf (juce::Array<juce::var> { 2 })) << "a renamed box keeps its list";
              EXPECT_EQ (timelineOf (c), "10 2 0 0 0 0 0 0 | 10 2");
          } },
        { "a paste without renames rewrites nothing else",
          [] (Context& c) { c.putBoxes ({ { 10, newBox (BoxType::sample, 10) } }, {}); },
          [] (Context& c, const auto&) {
              EXPECT_EQ (BoxObjects::getInt (box (c, 10), id_id), 10);
              EXPECT_EQ (chokeOf (c, 20), jsonOf (juce::Array<juce::var> { 1, 2 }));
          } },
        { "cleared boxes are new empty objects",
          [] (Context& c) { c.clearBoxes ({ 1, 3 }); },
          [] (Context& c, const auto& before) {
              // An empty box holds the type key with 0 and nothing else, so the old id, choke list
              // and path must be gone too.
              EXPECT_EQ (jsonOf (box (c, 1)), jsonOf (juce::JSON::parse (R"({ "type": 0 })")));
              EXPECT_NE (object (c, 3), before[2]);
              EXPECT_EQ (BoxObjects::getType (box (c, 3)), 0);
          } },
        { "an edit by id keeps the box's object",
          [] (Context& c) { EXPECT_TRUE (c.editBox (3, [] (juce::DynamicObject& o) { o.setProperty (id_no, 61); })); },
          [] (Context& c, const auto& before) {
              EXPECT_EQ (object (c, 3), before[2]);
              EXPECT_EQ (BoxObjects::getInt (box (c, 3), id_no), 61);
          } },
        { "an edit of a held box object changes that object",
          [] (Context& c) { EXPECT_TRUE (c.changeBox (box (c, 2), [] (juce::DynamicObject& o) { o.removeProperty (id_choke); })); },
          [] (Context& c, const auto& before) {
              EXPECT_EQ (object (c, 2), before[1]);
              EXPECT_FALSE (object (c, 2)->hasProperty (id_choke));
          } },
        { "a box put by id is the object given",
          [] (Context& c) { EXPECT_TRUE (c.setBox (3, newBox (BoxType::beat, 0))); },
          [] (Context& c, const auto&) { EXPECT_EQ (BoxObjects::getType (box (c, 3)), (int) BoxType::beat); } },
        { "ids outside 1 to 512 and values that are not objects are refused",
          [] (Context& c) {
              EXPECT_FALSE (c.setBox (0, newBox (BoxType::beat, 0)));
              EXPECT_FALSE (c.setBox (513, newBox (BoxType::beat, 0)));
              EXPECT_FALSE (c.setBox (3, juce::var (5)));
              EXPECT_FALSE (c.changeBox (juce::var(), [] (juce::DynamicObject&) {}));
              // One pair has a bad source and the other a bad target. A move to 600 must be
              // dropped before box 1 is emptied, or the box would be lost.
              c.moveBoxes ({ { 0, 4 }, { 1, 600 } });
              c.clearBoxes ({ -1, 513 });
          },
          [] (Context& c, const auto& before) {
              EXPECT_EQ (object (c, 1), before[0]);
              EXPECT_EQ (object (c, 3), before[2]);
              EXPECT_EQ (BoxObjects::getType (box (c, 3)), (int) BoxType::note);
          } },
        { "stored paths are rewritten into each box's own object",
          [] (Context& c) { c.settings.setProperty (id_docFolder, "/p", nullptr); EXPECT_TRUE (c.convertToRelPaths()); },
          [] (Context& c, const auto& before) {
              EXPECT_EQ (object (c, 1), before[0]);
              // With "/p" as the document folder, "/p/a.wav" is stored as "a.wav".
              EXPECT_EQ (box (c, 1)[id_filePath].toString(), "a.wav");
              EXPECT_EQ (box (c, 2)[id_filePath].toString(), "b.wav");
          } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Context c;
        fill (c);
        // Collected after fill and before the edit, so that the check can compare identities
        // across the edit.
        const std::vector<juce::DynamicObject*> before { object (c, 1), object (c, 2), object (c, 3), object (c, 10), object (c, 20) };

        row.edit (c);
        row.check (c, before);
    }
}

// The views that hear a box change may parse the arrangement, which takes the runs lock before
// the sample lock: they hear it after the edit has let the sample lock go, whatever the edit.
// A box put, pasted, cleared or moved was announced with the lock still held.
TEST (ModelEdits, ABoxChangeIsHeardWithTheSampleLockFree)
{
    struct Row { const char* what; std::function<void (Context&)> edit; };
    const Row rows[] {
        { "a box put by id", [] (Context& c) { c.setBox (3, newBox (BoxType::beat, 0)); } },
        { "a paste", [] (Context& c) { c.putBoxes ({ { 10, newBox (BoxType::sample, 10) } }, { { 1, 10 } }); } },
        { "a clear", [] (Context& c) { c.clearBoxes ({ 1, 3 }); } },
        { "a move", [] (Context& c) { c.moveBoxes ({ { 1, 10 } }); } },
        { "a swap", [] (Context& c) { c.swapBoxes (1, 2); } },
        { "an edit by id", [] (Context& c) { c.editBox (3, [] (juce::DynamicObject& o) { o.setProperty (id_no, 61); }); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Context c;
        fill (c);
        // Receives one entry for each announcement, since a single edit may announce more than
        // once.
        std::vector<bool> free;
        const int id = c.boxChanges.subscribe ([&c, &free] (const std::vector<int>&)
        {
            bool taken = false;
            // The lock is tried from a second thread because a juce::CriticalSection can be
            // entered again by the thread that holds it: a try made right here would succeed even
            // while the edit still held the lock.
            std::thread other ([&c, &taken]
            {
                taken = c.sampleLock.tryEnter();

                // The thread that entered the lock must also leave it, so the release happens here
                // and not after the join.
                if (taken)
                    c.sampleLock.exit();
            });
            // Joining first makes taken final before it is read, and keeps the captured local
            // alive for as long as the thread uses it.
            other.join();
            free.push_back (taken);
        });

        row.edit (c);
        // The callback refers to the local vector, so it is removed before that vector goes out of
        // scope.
        c.boxChanges.unsubscribe (id);
        // Without this an edit that announced nothing would pass, as an empty list has no failed
        // tries to count.
        EXPECT_FALSE (free.empty());
        EXPECT_EQ (std::count (free.begin(), free.end(), false), 0);
    }
}

TEST (ModelEdits, PropertiesAReaderHoldsOutliveTheEdit)
{
    // The audio thread reads a box's values by reference under the sample lock; an edit must
    // leave the old values alone and let them go only with their last holder.
    Context c;
    fill (c);
    // Copying the var adds a holder to the same array, so this stands in for a reader that still
    // uses the list while the edit runs.
    const auto chokeBefore = box (c, 20)[id_choke];
    const auto* listBefore = chokeBefore.getArray();

    // Renames 1 to 7 in the choke lists, which forces box 20's list { 1, 2 } to change.
    c.updateChokeIDs ({ { 1, 7 } });

    ASSERT_NE (listBefore, nullptr);
    EXPECT_EQ (jsonOf (chokeBefore), jsonOf (juce::Array<juce::var> { 1, 2 })) << "the old list is not written";
    EXPECT_EQ (chokeOf (c, 20), jsonOf (juce::Array<juce::var> { 7, 2 }));
    // A different address proves that the edit stored a new array and did not write into the
    // shared one.
    EXPECT_NE (box (c, 20)[id_choke].getArray(), listBefore);
}

} // namespace
