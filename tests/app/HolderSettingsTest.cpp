/*
 * Checks what the standalone app does with its settings file on the way in and on the way out. The
 * first tests hand files straight to setAsideUnreadableSettings and look at which stay, which are
 * renamed and whether the text survives. The later ones fill settings through fillHolderSettings,
 * compare the written bytes with those of JUCE's own properties file, and stop a write part way
 * with a file size limit. Each test works in a temporary folder or home.
 */
#include "app/CustomStandalone.h"
#include "support/FileSizeLimit.h"
#include "support/TestHome.h"
#include "support/WrittenFiles.h"

#include <gtest/gtest.h>

namespace
{
// The last check of the table compares a row's text with this whole string, so only the unchanged
// form may yield the value "3.abc".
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
        // A new folder for each row keeps the ".refused" name free; with an earlier refused file
        // beside it, the next one would get another name.
        const velmor::test::ScopedTempFolder folder;
        const auto file = folder.getFolder().getChildFile ("Velmor.settings");
        // The null line ending leaves the line feeds as they are, so the file holds exactly the
        // row's text.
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
        // A refused file is gone by now and "not xml" stays but holds no properties, so in both
        // cases the value comes back empty.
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
    // The first call moved the file away, so the second finds nothing under that name and returns
    // an empty File.
    EXPECT_EQ (juce::CustomStandaloneFilterApp::setAsideUnreadableSettings (file, why), juce::File());
}
} // namespace

namespace
{
// Values as the holder's settings hold them: a long text (the processor's state is one), XML
// (the audio setup), numbers and characters XML escapes. Not named "filterState": the holder
// would hand letters to the processor as its state.
void fillHolderSettings (juce::PropertySet& settings, int seed)
{
    settings.setValue ("longText", velmor::test::randomLetters (30000, seed));
    settings.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"a &amp; b\"/>");
    settings.setValue ("windowX", 120 + seed);
    settings.setValue ("escaped", "<\"quoted\" & 'odd'>\ttab");
}

TEST (HolderSettings, TheFileIsWrittenInJucesOwnFormByteForByte)
{
    const velmor::test::ScopedTempFolder folder;
    const auto ours = folder / "ours.settings";
    const auto jucesOwn = folder / "juce.settings";
    juce::PropertiesFile::Options options;
    // A negative delay turns automatic saving off, so the file is written only where the test asks
    // for it.
    options.millisecondsBeforeSaving = -1;

    {
        HolderSettingsFile settings (ours, options);
        fillHolderSettings (settings, 1);
        ASSERT_TRUE (settings.write().wasOk());

        juce::PropertiesFile reference (jucesOwn, options);
        fillHolderSettings (reference, 1);
        ASSERT_TRUE (reference.save());
    }

    EXPECT_TRUE (velmor::test::fileBytes (ours) == velmor::test::fileBytes (jucesOwn));

    HolderSettingsFile back (ours, options);
    EXPECT_EQ (back.getValue ("longText"), velmor::test::randomLetters (30000, 1));
    EXPECT_EQ (back.getValue ("escaped"), "<\"quoted\" & 'odd'>\ttab");
    EXPECT_FALSE (back.needsToBeSaved());
}

// The settings are written when the application ends, the last bytes when the file is closed:
// a disk that filled in them used to leave a cut file that the next start could not read.
TEST (HolderSettings, AWriteTheDiskCutsShortKeepsTheOldFileAndTheNextOneWritesIt)
{
    const velmor::test::ScopedTempHome home;
    const auto file = home.getConfigDir().getChildFile ("Velmor.settings");

    {
        juce::CustomStandaloneFilterApp app;
        app.pluginHolder = app.createPluginHolder();
        ASSERT_NE (app.pluginHolder, nullptr);
        fillHolderSettings (*app.pluginHolder->settings, 1);
        app.shutdown();
    }

    const auto before = velmor::test::fileBytes (file);
    const auto size = (rlim_t) before.getSize();
    const auto listing = velmor::test::folderListing (home.getConfigDir());
    ASSERT_GT (size, (rlim_t) 30000);

    for (const auto limit : { size - 1, size - 200 })
    {
        SCOPED_TRACE ((juce::int64) limit);
        // The seeds are 1 + 2 = 3 and 200 + 2 = 202, never the 1 of the first run, so old and new
        // texts differ. windowX becomes 123 or 322, three digits like the earlier 121, and so
        // doesn't change the file's length.
        const auto seed = (int) (size - limit) + 2;
        {
            juce::CustomStandaloneFilterApp app;
            app.pluginHolder = app.createPluginHolder();
            ASSERT_NE (app.pluginHolder, nullptr);
            fillHolderSettings (*app.pluginHolder->settings, seed);
            {
                // The limit covers shutdown() alone. It has to end before the app object does,
                // because the destructor's write must succeed.
                velmor::test::FileSizeLimit full (limit);
                ASSERT_TRUE (full.active);
                app.shutdown();
            }

            // Checked while the app still lives, since its destructor replaces the file.
            EXPECT_TRUE (velmor::test::fileBytes (file) == before) << "the old settings are kept byte for byte";
            EXPECT_EQ (velmor::test::folderListing (home.getConfigDir()), listing) << "no temporary is left";
        }

        // The application object goes with room on the disk: what was not saved is written.
        juce::PropertiesFile::Options options;
        juce::PropertiesFile saved (file, options);
        EXPECT_EQ (saved.getValue ("longText"), velmor::test::randomLetters (30000, seed));
        // Puts the first run's bytes back, so the next limit is measured against the same file.
        ASSERT_TRUE (file.replaceWithData (before.getData(), before.getSize()));
    }
}
} // namespace
