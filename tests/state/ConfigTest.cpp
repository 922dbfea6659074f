/*
 * Runs Config against a temporary home folder and checks the settings file that it reads, corrects
 * and writes. The usual path is to make a ScopedTempHome, put an ini file or an obstacle in it,
 * construct a Config, which loads the file and writes it back at once, and compare the fields and
 * the bytes on disk. A second Config on the same home plays the next program start. The home has
 * to exist before a default-made Config, which finds its folder through it.
 */
#include "state/Config.h"
#include "state/WholeFileWrite.h"
#include "support/FileSizeLimit.h"
#include "support/TestHome.h"
#include "support/WrittenFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace
{
using velmor::test::ScopedTempHome;

// Only names the folder and creates nothing, so a test can also check that it is not there yet.
juce::File velmorFolder (const ScopedTempHome& home) { return home.getConfigDir().getChildFile ("Velmor"); }
juce::File iniOf (const ScopedTempHome& home)        { return velmorFolder (home).getChildFile ("config.ini"); }

// Writes the text with no byte-order mark and no change of line ends, so rows with lone CR or LF
// reach the parser as they are. A failing ASSERT leaves this helper only; the calling test goes
// on.
void writeIni (const ScopedTempHome& home, const juce::String& text)
{
    velmorFolder (home).createDirectory();
    ASSERT_TRUE (iniOf (home).replaceWithText (text, false, false, nullptr));
}

// Keeps the line ends as they are on disk, so CR LF pairs can be compared exactly. A file that
// cannot be read gives an empty text.
juce::String readBytes (const juce::File& f)
{
    juce::MemoryBlock mb;
    f.loadFileAsData (mb);
    return mb.toString();
}

// The values that one parsed file should lead to. The initial values equal those of a fresh
// Config, so a row states only what differs, and {} means that the file text had no effect on the
// fields.
struct Expected
{
    juce::String theme, lastLoopFolder, lastSampleFolder;
    int windowScale = 10000;
    bool autoConvertTempo = true;
    int autoConvertDelay = 5;
    juce::String mediaExplorerFolders;
    // Tells a list that is present but empty from a missing key; the text above is empty in both
    // cases.
    bool mediaExplorerFoldersSet = false;
    bool keepsOwnCacheFolder = false; // the file names the test's existing "mycache" folder
};

// Builds the exact text a rewrite must give: eight keys in a fixed order, joined by CR LF, with no
// line end after the last one. It takes the corrected values, so a file that said
// autoConvertDelay=600 must hold autoConvertDelay=60 afterwards.
juce::String fileFor (const Expected& e, const juce::File& cache)
{
    return "cacheFolder=" + cache.getFullPathName()
         + "\r\ntheme=" + e.theme
         + "\r\nlastLoopFolder=" + e.lastLoopFolder
         + "\r\nlastSampleFolder=" + e.lastSampleFolder
         + "\r\nwindowScale=" + juce::String (e.windowScale)
         + "\r\nautoConvertTempo=" + (e.autoConvertTempo ? "1" : "0")
         + "\r\nautoConvertDelay=" + juce::String (e.autoConvertDelay)
         + "\r\nmediaExplorerFolders=" + e.mediaExplorerFolders;
}

// Starts from the defaults and applies one row's change, which keeps each table entry down to the
// fields it is about.
Expected with (std::function<void (Expected&)> change)
{
    Expected e;
    change (e);
    return e;
}

struct ParseRow
{
    const char* what;
    const char* fileText; // "<mycache>" stands for an existing folder made by the test
    Expected expected;
};

// Each row is checked twice, in the fields and in the file the constructor writes back. The second
// check shows that limits, dropped keys and fallbacks reach the disk without a call to saveConfig.
TEST (Config, ParsesEveryRuleAndRewritesTheEightKeys)
{
    // The rows pin a delay to 1 to 60 and a zoom to 7500 to 50000. Text that is no number ends at
    // the lower limit and not at the default: abc gives a delay of 1, not 5, and a zoom of 7500,
    // not 10000. The zoom 99999999999999 does not fit in an int and must still end at 50000
    // instead of wrapping round.
    const std::vector<ParseRow> rows {
        { "an empty file gives the defaults", "", {} },
        { "a delay of 0 is raised to 1", "autoConvertDelay=0", with ([] (Expected& e) { e.autoConvertDelay = 1; }) },
        { "a delay that is not a number loads as 1", "autoConvertDelay=abc", with ([] (Expected& e) { e.autoConvertDelay = 1; }) },
        { "a delay of 600 is limited to 60", "autoConvertDelay=600", with ([] (Expected& e) { e.autoConvertDelay = 60; }) },
        { "a delay keeps its leading digits", "autoConvertDelay=12s", with ([] (Expected& e) { e.autoConvertDelay = 12; }) },
        { "a zoom inside the range is kept", "windowScale=20000", with ([] (Expected& e) { e.windowScale = 20000; }) },
        { "a zoom that is not a number is raised to the smallest zoom", "windowScale=abc", with ([] (Expected& e) { e.windowScale = 7500; }) },
        { "a negative zoom is raised to the smallest zoom", "windowScale=-5", with ([] (Expected& e) { e.windowScale = 7500; }) },
        { "a huge zoom is limited to the largest zoom", "windowScale=99999999999999", with ([] (Expected& e) { e.windowScale = 50000; }) },
        { "TRUE switches the conversion on", "autoConvertTempo=TRUE", with ([] (Expected& e) { e.autoConvertTempo = true; }) },
        { "yes switches the conversion off", "autoConvertTempo=yes", with ([] (Expected& e) { e.autoConvertTempo = false; }) },
        { "0 switches the conversion off", "autoConvertTempo=0", with ([] (Expected& e) { e.autoConvertTempo = false; }) },
        { "blanks and quotes around a value are removed", "  theme \t=  \"Dark\"  ", with ([] (Expected& e) { e.theme = "Dark"; }) },
        { "a plain line sets the theme", "theme=Dark", with ([] (Expected& e) { e.theme = "Dark"; }) },
        { "a key with a capital letter is ignored", "Theme=Dark", {} },
        { "a line starting with = is skipped", "=theme=Dark", {} },
        { "a value keeps everything after the first =", "theme=a=b", with ([] (Expected& e) { e.theme = "a=b"; }) },
        { "a single double quote becomes an empty value", "theme=\"", {} },
        { "a quote at one end only stays", "theme=\"Dark", with ([] (Expected& e) { e.theme = "\"Dark"; }) },
        { "a later line overrides an earlier one", "theme=Light\ntheme=Dark", with ([] (Expected& e) { e.theme = "Dark"; }) },
        { "unknown keys are read past and not written back", "colour=red\nlastLoopFolder=/loops", with ([] (Expected& e) { e.lastLoopFolder = "/loops"; }) },
        { "CR-only line ends split lines", "theme=Dark\rlastLoopFolder=/a\rlastSampleFolder=/b",
          with ([] (Expected& e) { e.theme = "Dark"; e.lastLoopFolder = "/a"; e.lastSampleFolder = "/b"; }) },
        { "CR LF line ends split lines", "theme=Dark\r\nwindowScale=15000\r\n",
          with ([] (Expected& e) { e.theme = "Dark"; e.windowScale = 15000; }) },
        { "text outside ASCII is kept", "lastSampleFolder=/Users/Zoë/Samples ♫",
          with ([] (Expected& e) { e.lastSampleFolder = juce::CharPointer_UTF8 ("/Users/Zo\xc3\xab/Samples \xe2\x99\xab"); }) },
        { "an empty folder list still counts as present", "mediaExplorerFolders=",
          with ([] (Expected& e) { e.mediaExplorerFoldersSet = true; }) },
        { "a folder list is taken as it is", "mediaExplorerFolders=/a;/b",
          with ([] (Expected& e) { e.mediaExplorerFolders = "/a;/b"; e.mediaExplorerFoldersSet = true; }) },
        { "a missing cache folder falls back to the default", "cacheFolder=/no/such/velmor/folder", {} },
        { "a relative cache folder falls back to the default", "cacheFolder=cache2", {} },
        { "an existing cache folder is kept", "cacheFolder=<mycache>",
          with ([] (Expected& e) { e.keepsOwnCacheFolder = true; }) },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ScopedTempHome home;
        auto myCache = home.getHome().getChildFile ("mycache");
        // The folder has to exist before the Config is made, because a cache folder that is
        // missing is replaced by the default one.
        myCache.createDirectory();

        // The rows hold UTF-8 bytes, so they are decoded explicitly; a juce::String made straight
        // from a char pointer expects plain ASCII. The placeholder is filled in here because the
        // temporary path is known only at run time.
        writeIni (home, juce::String (juce::CharPointer_UTF8 (row.fileText)).replace ("<mycache>", myCache.getFullPathName()));

        Config config;
        const auto& e = row.expected;
        auto cache = e.keepsOwnCacheFolder ? myCache : velmorFolder (home).getChildFile ("cache");

        EXPECT_TRUE (config.iniWritable);
        EXPECT_EQ (config.iniFile, iniOf (home));
        EXPECT_EQ (config.appDataFolder, velmorFolder (home));
        EXPECT_EQ (config.cacheFolder, cache);
        EXPECT_TRUE (config.cacheFolderValid);
        // Nothing in the test creates the default cache folder, so in the rows that fall back to
        // it this shows that Config made it.
        EXPECT_TRUE (cache.isDirectory());
        EXPECT_EQ (config.theme, e.theme);
        EXPECT_EQ (config.lastLoopFolder, e.lastLoopFolder);
        EXPECT_EQ (config.lastSampleFolder, e.lastSampleFolder);
        EXPECT_EQ (config.windowScale, e.windowScale);
        EXPECT_EQ (config.autoConvertTempo, e.autoConvertTempo);
        EXPECT_EQ (config.autoConvertDelay, e.autoConvertDelay);
        EXPECT_EQ (config.mediaExplorerFolders, e.mediaExplorerFolders);
        EXPECT_EQ (config.mediaExplorerFoldersSet, e.mediaExplorerFoldersSet);
        EXPECT_EQ (readBytes (iniOf (home)), fileFor (e, cache));
    }
}

// Starting from no program folder at all, the constructor alone has to make the folder and the
// file. The text is spelled out here instead of coming from fileFor, so an error in that helper
// cannot hide a change of the format.
TEST (Config, FirstStartCreatesTheFileWithTheDefaultsInExactBytes)
{
    ScopedTempHome home;
    ASSERT_FALSE (velmorFolder (home).exists());

    Config config;

    auto cache = velmorFolder (home).getChildFile ("cache").getFullPathName();
    EXPECT_EQ (readBytes (iniOf (home)),
               "cacheFolder=" + cache + "\r\n"
               "theme=\r\n"
               "lastLoopFolder=\r\n"
               "lastSampleFolder=\r\n"
               "windowScale=10000\r\n"
               "autoConvertTempo=1\r\n"
               "autoConvertDelay=5\r\n"
               "mediaExplorerFolders=");
    // The file just written holds an empty mediaExplorerFolders line, but this start did not read
    // one, so the flag stays false. A later start does read that line and then counts the list as
    // present.
    EXPECT_FALSE (config.mediaExplorerFoldersSet);
}

// The file is written in one go when the stream is closed: a disk that filled anywhere in it
// used to leave the settings cut short in the old file's place.
TEST (Config, ASaveTheDiskCutsShortKeepsTheOldFileAndSaysWhy)
{
    ScopedTempHome home;
    Config config;
    // The 6000 letters push the file past each limit used below, so a write is cut off at its
    // start, in its middle or near its end.
    config.mediaExplorerFolders = "/music/" + velmor::test::randomLetters (6000, 9);
    ASSERT_TRUE (config.saveConfig().wasOk());
    const auto before = velmor::test::fileBytes (iniOf (home));
    const auto listing = velmor::test::folderListing (velmorFolder (home));

    // Both values differ from the saved ones, so even a part of the new text in the file would
    // show up in the byte comparison.
    config.theme = "Light";
    config.mediaExplorerFolders = "/samples/" + velmor::test::randomLetters (6000, 10);

    for (const auto limit : { (rlim_t) 1, (rlim_t) 3000, (rlim_t) 6000 })
    {
        SCOPED_TRACE ((int) limit);
        juce::Result result = juce::Result::ok();
        {
            // The limit lasts as long as this object, so the save alone runs under it. The result
            // is declared outside the block because it is checked after the limit has gone.
            velmor::test::FileSizeLimit full (limit);
            ASSERT_TRUE (full.active);
            result = config.saveConfig();
        }

        // EFBIG is the error of a write beyond the process's file-size limit, so the message has
        // to carry the real cause and not just say that saving failed.
        EXPECT_EQ (result.getErrorMessage(), WholeFileWrite::describeError (EFBIG));
        EXPECT_TRUE (velmor::test::fileBytes (iniOf (home)) == before) << "the old settings are kept byte for byte";
        EXPECT_EQ (velmor::test::folderListing (velmorFolder (home)), listing) << "no temporary is left";
    }

    // With room the next save writes them.
    ASSERT_TRUE (config.saveConfig().wasOk());
    EXPECT_GT (iniOf (home).getSize(), 6000);
    // A new Config takes the theme from the disk, not from the object that saved it.
    EXPECT_EQ (Config().theme, "Light");
}

// The second row lacks two levels, so Config has to create the parent folder too, and each folder
// it makes must be open to its owner only.
TEST (Config, AMissingApplicationDataLocationIsCreatedPrivateAndKeepsTheSettings)
{
    for (const char* missing : { ".config", ".config/deeper" })
    {
        SCOPED_TRACE (missing);
        ScopedTempHome home;
        // The folder must be gone first, or the mode checked below could belong to a folder that
        // Config did not make.
        home.getConfigDir().deleteRecursively();
        const auto location = home.getHome().getChildFile (missing);

        {
            Config config (location);
            ASSERT_TRUE (config.iniWritable);
            config.theme = "Dark";
            config.saveConfig();
        }

        // Walks up from the location to the home folder, which is left out because Config did not
        // create it. For .config/deeper this checks deeper and then .config.
        for (auto folder = location; folder != home.getHome(); folder = folder.getParentDirectory())
        {
            struct stat info {};
            ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &info), 0);
            // The mask drops the file-type bits; 0700 gives the owner read, write and enter rights
            // and gives group and others none.
            EXPECT_EQ (info.st_mode & 0777, 0700u) << folder.getFullPathName();
        }

        // The next start reads what this one chose.
        EXPECT_EQ (Config (location).theme, "Dark");
    }
}

