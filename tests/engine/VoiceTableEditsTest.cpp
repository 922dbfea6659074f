/*
 * Checks edits to the voice table made while voices play: renaming slots, stopping some and
 * removing one. Each row starts from the same four playing slots, applies one edit, then compares
 * the table and which slots still sound. Pairing each id with its buffer shows that the right
 * voice got the new name, not just that the right ids exist.
 */
#include "engine/SamplePlayerProcessor.h"
#include "state/Context.h"
#include "support/ProjectFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using velmor::test::addLoadedSlot;

// The ids of the voice table, in order, with the buffer each plays.
std::vector<std::pair<int, int>> table (Context& c)
{
    std::vector<std::pair<int, int>> ids;

    for (const auto& slot : c.sampleSlots)
        ids.emplace_back (slot.id, slot.bufferIndex);

    return ids;
}

// The pairs given to moveVoices count against the ids from before the edit. Applied one after
// another, { 1, 2 }, { 2, 1 } would rename the first slot to 2 and then back to 1, and in the
// chain slot 1 would end up as 4.
TEST (VoiceTableEdits, VoicesFollowTheirBoxesAndStopOnRequest)
{
    struct Row
    {
        const char* what;
        std::function<void (SamplePlayerProcessor&)> edit;
        std::vector<std::pair<int, int>> expected;   // id and buffer of every slot, in table order
        std::vector<int> sounding;                   // slots still playing after the edit
    };

    // Slots 1, 2 and 3 play buffers 0, 1 and 2; the preview slot plays buffer 3.
    const std::vector<Row> rows {
        { "a move renames the slot", [] (auto& p) { p.moveVoices ({ { 1, 10 } }); },
          { { 10, 0 }, { 2, 1 }, { 3, 2 }, { previewSlotId, 3 } }, { 10, 2, 3, previewSlotId } },
        { "an exchange renames both, not one twice", [] (auto& p) { p.moveVoices ({ { 1, 2 }, { 2, 1 } }); },
          { { 2, 0 }, { 1, 1 }, { 3, 2 }, { previewSlotId, 3 } }, { 1, 2, 3, previewSlotId } },
        { "a chain of moves renames each slot once", [] (auto& p) { p.moveVoices ({ { 1, 2 }, { 2, 3 }, { 3, 4 } }); },
          { { 2, 0 }, { 3, 1 }, { 4, 2 }, { previewSlotId, 3 } }, { 2, 3, 4, previewSlotId } },
        { "a box without a voice and a new id that names no voice change nothing",
          [] (auto& p) { p.moveVoices ({ { 7, 8 }, { 1, 0 }, { 2, lastBoxSlotId + 100 } }); },
          { { 1, 0 }, { 2, 1 }, { 3, 2 }, { previewSlotId, 3 } }, { 1, 2, 3, previewSlotId } },
        { "listed voices stop at once, the others play on", [] (auto& p) { p.stopVoices ({ 1, 3, 99 }); },
          { { 1, 0 }, { 2, 1 }, { 3, 2 }, { previewSlotId, 3 } }, { 2, previewSlotId } },
        { "the preview slot leaves the table", [] (auto& p) { p.removeVoice (previewSlotId); },
          { { 1, 0 }, { 2, 1 }, { 3, 2 } }, { 1, 2, 3 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Context context;
        SamplePlayerProcessor player (context);
        player.prepareToPlay (44100.0, 512, 2);

        for (const int id : { 1, 2, 3, previewSlotId })
        {
            addLoadedSlot (context, id, 44100);
            // Started with repeat, and no block is mixed afterwards, so a voice found silent below
            // was stopped by the edit itself.
            ASSERT_TRUE (player.playSample (id, 100, 0, 0, 0, true));
        }

        row.edit (player);

        EXPECT_EQ (table (context), row.expected);

        // Voices are looked up by their ids after the edit. A removed slot is not in expected, so
        // its absence rests on the table comparison above.
        for (const auto& [id, buffer] : row.expected)
        {
            const bool sounds = std::find (row.sounding.begin(), row.sounding.end(), id) != row.sounding.end();
            EXPECT_EQ (player.voiceInfo (id).sounding, sounds) << "slot " << id;
        }
    }
}

} // namespace
