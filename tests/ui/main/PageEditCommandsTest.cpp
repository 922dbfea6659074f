/*
 * Runs the page editor's copy, cut, paste, preview and delete on a page drawn as text and compares
 * the page drawn back afterwards. Most commands are published on the context's modalEvents and
 * reach PageEditCommands through the fixture's subscription. The commands change the boxes in the
 * context and, by reference, the drag state that the fixture owns: pressed pads, drop flags and
 * edited box. A fake loader records which boxes are to be loaded; the last test works with real
 * players instead, to see a deleted loop fall silent.
 */
#include "GridTestRig.h"

#include "engine/LoopPlayerProcessor.h"
#include "engine/SamplePlayerProcessor.h"
#include "support/ProjectFixture.h"
#include "ui/main/PageEditCommands.h"

#include <gtest/gtest.h>

using namespace velmor::test;

namespace
{

// One 8 x 8 page drawn as text: '.' empty, a lowercase letter a note box named by it, an
// uppercase letter a loop box named by it whose "id" is its own box id.
struct PageEdit
{
    PageEdit()
    {
        context.settings.setProperty (id_pageNo, 0, nullptr);
    }

    void draw (const std::vector<std::string>& rows)
    {
        for (int y = 0; y < 8; ++y)
        {
            for (int x = 0; x < 8; ++x)
            {
                const char c = rows[(size_t) y][(size_t) x];
                // On page 0 the cell (x, y) holds box y * 8 + x + 1, so (1, 1) is box 10 and (3,
                // 2) is box 20; the tests below rely on these numbers.
                const int id = BoxObjects::boxId (0, BoxObjects::padIndex (x, y));
                // Cleared even where a new box follows, so that no property of an earlier drawing
                // survives.
                BoxObjects::clear (BoxObjects::getBoxById (context.data, id));

                if (c == '.')
                    continue;

                const bool loop = juce::CharacterFunctions::isUpperCase ((juce::juce_wchar) c);
                setBox (context, id, { { id_type, loop ? 6 : 1 }, { id_name, juce::String::charToString ((juce::juce_wchar) c) } });

                if (loop)
                    setBox (context, id, { { id_id, id }, { id_group, 1 }, { id_bpm, 90 }, { id_filePath, "L.wav" } });
            }
        }
    }

    // Shows just the first letter of each box's name. A wrong id or a lost property does not show
    // up here and is checked through idAt or the box itself.
    std::vector<std::string> page() const
    {
        std::vector<std::string> rows (8, std::string (8, '.'));

        for (int pad = 0; pad < 64; ++pad)
        {
            const auto box = BoxObjects::getBox (context.data, 0, pad);

            if (BoxObjects::getType (box) != 0)
                rows[(size_t) (pad / 8)][(size_t) (pad % 8)] = box[id_name].toString().toStdString()[0];
        }

        return rows;
    }

    void select (int x1, int y1, int x2, int y2) { selectCells (context, x1, y1, x2, y2); }

    void edit (EditMessage message) { send ((int) message); }

    // Takes a plain int so that tests can send values the commands do not know. The var holds a
    // reference to the payload, which is counted, so nothing has to delete it.
    void send (int message)
    {
        auto* payload = new juce::DynamicObject();
        payload->setProperty (id_msg, message);
        context.modalEvents.next (ModalTypes::editCommand, juce::var (payload));
    }

    int idAt (int x, int y) const
    {
        return BoxObjects::getInt (BoxObjects::getBox (context.data, 0, BoxObjects::padIndex (x, y)), id_id, 0);
    }

