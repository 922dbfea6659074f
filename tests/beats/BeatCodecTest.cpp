/*
 * Pins down how beats are stored: hexadecimal step masks, run-length lists, rows of 64 cells and
 * the exported JSON. A track has 32 steps of two cells each, so step n begins at cell 2n. In a
 * list, a value up to 127 is one cell, and a value v from 128 on stands for v - 127 empty cells.
 * BeatFormat converts single rows and values; BeatEncoder applies this to whole beats, for the
 * notes table and for the export.
 */
#include "beats/BeatEncoder.h"
#include "beats/BeatFormat.h"
#include "beats/Beats.h"
#include "state/Ids.h"

#include "support/Json.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using velmor::test::parseJson;

// Anything that is not a list gives an empty vector, so a wrong type shows up as a failed
// comparison and not as a crash.
std::vector<int> ints (const juce::var& list)
{
    std::vector<int> out;

    if (const auto* a = list.getArray())
        for (const auto& v : *a)
            out.push_back ((int) v);

    return out;
}

std::vector<int> rowOf (std::vector<int> cells)
{
    cells.resize (64, 0);
    return cells;
}

// The text is pasted into the JSON as it is, so a row can pass a list, an object or a quoted mask.
// It takes the same way as a real beat: one track, read through the notes table.
std::vector<int> decoded (const char* stepData)
{
    BeatEncoder encoder;
    auto beat = parseJson ((juce::String (R"({"g":[{"d":)") + stepData + "}]}").toRawUTF8());
    return ints (encoder.getNotesTable (beat)[0]);
}
}

