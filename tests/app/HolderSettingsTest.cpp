#include "app/CustomStandalone.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace
{
const juce::String written ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"filterState\" val=\"3.abc\"/>\n</PROPERTIES>\n");

TEST (HolderSettings, AFileJucesParserWouldLoopOnIsKeptAsideAndTheRestIsRead)
{
    struct Row { const char* shows; juce::String text; bool setAside; };
    const Row rows[] {
        { "the file as JUCE writes it", written, false },
        { "a processing instruction before text in an element", written.replace ("/>", "><?x?>b</VALUE>"), true },
        { "a document type", "<!DOCTYPE p>" + written, true },
        { "elements nested without end", juce::String::repeatedString ("<a>", 100000), true },
        { "text that is no XML at all", "not xml", false },
    };

    for (const auto& row : rows)
    {
        const velmor::test::ScopedTempFolder folder;
        const auto file = folder.getFolder().getChildFile ("Velmor.settings");
        ASSERT_TRUE (file.replaceWithText (row.text, false, false, nullptr));

        juce::String why;
        const auto aside = juce::CustomStandaloneFilterApp::setAsideUnreadableSettings (file, why);

        EXPECT_EQ (aside != juce::File(), row.setAside) << row.shows;
        EXPECT_EQ (file.existsAsFile(), ! row.setAside) << row.shows;
        EXPECT_EQ (why.isNotEmpty(), row.setAside) << row.shows;

        if (row.setAside)
        {
            EXPECT_EQ (aside.getFileName(), "Velmor.settings.refused") << row.shows;
            EXPECT_EQ (aside.loadFileAsString(), row.text) << row.shows;
        }

        // Whatever is left, JUCE's properties file reads to its end.
        juce::PropertiesFile::Options options;
        juce::PropertiesFile properties (file, options);
        EXPECT_EQ (properties.getValue ("filterState") == "3.abc", row.text == written) << row.shows;
    }
}

TEST (HolderSettings, AnEarlierRefusedFileIsNotOverwritten)
{
    const velmor::test::ScopedTempFolder folder;
    const auto file = folder.getFolder().getChildFile ("Velmor.settings");
    const auto earlier = folder.getFolder().getChildFile ("Velmor.settings.refused");
    ASSERT_TRUE (earlier.replaceWithText ("earlier"));
    ASSERT_TRUE (file.replaceWithText ("<a><?x?>b</a>"));

    juce::String why;
    const auto aside = juce::CustomStandaloneFilterApp::setAsideUnreadableSettings (file, why);

    ASSERT_NE (aside, juce::File());
    EXPECT_NE (aside, earlier);
    EXPECT_EQ (aside.loadFileAsString(), "<a><?x?>b</a>");
    EXPECT_EQ (earlier.loadFileAsString(), "earlier");
    EXPECT_EQ (juce::CustomStandaloneFilterApp::setAsideUnreadableSettings (file, why), juce::File());
}
} // namespace
