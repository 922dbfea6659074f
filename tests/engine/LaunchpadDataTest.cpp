#include "engine/LaunchpadData.h"
#include "state/Ids.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{

juce::var box (std::initializer_list<std::pair<juce::Identifier, juce::var>> properties)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [id, value] : properties)
        object->setProperty (id, value);
    return juce::var (object);
}

/** A page of 64 boxes, all empty except the ones the test places. */
juce::var pageFixture()
{
    juce::Array<juce::var> boxes;
    for (int i = 0; i < 64; ++i)
        boxes.add (box ({ { id_type, 0 } }));

    boxes.set (0, box ({ { id_type, 1 }, { id_group, 2 }, { id_color, 5 }, { id_name, "Kick" }, { id_no, 36 },
                         { id_preset, 4 }, { id_icon_present, true }, { id_icon_no, 17 } }));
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
    boxes.set (10, box ({ { id_type, 5 }, { id_flashing, true }, { id_pulsing, true } }));
    boxes.set (63, box ({ { id_type, 3 } }));
    return boxes;
}

bool isDefault (const BoxContent& b)
{
    const BoxContent d;
    return b.type == d.type && b.stopGroup == 1 && b.noteGroup == 0 && b.noteColor == 0 && b.noteIcon == 0
        && ! b.noteHasIcon && b.noteName.isEmpty() && b.sampleColor == 0 && b.sampleName.isEmpty()
        && b.loopRepeat && b.loopBpm == 100 && ! b.loopWarning && b.beatRepeat && b.beatName.isEmpty()
        && b.tempoBpm == 120 && ! b.stopActive && ! b.error && b.programName.isEmpty();
}

TEST (LaunchpadData, parsesOnePageIntoFlatRecords)
{
    juce::ValueTree settings ("settings");
    LaunchpadData model (settings);
    model.flashing.fill (true);   // every flag is refilled
    model.pulsing.fill (true);

    const auto page = pageFixture();
    model.parsePageAndUpdateGrid (&page);

    struct Row
    {
        const char* shows;
        int pad;
        std::function<void (const BoxContent&)> check;
    };

    const std::vector<Row> rows {
        { "note box fills its block", 0, [] (const BoxContent& b)
          {
              EXPECT_EQ (b.type, 1);
              EXPECT_EQ (b.noteGroup, 2);
              EXPECT_EQ (b.noteColor, 5);
              EXPECT_EQ (b.noteName, "Kick");
              EXPECT_EQ (b.noteNo, 36);
              EXPECT_EQ (b.notePreset, 4);
              EXPECT_TRUE (b.noteHasIcon);
              EXPECT_EQ (b.noteIcon, 17);
              EXPECT_EQ (b.stopGroup, 1) << "other blocks keep their defaults";
              EXPECT_EQ (b.tempoBpm, 120);
          } },
        { "note box without iconPresent gets icon 1 whatever iconNo says", 1, [] (const BoxContent& b)
          {
              EXPECT_FALSE (b.noteHasIcon);
              EXPECT_EQ (b.noteIcon, 1);
              EXPECT_TRUE (b.error);
          } },
        { "beat box with loop false", 2, [] (const BoxContent& b)
          {
              EXPECT_EQ (b.type, 2);
              EXPECT_EQ (b.beatGroup, 8);
              EXPECT_EQ (b.beatColor, 30);
              EXPECT_EQ (b.beatName, "Groove");
              EXPECT_FALSE (b.beatRepeat);
          } },
        { "stop box reads group and active only", 3, [] (const BoxContent& b)
          {
              EXPECT_EQ (b.type, 3);
              EXPECT_EQ (b.stopGroup, 3);
              EXPECT_TRUE (b.stopActive);
              EXPECT_EQ (b.noteColor, 0);
              EXPECT_EQ (b.loopColor, 0);
          } },
        { "program box is stored as an empty pad, even with error set", 4, [] (const BoxContent& b)
          {
              EXPECT_TRUE (isDefault (b));
          } },
        { "sample box", 5, [] (const BoxContent& b)
          {
              EXPECT_EQ (b.type, 5);
              EXPECT_EQ (b.sampleOut, 3);
              EXPECT_EQ (b.sampleColor, 22);
              EXPECT_EQ (b.sampleName, "Snare");
              EXPECT_EQ (b.sampleIcon, 40);
          } },
        { "loop box with every field", 6, [] (const BoxContent& b)
          {
              EXPECT_EQ (b.type, 6);
              EXPECT_EQ (b.loopGroup, 4);
              EXPECT_EQ (b.loopColor, 41);
              EXPECT_EQ (b.loopName, "Bass");
              EXPECT_EQ (b.loopIcon, 7);
              EXPECT_EQ (b.loopBpm, 128);
              EXPECT_TRUE (b.loopWarning);
              EXPECT_TRUE (b.loopRepeat) << "absent loop means repeat";
          } },
        { "loop box with loop false and no bpm", 7, [] (const BoxContent& b)
          {
              EXPECT_FALSE (b.loopRepeat);
              EXPECT_EQ (b.loopBpm, 0) << "a present loop box reads an absent bpm as 0";
          } },
        { "tempo box", 8, [] (const BoxContent& b)
          {
              EXPECT_EQ (b.type, 7);
              EXPECT_EQ (b.tempoBpm, 95);
          } },
        { "an unknown kind is an empty pad", 9, [] (const BoxContent& b) { EXPECT_TRUE (isDefault (b)); } },
        { "an empty box is the default record", 20, [] (const BoxContent& b) { EXPECT_TRUE (isDefault (b)); } },
        { "the last pad is read too", 63, [] (const BoxContent& b) { EXPECT_EQ (b.type, 3); } },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.shows);
        r.check (model.boxes[static_cast<size_t> (r.pad)]);
    }

    // Flags: pulsing wins over flashing; the unknown kind's pulse flag is still read.
    EXPECT_EQ (model.getFlashValues(), (std::vector<int> { 8 }));
    EXPECT_EQ (model.getPulseValues(), (std::vector<int> { 9, 10 }));
}