// The rows block the start at different depths: the location, the program folder, the file itself
// and the right to write it. In each case Config keeps its initial values in memory, leaves
// iniFile an empty File, and a save writes nothing.
TEST (Config, UnusableLocationsLeaveEverythingAtTheInitialValues)
{
    struct Row
    {
        const char* what;
        std::function<void (const ScopedTempHome&)> prepare;
        // False only where even the application-data location could not be made; appDataFolder is
        // then an empty File as well.
        bool appDataFolderSet;
        bool fileUntouched; // a file that was there keeps its bytes
    };

    // Both values differ from the defaults, so an empty theme and a zoom of 10000 below show that
    // a read-only file is not even loaded.
    const juce::String original ("theme=Dark\nwindowScale=20000");

    const std::vector<Row> rows {
        { "an application-data location that cannot be created", [] (const ScopedTempHome& h)
          {
              h.getConfigDir().deleteRecursively();
              // A plain file in the folder's place makes creating the directory fail.
              h.getConfigDir().replaceWithText ("x");
          }, false, false },
        { "a program folder that cannot be created", [] (const ScopedTempHome& h) { velmorFolder (h).replaceWithText ("x"); }, true, false },
        { "a settings file that is a folder", [] (const ScopedTempHome& h) { iniOf (h).createDirectory(); }, true, false },
        { "a read-only settings file", [&] (const ScopedTempHome& h)
          {
              writeIni (h, original);
              iniOf (h).setReadOnly (true);
          }, true, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ScopedTempHome home;
        row.prepare (home);

        Config config;

        EXPECT_FALSE (config.iniWritable);
        EXPECT_EQ (config.iniFile, juce::File());
        EXPECT_EQ (config.cacheFolder, juce::File());
        EXPECT_FALSE (config.cacheFolderValid);
        EXPECT_EQ (config.appDataFolder, row.appDataFolderSet ? velmorFolder (home) : juce::File());
        EXPECT_EQ (config.theme, "");
        EXPECT_EQ (config.windowScale, 10000);
        EXPECT_FALSE (velmorFolder (home).getChildFile ("cache").exists());

        // A changed value gives the save something to write, so a file that stays away or stays
        // the same is no accident.
        config.theme = "Light";
        config.saveConfig();

        // In the other rows no regular file may appear. existsAsFile is false for a directory, so
        // the row with a folder named config.ini passes with that folder still in place.
        if (row.fileUntouched)
        {
            EXPECT_EQ (readBytes (iniOf (home)), original);
        }
        else
            EXPECT_FALSE (iniOf (home).existsAsFile());
    }
}

// A line break inside a value would end its line and let the rest be read as another key.
// saveConfig therefore drops such a value and goes back to the last stored one, in the object as
// well as in the file: the theme with cacheFolder=/tmp in it becomes Dark again.
TEST (Config, SavingRefusesLineBreaksAndKeepsTheLastStoredValue)
{
    struct Row
    {
        const char* what;
        std::function<void (Config&)> change;
        // Runs after the save, because a refused value is put back in the Config itself at that
        // point.
        std::function<void (const Config&)> check;
        const char* expectedLine; // the line of the rewritten file that the change concerns
    };

    const std::vector<Row> rows {
        { "a plain new theme is stored",
          [] (Config& c) { c.theme = "Light"; },
          [] (const Config& c) { EXPECT_EQ (c.theme, "Light"); }, "theme=Light" },
        { "a theme with LF would add a key line: refused",
          [] (Config& c) { c.theme = "Light\ncacheFolder=/tmp"; },
          [] (const Config& c) { EXPECT_EQ (c.theme, "Dark"); }, "theme=Dark" },
        { "a loop folder with CR is refused",
          [] (Config& c) { c.lastLoopFolder = "/x\rwindowScale=1"; },
          [] (const Config& c) { EXPECT_EQ (c.lastLoopFolder, "/loops"); }, "lastLoopFolder=/loops" },
        { "a folder list with CR LF is refused",
          [] (Config& c) { c.mediaExplorerFolders = "/a\r\n/b"; },
          [] (const Config& c) { EXPECT_EQ (c.mediaExplorerFolders, "/m"); }, "mediaExplorerFolders=/m" },
        { "a zoom set by the window is written as it is",
          [] (Config& c) { c.windowScale = 12500; },
          [] (const Config& c) { EXPECT_EQ (c.windowScale, 12500); }, "windowScale=12500" },
        { "the conversion switch is written as 0",
          [] (Config& c) { c.autoConvertTempo = false; },
          [] (const Config&) {}, "autoConvertTempo=0" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ScopedTempHome home;
        writeIni (home, "theme=Dark\nlastLoopFolder=/loops\nmediaExplorerFolders=/m");

        Config config;
        row.change (config);
        config.saveConfig();
        row.check (config);

        auto text = readBytes (iniOf (home));
        EXPECT_FALSE (text.replace ("\r\n", {}).containsAnyOf ("\r\n")) << "no line break outside CR LF pairs";

        // fromTokens splits at single characters, so splitting at CR and LF directly would add an
        // empty token for each pair. Each pair is first turned into one character that the values
        // do not contain. Eight keys then give eight lines, as the file does not end with a line
        // end.
        auto lines = juce::StringArray::fromTokens (text.replace ("\r\n", "\x01"), "\x01", {});
        EXPECT_EQ (lines.size(), 8);
        EXPECT_TRUE (lines.contains (row.expectedLine));
    }
}

// Reading strips blanks and enclosing quotes, so saving has to protect values that carry their
// own. Written bare, " /music/loops " would come back without its blanks and a lone double quote
// would come back empty.
TEST (Config, TextValuesReadBackExactlyAfterARestart)
{
    const juce::String values[] {
        " /music/loops ",
        "/music/loops ",
        "\t/music",
        "\"quoted\"",
        "\"",
        "\"\"",
        "\"half",
        "a \"b\" c",
        "   ",
        "",
        "plain",
    };

    for (const auto& value : values)
    {
        // The brackets make blanks at either end visible in the trace.
        SCOPED_TRACE ("[" + value + "]");
        ScopedTempHome home;
        {
            // This Config is gone at the end of the block, so the values can reach the next one
            // only through the file.
            Config config;
            config.theme = value;
            config.lastLoopFolder = value;
            config.lastSampleFolder = value;
            config.mediaExplorerFolders = value;
            config.saveConfig();
        }

        const Config restarted;
        EXPECT_EQ (restarted.theme, value);
        EXPECT_EQ (restarted.lastLoopFolder, value);
        EXPECT_EQ (restarted.lastSampleFolder, value);
        EXPECT_EQ (restarted.mediaExplorerFolders, value);
    }
}

// If the blank at the end were lost in saving or reading, the path would name a folder that does
// not exist, and the next start would fall back to the default cache folder.
TEST (Config, ACacheFolderWhoseNameEndsInABlankIsKept)
{
    ScopedTempHome home;
    const auto folder = velmorFolder (home).getChildFile ("my cache ");
    ASSERT_TRUE (folder.createDirectory());
    {
        Config config;
        config.cacheFolder = folder;
        config.saveConfig();
    }

    const Config restarted;
    EXPECT_EQ (restarted.cacheFolder, folder);
}

TEST (Config, ASaveCutShortLeavesNothingTheNextSaveKeeps)
{
    ScopedTempHome home;
    { Config first; }

    // What a save killed while writing leaves beside the file.
    const auto leftOver = velmorFolder (home).getChildFile (".config.ini.tmp");
    ASSERT_TRUE (leftOver.replaceWithText ("theme=Half written"));

    // The constructor's rewrite and the explicit save both run with the left-over in place, and it
    // must be gone after them.
    Config config;
    config.saveConfig();

    // Without the ignoreHiddenFiles flag the search lists dot files too, so a temporary such as
    // .config.ini.tmp would be counted. The cache folder is not, as only files are asked for.
    auto entries = velmorFolder (home).findChildFiles (juce::File::findFiles, false, "*");
    ASSERT_EQ (entries.size(), 1);
    EXPECT_EQ (entries[0], iniOf (home));
}

TEST (Config, SavingLeavesNoTemporaryFileBehind)
{
    ScopedTempHome home;
    Config config;

    for (int i = 0; i < 3; ++i)
    {
        config.lastSampleFolder = "/s" + juce::String (i);
        config.saveConfig();
    }

    auto entries = velmorFolder (home).findChildFiles (juce::File::findFiles, false, "*");
    ASSERT_EQ (entries.size(), 1);
    EXPECT_EQ (entries[0], iniOf (home));
    // The last round has i = 2, so the file must hold /s2, and the CR LF right behind it shows
    // that nothing follows the value on its line.
    EXPECT_TRUE (readBytes (iniOf (home)).contains ("lastSampleFolder=/s2\r\n"));
}
} // namespace
