/*
 * Exercises Beats against a real Context. The built-in presets and collections are in the settings
 * once the fixture is built, and the tests read them there or through the lookups of Beats. Tests
 * that need another preset write it straight into the live settings array and run initBeats()
 * again, which gives ids and files the preset under a collection. getBeat() is then checked as the
 * way out: it finds a preset by id, expands its tracks and returns an independent copy. Many
 * expectations rest on the library's size, 102 presets with ids 0 to 101, so the first added
 * preset without an id becomes 102.
 */
#include "beats/BeatEncoder.h"
#include "beats/Beats.h"
#include "beats/BuiltInData.h"
#include "state/Context.h"
#include "state/Ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace
{
struct BeatsFixture : ::testing::Test
{
    // Must stay declared before beats, which is constructed from it and is destroyed first.
    Context context;
    Beats beats { context };

    // Returns the array held by the settings, not a copy, so additions through it change the
    // library at once. getArray() gives null for a value that is not an array, so this may not be
    // called after a test has replaced the property with something else.
    juce::Array<juce::var>& presets() { return *context.settings.getProperty (id_defaultBeats).getArray(); }
    juce::Array<juce::var>& collections() { return *context.settings.getProperty (id_collections).getArray(); }

    // Searches by value because the sorted position of a preset says nothing about its id. The
    // pointer refers into the live array and must not be kept across appendPreset(), which can
    // move the elements.
    const juce::var* presetWithId (int id)
    {
        for (const auto& p : presets())
            if ((int) p[id_id] == id)
                return &p;

        return nullptr;
    }

    juce::StringArray collectionIds()
    {
        juce::StringArray ids;

        for (const auto& c : collections())
            ids.add (c[id_id].toString());

        return ids;
    }

    void appendPreset (const char* json)
    {
        // Adding alone leaves the preset as written; the initBeats() call after it assigns the id
        // and the collection that the tests then look for.
        presets().add (juce::JSON::parse (juce::String (json)));
        beats.initBeats();
    }
};

// Single-line JSON keeps the order of the keys, so comparing two texts checks key order as well as
// values.
juce::String text (const juce::var& v) { return juce::JSON::toString (v, true); }
}

TEST_F (BeatsFixture, BuiltInCollectionsAreCreatedAndSortedByName)
{
    EXPECT_EQ (beats.getColNames(), juce::StringArray ({ "Default", "Undefined", "Undefined 1", "Undefined 2", "User" }));
    // The order follows the names, not the ids: User has id 2 but sorts after the three Undefined
    // collections 3, 4 and 5, so it comes last.
    EXPECT_EQ (collectionIds(), juce::StringArray ({ "1", "3", "4", "5", "2" }));
    EXPECT_FALSE ((bool) collections()[1][id_readOnly]);
    EXPECT_FALSE ((bool) collections()[1][id_system]);
    EXPECT_TRUE ((bool) collections()[0][id_readOnly]);
    EXPECT_EQ (context.settings.getProperty (id_lastCollectionId).toString(), "1");
    EXPECT_EQ ((int) context.settings.getProperty (id_lastBeatPresetId), -1);
    EXPECT_EQ ((int) context.settings.getProperty (id_lastBeatVariantId), -1);
}

TEST_F (BeatsFixture, PresetsGetIdsInBuiltInOrderAndAreSortedByName)
{
    const auto builtIn = BuiltInData::parse (BuiltInData::beatPresetsJson);
    ASSERT_EQ (builtIn.size(), 102);
    ASSERT_EQ (presets().size(), 102);

    for (int id = 0; id < 102; ++id)
    {
        SCOPED_TRACE (id);
        const auto* p = presetWithId (id);
        ASSERT_NE (p, nullptr);
        // The clone is needed because a var shares its object: removing the id from p itself would
        // strip it from the library and break later lookups.
        auto withoutId = p->clone();
        withoutId.getDynamicObject()->removeProperty (id_id);
        EXPECT_EQ (text (withoutId), text (builtIn[id])) << "the preset with this id is that entry of the built-in list";
    }

    juce::StringArray names;

    for (const auto& p : presets())
        names.add (p[id_y].toString());

    EXPECT_EQ (names[0], "!test");
    EXPECT_EQ (names[1], "Hi-Hat");
    EXPECT_EQ (names[names.size() - 1], "Template");
    // Names compare character by character, not as numbers: 1463 comes before 149 because '6' is
    // less than '9' at the third digit, and "Pop 4" precedes "Pop 40" as its prefix.
    EXPECT_LT (names.indexOf ("Pop 1413"), names.indexOf ("Pop 1463"));
    EXPECT_LT (names.indexOf ("Pop 1463"), names.indexOf ("Pop 149"));
    EXPECT_LT (names.indexOf ("Pop 4"), names.indexOf ("Pop 40"));

    for (int i = 1; i < names.size(); ++i)
        EXPECT_LE (names[i - 1].compare (names[i]), 0) << names[i - 1] << " / " << names[i];
}

