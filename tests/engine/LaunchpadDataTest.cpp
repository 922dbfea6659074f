/*
 * Checks how LaunchpadData turns a page, given as a juce::var array of box objects, into 64 flat
 * BoxContent records plus flashing and pulsing flags. Most tests load a fixture page, parse it and
 * compare whole records with a default record, which also exposes values left over from an earlier
 * page. The others cover pad note names, subscriber calls, range checks on groups and pads, and
 * use of the flags and button values from two threads at once.
 */
#include "engine/LaunchpadData.h"
#include "state/Ids.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <limits>
#include <sstream>

namespace
{

// The var takes a counted reference to the new object, so nothing has to delete it by hand.
juce::var box (std::initializer_list<std::pair<juce::Identifier, juce::var>> properties)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [id, value] : properties)
        object->setProperty (id, value);
    return juce::var (object);
}

juce::Array<juce::var> emptyBoxes()
{
    juce::Array<juce::var> boxes;
    for (int i = 0; i < 64; ++i)
        boxes.add (box ({ { id_type, 0 } }));
    return boxes;
}

/** A page of 64 boxes, all empty except the ones the test places. */
juce::var pageFixture()
{
    // Pads 0 to 10 and 63 are replaced below, and the rest keep type 0. Pad 63 is the last index,
    // so a loop that stops one short is noticed.
    auto boxes = emptyBoxes();

    boxes.set (0, box ({ { id_type, 1 }, { id_group, 2 }, { id_color, 5 }, { id_name, "Kick" }, { id_no, 36 },
                         { id_preset, 4 }, { id_icon_present, true }, { id_icon_no, 17 } }));
    // Carries an icon number but no id_icon_present, to show that the number is ignored without
    // that flag.
    boxes.set (1, box ({ { id_type, 1 }, { id_icon_no, 17 }, { id_error, true } }));
    boxes.set (2, box ({ { id_type, 2 }, { id_group, 8 }, { id_color, 30 }, { id_name, "Groove" }, { id_loop, false } }));
    boxes.set (3, box ({ { id_type, 3 }, { id_group, 3 }, { id_active, true }, { id_color, 12 } }));
    boxes.set (4, box ({ { id_type, 4 }, { id_color, 9 }, { id_name, "Prog" }, { id_error, true } }));
    boxes.set (5, box ({ { id_type, 5 }, { id_out, 3 }, { id_color, 22 }, { id_name, "Snare" }, { id_icon, 40 } }));
    boxes.set (6, box ({ { id_type, 6 }, { id_group, 4 }, { id_color, 41 }, { id_name, "Bass" }, { id_icon, 7 },
                         { id_bpm, 128 }, { id_warning, true } }));
    boxes.set (7, box ({ { id_type, 6 }, { id_loop, false } }));
    boxes.set (8, box ({ { id_type, 7 }, { id_bpm, 95 }, { id_flashing, true } }));
    boxes.set (9, box ({ { id_type, 9 }, { id_name, "future kind" }, { id_pulsing, true } }));
    // Sets both flags on one pad so that the order of precedence between them can be tested.
    boxes.set (10, box ({ { id_type, 5 }, { id_flashing, true }, { id_pulsing, true } }));
    boxes.set (63, box ({ { id_type, 3 } }));
    return boxes;
}