TEST (BeatCodec, StepMasksExpandToRunLengthData)
{
    struct Row { const char* what; const char* mask; std::vector<int> expected; };

    std::vector<int> everyStep;

    for (int step = 0; step < 32; ++step)
    {
        // The 128 is the one empty cell between two neighbouring hits. None follows the last hit,
        // because empty cells at the end are not written.
        if (step > 0)
            everyStep.push_back (128);

        everyStep.push_back (100);
    }

    // The lowest bit of the mask is step 0. In "10101801" the hits on steps 0 and 11 lie at cells
    // 0 and 22 with 21 empty cells between them, written as 127 + 21 = 148. The last step alone is
    // cell 62, after 62 empty cells: 189.
    const std::vector<Row> rows {
        { "hits on steps 0, 11, 12, 20 and 28", "10101801", { 100, 148, 100, 128, 100, 142, 100, 142, 100 } },
        { "every step", "FFFFFFFF", everyStep },
        { "no step", "00000000", {} },
        { "only the last step", "80000000", { 189, 100 } },
        { "steps 0, 1, 4, 8, 16, 20, 24 and 27", "09110113", { 100, 128, 100, 132, 100, 134, 100, 142, 100, 134, 100, 134, 100, 132, 100 } },
        { "lower-case digits", "ffffffff", everyStep },
        { "characters that are not digits are skipped", "10-10 18:01", { 100, 148, 100, 128, 100, 142, 100, 142, 100 } },
        { "only the last eight digits count", "FF10101801", { 100, 148, 100, 128, 100, 142, 100, 142, 100 } },
        { "no digit at all", "xyz", {} },
        { "empty text", "", {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EXPECT_EQ (ints (BeatFormat::expandStepMask (row.mask)), row.expected);
    }
}

TEST (BeatCodec, StepDataDecodesToRowsOf64Cells)
{
    struct Row { const char* what; const char* data; std::vector<int> expected; };

    // 189 fills cells 0 to 61, so 5 and 6 take the last two cells and 7, 8 and 9 find no room.
    std::vector<int> cutAtTheGrid (64, 0);
    cutAtTheGrid[62] = 5;
    cutAtTheGrid[63] = 6;

    const std::vector<Row> rows {
        { "an empty list is a silent track", "[]", rowOf ({}) },
        { "191 is 64 empty cells", "[191]", rowOf ({}) },
        { "a run equals single empty cells", "[129, 100]", rowOf ({ 0, 0, 100 }) },
        { "a hit with an offset, a run and a hit", "[110, 10, 129, 100]", rowOf ({ 110, 10, 0, 0, 100 }) },
        { "a negative value is one cell", "[0, -5]", rowOf ({ 0, -5 }) },
        { "values past the 64th cell are cut", "[189, 5, 6, 7, 8, 9]", cutAtTheGrid },
        { "a huge run never overruns", "[2147483647, 100]", rowOf ({}) },
        { "texts count as their leading integer", R"(["100abc", "x", 2.9])", rowOf ({ 100, 0, 2 }) },
        { "step data that is not a list is an empty row", "{}", rowOf ({}) },
        { "a mask text is expanded", R"("00000003")", rowOf ({ 100, 0, 100 }) },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EXPECT_EQ (decoded (row.data), row.expected);
    }
}

TEST (BeatCodec, EncodingWritesRunsAndDropsTrailingEmptyCells)
{
    std::vector<int> cells (64, 0);
    EXPECT_EQ (ints (BeatFormat::encodeRow (cells.data(), 64)), std::vector<int> {});

    cells[0] = 110;
    cells[1] = 10;
    cells[4] = 100;
    // Cells 2 and 3 become 127 + 2 = 129; the 59 empty cells after the last hit are left out.
    EXPECT_EQ (ints (BeatFormat::encodeRow (cells.data(), 64)), (std::vector<int> { 110, 10, 129, 100 }));

    // Any row survives encoding and decoding.
    juce::Random random (7);

    for (int trial = 0; trial < 200; ++trial)
    {
        std::vector<int> row (64);

        // About two thirds of the cells stay empty, to get runs of many lengths. The others lie
        // between -127 and 127, since 128 and above would be read back as a run.
        for (auto& cell : row)
            cell = random.nextInt (3) == 0 ? random.nextInt (255) - 127 : 0;

        // Left unset on purpose: decodeSteps has to write all 64 cells, also the empty ones at the
        // end that the list does not mention.
        int back[64];
        BeatFormat::decodeSteps (BeatFormat::encodeRow (row.data(), 64), back, 64);
        EXPECT_EQ (std::vector<int> (back, back + 64), row);
    }
}

TEST (BeatCodec, OlderTrackFormsReadAsNoteAndSteps)
{
    struct Row { const char* what; const char* text; int note; std::vector<int> stepData; };

    // The first two characters are the note in hexadecimal (24 is 36), the next eight the mask.
    // The cut comes before the mask is expanded: of "24000000010F" only "00000001" is used.
    // Expanding the whole rest would keep its last eight digits, "0000010F", and give other steps.
    const std::vector<Row> rows {
        { "note 36 with a mask", "2410101801", 36, { 100, 148, 100, 128, 100, 142, 100, 142, 100 } },
        { "note 42 with the first step", "2A00000001", 42, { 100 } },
        { "two characters: a note and no steps", "24", 36, {} },
        { "one character: the value of its digit", "5", 5, {} },
        { "a mask longer than eight digits stops at index 10", "24000000010F", 36, { 100 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto track = BeatFormat::readLegacyTrack (row.text);
        EXPECT_EQ (track.note, row.note);
        EXPECT_EQ (ints (track.stepData), row.stepData);
    }

    BeatEncoder encoder;
    const auto table = encoder.getNotesTable (parseJson (R"({"g": ["2410101801", {"n": 42, "d": "FFFFFFFF"}]})"));
    ASSERT_EQ (table.size(), 2);

    std::vector<int> everyStep (64, 0);

    for (int step = 0; step < 32; ++step)
        everyStep[(size_t) (2 * step)] = 100;

    EXPECT_EQ (ints (table[1]), everyStep);
    std::vector<int> maskSteps (64, 0);

    for (int step : { 0, 11, 12, 20, 28 })
        maskSteps[(size_t) (2 * step)] = 100;

    EXPECT_EQ (ints (table[0]), maskSteps);
}

TEST (BeatCodec, NotesTableOfBeatsWithoutTracks)
{
    BeatEncoder encoder;
    EXPECT_EQ (encoder.getNotesTable (parseJson (R"({"g": []})")).size(), 0);
    EXPECT_EQ (encoder.getNotesTable (parseJson (R"({"g": 5})")).size(), 0);
    EXPECT_EQ (encoder.getNotesTable (juce::var()).size(), 0);
    EXPECT_TRUE (encoder.notesTable.isArray());
    EXPECT_TRUE (encoder.beat.isVoid());
}

TEST (BeatCodec, ExportWritesOnlyChangedKeysInTheirOrder)
{
    struct Row { const char* what; const char* beat; const char* exported; };

    // The first row lists its keys backwards, so the order must come from the export and not from
    // the beat. Keys the export does not know, such as "id" or a track's "na", are dropped. "d" is
    // written even when empty. A track's "w" is left out at -1 and not at 0, because 0 is a
    // setting of its own beside the beat's swing.
    const std::vector<Row> rows {
        { "every beat key changed, track keys in order",
          R"({"g": [{"d": [100], "l": 3, "so": true, "mu": true, "f": -20, "w": 40, "u": 10, "e": 5, "v": 90, "n": 38, "st": 2, "sv": 50, "na": "Snare"}],
              "sv": 80, "st": 2, "w": 30, "v": 120, "q": 8, "s": 16, "tt": 128, "sd": 8, "sn": 3, "m": "OXID", "dt": true, "r": true,
              "c": "3", "b": "Intro", "a": "Rave", "y": "Drive", "id": 7, "t": 120, "z": 2, "e": 4, "u": 6})",
          R"({"y": "Drive", "a": "Rave", "b": "Intro", "c": "3", "r": true, "dt": true, "m": "OXID", "sn": 3, "sd": 8, "tt": 128, "s": 16, "q": 8, "v": 120, "w": 30, "st": 2, "sv": 80, "g": [{"n": 38, "v": 90, "e": 5, "u": 10, "w": 40, "f": -20, "mu": true, "so": true, "l": 3, "d": [100]}]})" },
        { "defaults only: each track reduced to its steps",
          R"({"y": "New Beat", "a": "Pop", "b": "Verse", "c": "1", "m": "1", "s": 32, "q": 16, "v": 100, "w": 0, "st": 1, "sv": 100, "tt": 100, "sn": 4, "sd": 4, "r": false,
              "g": [{"n": 36, "v": 100, "e": 0, "u": 0, "f": 0, "l": -1, "mu": false, "d": [100, 130, 100]}, {"n": 38, "d": []}]})",
          R"({"g": [{"d": [100, 130, 100]}, {"n": 38, "d": []}]})" },
        { "an empty grid", R"({"g": []})", R"({"g": []})" },
        { "an explicit track swing of 0 is kept, -1 is not",
          R"({"w": 50, "g": [{"w": 0, "d": []}, {"w": -1, "d": []}, {"d": []}]})",
          R"({"w": 50, "g": [{"w": 0, "d": []}, {"d": []}, {"d": []}]})" },
        { "humanising of -1 reads as none; colour 0 is a colour",
          R"({"g": [{"e": -1, "u": -1, "l": 0, "d": []}, {"l": -1, "d": []}]})",
          R"({"g": [{"l": 0, "d": []}, {"d": []}]})" },
        { "older track forms are expanded",
          R"({"g": ["2A00000001", {"n": 42, "d": "00000003"}]})",
          R"({"g": [{"n": 42, "d": [100]}, {"n": 42, "d": [100, 128, 100]}]})" },
        { "numbers and texts are converted",
          R"({"y": 5, "s": "16 steps", "q": 8.9, "v": true, "g": [{"n": "38", "d": []}]})",
          R"({"y": "5", "s": 16, "q": 8, "v": 1, "g": [{"n": 38, "d": []}]})" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        BeatEncoder encoder;
        encoder.beat = parseJson (row.beat);
        // Comparing the JSON texts makes key order and value types count, so "5" differs from 5.
        // The expected text is parsed and written again to get the same spacing.
        EXPECT_EQ (juce::JSON::toString (encoder.prepareBeatForExport(), true), juce::JSON::toString (parseJson (row.exported), true));
    }
}

TEST (BeatCodec, ExportReadBackKeepsTheMeaning)
{
    BeatEncoder encoder;
    encoder.beat = parseJson (R"({"y": "New Beat", "w": 50, "g": [{"w": 0, "e": -1, "d": [100]}]})");
    const auto exported = encoder.prepareBeatForExport();

    EXPECT_EQ (BeatFormat::readText (exported, id_y, "New Beat"), "New Beat");
    // The fallback is -1, so a swing of 0 lost in the export would show here as -1.
    EXPECT_EQ (BeatFormat::readInt (exported[id_g][0], id_w, -1), 0) << "the track still has no swing";
    EXPECT_EQ (BeatFormat::readInt (exported[id_g][0], id_e, 0), 0);
}

TEST (BeatCodec, ExportSharesNothingWithTheBeat)
{
    BeatEncoder encoder;
    encoder.beat = parseJson (R"({"y": "A", "g": [{"n": 38, "d": [100, 129, 90]}]})");
    const auto before = juce::JSON::toString (encoder.beat, true);

    auto exported = encoder.prepareBeatForExport();
    // Arrays and objects in a juce::var are held by reference, so a shallow copy would carry these
    // two changes into the beat.
    exported[id_g][0][id_d].getArray()->set (0, 1);
    exported[id_g][0].getDynamicObject()->setProperty (id_n, 40);

    EXPECT_EQ (juce::JSON::toString (encoder.beat, true), before);
    // Compares addresses, not contents: each export builds a grid of its own.
    EXPECT_NE (encoder.prepareBeatForExport()[id_g].getArray(), exported[id_g].getArray());
}

TEST (BeatFormatReaders, NeverFailAndSaturate)
{
    struct Row { const char* what; juce::var value; int expected; };

    // The value is a juce::var so that each row keeps its own type. The lowest int is a case of
    // its own because its digits without the sign, 2147483648, are one more than an int can hold.
    const std::vector<Row> rows {
        { "an int", 42, 42 },
        { "a double is truncated toward zero", -2.9, -2 },
        { "a huge double saturates", 1e300, std::numeric_limits<int>::max() },
        { "a huge negative double saturates", -1e300, std::numeric_limits<int>::min() },
        { "NaN reads 0", std::numeric_limits<double>::quiet_NaN(), 0 },
        { "a 64-bit value saturates", juce::var ((juce::int64) 1 << 40), std::numeric_limits<int>::max() },
        { "true reads 1", true, 1 },
        { "a text gives its leading integer", "  -17 steps", -17 },
        { "a text of many digits saturates", "99999999999999999999999", std::numeric_limits<int>::max() },
        { "the lowest int as text", "-2147483648", std::numeric_limits<int>::min() },
        { "a text without digits reads 0", "abc", 0 },
        { "void reads 0", juce::var(), 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EXPECT_EQ (BeatFormat::toInt (row.value), row.expected);
    }

    const auto object = parseJson (R"({"a": null, "b": "7"})");
    // The fallback stands in for a null or missing value, where toInt alone would give 0. A value
    // that is no object, like the 5 below, has no keys and gives the fallback too.
    EXPECT_EQ (BeatFormat::readInt (object, id_a, 3), 3) << "null counts as missing";
    EXPECT_EQ (BeatFormat::readInt (object, id_b, 3), 7);
    EXPECT_EQ (BeatFormat::readInt (juce::var (5), id_b, 3), 3);
}
