/*
 * Checks how MidiMappings fills the settings with built-in key maps, builds per-group note tables
 * from them, and translates beats between maps. Seeding writes the settings and leaves the tables
 * built; after a group is given another map, parseData() has to run before the tables show it. For
 * translation, getMidiMappings() picks the pairs for a beat and a group, makeTranslationTable()
 * spreads them over 128 notes, and translateBeat() applies that table to the beat in place. Groups
 * are numbered from 1 in calls but from 0 in the arrays, so group 3 is entry 2.
 */
#include "beats/MidiMappings.h"
#include "state/Context.h"
#include "state/Ids.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
constexpr const char* oxId = "2a08be1fea6c0697d4f0b9aa8dbf6e7d06a40780";
constexpr const char* addictiveId = "116EC43307979FF05B0B38E0248D111861FD905B";
constexpr const char* nine09Id = "3CCC83656501AA38312A5713D036BAF373ED3666";

struct KeyMapsFixture : ::testing::Test
{
    // The body runs after both members below are constructed, so seeding can use them although
    // they are declared later. The context has to come before mappings, which is built from it.
    KeyMapsFixture() { mappings.seedSettings(); }

    void assignGroup (int group, const juce::String& mapId)
    {
        // Group numbers start at 1 and the array at 0, hence the subtraction. This changes only
        // the stored choice; the note tables stay as they were until parseData() reads it.
        context.settings.getProperty (id_groupKeyMaps).getArray()->set (group - 1, mapId);
        mappings.parseData();
    }

    juce::var beat (const char* json) { return juce::JSON::parse (juce::String (json)); }

    Context context;
    MidiMappings mappings { context };
};

struct Counter : juce::ValueTree::Listener
{
    // Keeps repeated changes too, so comparing the whole list proves both the order and that no
    // property was set twice.
    juce::Array<juce::Identifier> changed;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override { changed.add (id); }
};
}

TEST (KeyMaps, ConstructionTouchesNoSettings)
{
    Context context;
    const auto before = context.settings.getNumProperties();
    MidiMappings mappings (context);

    // The object starts with defaults of its own: eight groups on map "1" and the 128 note names,
    // but no group tables until the settings are seeded and parsed.
    EXPECT_EQ (context.settings.getNumProperties(), before);
    EXPECT_EQ (mappings.groupKeyMapIds, juce::StringArray ({ "1", "1", "1", "1", "1", "1", "1", "1" }));
    EXPECT_TRUE (mappings.groupNoteNames.empty());
    EXPECT_EQ (mappings.noteNames[0], "C-1");
    // Note names take the octave as note / 12 - 1: 61 gives 5 with remainder 1, so C# in octave 4,
    // and 127 gives 10 with remainder 7, so G9.
    EXPECT_EQ (mappings.noteNames[61], "C#4");
    EXPECT_EQ (mappings.noteNames[127], "G9");
}

TEST (KeyMaps, SeedingSetsTheFourPropertiesInOrder)
{
    Context context;
    Counter counter;
    context.settings.addListener (&counter);
    // The temporary object is gone after this statement, while the seeded settings stay in the
    // context.
    MidiMappings (context).seedSettings();
    // The counter is destroyed before the context, so it has to be detached first.
    context.settings.removeListener (&counter);

    EXPECT_EQ (counter.changed, juce::Array<juce::Identifier> ({ id_groupKeyMaps, id_mapTypes, id_keyMapFolders, id_keyMaps }));
}