// Compares every field, so each row also shows that the blocks of other kinds keep their defaults.
testing::AssertionResult sameRecord (const BoxContent& a, const BoxContent& e)
{
    std::ostringstream differences;
    // Collects every mismatch instead of stopping at the first, so one failure lists all the wrong
    // fields. The parameters are auto because the fields have different types.
    const auto check = [&differences] (const char* field, const auto& actual, const auto& expected)
    {
        if (! (actual == expected))
            differences << " " << field << " is " << actual << ", expected " << expected << ";";
    };

    // A field added to BoxContent needs its own line in this list; without one, a wrong value in
    // it would pass every test that compares records.
    check ("type", a.type, e.type);
    check ("stopGroup", a.stopGroup, e.stopGroup);
    check ("noteGroup", a.noteGroup, e.noteGroup);
    check ("noteColor", a.noteColor, e.noteColor);
    check ("notePreset", a.notePreset, e.notePreset);
    check ("noteNo", a.noteNo, e.noteNo);
    check ("noteHasIcon", a.noteHasIcon, e.noteHasIcon);
    check ("noteIcon", a.noteIcon, e.noteIcon);
    check ("noteName", a.noteName, e.noteName);
    check ("sampleColor", a.sampleColor, e.sampleColor);
    check ("sampleOut", a.sampleOut, e.sampleOut);
    check ("sampleName", a.sampleName, e.sampleName);
    check ("sampleIcon", a.sampleIcon, e.sampleIcon);
    check ("loopGroup", a.loopGroup, e.loopGroup);
    check ("loopColor", a.loopColor, e.loopColor);
    check ("loopName", a.loopName, e.loopName);
    check ("loopIcon", a.loopIcon, e.loopIcon);
    check ("loopRepeat", a.loopRepeat, e.loopRepeat);
    check ("loopBpm", a.loopBpm, e.loopBpm);
    check ("loopWarning", a.loopWarning, e.loopWarning);
    check ("beatGroup", a.beatGroup, e.beatGroup);
    check ("beatColor", a.beatColor, e.beatColor);
    check ("beatRepeat", a.beatRepeat, e.beatRepeat);
    check ("beatName", a.beatName, e.beatName);
    check ("programColor", a.programColor, e.programColor);
    check ("programRepeat", a.programRepeat, e.programRepeat);
    check ("programName", a.programName, e.programName);
    check ("tempoBpm", a.tempoBpm, e.tempoBpm);
    check ("stopActive", a.stopActive, e.stopActive);
    check ("error", a.error, e.error);

    // An empty text means that no field differed. Otherwise the collected text becomes the failure
    // message that EXPECT_TRUE prints.
    if (differences.str().empty())
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << differences.str();
}

TEST (LaunchpadData, parsesOnePageIntoFlatRecords)
{
    juce::ValueTree settings ("settings");
    LaunchpadData model (settings);
    model.flashing.fill (true);   // every flag is refilled
    model.pulsing.fill (true);

    const auto page = pageFixture();
    model.parsePageAndUpdateGrid (&page);

    // Each row lists only its changes to a default record. A field that a row does not mention is
    // therefore still tested, against its default.
    struct Row
    {
        const char* shows;
        int pad;
        std::function<void (BoxContent&)> expected;   // changes to a default record
    };

    const std::vector<Row> rows {
        { "note box fills its block", 0, [] (BoxContent& b)
          {
              b.type = 1; b.noteGroup = 2; b.noteColor = 5; b.noteName = "Kick"; b.noteNo = 36;
              b.notePreset = 4; b.noteHasIcon = true; b.noteIcon = 17;
          } },
        { "note box without iconPresent gets icon 1 whatever iconNo says", 1, [] (BoxContent& b)
          {
              // The error flag is kept for a note box, while the program box on pad 4 has the same
              // flag in the fixture and must lose it.
              b.type = 1; b.noteIcon = 1; b.error = true;
          } },
        { "beat box with loop false", 2, [] (BoxContent& b)
          {
              b.type = 2; b.beatGroup = 8; b.beatColor = 30; b.beatName = "Groove"; b.beatRepeat = false;
          } },
        { "stop box reads group and active only, not its colour", 3, [] (BoxContent& b)
          {
              // The fixture also gives this box colour 12. Since every colour field is compared,
              // the value landing in any of them would fail the row.
              b.type = 3; b.stopGroup = 3; b.stopActive = true;
          } },
        { "program box is stored as an empty pad, even with error set", 4, [] (BoxContent&) {} },
        { "sample box", 5, [] (BoxContent& b)
          {
              // A sample box takes its icon from id_icon, as loop boxes do, whereas a note box
              // uses id_icon_no.
              b.type = 5; b.sampleOut = 3; b.sampleColor = 22; b.sampleName = "Snare"; b.sampleIcon = 40;
          } },
        { "loop box with every field; an absent loop means repeat", 6, [] (BoxContent& b)
          {
              // loopRepeat is not set here because the fixture box has no id_loop, so the parsed
              // value must equal the default.
              b.type = 6; b.loopGroup = 4; b.loopColor = 41; b.loopName = "Bass"; b.loopIcon = 7;
              b.loopBpm = 128; b.loopWarning = true;
          } },
        { "loop box with loop false reads an absent bpm as 0", 7, [] (BoxContent& b)
          {
              // The fixture box has neither a tempo nor a group or name, so apart from the repeat
              // setting and the tempo everything must equal the default.
              b.type = 6; b.loopRepeat = false; b.loopBpm = 0;
          } },
        { "tempo box", 8, [] (BoxContent& b) { b.type = 7; b.tempoBpm = 95; } },
        { "an unknown kind is an empty pad", 9, [] (BoxContent&) {} },
        { "a sample box with both flags set", 10, [] (BoxContent& b) { b.type = 5; } },
        { "an empty box is the default record", 20, [] (BoxContent&) {} },
        { "the last pad is read too: a stop box without group reads it as 0", 63, [] (BoxContent& b) { b.type = 3; b.stopGroup = 0; } },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.shows);
        // Created anew for every row, so the changes made by one row cannot leak into the next.
        BoxContent expected;
        r.expected (expected);
        EXPECT_TRUE (sameRecord (model.boxes[static_cast<size_t> (r.pad)], expected));
    }

    // Flags: pulsing wins over flashing; the unknown kind's pulse flag is still read.
    EXPECT_EQ (model.getFlashValues(), (std::vector<int> { 8 }));
    // Pad 8 only flashes, pad 9 only pulses, and pad 10 asks for both and so appears in this list
    // alone. Both arrays were filled with true before parsing, so any pad the parser skipped would
    // show up here as well.
    EXPECT_EQ (model.getPulseValues(), (std::vector<int> { 9, 10 }));
}

