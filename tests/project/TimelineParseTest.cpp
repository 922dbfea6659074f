/*
 * Checks how TimelineParser turns the stored timeline into a grid of rows with 12 cells, 8 for
 * loop groups and 4 for sample tracks. Tests set up boxes, their audio slots and the timeline in a
 * Context and then parse, because a grid shows the state at the time of its parse. Loop cells
 * become runs whose record is repeated on each row they cover, while sample cells stand alone.
 * Content that cannot play becomes an error cell with a text. The last test applies random edits
 * to random timelines and checks the shape of the grid and its runs.
 */
#include "project/TimelineParser.h"
#include "project/TimelinePlayback.h"
#include "state/BoxObjects.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "support/ProjectFixture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>

namespace
{

using velmor::test::addLoadedSlot;
using velmor::test::setBox;
using velmor::test::setTimeline;

// Gives each test its own Context, so boxes, slots and settings never carry over from one test to
// the next.
class TimelineParse : public ::testing::Test
{
protected:
    // The tempo is passed in because the length of a sample in bars depends on it.
    TimelineGrid parse (int tempo = 120) { return context.timelineParser.parseTimeline (tempo); }

    // A loop box with audio loaded into its own slot.
    void loopBox (int id, int group, const juce::String& name = "Loop", bool loaded = true)
    {
        // A box in its own group plays the slot with its own id. In another group it plays slot
        // 512 * group + id, which for box 5 in group 2 is 1029.
        setBox (context, id, { { id_type, 6 }, { id_id, id }, { id_group, group }, { id_name, name },
                               { id_color, 9 }, { id_icon, 3 }, { id_length, 2 }, { id_bpm, 120 } });

        // Without a filled slot the box is still a valid loop box, but its run is an error.
        if (loaded)
            addLoadedSlot (context, id, 1000);
    }

    Context context;
};

// Checks that each row from firstRow to lastRow carries the same record. The row after the run is
// not looked at, so callers check a stop marker themselves.
void expectRun (const TimelineGrid& grid, int column, int firstRow, int lastRow, int id)
{
    for (int row = firstRow; row <= lastRow; ++row)
    {
        const auto& cell = grid[row][column];
        SCOPED_TRACE ("row " + juce::String (row));
        EXPECT_TRUE (cell.active);
        EXPECT_EQ (cell.id, id);
        EXPECT_EQ (cell.startRow, firstRow);
        EXPECT_EQ (cell.endRow, lastRow);
        EXPECT_EQ (cell.labelRow, firstRow);
        EXPECT_EQ (cell.column, column);
    }
}

TEST_F (TimelineParse, EmptyAndMissingArrangements)
{
    auto grid = parse();
    ASSERT_EQ (grid.size(), 16) << "the default project's 16 rows";

    for (int row = 0; row < 16; ++row)
    {
        ASSERT_EQ (grid[row].size(), 12);

        for (int column = 0; column < 12; ++column)
        {
            // An inactive cell still knows its own position and holds the defaults, so it can be
            // read without checking active first.
            EXPECT_FALSE (grid[row][column].active);
            EXPECT_EQ (grid[row][column].column, column);
            EXPECT_EQ (grid[row][column].startRow, row);
            EXPECT_EQ (grid[row][column].vel, 100);
            EXPECT_TRUE (grid[row][column].loop);
        }
    }

    // 20 differs from the default 16 rows, so the result shows that the setting was used.
    context.settings.setProperty (id_minTimelineLen, 20, nullptr);
    context.data.getDynamicObject()->removeProperty (id_timeline);
    EXPECT_EQ (parse().size(), 20) << "no timeline gives the minimum length";

    setTimeline (context, "{\"l\": 3}");
    EXPECT_EQ (parse().size(), 20) << "a timeline that is not a list counts as none";

    // An empty list is a timeline with no rows, so the minimum length does not apply.
    setTimeline (context, "[]");
    EXPECT_EQ (parse().size(), 0);
    EXPECT_EQ (context.timelineParser.getParsedRowCount(), 0);
}

TEST_F (TimelineParse, CellValuesOutsideTheIntRangeAreHeldToIt)
{
    loopBox (1, 1);
    // The first four cells lie outside the int range, one of them as text, and the fifth names box
    // 1. The sample cells in the third row do the same for the id and the shift.
    setTimeline (context, R"([{"l":[1e300, -1e300, 3e9, "99999999999999", 1]}, {"l":[0, 0, 0, 0, 0]},
                              {"s":[{"i":1e300}, {"i":-5e20, "s":1e300}]}])");

