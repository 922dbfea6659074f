/*
 * Checks the state that a Context shares between its users: starting values, slot lookup, clean-up
 * of slots and buffers, and replacing or undoing the project model. The parts form a chain: a box
 * in the model names a slot by id, and a slot names a buffer by its index. Clean-up follows that
 * chain and drops what is no longer referred to, but does nothing while loadingCount shows a load.
 * The sample lock guards these parts, and two tests use a second thread to check that.
 */
#include "state/Context.h"
#include "state/Ids.h"
#include "state/ProgramData.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
// An index of -1 means that the slot has no buffer, as in the Context's spare slot.
SampleData slot (int id, int bufferIndex = -1)
{
    SampleData s;
    s.id = id;
    s.bufferIndex = bufferIndex;
    return s;
}

// Changes the live model although box is a local copy: a juce::var that holds an object shares it
// with the var it was copied from.
void setBox (Context& ctx, int boxId, BoxType type, int idValue)
{
    auto box = BoxObjects::getBoxById (ctx.data, boxId);
    box.getDynamicObject()->setProperty (id_type, (int) type);
    box.getDynamicObject()->setProperty (id_id, idValue);
}

// Gives the fields checked after a release values other than the empty ones, so a freed entry can
// be told from an untouched one.
SampleBuffer buffer (const juce::String& path)
{
    SampleBuffer b;
    b.path = path;
    b.length = 4;
    b.sampleRate = 48000.0;
    b.numChannels = 1;
    b.dspHash = "hash";
    b.audio.setSize (1, 4);
    b.audio.clear();
    return b;
}

// Keeps the table order, so a comparison also notices slots that changed places.
std::vector<int> slotIds (const Context& ctx)
{
    std::vector<int> ids;

    for (const auto& s : ctx.sampleSlots)
        ids.push_back (s.id);

    return ids;
}

TEST (Context, StartsWithTheDocumentedValues)
{
    Context ctx;

    EXPECT_EQ (ctx.sampleOverallVol.load(), 1.0f);
    EXPECT_EQ (ctx.panelType.load(), 0);
    EXPECT_EQ (ctx.timeSigNumerator.load(), 4);
    EXPECT_EQ (ctx.timeSigDenominator.load(), 4);
    EXPECT_EQ (ctx.bpm.load(), 120.0);
    EXPECT_TRUE (ctx.latencyCom.load());
    EXPECT_FALSE (ctx.strictMode.load() || ctx.blockControllerInput.load() || ctx.timelineEndActive.load()
                  || ctx.timelineLoop.load() || ctx.muteOutput.load() || ctx.isLoading());
    EXPECT_EQ (ctx.dummySlot.bufferIndex, -1);
    EXPECT_EQ (ctx.dummySlot.id, 0);
    EXPECT_EQ (ctx.copySpanX, -1);
    EXPECT_EQ (ctx.settings.getType(), id_settings);
    EXPECT_EQ (ctx.trackPlays.size(), 12);
    EXPECT_FALSE (ctx.trackPlays.contains (false));
    EXPECT_TRUE (ProgramData::isProjectModel (ctx.data));
    // Different object addresses show that the trees are separate, and equal JSON shows that their
    // contents match. Editing the live model must not change the default project or the restore
    // snapshot.
    EXPECT_NE (ctx.data.getDynamicObject(), ProgramData::data.getDynamicObject()) << "the live model is its own";
    EXPECT_EQ (juce::JSON::toString (ctx.data), juce::JSON::toString (ProgramData::data)) << "and holds the default project";
    EXPECT_EQ (juce::JSON::toString (ctx.restoreSnapshot), juce::JSON::toString (ProgramData::data));
    EXPECT_NE (ctx.restoreSnapshot[id_pages][0][0].getDynamicObject(), ProgramData::data[id_pages][0][0].getDynamicObject())
        << "the restore snapshot is a deep copy";
    EXPECT_NE (ctx.restoreSnapshot[id_pages][0][0].getDynamicObject(), ctx.data[id_pages][0][0].getDynamicObject());
    EXPECT_TRUE (ctx.pendingOpenPath.isEmpty());
    EXPECT_TRUE (ctx.standalone);
    EXPECT_FALSE (ctx.selectionActive);
    EXPECT_EQ (ctx.copySpanY, -1);
    // A sum of -4 stands for the four selection fields at -1 each.
    EXPECT_EQ (ctx.selStartCol + ctx.selStartRow + ctx.selEndCol + ctx.selEndRow, -4);
    EXPECT_EQ (ctx.dummySlot.gainLeft, 1.0f);
    EXPECT_EQ (ctx.dummySlot.gainRight, 1.0f);
    EXPECT_TRUE (ctx.undoRedo.undoStack.empty() && ctx.undoRedo.redoStack.empty());
    EXPECT_EQ (ctx.undoRedo.maxLevels, 10);

    // The icon list: 0, then 40 to 125, then 264, then 126 to 263.
    ASSERT_EQ (ctx.boxIcons.size(), 226);
    // The parts have 1, 86, 1 and 138 entries, 226 together, so 125 sits at index 86, 264 at 87
    // and the last run starts at 88.
    EXPECT_EQ (ctx.boxIcons[1], 40);
    EXPECT_EQ (ctx.boxIcons[86], 125);
    EXPECT_EQ (ctx.boxIcons[87], 264);
    EXPECT_EQ (ctx.boxIcons[88], 126);
    EXPECT_EQ (ctx.boxIcons.getLast(), 263);
}