TEST (LaunchpadData, emptyPageGivesDefaultsAndClearsFlags)
{
    juce::ValueTree settings ("settings");
    LaunchpadData model (settings);
    const auto full = pageFixture();
    model.parsePageAndUpdateGrid (&full);

    const std::vector<std::pair<const char*, juce::var>> pages {
        { "64 empty boxes", juce::var (emptyBoxes()) },
        { "a page that is not an array", juce::var ("garbage") },
        { "an empty array", juce::var (juce::Array<juce::var>()) },
    };

    for (const auto& [shows, page] : pages)
    {
        SCOPED_TRACE (shows);
        // The full page is loaded again before each case. Otherwise the second and third cases
        // would start from records already cleared and prove nothing.
        model.parsePageAndUpdateGrid (&full);
        model.parsePageAndUpdateGrid (&page);

        for (const auto& b : model.boxes)
            EXPECT_TRUE (sameRecord (b, {}));

        EXPECT_TRUE (model.getFlashValues().empty());
        EXPECT_TRUE (model.getPulseValues().empty());
    }

    model.parsePageAndUpdateGrid (&full);
    // A null page must clear the records just as an unusable one does, rather than leave the
    // previous page in place.
    model.parsePageAndUpdateGrid (nullptr);
    EXPECT_TRUE (sameRecord (model.boxes[0], {})) << "no page at all";
}

TEST (LaunchpadData, shortPageLeavesTheRestEmpty)
{
    juce::ValueTree settings ("settings");
    LaunchpadData model (settings);
    const auto full = pageFixture();
    // Fills all the pads first, so the checks below show that old content is removed. Pad 6, for
    // example, held the "Bass" loop before the short page came.
    model.parsePageAndUpdateGrid (&full);

    juce::Array<juce::var> three;
    // Adds three entries in one call: a tempo box, a void var and the number 5. The last two
    // cannot be read as boxes, and both must give default records.
    three.add (box ({ { id_type, 7 }, { id_bpm, 90 } }), juce::var(), juce::var (5));
    const juce::var page (three);
    model.parsePageAndUpdateGrid (&page);

    EXPECT_EQ (model.boxes[0].tempoBpm, 90);
    EXPECT_TRUE (sameRecord (model.boxes[1], {})) << "a void entry";
    EXPECT_TRUE (sameRecord (model.boxes[2], {})) << "an entry that is not an object";
    EXPECT_TRUE (sameRecord (model.boxes[6], {})) << "past the end of the array";
}

TEST (LaunchpadData, padNoteNamesFollowTheProgrammerNotes)
{
    juce::ValueTree settings ("settings");
    const LaunchpadData model (settings);

    // Pads run left to right from the top row, and each row down is 10 notes lower: note = 81 - 10
    // * (pad / 8) + pad % 8. Pad 39 gives 81 - 40 + 7 = 48, named C3, which puts note 60 at C4.
    // Note 11 falls below C0 and is therefore B-1.
    const std::vector<std::pair<int, const char*>> rows {
        { 0, "A5" }, { 7, "E6" },                               // notes 81 and 88
        { 56, "B-1" }, { 57, "C0" }, { 58, "C#0" }, { 63, "F#0" }, // notes 11 to 18
        { 39, "C3" },                                            // note 48
    };

    for (const auto& [pad, name] : rows)
        EXPECT_EQ (model.padNoteNames[static_cast<size_t> (pad)], name) << "pad " << pad;
}