TEST_F (KeyMapsFixture, BuiltInMapsFollowTheirTable)
{
    struct Row { const char* name; const char* id; int folder; int rows; int first; int last; int translations; };

    // The position matters, since row i is compared with map i and an unknown map id falls back to
    // the first entry, Blank. In most maps rows equals last - first + 1, as in 81 - 35 + 1 = 47
    // for General Midi; Addictive Drums 2 spans 78 notes with 73 rows, so it has gaps.
    const std::vector<Row> rows {
        { "Blank", "0", 1, 128, 0, 127, 0 },
        { "General Midi", "1", 1, 47, 35, 81, 0 },
        { "Roland GM 2", "3A53EFE9EBC18BE1A60A3586D319D0F3C7567AED", 1, 61, 27, 87, 0 },
        { "Addictive Drums 2", addictiveId, 1, 73, 26, 103, 17 },
        { "BT4 - 909 Multiple Kit", nine09Id, 2, 48, 36, 83, 4 },
        { "BT4 - Orgami Kit", "C0CC9D28BD4C8AFF85883712CF5D98C2A1229EB4", 2, 72, 36, 107, 0 },
        { "BT4 - RnB Kit", "6AD51AEBDBCE2E7B8E6A8F9FF79320363CBF101F", 2, 54, 36, 89, 0 },
        { "BT4 - Slam Kit", "87B68906197C2F7174B360084ED0447736FE39D6", 2, 48, 36, 83, 0 },
        { "BT4 - Terror Core Kit", "e9f1cdb9d7cff4b5a0cbebcc7999793cd46f8804", 2, 48, 36, 83, 0 },
        { "BT4 - Thirty Trees Kit", "905207b70f4f0215ede1ef78974cd0438a1e0cb8", 2, 48, 36, 83, 0 },
        { "OX", oxId, 1, 8, 36, 43, 8 },
    };

    const auto& maps = *context.settings.getProperty (id_keyMaps).getArray();
    ASSERT_EQ (maps.size(), (int) rows.size());

    // Starts with 0, the type of a note without a sound type. The total of 39 therefore also
    // proves that the 38 listed ids are distinct and that none of them is 0.
    std::set<int> typeIds { 0 };

    for (const auto& t : *context.settings.getProperty (id_mapTypes).getArray())
        typeIds.insert ((int) t[id_id]);

    EXPECT_EQ (typeIds.size(), 39u) << "38 sound types and none";

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        const auto& map = maps.getReference ((int) i);
        SCOPED_TRACE (row.name);

        EXPECT_EQ (map[id_name].toString(), row.name);
        EXPECT_EQ (map[id_id].toString(), row.id);
        EXPECT_EQ ((int) map[id_folderId], row.folder);
        EXPECT_EQ ((int) map[id_ver], 1);

        const auto& data = *map[id_data].getArray();
        ASSERT_EQ (data.size(), row.rows);
        EXPECT_EQ ((int) data.getFirst()[id_no], row.first);
        EXPECT_EQ ((int) data.getLast()[id_no], row.last);

        // Note numbers must rise strictly, which rules out duplicates but allows gaps. Starting at
        // -1 lets the first note be 0, as it is in Blank.
        int previous = -1;

        for (const auto& entry : data)
        {
            EXPECT_GT ((int) entry[id_no], previous);
            previous = (int) entry[id_no];
            EXPECT_LE (entry[id_abbr].toString().length(), 5) << entry[id_name].toString();
            EXPECT_EQ (typeIds.count ((int) entry[id_type]), 1u) << entry[id_name].toString();
        }

        const auto& translations = map[id_midiMappings];
        // A map without translations may lack the array altogether, so that case counts as 0 pairs
        // instead of being indexed.
        EXPECT_EQ (translations.isArray() ? translations[0][id_mappings].size() : 0, row.translations);
    }

    const auto& folders = context.settings.getProperty (id_keyMapFolders);
    EXPECT_EQ (juce::JSON::toString (folders, true), R"([{"name": "Generic", "id": 1}, {"name": "Battery 4", "id": 2}])");
}

TEST_F (KeyMapsFixture, EveryGroupStartsOnGeneralMidi)
{
    EXPECT_EQ (mappings.groupKeyMapIds, juce::StringArray ({ "1", "1", "1", "1", "1", "1", "1", "1" }));
    ASSERT_EQ (mappings.groupNoteNames.size(), 8u);

    for (int g = 0; g < 8; ++g)
    {
        SCOPED_TRACE (g + 1);
        ASSERT_EQ (mappings.groupNoteNames[(size_t) g].size(), 128);
        ASSERT_EQ (mappings.groupNoteTypes[(size_t) g].size(), 128u);
        EXPECT_EQ (mappings.groupNoteNames[(size_t) g][38], "Acoustic Snare");
        EXPECT_EQ (mappings.groupNoteNames[(size_t) g][42], "Closed Hi Hat");
        // Note 0 lies outside the 35 to 81 that General Midi covers, so the plain note name fills
        // in; the same holds for 127, and the type there is 0, as for note 34.
        EXPECT_EQ (mappings.groupNoteNames[(size_t) g][0], "C-1");
        EXPECT_EQ (mappings.groupNoteNames[(size_t) g][127], "G9");
        // Names and abbreviations fall back separately: note 42 has the map's name "Closed Hi Hat"
        // but the plain note name as its abbreviation.
        EXPECT_EQ (mappings.groupNoteAbbrs[(size_t) g][42], "F#2");
        EXPECT_EQ (mappings.groupNoteAbbrs[(size_t) g][0], "C-1");
        EXPECT_EQ (mappings.groupNoteTypes[(size_t) g][38], 2);
        EXPECT_EQ (mappings.groupNoteTypes[(size_t) g][34], 0);
        EXPECT_EQ (mappings.getGroupNameByGrouNo (g + 1), "General Midi");
    }
}

