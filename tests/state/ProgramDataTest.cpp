/*
 * Pins down the stored form of a project: the key texts behind the id constants, the shape of the
 * built-in default, the rules for a well-formed model and the numbering of boxes.
 * ProgramData::data is one object shared by the whole program, and copying a juce::var only adds a
 * holder to it. Tests that change a model therefore start from createDefault or from a clone, and
 * one test proves that such changes do not flow back into the default. Keys are compared as text,
 * since that text is what saved projects contain.
 */
#include "state/BoxObjects.h"
#include "state/Ids.h"
#include "state/ProgramData.h"

#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

namespace
{
    // Text that is not JSON gives a void var, which the validity table uses as one of its refused
    // models.
    juce::var parse (const char* json) { return juce::JSON::parse (juce::String (json)); }

    // Default project with one change applied, for the validity table.
    juce::var defaultWith (std::function<void (juce::var&)> change)
    {
        // A fresh model for each call lets the change damage it in place without affecting the
        // other rows.
        auto model = ProgramData::createDefault();
        change (model);
        return model;
    }

    // A constant's C++ name and the key text it stands for can differ. Saved data depends on the
    // text, so changing a text breaks existing projects while renaming a constant does not.
    TEST (SchemaNames, StoredKeysAreTheKeyStringsNotTheConstantNames)
    {
        // Settings written through the constants, then saved the way the processor state is.
        juce::ValueTree state (id_saveData);
        state.setProperty (id_sampleMasterVol, 0.8, nullptr);
        state.setProperty (id_latencyCompensation, true, nullptr);
        state.setProperty (id_last_note, "{}", nullptr);

        const auto xml = state.toXmlString();
        EXPECT_TRUE (xml.contains ("<saveData"));
        // The value set through id_sampleMasterVol appears under the text "sampleOverallVol".
        EXPECT_TRUE (xml.contains ("sampleOverallVol=")) << xml;
        EXPECT_TRUE (xml.contains ("latencyCom=")) << xml;
        EXPECT_TRUE (xml.contains ("lastNote=")) << xml;
        // The C++ names of the three constants must not leak into the saved text.
        EXPECT_FALSE (xml.contains ("sampleMasterVol") || xml.contains ("latencyCompensation") || xml.contains ("last_note"));

        // A box template written under "lastNote" by name is read back through id_last_note.
        juce::ValueTree settings (id_settings);
        // The property is written by its text and read through the constant, the opposite
        // direction to the check above.
        settings.setProperty (juce::Identifier ("lastNote"), 49, nullptr);
        EXPECT_EQ ((int) settings.getProperty (id_last_note), 49);

        // Beat data: "t" is the tempo key, "td" the default flag, and there is no key "tt".
        const auto beat = parse (R"({"t":120,"td":true,"tt":5})");
        // The decoy "tt":5 makes the check meaningful: if the constant stood for the text "tt",
        // this would read 5 and not 120.
        EXPECT_EQ ((int) beat[id_tt], 120);
        EXPECT_TRUE ((bool) beat[id_dt]);
        EXPECT_EQ (id_tt.toString(), "t");

        // Note boxes keep their icon under "iconPresent" and "iconNo".
        const auto note = parse (R"({"type":1,"iconPresent":true,"iconNo":12})");
        EXPECT_TRUE ((bool) note[id_icon_present]);
        EXPECT_EQ ((int) note[id_icon_no], 12);
    }

    TEST (SchemaNames, AnyIdentifierWithTheSameTextFindsTheSameValue)
    {
        auto model = ProgramData::createDefault();
        // Replaces the eight pages with an empty array through an Identifier made on the spot, so
        // the lookup below can succeed only if both names are the same key.
        model.getDynamicObject()->setProperty (juce::Identifier ("pages"), juce::var (juce::Array<juce::var>()));

        EXPECT_TRUE (model[id_pages].isArray());
        EXPECT_EQ (model[id_pages].size(), 0);
        EXPECT_TRUE (juce::Identifier ("pages") == id_pages);
    }