TEST (LaunchpadData, subscribersAreCalledAfterRefillAndReset)
{
    juce::ValueTree settings ("settings");
    LaunchpadData model (settings);
    std::vector<int> calls;

    // Each callback records its own number, so the vector shows both who was called and in what
    // order.
    const int first = model.subscribe ([&] { calls.push_back (0); });
    const int second = model.subscribe ([&] { calls.push_back (1); });
    EXPECT_EQ (first, 0);
    EXPECT_EQ (second, 1);

    const auto page = pageFixture();
    model.parsePageAndUpdateGrid (&page);
    EXPECT_EQ (calls, (std::vector<int> { 0, 1 }));

    // Removing an id that was never given out must leave both subscribers in place. After the next
    // line only the second remains, so reset() adds a single 1 to the cleared list.
    model.unsubscribe (42);   // unknown id changes nothing
    model.unsubscribe (first);
    calls.clear();

    // Given non-zero values first, so that the zeros checked after reset() come from the reset and
    // not from the initial state.
    model.sideColors[3] = 9;
    model.topColors[1] = 4;
    model.reset();
    EXPECT_EQ (calls, (std::vector<int> { 1 }));
    EXPECT_TRUE (sameRecord (model.boxes[0], {}));
    EXPECT_EQ (model.sideColors[3], 0);
    EXPECT_EQ (model.topColors[1], 0);

    // Id 0 is free again by now, yet the new subscriber gets 2. A late unsubscribe with an old id
    // therefore cannot remove someone else's callback.
    EXPECT_EQ (model.subscribe ([] {}), 2) << "ids are never reused";
}

TEST (LaunchpadData, groupsOutsideOneToEightNeverIndexTheTables)
{
    juce::ValueTree settings ("settings");
    LaunchpadData model (settings);

    model.setStopState (1, 2);
    model.setStopState (8, 1);
    // The values lie just outside both ends and far beyond them. The smallest int matters because
    // subtracting 1 from it before the range check would overflow.
    for (int bad : { 0, 9, -1, 1000, std::numeric_limits<int>::min() })
    {
        model.setStopState (bad, 2);
        EXPECT_EQ (model.getStopState (bad), 0) << "group " << bad;
    }

    // Groups count from 1 and the array from 0, so group 1 is stored at index 0 and group 8 at
    // index 7. Comparing the whole array also shows that the rejected writes changed no other
    // entry.
    EXPECT_EQ (model.stopStates.snapshot(), (std::array<int, 8> { 2, 0, 0, 0, 0, 0, 0, 1 }));
}

TEST (LaunchpadData, updateBoxAndGetBoxStayInsideTheGrid)
{
    juce::ValueTree settings ("settings");
    LaunchpadData model (settings);

    BoxContent tempo;
    tempo.type = 7;
    tempo.tempoBpm = 140;
    model.updateBox (12, tempo, true);

    EXPECT_EQ (model.getBox (12).tempoBpm, 140);
    // Index 64 is one past the last pad, and it and -1 both give a default record instead of
    // reading outside the array.
    EXPECT_TRUE (sameRecord (model.getBox (64), {}));
    EXPECT_TRUE (sameRecord (model.getBox (-1), {}));
}


// The audio thread rebuilds the flags and stop states while the message thread refills the page
// and the pad grid reads them: every value is defined under ThreadSanitizer.
TEST (LaunchpadData, flagsAndButtonValuesMayBeUsedFromTwoThreadsAtOnce)
{
    juce::ValueTree settings ("settings");
    LaunchpadData model (settings);
    auto page = pageFixture();
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        // The remainders keep every access in range: pads 0 to 63, groups 1 to 8, states 0 to 2
        // and side buttons 0 to 7. This thread leaves the box records alone; only the loop below
        // rewrites them.
        for (int i = 0; ! done.load(); ++i)
        {
            model.flashing.fill (false);
            model.pulsing[(size_t) (i % 64)] = true;
            model.setStopState (1 + i % 8, i % 3);
            model.sideColors[(size_t) (i % 8)] = i % 53;
            (void) model.getFlashValues();
        }
    });

    // Each pass alternates a full refill with a reset, so the flags, stop states and button
    // colours are rewritten while the other thread uses them.
    for (int i = 0; i < 300; ++i)
    {
        model.parsePageAndUpdateGrid (&page);
        (void) model.getPulseValues();
        (void) model.getStopState (3);
        (void) model.topColors.snapshot();
        model.reset();
    }

    // The thread runs until it sees this flag, so it must be set before the join. The join in turn
    // must come before the model goes out of scope, because the thread refers to it.
    done.store (true);
    audio.join();
    // No values are compared, since the final state depends on how the threads interleave. The
    // test passes by finishing, and a data race is left for ThreadSanitizer to report.
    SUCCEED();
}
} // namespace