TEST_F (KeyMapsFixture, AnUnknownMapIdFallsBackToTheFirstMap)
{
    assignGroup (3, "no such map");

    // The fallback also replaces the id kept for the group, so it reads "0" instead of the unknown
    // text. The last check shows that the neighbouring group is untouched.
    EXPECT_EQ (mappings.groupKeyMapIds[2], "0");
    EXPECT_EQ (mappings.groupNoteNames[2][38], "D2");
    EXPECT_EQ (mappings.groupNoteAbbrs[2][127], "G9");
    EXPECT_EQ (mappings.groupNoteTypes[2][36], 0);
    EXPECT_EQ (mappings.getGroupNameByGrouNo (3), "Blank");
    EXPECT_EQ (mappings.groupKeyMapIds[1], "1");
}

TEST_F (KeyMapsFixture, AGroupOnOxUsesItsNamesAndTypes)
{
    assignGroup (2, oxId);

    const juce::StringArray names { "Kick 1", "Kick 2", "Snare", "Clap", "Closed HH", "Open HH", "Flex 1", "Flex 2" };
    const std::vector<int> types { 1, 1, 2, 7, 2, 4, 3, 4 };

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (mappings.groupNoteNames[1][36 + i], names[i]);
        EXPECT_EQ (mappings.groupNoteTypes[1][(size_t) (36 + i)], types[(size_t) i]);
    }

    // Notes 35 and 44 lie just outside the eight notes 36 to 43 of this map, so they keep their
    // plain names.
    EXPECT_EQ (mappings.groupNoteNames[1][35], "B1");
    EXPECT_EQ (mappings.groupNoteNames[1][44], "G#2");
    EXPECT_EQ (mappings.getGroupNameByGrouNo (2), "OX");
}

// The name is chosen in steps: the group's own setting if it is not empty, then the name of its
// key map, then "Undefined". A group number past 8 also ends at "Undefined".
TEST_F (KeyMapsFixture, GroupNames)
{
    context.settings.setProperty (id_group5name, "Drums left", nullptr);
    EXPECT_EQ (mappings.getGroupNameByGrouNo (5), "Drums left");

    context.settings.setProperty (id_group5name, "", nullptr);
    EXPECT_EQ (mappings.getGroupNameByGrouNo (5), "General Midi");

    // This edits the map object in the settings, which all groups on General Midi share. The
    // change ends with the test because each test has its own context.
    mappings.getKeyMapByGroupNo (5).getDynamicObject()->removeProperty (id_name);
    EXPECT_EQ (mappings.getGroupNameByGrouNo (5), "Undefined");
    EXPECT_EQ (mappings.getGroupNameByGrouNo (9), "Undefined");
}

TEST_F (KeyMapsFixture, GroupKeyMapIsTheSettingsObjectItself)
{
    auto map = mappings.getKeyMapByGroupNo (1);
    // Index 1 is General Midi, the map group 1 starts on. Sharing the object means edits made
    // through either side are seen by the other, with no new lookup.
    EXPECT_EQ (map.getDynamicObject(), context.settings.getProperty (id_keyMaps)[1].getDynamicObject());

    context.settings.getProperty (id_keyMaps)[1].getDynamicObject()->setProperty (id_description, "changed");
    EXPECT_EQ (map[id_description].toString(), "changed");
}

TEST_F (KeyMapsFixture, ParsingAgainGivesTheSameTables)
{
    assignGroup (4, addictiveId);
    // Copies taken before the second parse; if parseData() appended to its tables instead of
    // rebuilding them, the comparison and the count of 8 groups would fail.
    const auto names = mappings.groupNoteNames;
    const auto types = mappings.groupNoteTypes;

    mappings.parseData();

    EXPECT_EQ (mappings.groupNoteNames, names);
    EXPECT_EQ (mappings.groupNoteTypes, types);
    EXPECT_EQ (mappings.groupKeyMapIds.size(), 8);
}