    const auto grid = parse();
    ASSERT_EQ (grid.size(), 3);
    EXPECT_EQ (grid[0][0].id, std::numeric_limits<int>::max());
    EXPECT_TRUE (grid[0][0].error) << "a value that names no box is an error run";
    EXPECT_EQ (grid[0][1].id, std::numeric_limits<int>::min());
    EXPECT_EQ (grid[0][4].id, 512 * 5 + 1) << "box 1 plays in group 5 through its slot for that group";
    EXPECT_FALSE (grid[0][4].error);

    // The box id updates of a move read the same cells, and choke lists alike.
    loopBox (3, 1);
    BoxObjects::getBoxById (context.data, 3).getDynamicObject()->setProperty (id_choke, juce::Array<juce::var> { 1e300, 1 });
    // The pair means old id 1, new id 2. Timeline cells and choke lists are updated by separate
    // calls.
    context.updateTimelineBoxIDs ({ { 1, 2 } });
    context.updateChokeIDs ({ { 1, 2 } });
    const auto loops = context.data[id_timeline][0][id_l];
    EXPECT_EQ ((int) loops[4], 2);
    EXPECT_EQ ((double) loops[0], 1e300) << "a value no pair names is left as it was";
    // Unlike the timeline cell, which keeps 1e300, the choke list is stored again with its values
    // held to the int range.
    EXPECT_EQ (juce::JSON::toString (BoxObjects::getBoxById (context.data, 3)[id_choke], true),
               "[" + juce::String (std::numeric_limits<int>::max()) + ", 2]");
}

TEST_F (TimelineParse, TheRowCountIsHeldToTheLengthEditorsBounds)
{
    context.data.getDynamicObject()->removeProperty (id_timeline);

    // The setting is held to 16 to 999 rows. "abc" reads as 0 and so gets the lower bound.
    for (const auto& [stored, rows] : { std::pair<juce::var, int> { 100000, 999 }, { 1e300, 999 }, { -5, 16 }, { "abc", 16 } })
    {
        context.settings.setProperty (id_minTimelineLen, stored, nullptr);
        EXPECT_EQ (parse().size(), rows) << stored.toString();
    }

    // A stored list is cut as well: 1200 rows are more than maxRows.
    juce::String longList ("[");
    for (int r = 0; r < 1200; ++r)
        longList << (r > 0 ? "," : "") << "{}";
    setTimeline (context, (longList + "]").toRawUTF8());
    EXPECT_EQ (parse().size(), TimelineParser::maxRows);
}

TEST_F (TimelineParse, LoopRunsSpanTheirRows)
{
    loopBox (5, 1);
    // In column 0 the 5 at row 2 runs on through the 0 and the missing cells until the -1 at row
    // 6. In column 1 the 5 at row 3 closes the run of row 2, and the run it starts goes on to row
    // 7, because the list at row 6 has one cell only.
    setTimeline (context, "[{}, {}, {\"l\": [5, 5]}, {\"l\": [0, 5]}, {}, {}, {\"l\": [-1]}, {\"l\": [0, 0, 5]}]");

    const auto grid = parse();

    expectRun (grid, 0, 2, 5, 5);
    EXPECT_FALSE (grid[6][0].active) << "the stop marker ends the run";
    EXPECT_EQ (grid[2][0].name, "Loop");
    EXPECT_EQ (grid[2][0].label, "Loop");
    EXPECT_EQ (grid[2][0].groupNo, 1);
    EXPECT_EQ (grid[2][0].color, 9);
    EXPECT_EQ (grid[2][0].loopLength, 2);

    // The same box on two rows makes two runs; a broken or short loop list continues them.
    expectRun (grid, 1, 2, 2, 512 * 2 + 5);
    expectRun (grid, 1, 3, 7, 512 * 2 + 5);

    // A run reaching the last row is closed there.
    expectRun (grid, 2, 7, 7, 512 * 3 + 5);
}

