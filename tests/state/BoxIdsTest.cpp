/*
 * Exercises the operations of Context that reach over many boxes at once: rewriting box ids after
 * boxes move, copying a rectangle of pads, asking which kinds a rectangle holds, and turning
 * sample paths relative or absolute. The table tests write boxes or a timeline straight into
 * ctx.data, make the call and compare what is left in the model or returned. They build a new
 * Context for each row, so no row sees the edits of another. The copy test keeps one Context
 * throughout, since its later rows must start from a selection that was already copied.
 */
#include "state/Context.h"
#include "state/Ids.h"

#include "support/Json.h"

#include <gtest/gtest.h>

namespace
{
using velmor::test::jsonOf;
// Expected text takes the same route through jsonOf as the actual value, so spacing in the
// literals does not matter.
juce::String normalised (const char* text) { return jsonOf (juce::JSON::parse (text)); }

// Gives access to the object inside the model, so a property set through it is seen by the next
// lookup. The pointer is dereferenced unchecked: id must name a box that exists and is an object.
juce::DynamicObject& boxObject (Context& ctx, int id)
{
    return *BoxObjects::getBoxById (ctx.data, id).getDynamicObject();
}

// Sets keys on the existing box and leaves its other keys alone, which lets a test name a box
// first and give it a kind later. Without chokeJson no choke key is written; with it the value may
// be any JSON, including a bare number.
void makeBox (Context& ctx, int id, BoxType type, const char* chokeJson = nullptr)
{
    auto& box = boxObject (ctx, id);
    box.setProperty (id_type, (int) type);
    box.setProperty (id_id, id);

    if (chokeJson != nullptr)
        box.setProperty (id_choke, juce::JSON::parse (chokeJson));
}

// Each pair is { old id, new id }, and all pairs go in with one call. An element is looked up once
// by its original value: with { 3, 7 } and { 7, 9 }, [3, 7] becomes [7, 9], while applying the
// pairs one after another would give [9, 9]. The same rule makes a swap work, turning [3, 10] into
// [10, 3]. Boxes whose own id is an old id keep their lists.
TEST (BoxIds, ChokeListsFollowMovedBoxes)
{
    struct Row
    {
        const char* what;
        Context::IdPairs pairs;
        std::vector<std::tuple<int, BoxType, const char*>> boxes; // id, kind, choke before
        std::vector<std::pair<int, const char*>> expected;        // id, choke after
    };

    // In the row with string elements, "3" matches the old id 3 and becomes 10, and "5" comes out
    // as the number 5 although no pair names it, because the whole list is rewritten once one
    // element matches.
    const std::vector<Row> rows {
        { "another box's list is remapped; the moved box's own list is not examined", { { 3, 10 } },
          { { 3, BoxType::sample, "[3, 5]" }, { 20, BoxType::sample, "[3, 5]" } },
          { { 3, "[3, 5]" }, { 20, "[10, 5]" } } },
        { "swapping two boxes leaves both their lists and remaps all others", { { 3, 10 }, { 10, 3 } },
          { { 3, BoxType::sample, "[10, 5]" }, { 10, BoxType::sample, "[3, 5]" }, { 20, BoxType::sample, "[3, 10]" } },
          { { 3, "[10, 5]" }, { 10, "[3, 5]" }, { 20, "[10, 3]" } } },
        { "the first pair for an old id wins", { { 3, 7 }, { 3, 9 } },
          { { 20, BoxType::sample, "[3, 3]" } }, { { 20, "[7, 7]" } } },
        { "a value is remapped once, not along a chain", { { 3, 7 }, { 7, 9 } },
          { { 20, BoxType::sample, "[3, 7]" } }, { { 20, "[7, 9]" } } },
        { "loop boxes are remapped too", { { 3, 10 } },
          { { 20, BoxType::loop, "[3]" } }, { { 20, "[10]" } } },
        { "other kinds are not touched", { { 3, 10 } },
          { { 20, BoxType::note, "[3]" } }, { { 20, "[3]" } } },
        { "a list that is not an array is skipped", { { 3, 10 } },
          { { 20, BoxType::sample, "3" } }, { { 20, "3" } } },
        { "replaced lists hold integers only", { { 3, 10 } },
          { { 20, BoxType::sample, "[\"3\", \"5\"]" } }, { { 20, "[10, 5]" } } },
        { "box 512 is reached", { { 1, 2 } },
          { { 512, BoxType::sample, "[1]" } }, { { 512, "[2]" } } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Context ctx;

        for (const auto& [id, kind, choke] : row.boxes)
            makeBox (ctx, id, kind, choke);

        ctx.updateChokeIDs (row.pairs);

        for (const auto& [id, choke] : row.expected)
            EXPECT_EQ (jsonOf (boxObject (ctx, id).getProperty (id_choke)), normalised (choke)) << "box " << id;
    }
}

// Comparing the text could not tell an untouched list from an equal copy, so the array's address
// is compared. The old pointer is only compared, never read through.
TEST (BoxIds, AChokeListWithoutOldIdsKeepsItsArrayObject)
{
    Context ctx;
    makeBox (ctx, 20, BoxType::sample, "[4, 5]");
    const auto* before = boxObject (ctx, 20).getProperty (id_choke).getArray();

    ctx.updateChokeIDs ({ { 3, 10 } });

    EXPECT_EQ (boxObject (ctx, 20).getProperty (id_choke).getArray(), before);
}

// In a timeline row, "l" holds box ids directly and "s" holds objects with the id under "i". Only
// those places are rewritten: {"v":3} stays although 3 is an old id. As with choke lists there is
// one lookup per cell, so { 5, 6 } and { 6, 8 } turn [5,6] into [6,8], not [8,8].
TEST (BoxIds, ArrangementCellsFollowMovedBoxes)
{
    struct Row
    {
        const char* what;
        Context::IdPairs pairs;
        const char* timeline;
        const char* expected;
    };

    const std::vector<Row> rows {
        { "loop and sample cells are remapped; stops and empty cells stay", { { 3, 12 } },
          R"([{"l":[3,0,0,0,0,0,0,-1], "s":[{"i":3,"v":90},{},{},{}]}])",
          R"([{"l":[12,0,0,0,0,0,0,-1], "s":[{"i":12,"v":90},{},{},{}]}])" },
        { "every row is visited and the first pair wins", { { 5, 6 }, { 5, 7 }, { 6, 8 } },
          R"([{"l":[5,6]}, {"l":[0,5], "s":[{"i":6}]}])",
          R"([{"l":[6,8]}, {"l":[0,6], "s":[{"i":8}]}])" },
        { "rows of unexpected shape are skipped", { { 3, 12 } },
          R"([{"l":3, "s":[3, {"v":3}]}, 7, {"s":{"i":3}}])",
          R"([{"l":3, "s":[3, {"v":3}]}, 7, {"s":{"i":3}}])" },
        { "a timeline that is not an array is left", { { 3, 12 } }, R"({"l":[3]})", R"({"l":[3]})" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Context ctx;
        ctx.data.getDynamicObject()->setProperty (id_timeline, juce::JSON::parse (row.timeline));

        ctx.updateTimelineBoxIDs (row.pairs);

        EXPECT_EQ (jsonOf (ctx.data[id_timeline]), normalised (row.expected));
    }
}

TEST (BoxIds, CopySelectionCopiesColumnByColumnWithSlots)
{
    Context ctx;
    ctx.settings.setProperty (id_pageNo, 2, nullptr);

    // Each box is named "column,row" after its pad, with eight pads to a row: pad 41 becomes
    // "1,5". The names later show which boxes were copied and in which order.
    for (int pad = 0; pad < 64; ++pad)
        BoxObjects::getBox (ctx.data, 2, pad).getDynamicObject()->setProperty (id_name, juce::String (pad % 8) + "," + juce::String (pad / 8));

    const int boxAt15 = BoxObjects::boxId (2, BoxObjects::padIndex (1, 5));
    const int boxAt24 = BoxObjects::boxId (2, BoxObjects::padIndex (2, 4));
    makeBox (ctx, boxAt15, BoxType::sample);
    makeBox (ctx, boxAt24, BoxType::loop);

    SampleData s15, s24, other;
    s15.id = boxAt15; s15.bufferIndex = 15;
    s24.id = boxAt24; s24.bufferIndex = 24;
    other.id = 3;
    // The slots are listed against the expected order, with one that belongs to no selected box in
    // front, so a copy that merely filtered this list would give 24 before 15.
    ctx.sampleSlots = { other, s24, s15 };

    ctx.selectionActive = true;
    ctx.selStartCol = 1; ctx.selEndCol = 2;
    ctx.selStartRow = 4; ctx.selEndRow = 6;
    ctx.copySelection();

    // The spans are last minus first, not counts: columns 1 to 2 give 1 and rows 4 to 6 give 2,
    // yet 2 x 3 = 6 boxes are copied because both ends are included.
    EXPECT_EQ (ctx.copySpanX, 1);
    EXPECT_EQ (ctx.copySpanY, 2);

    juce::StringArray order;
    for (const auto& box : ctx.copiedBoxes)
        order.add (box[id_name].toString());

    EXPECT_EQ (order, juce::StringArray ({ "1,4", "1,5", "1,6", "2,4", "2,5", "2,6" }));

    ASSERT_EQ (ctx.copiedSlots.size(), 2u);
    EXPECT_EQ (ctx.copiedSlots[0].bufferIndex, 15) << "slots follow the boxes' order";
    EXPECT_EQ (ctx.copiedSlots[1].bufferIndex, 24);

    boxObject (ctx, boxAt15).setProperty (id_name, "changed");
    EXPECT_EQ (ctx.copiedBoxes[1][id_name].toString(), "1,5") << "copies are deep";

    struct Row { const char* what; bool active; int c0, r0, c1, r1; };
    // The corners are column and row of the start, then of the end. Valid columns and rows run
    // from 0 to 7, so 8 and -1 lie just outside. The first row has a valid rectangle and fails
    // only because the selection is inactive.
    const std::vector<Row> nothing {
        { "no active selection", false, 1, 4, 2, 6 },
        { "first column beyond the last", true, 3, 4, 2, 6 },
        { "a coordinate outside the page", true, 7, 7, 8, 7 },
        { "a negative coordinate", true, -1, 0, 2, 2 },
    };

    // The copy above left six boxes and two slots behind, so empty lists after the first row mean
    // that a refused copy also discards the previous one.
    for (const auto& row : nothing)
    {
        SCOPED_TRACE (row.what);
        ctx.selectionActive = row.active;
        ctx.selStartCol = row.c0; ctx.selStartRow = row.r0;
        ctx.selEndCol = row.c1; ctx.selEndRow = row.r1;
        ctx.copySelection();
        EXPECT_TRUE (ctx.copiedBoxes.empty());
        EXPECT_TRUE (ctx.copiedSlots.empty());
        EXPECT_FALSE (ctx.isBoxTypeSelected (BoxType::empty));
    }
}

TEST (BoxIds, BoxTypeSelectedIgnoresBoxesWithErrors)
{
    struct Row { const char* what; bool error; BoxType asked; bool expected; };

    const std::vector<Row> rows {
        { "a loop box without error is found", false, BoxType::loop, true },
        { "the only loop box has an error", true, BoxType::loop, false },
        { "a kind that is not in the rectangle", false, BoxType::sample, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Context ctx;
        // With every pad of the page a note, the loop box placed at column 3, row 3 is the only
        // one of its kind, and no sample box exists to be found.
        for (int pad = 0; pad < 64; ++pad)
            BoxObjects::getBox (ctx.data, 0, pad).getDynamicObject()->setProperty (id_type, (int) BoxType::note);

        const int id = BoxObjects::boxId (0, BoxObjects::padIndex (3, 3));
        makeBox (ctx, id, BoxType::loop);
        boxObject (ctx, id).setProperty (id_error, row.error);

        ctx.selectionActive = true;
        ctx.selStartCol = 2; ctx.selEndCol = 4;
        ctx.selStartRow = 2; ctx.selEndRow = 3;

        EXPECT_EQ (ctx.isBoxTypeSelected (row.asked), row.expected);
    }
}

// The conversions return true even when the path needs no change, as for the note box: the result
// tells that the document folder was usable, not that something was rewritten. The drive-letter
// rows matter because such a path does not begin with a slash and could be mistaken for a relative
// one.
TEST (BoxIds, PathsBecomeRelativeAndAbsoluteAgainstTheDocumentFolder)
{
    enum Op { rel, abs };
    struct Row { const char* what; Op op; BoxType kind; juce::String path; juce::String expected; };

    const juce::String windowsPath ("C:/Samples/x.wav");

    const std::vector<Row> rows {
        { "an absolute path inside the folder becomes relative", rel, BoxType::sample, "/Song/loops/x.wav", "loops/x.wav" },
        { "an absolute path outside the folder climbs up", rel, BoxType::loop, "/Other/y.wav", "../Other/y.wav" },
        { "a path starting with ./ stays relative", rel, BoxType::sample, "./loops/x.wav", "./loops/x.wav" },
        { "a bare relative path is left by the relative rule", rel, BoxType::sample, "loops/x.wav", "loops/x.wav" },
        { "a drive-letter path is left by the relative rule", rel, BoxType::sample, windowsPath, windowsPath },
        { "a note box is never touched", rel, BoxType::note, "/Song/a.wav", "/Song/a.wav" },
        { "an empty path stays empty", rel, BoxType::sample, "", "" },
        { "a bare relative path becomes absolute", abs, BoxType::loop, "loops/x.wav", "/Song/loops/x.wav" },
        { "a ./ path becomes absolute", abs, BoxType::sample, "./loops/x.wav", "/Song/loops/x.wav" },
        { "a ../ path becomes absolute outside the folder", abs, BoxType::loop, "../Other/y.wav", "/Other/y.wav" },
        { "an absolute path is left", abs, BoxType::sample, "/Song/loops/x.wav", "/Song/loops/x.wav" },
        { "a drive-letter path is left by the absolute rule", abs, BoxType::sample, windowsPath, windowsPath },
        { "a beat box is never touched", abs, BoxType::beat, "loops/x.wav", "loops/x.wav" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Context ctx;
        ctx.settings.setProperty (id_docFolder, "/Song", nullptr);
        makeBox (ctx, 77, row.kind);
        boxObject (ctx, 77).setProperty (id_filePath, row.path);

        EXPECT_TRUE (row.op == rel ? ctx.convertToRelPaths() : ctx.convertToAbsPaths());
        EXPECT_EQ (boxObject (ctx, 77).getProperty (id_filePath).toString(), row.expected);
    }
}

TEST (BoxIds, PathRulesNeedAFullDocumentFolderAndRoundTrip)
{
    // An empty folder and one that is not absolute give no base to resolve against, so both
    // directions must refuse and leave the path as it was.
    for (const char* folder : { "", "Song" })
    {
        SCOPED_TRACE (folder);
        Context ctx;
        ctx.settings.setProperty (id_docFolder, folder, nullptr);
        makeBox (ctx, 1, BoxType::sample);
        boxObject (ctx, 1).setProperty (id_filePath, "/Song/a.wav");

        EXPECT_FALSE (ctx.convertToRelPaths());
        EXPECT_FALSE (ctx.convertToAbsPaths());
        EXPECT_EQ (boxObject (ctx, 1).getProperty (id_filePath).toString(), "/Song/a.wav");
    }

    Context ctx;
    ctx.settings.setProperty (id_docFolder, "/Projects/Song", nullptr);
    // One path inside the folder, one a level above it and one outside its parent. Against
    // /Projects/Song the second becomes ../b.wav and the third ../../Samples/Kick 01.wav before
    // the absolute rule restores them.
    const juce::StringArray paths { "/Projects/Song/loops/a.wav", "/Projects/b.wav", "/Samples/Kick 01.wav" };

    for (int i = 0; i < paths.size(); ++i)
    {
        makeBox (ctx, 100 + i, BoxType::sample);
        boxObject (ctx, 100 + i).setProperty (id_filePath, paths[i]);
    }

    ctx.convertToRelPaths();
    ctx.convertToAbsPaths();

    for (int i = 0; i < paths.size(); ++i)
        EXPECT_EQ (boxObject (ctx, 100 + i).getProperty (id_filePath).toString(), paths[i]);
}
} // namespace