TEST_F (BeatsFixture, CatalogueHoldsTheNamesVariantsAndTrackForms)
{
    std::map<juce::String, std::set<juce::String>> namesByCollection;
    std::map<juce::String, int> presetsByCollection;
    int textTracks = 0, maskTracks = 0, runLengthTracks = 0;

    for (const auto& p : presets())
    {
        namesByCollection[p[id_c].toString()].insert (p[id_y].toString());
        ++presetsByCollection[p[id_c].toString()];
        EXPECT_FALSE (p.hasProperty (id_x));

        // A track has one of three stored forms: a plain string, an object whose d is a string, or
        // an object whose d is something else, counted as run lengths.
        for (const auto& t : *p[id_g].getArray())
        {
            if (t.isString())
                ++textTracks;
            else if (t[id_d].isString())
                ++maskTracks;
            else
                ++runLengthTracks;
        }
    }

    // The counts add up to 102. Presets outnumber names where variants share a name: collection 3
    // has 5 presets but 4 names, since "Pop 132" occurs twice.
    EXPECT_EQ (presetsByCollection, (std::map<juce::String, int> { { "1", 82 }, { "2", 10 }, { "3", 5 }, { "4", 3 }, { "5", 2 } }));
    EXPECT_EQ (namesByCollection["1"].size(), 63u);
    EXPECT_EQ (namesByCollection["2"].size(), 10u);
    EXPECT_EQ (namesByCollection["3"], (std::set<juce::String> { "Pop 121", "Pop 126", "Pop 132", "Pop 222" }));
    EXPECT_EQ (namesByCollection["4"], (std::set<juce::String> { "Pop 134", "Pop 135", "Pop 149" }));
    EXPECT_EQ (namesByCollection["5"], (std::set<juce::String> { "Pop 155", "Pop 159" }));
    EXPECT_EQ (textTracks, 514);
    EXPECT_EQ (maskTracks, 13);
    EXPECT_EQ (runLengthTracks, 15);

    struct Row { const char* name; juce::StringArray variants; };

    // "Verse 03", "Verse 01", "Bridge" is not alphabetical, so these rows fail if the sort by name
    // also orders variants or does not keep equal names in their original order.
    const std::vector<Row> rows {
        { "Pop 2", { "Verse 03", "Verse 01", "Bridge" } },
        { "Pop 417", { "", "Verse 2" } },
        { "Pop 455", { "Verse 1", "Verse 2", "Verse 3", "Verse 4" } },
        { "Pop 6078", { "Verse 01", "Verse 2", "Verse 03" } },
        { "Pop 132", { "", "Verse 2" } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        juce::StringArray variants;

        for (const auto& p : presets())
            if (p[id_y].toString() == row.name)
                variants.add (p[id_b].toString());

        EXPECT_EQ (variants, row.variants) << "variants keep their list order";
    }
}

TEST_F (BeatsFixture, SavedPresetsTakeTheNextIds)
{
    appendPreset (R"({"y": "Mine", "c": "2", "g": []})");
    appendPreset (R"({"y": "Also mine", "c": "2", "g": []})");

    // Ids 0 to 101 are taken, and initBeats() runs after each append, so the two presets get 102
    // and 103 in turn.
    EXPECT_EQ (beats.getPresetName (102), "Mine");
    EXPECT_EQ (beats.getPresetName (103), "Also mine");
    EXPECT_EQ (collections().size(), 5) << "no collection is created for a known id";
}

TEST_F (BeatsFixture, ExistingIdsAreKeptAndNewOnesFollowTheLargest)
{
    appendPreset (R"({"y": "Far", "id": 500, "g": []})");
    appendPreset (R"({"y": "Next", "g": []})");
    appendPreset (R"({"y": "Text id", "id": "7 seven", "g": []})");

    EXPECT_EQ (beats.getPresetName (501), "Next");
    EXPECT_EQ ((int) (*presetWithId (500))[id_id], 500);
    // The largest id is still 501 when the third preset arrives. Had its text id been replaced, it
    // would have become 502; finding nothing there shows that "7 seven" was left alone.
    EXPECT_EQ (beats.getPresetName (502), "Not Found") << "a text id counts as its leading integer and is kept";
}

TEST_F (BeatsFixture, PresetsWithoutCollectionGoToTheUserCollection)
{
    appendPreset (R"({"y": "Unfiled", "c": "-1", "g": []})");

    EXPECT_EQ (collections().size(), 5);
    const auto names = beats.getColNames();
    // The id "-1" means no collection, so it must not create another Undefined entry; the single
    // one is the built-in collection 3.
    EXPECT_EQ (std::count (names.begin(), names.end(), juce::String ("Undefined")), 1);

    for (const auto& p : presets())
        if (p[id_y].toString() == "Unfiled")
        {
            EXPECT_EQ (p[id_c].toString(), "2");
        }
}

TEST_F (BeatsFixture, UnknownCollectionsAreCreatedUnderAnUnusedName)
{
    appendPreset (R"({"y": "Lost", "c": "9", "g": []})");
    appendPreset (R"({"y": "Lost too", "c": "10", "g": []})");

    const auto names = beats.getColNames();
    // Undefined, Undefined 1 and Undefined 2 are taken, so the new collections get the suffixes 3
    // and 4. Their ids stay those the presets asked for, "9" and "10", which keeps the presets
    // linked to them.
    EXPECT_EQ (names, juce::StringArray ({ "Default", "Undefined", "Undefined 1", "Undefined 2", "Undefined 3", "Undefined 4", "User" }));
    EXPECT_EQ (beats.getColIdByIdx (names.indexOf ("Undefined 3")), "9");
}

// Indices are positions in the name-sorted list, so User, id 2, is at 4. A failed lookup gives -1
// as an index and "-1" as an id, and index 5 is already past the end of the five collections.
TEST_F (BeatsFixture, CollectionLookups)
{
    EXPECT_EQ (beats.getColIdxById ("-1"), -1);
    EXPECT_EQ (beats.getColIdxById ("77"), -1);
    EXPECT_EQ (beats.getColIdxById ("2"), 4);
    EXPECT_EQ (beats.getColIdByIdx (-1), "-1");
    EXPECT_EQ (beats.getColIdByIdx (5), "-1");
    EXPECT_EQ (beats.getColIdByIdx (1), "3");
    EXPECT_EQ (beats.getCurrentColIdx(), 0);

    beats.saveCurrentCollection (4);
    EXPECT_EQ (context.settings.getProperty (id_lastCollectionId).toString(), "2");
    EXPECT_EQ (beats.getCurrentColIdx(), 4);

    context.settings.removeProperty (id_lastCollectionId, nullptr);
    EXPECT_EQ (beats.getCurrentColIdx(), -1);

    // Added without initBeats(), so the entry stays last at index 5 and still has no name when
    // getColNames() reads it.
    collections().add (juce::JSON::parse ("{\"id\": \"8\"}"));
    EXPECT_EQ (beats.getColNames()[5], "Undefined");
}

TEST_F (BeatsFixture, PresetNames)
{
    EXPECT_EQ (beats.getPresetName (99999), "Not Found");
    appendPreset (R"({"c": "2", "g": []})");
    // The two texts differ in meaning: "Not Found" is for an id that no preset has, "Not Selected"
    // for a preset that exists but has no name.
    EXPECT_EQ (beats.getPresetName (102), "Not Selected");
}

TEST_F (BeatsFixture, GetBeatExpandsTracksAndCarriesOnlyItsKeys)
{
    // Points into the live array, so it is used up before the append below can move the elements.
    const juce::var* pop4 = nullptr;

    for (const auto& p : presets())
        if (p[id_y].toString() == "Pop 4")
            pop4 = &p;

    ASSERT_NE (pop4, nullptr);
    const auto beat = beats.getBeat ((int) (*pop4)[id_id]);

    EXPECT_EQ (text (beat[id_g][1]), text (juce::JSON::parse (R"({"v": 123, "n": 42, "d": [100, 128, 100, 132, 100, 134, 100, 142, 100, 134, 100, 134, 100, 132, 100]})")));
    EXPECT_FALSE (beat.hasProperty (id_tt)) << "the older tempo key is dropped";
    EXPECT_FALSE (beat.hasProperty (id_id));

    // A preset of text tracks, with every beat and track key that can be carried.
    appendPreset (R"({"id": 300, "t": 120, "z": 2, "r": true, "sd": 8, "sn": 3, "tt": 90, "v": 80, "q": 8, "s": 16,
                      "w": 10, "u": 4, "e": 3, "m": "1", "dt": true, "c": "2", "b": "Intro", "a": "Rave", "y": "All",
                      "g": ["2410101801", {"na": "x", "sv": 50, "st": 2, "l": 4, "so": true, "mu": false, "f": 5, "w": 0,
                                           "u": 1, "e": 2, "v": 70, "d": "00000001"}, {"d": [100]}]})");

    // The keys come out in a fixed order, whatever order the preset had. The beat loses id, t, z
    // and r, and its second track loses na, sv and st. A track without n gets note 36, and the
    // mask "00000001" expands to the same single hit as the list [100].
    EXPECT_EQ (text (beats.getBeat (300)), text (juce::JSON::parse (
        R"({"y": "All", "a": "Rave", "b": "Intro", "c": "2", "dt": true, "m": "1", "e": 3, "u": 4, "w": 10, "s": 16, "q": 8, "v": 80, "tt": 90, "sn": 3, "sd": 8,
            "g": [{"n": 36, "d": [100, 148, 100, 128, 100, 142, 100, 142, 100]},
                  {"v": 70, "e": 2, "u": 1, "w": 0, "f": 5, "mu": false, "so": true, "l": 4, "n": 36, "d": [100]},
                  {"n": 36, "d": [100]}]})")));
}

TEST_F (BeatsFixture, GetBeatOfAnUnknownIdHasNoTracks)
{
    // An unknown id still gives an object with an empty track list, so callers can read g. Only a
    // library that is not an array, as set below, gives a void result.
    EXPECT_EQ (text (beats.getBeat (-1)), "{\"g\": []}");

    context.settings.setProperty (id_defaultBeats, 5, nullptr);
    EXPECT_TRUE (beats.getBeat (0).isVoid());
}

TEST_F (BeatsFixture, GetBeatSharesNothingWithTheLibrary)
{
    appendPreset (R"({"id": 400, "y": "Shared", "g": [{"n": 38, "d": [100]}]})");

    auto beat = beats.getBeat (400);
    // Copies of a var share their arrays, so without a deep copy in getBeat() this write would
    // reach the stored preset and the second read would return 1.
    beat[id_g][0][id_d].getArray()->set (0, 1);

    EXPECT_EQ ((int) beats.getBeat (400)[id_g][0][id_d][0], 100);
}

TEST_F (BeatsFixture, ASavedExportCopyLoadsBackAsTheSameBeat)
{
    BeatEncoder encoder;
    encoder.beat = juce::JSON::parse (R"({"y": "Round", "b": "Verse 2", "q": 8, "w": 20, "g": [{"n": 38, "w": 0, "d": [100, 129, 90]}]})");

    auto saved = encoder.prepareBeatForExport();
    // Index 4 is the User collection, so c becomes "2". It is set last on the export copy, yet
    // getBeat() returns it third, after y and b.
    saved.getDynamicObject()->setProperty (id_c, beats.getColIdByIdx (4));
    presets().add (saved.clone());
    beats.initBeats();

    EXPECT_EQ (text (beats.getBeat (102)), text (juce::JSON::parse (
        R"({"y": "Round", "b": "Verse 2", "c": "2", "w": 20, "q": 8, "g": [{"w": 0, "n": 38, "d": [100, 129, 90]}]})")));
}