    Context context;
    FakeGridLoader loader;
    HookLog log;
    std::vector<int> pressedPads;
    bool dropAllowed = true, dropClipped = false, rectangleDrag = false;
    int editedBox = -1;
    // Declared after the variables it refers to, which must exist before it and outlive it. The
    // two null pointers stand where the last test passes its mixer and loop player.
    PageEditCommands commands { context, loader, nullptr, nullptr, { pressedPads, dropAllowed, dropClipped, editedBox, rectangleDrag },
                                log.hooks };
    const int subscription = context.modalEvents.subscribe ([this] (ModalTypes type, juce::var payload)
    {
        commands.handleModal (type, payload);
    });
};

// D is the one loop, at (1, 1); x at (4, 4) is the obstacle that the paste cases aim at.
const std::vector<std::string> start {
    "ab......",
    "cD......",
    "........",
    "........",
    "....x...",
    "........",
    "........",
    "........",
};

} // namespace

TEST (PageEditCommands, CopyCutPasteAndDeleteOnOnePage)
{
    using Step = std::function<void (PageEdit&)>;

    struct Row
    {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> expected;
        bool clipped;
    };

    // Corners are inclusive: (0, 0, 1, 1) selects four cells. The returned steps capture by copy
    // because they run long after these arguments are gone.
    const auto sel = [] (int x1, int y1, int x2, int y2) { return [=] (PageEdit& t) { t.select (x1, y1, x2, y2); }; };
    const auto msg = [] (EditMessage m) { return [=] (PageEdit& t) { t.edit (m); }; };
    const auto copy = msg (EditMessage::editCopy), cut = msg (EditMessage::editCut), paste = msg (EditMessage::editPaste),
               preview = msg (EditMessage::editPastePreview), unpreview = msg (EditMessage::editPastePreviewEnd),
               del = msg (EditMessage::editDelete);

    // One blocked cell stops the whole paste. With the 2 x 2 block anchored at (4, 3) only c meets
    // x, at (4, 4), yet a, b and D are not placed either. An empty clipboard cell blocks nothing.
    // The page's edge only cuts: a 3 x 3 block at (6, 6) would need columns and rows 6 to 8, so
    // the part in 6 and 7 is pasted and dropClipped is set.
    const std::vector<Row> rows {
        { "copy and paste with the preview fills the target and keeps the source",
          { sel (0, 0, 1, 1), copy, sel (2, 2, 2, 2), preview, paste },
          { "ab......", "cD......", "..ab....", "..cD....", "....x...", "........", "........", "........" }, false },
        { "a 3 x 3 clipboard anchored at (6, 6) fills the four cells that fit",
          { sel (0, 0, 2, 2), copy, sel (6, 6, 6, 6), preview, paste },
          { "ab......", "cD......", "........", "........", "....x...", "........", "......ab", "......cD" }, true },
        { "empty clipboard cells never overwrite: a hole lands on x",
          { sel (0, 1, 1, 2), copy, sel (4, 3, 4, 3), preview, paste },
          { "ab......", "cD......", "........", "....cD..", "....x...", "........", "........", "........" }, false },
        { "a preview over a box refuses the paste",
          { sel (0, 0, 1, 1), copy, sel (4, 3, 4, 3), preview, paste },
          start, false },
        { "a paste after the preview was hidden still leaves occupied cells alone",
          { sel (0, 0, 1, 1), copy, sel (4, 3, 4, 3), preview, unpreview, paste },
          start, false },
        { "a paste without any preview leaves occupied cells alone",
          { sel (0, 0, 1, 1), copy, sel (3, 4, 3, 4), paste },
          start, false },
        { "cut empties the source; the paste puts the boxes back elsewhere",
          { sel (0, 0, 1, 1), cut, sel (5, 5, 5, 5), paste },
          { "........", "........", "........", "........", "....x...", ".....ab.", ".....cD.", "........" }, false },
        { "delete empties the selection only",
          { sel (1, 0, 1, 1), del },
          { "a.......", "c.......", "........", "........", "....x...", "........", "........", "........" }, false },
        { "a clipboard that does not match its spans pastes nothing",
          { sel (0, 0, 1, 1), copy, [] (PageEdit& t) { t.context.copiedBoxes.pop_back(); }, sel (5, 5, 5, 5), paste },
          start, false },
        { "edit messages 8 and 9 and unknown values change nothing",
          { sel (0, 0, 1, 1), [] (PageEdit& t) { t.send (8); t.send (9); t.send (0); t.send (12); } },
          start, false },
        { "copy without a selection keeps the clipboard",
          { sel (0, 0, 0, 0), copy, [] (PageEdit& t) { t.context.selectionActive = false; }, copy, sel (6, 0, 6, 0), paste },
          { "ab....a.", "cD......", "........", "........", "....x...", "........", "........", "........" }, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // A fresh fixture for each row, so that no clipboard, selection or clipped flag carries
        // over.
        PageEdit t;
        t.draw (start);

        for (const auto& step : row.steps)
            step (t);

        EXPECT_EQ (t.page(), row.expected);
        EXPECT_EQ (t.dropClipped, row.clipped);
    }
}

TEST (PageEditCommands, PasteClearsTheSelectionAndTellsTheViews)
{
    PageEdit t;
    BusLog bus (t.context);
    t.draw (start);
    t.select (0, 1, 1, 1);
    t.edit (EditMessage::editCopy);
    EXPECT_FALSE (t.context.selectionActive);

    t.select (3, 0, 3, 0);
    t.edit (EditMessage::editPastePreview);
    // The clipboard is two cells wide and one high, so anchored at pad 3 it covers pads 3 and 4.
    EXPECT_EQ (t.pressedPads, (std::vector<int> { 3, 4 }));
    EXPECT_TRUE (t.dropAllowed);
    t.edit (EditMessage::editPaste);

    EXPECT_FALSE (t.context.selectionActive);
    EXPECT_EQ (t.context.selStartCol, -1);
    EXPECT_TRUE (t.pressedPads.empty());
    EXPECT_EQ (t.idAt (4, 0), BoxObjects::boxId (0, 4)) << "a pasted loop takes its cell's id";
    // The loop D lands on pad 4, which is box 5. The note box c lands on box 4 and is not sent to
    // the loader.
    EXPECT_EQ (t.loader.loaded, (std::vector<int> { 5 })) << "and is loaded";
    // Copy and preview add no undo point; the paste adds exactly one.
    EXPECT_EQ (t.context.undoRedo.undoStack.size(), 1u);
    EXPECT_EQ (bus.count (bus.pad, LaunchpadEvent::modelChanged), 1);
    EXPECT_GE (bus.count (bus.modal, (int) ModalTypes::projectChanged), 2);
}

TEST (PageEditCommands, CutAndPasteRenamesInChokeListsAndTheArrangementOnce)
{
    PageEdit t;
    t.draw ({ "........", ".A......", "........", "........", "........", "........", "........", "b......." });
    // Box 57 (row 7, column 0) becomes a loop that chokes box 10, and the arrangement names box 10
    // too. Both references must follow the loop when it moves.
    setBox (t.context, 57, { { id_type, 6 }, { id_id, 57 }, { id_name, "b" }, { id_choke, juce::Array<juce::var> { 10 } } });
    setTimeline (t.context, R"([{"l":[10,0,0,0,0,0,0,0]}])");
    ASSERT_EQ (t.idAt (1, 1), 10);

    t.select (1, 1, 1, 1);
    t.edit (EditMessage::editCut);
    t.select (3, 2, 3, 2);   // box 20
    t.edit (EditMessage::editPaste);

    EXPECT_EQ (t.idAt (3, 2), 20);
    EXPECT_EQ (BoxObjects::getChokeIds (BoxObjects::getBoxById (t.context.data, 57)), (juce::Array<int> { 20 }));
    EXPECT_EQ ((int) t.context.data[id_timeline][0]["l"][0], 20);
    // The first paste after a cut is a move and clears this flag. The next paste is then an
    // ordinary copy: box 22 gets its own id while the references stay on 20.
    EXPECT_FALSE (t.context.copiedFromCut);

    t.select (5, 2, 5, 2);   // box 22: a copy, nothing renamed
    t.edit (EditMessage::editPaste);
    EXPECT_EQ (t.idAt (5, 2), 22);
    EXPECT_EQ (BoxObjects::getChokeIds (BoxObjects::getBoxById (t.context.data, 57)), (juce::Array<int> { 20 }));
    EXPECT_EQ ((int) t.context.data[id_timeline][0]["l"][0], 20);
}

TEST (PageEditCommands, NonMediaBoxesKeepEveryPropertyWhenPasted)
{
    PageEdit t;
    t.draw (start);
    // 77 is not the id of the box's cell, so a paste that rewrote the id, as it does for loops,
    // would show.
    setBox (t.context, 1, { { id_id, 77 }, { id_color, 5 } });
    t.select (0, 0, 0, 0);
    t.edit (EditMessage::editCopy);
    t.select (7, 7, 7, 7);
    t.edit (EditMessage::editPaste);

    const auto pasted = BoxObjects::getBox (t.context.data, 0, 63);
    EXPECT_EQ ((int) pasted[id_id], 77);
    EXPECT_EQ ((int) pasted[id_color], 5);
    EXPECT_TRUE (t.loader.loaded.empty());
}

TEST (PageEditCommands, SettingsAndPageEditorCloseAreHandled)
{
    PageEdit t;
    t.context.settings.setProperty (id_launchpadType, 3, nullptr);
    // The new type is taken over when the settings are announced as applied.
    t.context.modalEvents.next (ModalTypes::settingsApplied);
    EXPECT_EQ (t.commands.launchpadType, 3);

    t.select (1, 1, 2, 2);
    t.editedBox = 9;
    t.pressedPads = { 1, 2 };
    t.context.modalEvents.next (ModalTypes::pageEditorClose);
    EXPECT_FALSE (t.context.selectionActive);
    EXPECT_EQ (t.editedBox, -1);
    EXPECT_TRUE (t.pressedPads.empty());
}

TEST (PageEditCommands, DeletingAPlayingLoopStopsItsVoiceAndIdlesItsGroup)
{
    // Built from locals instead of the fixture, because the commands need a real mixer and player
    // here; each is declared before whatever takes a reference to it.
    Context context;
    context.settings.setProperty (id_bpm, 120, nullptr);
    SamplePlayerProcessor mixer (context);
    LoopPlayerProcessor player (context, context.settings, mixer, context.modalEvents);
    mixer.prepareToPlay (44100.0, 512, 2);
    player.prepareToPlay (44100.0, 512);

    FakeGridLoader loader;
    HookLog log;
    std::vector<int> pads;
    bool allowed = true, clipped = false, drag = false;
    int edited = -1;
    PageEditCommands commands (context, loader, &mixer, &player, { pads, allowed, clipped, edited, drag }, log.hooks);

    for (const auto& [id, group] : { std::pair { 1, 1 }, std::pair { 2, 2 } })
    {
        setBox (context, id, { { id_type, 6 }, { id_id, id }, { id_group, group }, { id_bpm, 120 }, { id_filePath, "a.wav" } });
        // At 120 bpm and 44100 Hz a beat lasts 22050 frames, so 88200 frames are four beats and
        // the slot holds sixteen.
        addLoadedSlot (context, id, 4 * 88200);
        player.playSync (id, 4, group, 0, true);
    }

    selectCells (context, 0, 0, 0, 0);
    // Message 5 deletes the selection, here box 1 alone, and is given to the commands directly.
    commands.handleEdit (5);

    EXPECT_EQ (BoxObjects::getType (BoxObjects::getBoxById (context.data, 1)), 0);
    EXPECT_EQ (player.getCurrentAction (1).state, GroupAction::none);
    // The pending action is checked as well, since one left over could set the group going again
    // without its loop.
    EXPECT_EQ (player.getPendingAction (1).state, GroupAction::none);
    EXPECT_EQ (player.getCurrentAction (2).state, GroupAction::play) << "the other group plays on";

    // The slots are read under the lock that guards them.
    const juce::ScopedLock sl (context.sampleLock);
    EXPECT_TRUE (context.getSample (2).playing);
    EXPECT_FALSE (context.getSample (1).playing) << "the deleted box's slot is silent (or gone)";
}