    TEST (ProgramData, DefaultProjectHasTheBuiltInShape)
    {
        // Bound by reference and only read here, because this is the shared default itself.
        const auto& model = ProgramData::data;

        EXPECT_EQ (model[id_name].toString(), "Default Launchpad data");
        EXPECT_TRUE (model[id_description].isString());
        EXPECT_TRUE (model[id_description].toString().isEmpty());
        // Name, description, pages and timeline, and no further property.
        EXPECT_EQ (model.getDynamicObject()->getProperties().size(), 4);

        // A fatal check, because the loop below indexes all eight pages.
        ASSERT_EQ (model[id_pages].size(), 8);

        for (int page = 0; page < 8; ++page)
        {
            ASSERT_EQ (model[id_pages][page].size(), 64) << "page " << page;

            // The whole box is compared as text, so any extra key in an empty box would fail, not
            // just a wrong type.
            for (int pad = 0; pad < 64; ++pad)
                EXPECT_EQ (juce::JSON::toString (model[id_pages][page][pad], true), R"({"type": 0})")
                    << "page " << page << " pad " << pad;
        }

        const auto& timeline = model[id_timeline];
        // Also fatal, since the next loop dereferences the array pointer.
        ASSERT_EQ (timeline.size(), 16);

        for (const auto& row : *timeline.getArray())
            EXPECT_EQ (juce::JSON::toString (row, true), R"({"l": [0, 0, 0, 0, 0, 0, 0, 0]})") << "rows carry no \"s\" cells";

        EXPECT_TRUE (ProgramData::isProjectModel (model));
    }

    // Runs the same set of edits on models made in two ways and compares the default before and
    // after. If either way shared even one nested object or array with the default, an edit in one
    // project would show up in every new one.
    TEST (ProgramData, EditedCopiesNeverReachTheBuiltInDefault)
    {
        // The text is a snapshot that later edits cannot alter, whereas a second var would share
        // the object and change along with it.
        const auto before = juce::JSON::toString (ProgramData::data);

        struct Edit { const char* shows; std::function<juce::var()> makeModel; };

        const std::vector<Edit> edits {
            { "a fresh parse, as the Context and New make it", [] { return ProgramData::createDefault(); } },
            { "a deep copy, as undo snapshots and the restore snapshot make it", [] { return ProgramData::data.clone(); } },
        };

        for (const auto& edit : edits)
        {
            auto model = edit.makeModel();
            // The var returned for page 0, pad 0 shares the box object inside model, so the next
            // two lines edit the model itself.
            auto box = BoxObjects::getBox (model, 0, 0);
            box.getDynamicObject()->setProperty (id_type, 5);
            box.getDynamicObject()->setProperty (id_name, "Kick");
            // Writes into an array three levels down, which a shallow copy would still share with
            // the default.
            model[id_timeline][0][id_l].getArray()->set (0, 3);
            model.getDynamicObject()->setProperty (id_name, "Changed");

            EXPECT_EQ (juce::JSON::toString (ProgramData::data), before) << edit.shows;
            EXPECT_EQ (BoxObjects::getType (BoxObjects::getBox (ProgramData::createDefault(), 0, 0)), 0)
                << "New after " << edit.shows << " yields empty boxes again";
        }

        // Two calls must give two separate box objects. Both temporary models live until the
        // comparison is finished, so the second cannot reuse the first one's memory.
        EXPECT_NE (ProgramData::createDefault()[id_pages][0][0].getDynamicObject(),
                   ProgramData::createDefault()[id_pages][0][0].getDynamicObject());
    }