TEST_F (TimelineParse, LoopBoxesInOtherGroupsAndStrictMode)
{
    loopBox (7, 3);
    // The same box sits in column 0, which is not its group, and in column 2, which is, so one row
    // shows both outcomes.
    setTimeline (context, "[{\"l\": [7, 0, 7]}]");

    auto grid = parse();
    EXPECT_EQ (grid[0][0].id, 512 + 7) << "plays in group 1 through the box's slot for group 1";
    EXPECT_EQ (grid[0][0].groupNo, 1);
    EXPECT_FALSE (grid[0][0].error);
    EXPECT_EQ (grid[0][2].id, 7) << "its own group plays its own slot";

    // Strict mode refuses a box outside its group. The cell then reports the box's own group 3 and
    // plain id 7, not the group it was placed in and the slot of that group.
    context.settings.setProperty (id_strictMode, true, nullptr);
    grid = parse();
    EXPECT_TRUE (grid[0][0].error);
    EXPECT_EQ (grid[0][0].errorText, "Wrong group");
    EXPECT_EQ (grid[0][0].groupNo, 3);
    EXPECT_EQ (grid[0][0].color, 0);
    EXPECT_EQ (grid[0][0].id, 7);
    EXPECT_FALSE (grid[0][2].error);
}

TEST_F (TimelineParse, CellsThatCannotPlayBecomeErrorRuns)
{
    struct Case
    {
        const char* shows;
        int value;
        const char* errorText;
        const char* label;
        int groupNo;
    };

    // Box 1 is a proper loop box that lacks only its audio, which is why its case alone keeps a
    // group number.
    loopBox (1, 1, "Unloaded", false);
    setBox (context, 2, { { id_type, 1 }, { id_name, "Bass note" } });
    // Box 3 stays empty.

    const Case cases[] = {
        { "a loop box without audio", 1, "No sample assigned", "No\nsample", 1 },
        { "a note box", 2, "Not a loop", "Bass\nnote", 0 },
        { "an empty box", 3, "Box empty", "Box\nempty", 0 },
        { "a value below -1 names no box", -7, "Box empty", "Box\nempty", 0 },
        { "a value past the last voice slot names no box", 5000, "Box empty", "Box\nempty", 0 },
    };

    for (const auto& c : cases)
    {
        // The empty second row is there to show that an error run extends just like a playing one.
        setTimeline (context, ("[{\"l\": [" + juce::String (c.value) + "]}, {}]").toRawUTF8());
        const auto grid = parse();
        const auto& cell = grid[0][0];

        SCOPED_TRACE (c.shows);
        EXPECT_TRUE (cell.active);
        EXPECT_TRUE (cell.error);
        EXPECT_EQ (cell.errorText, c.errorText);
        // The label is not always the error text: the note box shows its own name, and "No sample
        // assigned" is cut down to "No sample".
        EXPECT_EQ (cell.label, c.label);
        EXPECT_EQ (cell.groupNo, c.groupNo);
        EXPECT_EQ (cell.color, 0);
        EXPECT_TRUE (grid[1][0].error) << "error runs cover the following empty cells";
    }

    // Once the loader has filled the slot, the next parse plays the run.
    addLoadedSlot (context, 1, 500);
    setTimeline (context, "[{\"l\": [1]}]");
    // The error is not remembered: slots are looked up again at each parse.
    EXPECT_FALSE (parse()[0][0].error);
}

TEST_F (TimelineParse, ExtraVoiceValuesNameTheirBox)
{
    // Box 512 is the edge case of the slot numbers: 512 * 1 + 512 = 1024, whose plain remainder by
    // 512 is 0 and would name no box.
    loopBox (512, 2);
    addLoadedSlot (context, 1024, 1000);
    setTimeline (context, "[{\"l\": [1024]}]");

    const auto& cell = parse()[0][0];
    EXPECT_FALSE (cell.error) << "1024 is box 512's voice for group 1";
    EXPECT_EQ (cell.name, "Loop");
}