TEST (LaunchpadData, emptyPageGivesDefaultsAndClearsFlags)
{
    juce::ValueTree settings ("settings");
    LaunchpadData model (settings);
    const auto full = pageFixture();
    model.parsePageAndUpdateGrid (&full);

    juce::Array<juce::var> empties;
    for (int i = 0; i < 64; ++i)
        empties.add (box ({ { id_type, 0 } }));

    const std::vector<std::pair<const char*, juce::var>> pages {
        { "64 empty boxes", juce::var (empties) },
        { "a page that is not an array", juce::var ("garbage") },
        { "an empty array", juce::var (juce::Array<juce::var>()) },
    };

    for (const auto& [shows, page] : pages)
    {
        SCOPED_TRACE (shows);
        model.parsePageAndUpdateGrid (&full);
        model.parsePageAndUpdateGrid (&page);

        for (const auto& b : model.boxes)
            EXPECT_TRUE (isDefault (b));

        EXPECT_TRUE (model.getFlashValues().empty());
        EXPECT_TRUE (model.getPulseValues().empty());
    }

    model.parsePageAndUpdateGrid (&full);
    model.parsePageAndUpdateGrid (nullptr);
    EXPECT_TRUE (isDefault (model.boxes[0])) << "no page at all";
}

TEST (LaunchpadData, shortPageLeavesTheRestEmpty)
{
    juce::ValueTree settings ("settings");
    LaunchpadData model (settings);
    const auto full = pageFixture();
    model.parsePageAndUpdateGrid (&full);

    juce::Array<juce::var> three;
    three.add (box ({ { id_type, 7 }, { id_bpm, 90 } }), juce::var(), juce::var (5));
    const juce::var page (three);
    model.parsePageAndUpdateGrid (&page);

    EXPECT_EQ (model.boxes[0].tempoBpm, 90);
    EXPECT_TRUE (isDefault (model.boxes[1])) << "a void entry";
    EXPECT_TRUE (isDefault (model.boxes[2])) << "an entry that is not an object";
    EXPECT_TRUE (isDefault (model.boxes[6])) << "past the end of the array";
}

TEST (LaunchpadData, padNoteNamesFollowTheProgrammerNotes)
{
    juce::ValueTree settings ("settings");
    const LaunchpadData model (settings);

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

    const int first = model.subscribe ([&] { calls.push_back (0); });
    const int second = model.subscribe ([&] { calls.push_back (1); });
    EXPECT_EQ (first, 0);
    EXPECT_EQ (second, 1);

    const auto page = pageFixture();
    model.parsePageAndUpdateGrid (&page);
    EXPECT_EQ (calls, (std::vector<int> { 0, 1 }));

    model.unsubscribe (42);   // unknown id changes nothing
    model.unsubscribe (first);
    calls.clear();

    model.sideColors[3] = 9;
    model.topColors[1] = 4;
    model.reset();
    EXPECT_EQ (calls, (std::vector<int> { 1 }));
    EXPECT_TRUE (isDefault (model.boxes[0]));
    EXPECT_EQ (model.sideColors[3], 0);
    EXPECT_EQ (model.topColors[1], 0);

    EXPECT_EQ (model.subscribe ([] {}), 2) << "ids are never reused";
}

TEST (LaunchpadData, groupsOutsideOneToEightNeverIndexTheTables)
{
    juce::ValueTree settings ("settings");
    LaunchpadData model (settings);

    model.setStopState (1, 2);
    model.setStopState (8, 1);
    for (int bad : { 0, 9, -1, 1000, std::numeric_limits<int>::min() })
    {
        model.setStopState (bad, 2);
        EXPECT_EQ (model.getStopState (bad), 0) << "group " << bad;
    }

    EXPECT_EQ (model.stopStates, (std::array<int, 8> { 2, 0, 0, 0, 0, 0, 0, 1 }));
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
    EXPECT_TRUE (isDefault (model.getBox (64)));
    EXPECT_TRUE (isDefault (model.getBox (-1)));
}

} // namespace