    // Describes which shapes the rest of the code may index without further checks: eight pages of
    // 64 boxes, each box an object. Additional properties do no harm.
    TEST (ProgramData, OnlyWellFormedModelsCountAsProjectModels)
    {
        struct Row { const char* shows; juce::var model; bool valid; };

        // Each refused row breaks one rule. Removing index 7 leaves seven pages, removing one
        // entry from page 2 leaves 63 boxes, and the last pad of the last page is replaced by a
        // number to show that the check reaches the end. The timeline may be absent, but a string
        // in its place is refused.
        const std::vector<Row> rows {
            { "the default project", ProgramData::createDefault(), true },
            { "an extra top-level property is allowed",
              defaultWith ([] (juce::var& m) { m.getDynamicObject()->setProperty ("author", "me"); }), true },
            { "a model without a timeline can still be indexed",
              defaultWith ([] (juce::var& m) { m.getDynamicObject()->removeProperty (id_timeline); }), true },
            { "a box without \"type\" reads as empty",
              defaultWith ([] (juce::var& m) { m[id_pages][3][5].getDynamicObject()->clear(); }), true },
            { "no pages",
              defaultWith ([] (juce::var& m) { m.getDynamicObject()->removeProperty (id_pages); }), false },
            { "seven pages",
              defaultWith ([] (juce::var& m) { m[id_pages].getArray()->remove (7); }), false },
            { "a page of 63 boxes",
              defaultWith ([] (juce::var& m) { m[id_pages][2].getArray()->remove (0); }), false },
            { "a page that is an object",
              defaultWith ([] (juce::var& m) { m[id_pages].getArray()->set (1, m[id_pages][0][0]); }), false },
            { "a box that is a number",
              defaultWith ([] (juce::var& m) { m[id_pages][7].getArray()->set (63, 4); }), false },
            { "a box that is an array",
              defaultWith ([] (juce::var& m) { m[id_pages][0].getArray()->set (0, juce::Array<juce::var>()); }), false },
            { "a timeline that is a string",
              defaultWith ([] (juce::var& m) { m.getDynamicObject()->setProperty (id_timeline, "none"); }), false },
            { "an array instead of an object", parse ("[1,2,3]"), false },
            { "text that is no JSON", parse ("not json"), false },
            { "nothing", juce::var(), false },
        };

        for (const auto& row : rows)
            EXPECT_EQ (ProgramData::isProjectModel (row.model), row.valid) << row.shows;
    }

    TEST (ProgramData, UnknownTopLevelPropertiesTravelThroughASave)
    {
        auto model = ProgramData::createDefault();
        model.getDynamicObject()->setProperty ("author", "someone");

        // Goes through text and back, as a save and a load do, so the property must survive both
        // steps.
        const auto reloaded = juce::JSON::parse (juce::JSON::toString (model));

        EXPECT_EQ (reloaded["author"].toString(), "someone");
        EXPECT_TRUE (ProgramData::isProjectModel (reloaded));
    }

    // Ids count from 1 through all pages: id = page * 64 + pad + 1. Page and pad count from 0.
    TEST (ProgramData, BoxIdentifiersAddressPagesAndPads)
    {
        struct Row { int id, page, pad; };

        // The rows sit at the edges where an off-by-one error would show: 64 is the last pad of
        // page 0 and 65 the first of page 1. In between, 200 = 3 * 64 + 7 + 1.
        const std::vector<Row> rows { { 1, 0, 0 }, { 64, 0, 63 }, { 65, 1, 0 }, { 200, 3, 7 }, { 512, 7, 63 } };

        auto model = ProgramData::createDefault();

        for (const auto& row : rows)
        {
            EXPECT_EQ (BoxObjects::boxId (row.page, row.pad), row.id);
            EXPECT_EQ (BoxObjects::pageOfBox (row.id), row.page) << row.id;
            EXPECT_EQ (BoxObjects::padOfBox (row.id), row.pad) << row.id;
            // Comparing addresses shows that the lookup by id hands out the model's own box and
            // not an equal-looking copy.
            EXPECT_EQ (BoxObjects::getBoxById (model, row.id).getDynamicObject(),
                       model[id_pages][row.page][row.pad].getDynamicObject()) << row.id;
        }

        // Pads run row by row, eight to a row: 3 * 8 + 2 = 26.
        EXPECT_EQ (BoxObjects::padIndex (2, 3), 26) << "column 2, row 3";

        // 0 and 513 are the nearest ids on either side of the valid range; both must give void and
        // not a neighbouring box.
        for (int outside : { 0, -1, 513 })
            EXPECT_TRUE (BoxObjects::getBoxById (model, outside).isVoid()) << outside;
    }
}