TEST_F (TimelineParse, NonRepeatingLoopsWithoutLengthAreFlaggedWhenExtended)
{
    loopBox (4, 1);
    // This changes only the two listed properties; the type, name and group set by loopBox stay.
    setBox (context, 4, { { id_loop, false }, { id_length, 0 } });
    // The run in column 0 covers rows 0 and 1, longer than the one bar allowed without a length.
    // The run in column 1 starts on the last row and stays one bar long.
    setTimeline (context, "[{\"l\": [4]}, {}, {\"l\": [-1, 4]}]");

    const auto grid = parse();
    EXPECT_TRUE (grid[0][0].error) << "the whole run carries its last row's record";
    EXPECT_EQ (grid[1][0].errorText, "Incorrect loop length");
    EXPECT_FALSE (grid[2][1].error) << "one bar is never extended";
}

TEST_F (TimelineParse, LoopLengthsAreHeldToTheDurationRange)
{
    // Lengths are held to 0 to 32 for the grid and for playback. The two differ only when the
    // property is missing: the grid takes 1 and playback 0.
    struct Case { const char* shows; juce::var length; int parsed, played; };
    const Case cases[] = {
        { "the largest int", std::numeric_limits<int>::max(), 32, 32 },
        { "a number beyond the int range", 1e300, 32, 32 },
        { "a negative length", -3, 0, 0 },
        { "a length within the range", 4, 4, 4 },
        { "no length", {}, 1, 0 },
    };

    loopBox (4, 1);
    // This refers to the box object inside the model, so removing a property here changes what the
    // next parse reads.
    const auto box = BoxObjects::getBoxById (context.data, 4);

    for (const auto& c : cases)
    {
        // The length of the case before is removed first, otherwise the case without a length
        // would still see it.
        box.getDynamicObject()->removeProperty (id_length);

        if (! c.length.isVoid())
            setBox (context, 4, { { id_length, c.length } });

        setTimeline (context, "[{\"l\": [4]}, {}, {\"l\": [-1]}]");
        EXPECT_EQ (parse()[0][0].loopLength, c.parsed) << c.shows;
        EXPECT_EQ (LoopBoxInfo::fromBox (box).length, c.played) << c.shows;
    }
}

TEST_F (TimelineParse, SampleCells)
{
    // The slot holds 88200 / 44100 = 2 seconds. At 120 bpm a bar of four beats lasts 2 seconds,
    // which gives 1 bar; at 60 bpm it lasts 4 seconds, which gives 0.5.
    setBox (context, 10, { { id_type, 5 }, { id_name, "Snare hit" }, { id_off, true }, { id_color, 4 } });
    addLoadedSlot (context, 10, 88200, 44100.0);
    loopBox (11, 1);
    setBox (context, 12, { { id_type, 5 } });
    addLoadedSlot (context, 13, 100);   // a slot whose box is empty

    // The first row has a plain hit, one with its own velocity and shift, a loop box and a sample
    // box without audio. The second has a filled slot with an empty box, a negative id, id 0 and a
    // bare number. The last three have no usable cell.
    setTimeline (context, "[{\"s\": [{\"i\": 10}, {\"i\": 10, \"v\": 90, \"s\": 0.5}, {\"i\": 11}, {\"i\": 12}]},"
                          " {\"s\": [{\"i\": 13}, {\"i\": -4}, {\"i\": 0}, 7]},"
                          " {\"s\": 5}, {\"s\": []}, {\"s\": [{}]}]");

    const auto grid = parse (120);

    const auto& plain = grid[0][8];
    EXPECT_TRUE (plain.active);
    EXPECT_FALSE (plain.error);
    EXPECT_EQ (plain.trackType, BoxType::sample);
    EXPECT_EQ (plain.boxType, 5);
    EXPECT_EQ (plain.vel, 100);
    EXPECT_EQ (plain.shift, 0.0f);
    EXPECT_TRUE (plain.off);
    EXPECT_EQ (plain.color, 4);
    EXPECT_EQ (plain.label, "Snare\nhit");
    EXPECT_EQ (plain.groupNo, 0);
    EXPECT_EQ (plain.sampleFrames, 88200.0f);
    EXPECT_DOUBLE_EQ (plain.sampleBars, 1.0) << "88200 frames at 44.1 kHz, 120 bpm, 4/4";

    EXPECT_EQ (grid[0][9].vel, 90);
    EXPECT_EQ (grid[0][9].shift, 0.5f);

    EXPECT_TRUE (grid[0][10].active) << "a loop box on a sample track";
    EXPECT_TRUE (grid[0][10].error);
    EXPECT_EQ (grid[0][10].errorText, "Not a sample");

    EXPECT_EQ (grid[0][11].name, "Not found") << "a sample box without audio";
    EXPECT_EQ (grid[0][11].errorText, "No sample assigned");
    EXPECT_EQ (grid[0][11].label, "No\nsample");
    EXPECT_EQ (grid[0][11].groupNo, 12);

    // Slot 13 has audio, yet the empty box decides the error.
    EXPECT_EQ (grid[1][8].errorText, "Box empty");
    EXPECT_EQ (grid[1][8].name, "Box empty");
    EXPECT_EQ (grid[1][8].label, "Box\nempty");
    // Negative ids and id 0 are told apart: the first is an active error cell, the second just an
    // empty one.
    EXPECT_EQ (grid[1][9].name, "Not found") << "a negative id is an error cell";
    EXPECT_FALSE (grid[1][10].active) << "id 0 is empty";
    EXPECT_FALSE (grid[1][11].active) << "a cell that is not an object is empty";

    // A number in place of the list, an empty list and an object without an id all leave the four
    // sample columns empty.
    for (int row = 2; row <= 4; ++row)
        for (int column = 8; column < 12; ++column)
            EXPECT_FALSE (grid[row][column].active) << "row " << row << " column " << column;

    EXPECT_DOUBLE_EQ (parse (60)[0][8].sampleBars, 0.5) << "sized at the parse tempo";
}

