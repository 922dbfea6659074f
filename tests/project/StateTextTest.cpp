/*
 * Checks the text a project's state is saved as and the small rules that go with it. One test
 * writes a model and its settings through StateText, inspects the XML, then reads it back with
 * ProjectFile::readState, so both directions have to agree. The others feed tables of inputs to
 * the name and mute/solo helpers, and give the reader bad text to see that its outputs stay
 * untouched.
 */
#include "project/StateText.h"
#include "project/ProjectFile.h"
#include "state/Ids.h"
#include "state/ProgramData.h"

#include <gtest/gtest.h>


TEST (StateText, TextIsXmlWithTheModelTheVersionAndTheListedSettingsInOrder)
{
    auto model = ProgramData::createDefault();
    // The name holds the characters XML must escape and quotes as well, so it survives the round
    // trip below only if writer and reader agree on escaping.
    model.getProperty (id_pages, {})[0][5].getDynamicObject()->setProperty (id_name, "Kick <&> \"1\"");

    juce::ValueTree settings ("settings");
    settings.setProperty (id_pageNo, 3, nullptr);
    settings.setProperty (id_bpm, 123.5, nullptr);
    settings.setProperty (id_windowScale, 12500, nullptr); // not listed: never written
    settings.setProperty (id_fileName, "Live.vlm", nullptr);

    const auto text = StateText::write (model, settings, { id_fileName, id_docFolder, id_pageNo, id_bpm });

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("\r\n"));
    // With every CR LF pair taken out, a line feed that is left over must have been a bare one.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_FALSE (text.contains ("windowScale"));
    EXPECT_FALSE (text.contains ("docFolder")); // listed, but the settings do not hold it

    // Attribute order: data, version, then the list's order.
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "saveData");
    // Five is data, version and three of the four listed settings, as docFolder has no value. The
    // assertion also guards the loop over the names.
    ASSERT_EQ (xml->getNumAttributes(), 5);
    const char* order[] { "data", "version", "fileName", "pageNo", "bpm" };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (xml->getAttributeName (i), order[i]);

    juce::ValueTree tree;
    juce::var parsed;
    ASSERT_TRUE (ProjectFile::readState (text, tree, parsed).wasOk());
    EXPECT_EQ (parsed[id_pages][0][5][id_name].toString(), "Kick <&> \"1\"");
    EXPECT_EQ ((int) tree[id_version], 1);
    EXPECT_EQ (tree[id_pageNo].toString(), "3");
    EXPECT_DOUBLE_EQ ((double) tree[id_bpm], 123.5);
    EXPECT_EQ (tree[id_fileName].toString(), "Live.vlm");
}

TEST (StateText, NewProjectNameIsTheFileNameWithoutItsExtension)
{
    // Only the last dot counts, so "Live.Set.vlm" keeps "Live.Set". A name without a dot gives an
    // empty result and not the name itself.
    const std::pair<const char*, const char*> cases[] {
        { "Live.Set.vlm", "Live.Set" },
        { "Song.vlm", "Song" },
        { "Song", "" },
        { ".vlm", "" },
        { "", "" },
    };

    for (const auto& [fileName, name] : cases)
        EXPECT_EQ (StateText::newProjectNameFor (fileName), name) << fileName;
}

TEST (StateText, TrackPlaysFollowMuteAndSolo)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, juce::var>> settings;
        // Indexes 0 to 7 are groups 1 to 8 and 8 to 11 are sample tracks 1 to 4, so soloSample2
        // leaves only index 9 playing.
        std::array<bool, 12> plays;
    };

    constexpr bool T = true, F = false;

    // The text case needs "0" to read as off: taken as a solo of group 8, it would silence the
    // other tracks.
    const Case cases[] {
        { "nothing set", {}, { T, T, T, T, T, T, T, T, T, T, T, T } },
        { "group 3 muted", { { "muteGroup3", true } }, { T, T, F, T, T, T, T, T, T, T, T, T } },
        { "sample track 2 soloed silences every other track", { { "soloSample2", true } },
          { F, F, F, F, F, F, F, F, F, T, F, F } },
        { "soloed and muted is silent", { { "soloGroup1", true }, { "muteGroup1", true }, { "soloGroup2", true } },
          { F, T, F, F, F, F, F, F, F, F, F, F } },
        { "values restored from text", { { "muteSample4", "1" }, { "soloGroup8", "0" } },
          { T, T, T, T, T, T, T, T, T, T, T, F } },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree settings ("settings");

        for (const auto& [name, value] : c.settings)
            settings.setProperty (name, value, nullptr);

        const auto plays = StateText::trackPlaysFrom (settings);
        ASSERT_EQ (plays.size(), 12) << c.what;

        for (int i = 0; i < 12; ++i)
            EXPECT_EQ (plays[i], c.plays[(size_t) i]) << c.what << " at " << i;
    }
}

TEST (StateText, AStateThatIsRefusedLeavesWhatTheReaderHeld)
{
    // Both outputs start with a recognisable value, so a partial write before the refusal would
    // show.
    juce::ValueTree tree ("held");
    juce::var model ("held");

    for (const auto* text : { "", "not xml", R"(<saveData version="1"/>)", R"(<saveData data="[1,2]"/>)" })
    {
        EXPECT_TRUE (ProjectFile::readState (text, tree, model).failed()) << text;
        EXPECT_EQ (tree.getType().toString(), "held") << text;
        EXPECT_EQ (model.toString(), "held") << text;
    }
}