TEST_F (KeyMapsFixture, TranslationLookups)
{
    assignGroup (2, oxId);
    assignGroup (4, addictiveId);

    struct Row { const char* what; juce::var beat; int group; int pairs; };

    // A count of -1 stands for the plain value false, which getMidiMappings() returns when nothing
    // applies. That differs from an empty array, which would have size 0. The map a beat was
    // written for comes from m, with "1" assumed when it is absent, but only if the beat is an
    // object at all.
    const std::vector<Row> rows {
        { "a General Midi beat into OX", beat (R"({"m": "1", "g": []})"), 2, 8 },
        { "a beat without \"m\" counts as General Midi", beat (R"({"g": []})"), 2, 8 },
        { "a General Midi beat into Addictive Drums 2", beat (R"({"g": []})"), 4, 17 },
        { "General Midi has no translations", beat (R"({"g": []})"), 1, -1 },
        { "no entry for a beat written for Blank", beat (R"({"m": "0", "g": []})"), 2, -1 },
        { "a void beat", juce::var(), 2, -1 },
        { "a beat that is 0", juce::var (0), 2, -1 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto result = mappings.getMidiMappings (row.beat, row.group);

        if (row.pairs < 0)
        {
            EXPECT_TRUE (result.isBool());
            EXPECT_FALSE ((bool) result);
        }
        else
        {
            ASSERT_TRUE (result.isArray());
            EXPECT_EQ (result.size(), row.pairs);
        }
    }
}

TEST_F (KeyMapsFixture, TranslationTablesOfTheBuiltInKits)
{
    struct Row { const char* kit; const char* id; std::vector<std::pair<int, int>> moved; };

    const std::vector<Row> rows {
        { "OX", oxId, { { 35, 37 }, { 40, 38 }, { 42, 40 }, { 46, 41 }, { 45, 42 }, { 47, 42 }, { 48, 43 }, { 50, 43 } } },
        { "BT4 - 909 Multiple Kit", nine09Id, { { 45, 43 }, { 48, 43 }, { 49, 47 }, { 51, 46 } } },
        { "Addictive Drums 2", addictiveId, { { 35, 36 }, { 39, 42 }, { 40, 38 }, { 41, 65 }, { 43, 67 }, { 45, 67 }, { 47, 69 }, { 48, 69 },
                                              { 50, 71 }, { 42, 50 }, { 44, 48 }, { 46, 55 }, { 49, 77 }, { 51, 45 }, { 52, 79 }, { 53, 61 }, { 55, 81 } } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.kit);
        assignGroup (6, row.id);
        const auto table = MidiMappings::makeTranslationTable (mappings.getMidiMappings (beat ("{\"g\": []}"), 6));

        // Starts from the table for false, which leaves notes unchanged, and overrides the listed
        // ones. Comparing whole tables thus also proves that unlisted notes stay put, such as 36
        // for OX.
        auto expected = MidiMappings::makeTranslationTable (false);

        for (const auto& [source, dest] : row.moved)
            expected[(size_t) source] = dest;

        EXPECT_EQ (table, expected);
    }

    // General Midi has no translations, so false goes in and note n must map to n. Checking
    // against the loop counter keeps the expected tables above from relying on an untested
    // starting point.
    assignGroup (6, "1");
    const auto identity = MidiMappings::makeTranslationTable (mappings.getMidiMappings (beat ("{\"g\": []}"), 6));

    for (int note = 0; note < 128; ++note)
        EXPECT_EQ (identity[(size_t) note], note);
}

TEST (KeyMapTranslation, MalformedPairsAreSkippedAndLaterPairsWin)
{
    const auto pairs = juce::JSON::parse (R"([{"source": 45, "dest": 42}, {"source": 45, "dest": 44}, {"source": 30, "dest": 128},
                                              {"dest": 20}, {"source": -1, "dest": 3}, {"source": "50", "dest": "51"}, 7])");
    const auto table = MidiMappings::makeTranslationTable (pairs);

    // Pairs apply in list order: 45 goes to 42 first and then to 44, which stays. Numeric text
    // counts, so "50" to "51" is accepted, while 128 is out of range and leaves note 30 alone.
    EXPECT_EQ (table[45], 44);
    EXPECT_EQ (table[30], 30);
    EXPECT_EQ (table[20], 20);
    EXPECT_EQ (table[50], 51);
    // A missing source would read as 0 if simply cast to int, so this shows that the pair with
    // only a dest of 20 was skipped.
    EXPECT_EQ (table[0], 0);
}

TEST (KeyMapTranslation, TranslatingABeatRewritesItsTrackNotes)
{
    auto table = MidiMappings::makeTranslationTable (false);
    table[35] = 37;
    table[42] = 40;

    const auto beat = juce::JSON::parse (R"({"g": [{"n": 35, "d": []}, {"n": 42}, {"n": 38}, {"d": []}, {"n": 200}, {"n": -1}, "2410101801"]})");
    // The beat is const here, but a var shares its object, so the notes are rewritten in place.
    // Notes outside 0 to 127 must pass through without indexing the table, a track without n gains
    // none, and a text track is left alone.
    MidiMappings::translateBeat (beat, table);

    EXPECT_EQ (juce::JSON::toString (beat, true),
               R"({"g": [{"n": 37, "d": []}, {"n": 40}, {"n": 38}, {"d": []}, {"n": 200}, {"n": -1}, "2410101801"]})");
}