// Ids 1 to 512 are the boxes' own slots, and each further run of 512 holds one more voice for each
// box. The rows fit (id - 1) % 512 + 1: 513 gives 1, 1024 gives 512, and 4608, which is 9 * 512,
// gives 512 again. Ids outside the box range give 0.
TEST (Context, SlotIdsReduceToTheirBoxAndThePreviewHasNone)
{
    struct Row { const char* what; int slotId; int box; };

    const std::vector<Row> rows {
        { "a box's own slot", 7, 7 },
        { "the last box", 512, 512 },
        { "first extra voice of box 1", 513, 1 },
        { "first extra voice of box 512", 1024, 512 },
        { "eighth extra voice of box 512, the highest box voice", 4608, 512 },
        { "the preview slot belongs to no box", previewSlotId, 0 },
        { "id 0 names no voice", 0, 0 },
        { "a negative id names no voice", -3, 0 },
        { "an id above the preview names no voice", previewSlotId + 1, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EXPECT_EQ (boxIdOfSlot (row.slotId), row.box);
    }

    // The preview id has to lie above the box range, or it would be taken for a voice of some box.
    EXPECT_GT (previewSlotId, lastBoxSlotId);
}

// getSample returns a reference, so a miss has to refer to something: the spare slot, whose
// bufferIndex of -1 names no buffer.
TEST (Context, GetSampleFindsTheFirstMatchingSlotOrTheSpare)
{
    Context ctx;
    // Each slot gets its own buffer index, which tells the two slots with id 7 apart in the
    // result.
    ctx.sampleSlots = { slot (7, 0), slot (7, 1), slot (4608, 2), slot (previewSlotId, 3), slot (0, 4) };

    struct Row { const char* what; int id; int expectedBuffer; bool spare; };

    const std::vector<Row> rows {
        { "two slots with one id: the first in table order", 7, 0, false },
        { "box 512's eighth extra voice is its own slot", 4608, 2, false },
        { "the preview slot is found by its id", previewSlotId, 3, false },
        { "id 0 gives the spare even when a slot carries it", 0, -1, true },
        { "a negative id gives the spare", -3, -1, true },
        { "an id above the preview gives the spare", previewSlotId + 1, -1, true },
        { "an id without a slot gives the spare", 8, -1, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        auto& found = ctx.getSample (row.id);
        // Compared by address, because a slot in the table could hold the same values as the
        // spare.
        EXPECT_EQ (&found == &ctx.dummySlot, row.spare);
        EXPECT_EQ (found.bufferIndex, row.expectedBuffer);
    }
}

// A slot in the range of the boxes' own ids stays only while a sample or loop box names it; the
// extra voices and the preview need no box. What counts is the id stored in the box and not the
// box's number: box 5 with id 12 keeps slot 12 and lets slot 5 go. The slots that stay keep their
// order.
TEST (Context, RemoveUnusedSamplesKeepsUsedAndExtraSlots)
{
    struct Row
    {
        const char* what;
        std::function<void (Context&)> prepare;
        std::vector<int> slotsBefore;
        std::vector<int> slotsAfter;
    };

    const std::vector<Row> rows {
        { "a slot whose box became a note box goes",
          [] (Context& c) { setBox (c, 7, BoxType::note, 7); },
          { 7 }, {} },
        { "sample and loop boxes keep their slots",
          [] (Context& c) { setBox (c, 7, BoxType::sample, 7); setBox (c, 9, BoxType::loop, 9); },
          { 9, 7, 8 }, { 9, 7 } },
        { "extra voices, box 512's last voice and the preview stay without any box",
          [] (Context&) {},
          { 513, 3, 4608, previewSlotId, 1024 }, { 513, 4608, previewSlotId, 1024 } },
        { "a sample box whose id is -1 keeps nothing alive",
          [] (Context& c) { setBox (c, 5, BoxType::sample, -1); },
          { 5 }, {} },
        { "a box keeps alive the slot its id names",
          [] (Context& c) { setBox (c, 5, BoxType::loop, 12); },
          { 5, 12 }, { 12 } },
        { "nothing changes while a load runs",
          [] (Context& c) { c.loadingCount = 1; },
          { 3, 7 }, { 3, 7 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Context ctx;

        for (auto id : row.slotsBefore)
            ctx.sampleSlots.push_back (slot (id));

        row.prepare (ctx);
        ctx.removeUnusedSamples();
        EXPECT_EQ (slotIds (ctx), row.slotsAfter);
    }
}

// Slots refer to buffers by position. Erasing an entry would move the ones behind it and leave
// slots pointing at the wrong audio, so an unused entry is emptied and keeps its place.
TEST (Context, RemoveUnusedBuffersEmptiesEntriesInPlace)
{
    Context ctx;
    // Entries 0 and 3 are held by slots, entry 1 is unused, and entry 2 is empty from the start.
    ctx.sampleBuffers = { buffer ("/a.wav"), buffer ("/b.wav"), SampleBuffer(), buffer ("/d.wav") };
    ctx.sampleBuffers[1].cacheFile = "/cache/b.wav";
    ctx.sampleSlots = { slot (3, 0), slot (previewSlotId, 3) };

    ctx.loadingCount = 1;
    ctx.removeUnusedBuffers();
    EXPECT_EQ (ctx.sampleBuffers[1].path, "/b.wav") << "skipped while a load runs";

    ctx.loadingCount = 0;
    ctx.removeUnusedBuffers();

    ASSERT_EQ (ctx.sampleBuffers.size(), 4u) << "entries keep their places";
    EXPECT_EQ (ctx.sampleBuffers[0].path, "/a.wav") << "used by a box slot";
    EXPECT_EQ (ctx.sampleBuffers[3].path, "/d.wav") << "used by the preview slot";

    const auto& freed = ctx.sampleBuffers[1];
    EXPECT_TRUE (freed.path.isEmpty());
    EXPECT_TRUE (freed.dspHash.isEmpty());
    EXPECT_EQ (freed.audio.getNumChannels(), 0);
    EXPECT_EQ (freed.audio.getNumSamples(), 0);
    EXPECT_EQ (freed.length, 0);
    EXPECT_EQ (freed.sampleRate, 0.0);
    EXPECT_EQ (freed.cacheFile, "/cache/b.wav") << "descriptive texts stay";

    ctx.removeUnusedSamples(); // no sample box refers to slot 3: it goes, and so does its buffer
    EXPECT_EQ (slotIds (ctx), std::vector<int> { previewSlotId });
    EXPECT_TRUE (ctx.sampleBuffers[0].path.isEmpty());
    EXPECT_EQ (ctx.sampleBuffers[3].path, "/d.wav");
}

// The lock's state is sampled at the very moment of the free: watchingFreeOf runs onFree when the
// watched block is released, onFree wakes the prober and waits, and the prober tries the lock and
// stores 2 or 3.
TEST (Context, RemoveUnusedBuffersLetsTheAudioGoAfterTheSampleLock)
{
    // The audio thread waits on the sample lock, so a long buffer must not be freed under it.
    Context ctx;
    ctx.sampleBuffers = { buffer ("/a.wav") };
    ctx.sampleBuffers[0].audio.setSize (2, 48000 * 30);
    // Taken before the clean-up, because this address tells the watcher which block to look out
    // for.
    const void* samples = ctx.sampleBuffers[0].audio.getReadPointer (0);

    // Another thread tries the lock at the moment the audio's memory is freed.
    std::atomic<int> probe { 0 };   // 1: asked, 2: the lock was free, 3: it was held
    // This has to be another thread: a juce::CriticalSection can be entered again by the thread
    // that holds it, so tryEnter on the cleaning thread would succeed even under the lock.
    std::thread prober ([&]
    {
        while (probe.load() == 0)
            std::this_thread::yield();

        if (probe.load() < 0)
            return;

        const bool free = ctx.sampleLock.tryEnter();

        if (free)
            ctx.sampleLock.exit();

        probe.store (free ? 2 : 3);
    });

    const std::function<void()> onFree = [&]
    {
        probe.store (1);

        // Holds up the release until the prober has answered, so the cleaning thread cannot leave
        // the lock in between.
        while (probe.load() == 1)
            std::this_thread::yield();
    };

    const bool watched = velmor::test::watchingFreeOf (samples, onFree, [&] { ctx.removeUnusedBuffers(); });

    // No free was seen, so the prober still waits at 0. The -1 makes it return without trying the
    // lock; without it join would wait for ever.
    if (probe.load() == 0)
        probe.store (-1);

    prober.join();

    if (! watched)
        GTEST_SKIP() << "this build cannot watch frees";

    EXPECT_TRUE (ctx.sampleBuffers[0].isFree());
    EXPECT_EQ (probe.load(), 2) << (probe.load() == 3 ? "freed under the sample lock" : "the audio was not freed");
}

TEST (Context, ReplaceDataRefusesWhatIsNotAProjectModel)
{
    Context ctx;
    auto before = ctx.data;

    auto sevenPages = ProgramData::createDefault();
    // Takes away the page at index 7, so this model differs from a valid one only in its number of
    // pages.
    sevenPages[id_pages].getArray()->remove (7);

    for (const auto& bad : { juce::var(), juce::var ("text"), sevenPages })
    {
        EXPECT_FALSE (ctx.replaceData (bad));
        EXPECT_EQ (ctx.data.getDynamicObject(), before.getDynamicObject());
    }

    auto fresh = ProgramData::createDefault();
    EXPECT_TRUE (ctx.replaceData (fresh));
    // The model is taken over without a copy: fresh and ctx.data then share one object, and a
    // change through either shows in both.
    EXPECT_EQ (ctx.data.getDynamicObject(), fresh.getDynamicObject());
}

TEST (Context, ANewProjectModelStartsWithoutHistoryAndUndoIsNoReplacement)
{
    Context ctx;
    // The counter is compared with this value, so the test does not depend on where it starts.
    const int replacements = ctx.modelReplacements;

    // Two saves give two undo entries; the undo takes one off and puts the current state on the
    // redo stack, which leaves one on each.
    ctx.saveState();
    ctx.saveState();
    ctx.undo();
    EXPECT_EQ (ctx.modelReplacements, replacements) << "an undo restores the same project";
    EXPECT_EQ (ctx.undoRedo.undoStack.size(), 1u);
    EXPECT_EQ (ctx.undoRedo.redoStack.size(), 1u);

    EXPECT_FALSE (ctx.replaceData (juce::var ("not a project")));
    EXPECT_EQ (ctx.undoRedo.undoStack.size(), 1u) << "a refused model changes nothing";

    EXPECT_TRUE (ctx.replaceData (ProgramData::createDefault()));
    EXPECT_EQ (ctx.modelReplacements, replacements + 1);
    EXPECT_TRUE (ctx.undoRedo.undoStack.empty()) << "the old project's history is gone, whatever panel is open";
    EXPECT_TRUE (ctx.undoRedo.redoStack.empty());
}

TEST (Context, ReadersUnderTheSampleLockNeverSeeAReplacedModelVanish)
{
    // A loader-like reader walks the model under the sample lock while the
    // message thread undoes and redoes; the sanitizer catches any access to a
    // freed tree.
    Context ctx;

    // Saves five different states, one for each undo step in a round of the loop below.
    for (int i = 0; i < 5; ++i)
    {
        ctx.saveState();
        BoxObjects::getBoxById (ctx.data, 1).getDynamicObject()->setProperty (id_type, i);
    }

    std::atomic<bool> stop { false };
    std::atomic<int> walks { 0 };

    std::thread reader ([&]
    {
        while (! stop.load())
        {
            // Taken anew for each walk, so the undoing thread can get the lock between two walks.
            const juce::ScopedLock sl (ctx.sampleLock);
            int sum = 0;

            // Steps of 37 reach boxes all over the model while keeping the time under the lock
            // short.
            for (int id = 1; id <= numProjectBoxes; id += 37)
                sum += BoxObjects::getType (BoxObjects::getBoxById (ctx.data, id));

            juce::ignoreUnused (sum);
            ++walks;
        }
    });

    // Five undos and then five redos make one round, which fits the five saved states: each call
    // has a state to swap in, and the model ends each round where it began.
    for (int i = 0; i < 200; ++i)
    {
        if (i % 10 < 5)
            ctx.undo();
        else
            ctx.redo();
    }

    // Makes sure that the reader has finished at least ten walks before it is stopped, even if its
    // thread started late.
    while (walks.load() < 10)
        std::this_thread::yield();

    stop = true;
    reader.join();
    EXPECT_TRUE (ProgramData::isProjectModel (ctx.data));
}
} // namespace