TEST_F (TimelineParse, ParsesAreIndependent)
{
    loopBox (5, 1);
    setTimeline (context, "[{\"l\": [5]}, {}, {}]");
    const auto first = parse();
    const auto second = parse();

    ASSERT_EQ (first.size(), second.size());

    for (int row = 0; row < first.size(); ++row)
        for (int column = 0; column < 12; ++column)
            EXPECT_EQ (first[row][column].endRow, second[row][column].endRow);

    // There is one entry for each of the 3 rows. If a parse added to the runs of the one before,
    // the second would leave 6.
    EXPECT_EQ (context.timelineParser.getRuns().size(), 3);
}

// Random rows and random edits never break the grid's shape or its runs.
TEST (TimelineParseFuzz, RandomRowsAndEdits)
{
    Context context;
    // The fixed seed makes each run of the test use the same sequence, so a failure can be
    // repeated.
    juce::Random random (1234);

    for (int id = 1; id <= 40; ++id)
    {
        const int type = random.nextInt (8);
        // The ranges go past the useful values on purpose: groups from -1 to 8 and lengths from -1
        // to 3.
        setBox (context, id, { { id_type, type }, { id_group, random.nextInt (10) - 1 }, { id_length, random.nextInt (5) - 1 },
                               { id_loop, random.nextBool() }, { id_name, "Box " + juce::String (id) } });

        // About a third of the boxes get no audio, so error runs turn up among the playing ones.
        if (random.nextInt (3) > 0)
            addLoadedSlot (context, id, 1 + random.nextInt (5000));
    }

    const auto randomValue = [&random]() -> juce::var
    {
        // Values far outside the int range too: a damaged file can hold any number.
        static const juce::var farOut[] { 1e300, -1e300, 3e9, -3e9, (juce::int64) 1 << 40, "99999999999999", 2147483647,
                                          -2147483648.0, std::numeric_limits<double>::infinity() };

        // Cases 6 to 8 fall through to the default, so about a third of the values are ordinary:
        // 0, or an id from 1 to 45. Ids 41 to 45 name boxes that were not set up here.
        switch (random.nextInt (9))
        {
            case 0:  return -1;
            case 1:  return random.nextInt (5000) - 2500;
            case 2:  return juce::var (new juce::DynamicObject());
            case 3:  return "12";
            case 4:  return random.nextDouble() * 30.0;
            case 5:  return farOut[random.nextInt ((int) std::size (farOut))];
            default: return random.nextInt (4) == 0 ? 0 : 1 + random.nextInt (45);
        }
    };

    for (int round = 0; round < 300; ++round)
    {
        juce::Array<juce::var> rows;
        // This can be 0, so an empty timeline is edited and parsed too.
        const int numRows = random.nextInt (30);

        for (int r = 0; r < numRows; ++r)
        {
            auto* row = new juce::DynamicObject();
            // The var takes a reference to the row at once, so the object is freed even when the
            // bare 7 is stored in its place further down.
            juce::var rowVar (row);

            if (random.nextInt (4) > 0)
            {
                juce::Array<juce::var> loops;

                // Lists have 0 to 9 entries, so some are shorter than the 8 loop columns and some
                // are longer.
                for (int g = 0, n = random.nextInt (10); g < n; ++g)
                    loops.add (randomValue());

                row->setProperty (id_l, random.nextInt (10) == 0 ? juce::var ("broken") : juce::var (loops));
            }

            if (random.nextInt (3) == 0)
            {
                juce::Array<juce::var> samples;

                // Up to 5 cells are made, one more than there are sample columns.
                for (int t = 0, n = random.nextInt (6); t < n; ++t)
                {
                    juce::var cell (new juce::DynamicObject());
                    cell.getDynamicObject()->setProperty (id_i, randomValue());

                    if (random.nextBool())
                        cell.getDynamicObject()->setProperty (id_s, random.nextFloat());

                    samples.add (random.nextInt (6) == 0 ? juce::var (3) : cell);
                }

                row->setProperty (id_s, samples);
            }

            rows.add (random.nextInt (20) == 0 ? juce::var (7) : rowVar);
        }

        context.data.getDynamicObject()->setProperty (id_timeline, rows);
        context.settings.setProperty (id_strictMode, random.nextBool(), nullptr);
        auto& parser = context.timelineParser;
        // Parse before the edits, so that they start from the runs of this timeline and not from
        // those of the last round.
        parser.parseTimeline (60 + random.nextInt (140));

        // There is no parse between the edits here, so each one has to cope with whatever the ones
        // before it left behind.
        for (int edit = 0; edit < 20; ++edit)
        {
            // Rows run from -2 to numRows + 1 and groups from -1 to 8, so edits also land just
            // outside each end. The length can be -1 or 0 as well.
            const int row = random.nextInt (numRows + 4) - 2;
            const int group = random.nextInt (10) - 1;
            const int length = random.nextInt (6) - 1;

            switch (random.nextInt (6))
            {
                case 0:  parser.dropLoop (row, group, 1 + random.nextInt (40), length); break;
                case 1:  parser.deleteLoop (row, group); break;
                case 2:  parser.updateLoopLength (row, random.nextInt (numRows + 2) - 1, group, length); break;
                case 3:  parser.willTargetLoopFit (row, random.nextInt (numRows + 2) - 1, group, random.nextInt (8), length); break;
                // Columns run from 7 to 12: the last loop column, the four sample columns and one
                // past the end.
                case 4:  parser.dropSample (row, 7 + random.nextInt (6), 1 + random.nextInt (40), random.nextInt (128), random.nextFloat()); break;
                default: parser.deleteSample (row, 7 + random.nextInt (6)); break;
            }
        }

        const auto grid = parser.parseTimeline (120);
        // Edits may change cells but must not add or remove rows.
        ASSERT_EQ (grid.size(), rows.size());

        for (int r = 0; r < grid.size(); ++r)
        {
            ASSERT_EQ (grid[r].size(), 12);

            for (int column = 0; column < 12; ++column)
            {
                const auto& cell = grid[r][column];
                ASSERT_EQ (cell.column, column);

                // Only loop columns have runs, and an inactive cell belongs to none, so neither
                // has a record to compare.
                if (column >= 8 || ! cell.active)
                    continue;

                // Every cell of a run holds the run's record, and the run covers this row.
                ASSERT_LE (cell.startRow, r);
                ASSERT_GE (cell.endRow, r);
                ASSERT_LT (cell.endRow, grid.size());
                // Comparing with the first row of the run catches an edit or a parse that left two
                // different records within one run.
                const auto& first = grid[cell.startRow][column];
                ASSERT_EQ (first.id, cell.id);
                ASSERT_EQ (first.endRow, cell.endRow);
                ASSERT_EQ (first.error, cell.error);
            }
        }
    }
}

} // namespace
