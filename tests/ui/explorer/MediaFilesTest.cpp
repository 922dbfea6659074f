/*
 * Runs folder listing on small real files in temporary folders, and the path, name and sorting
 * rules on plain strings. One tree with a link cycle, a hidden file and unlisted types feeds both
 * the direct search and the scanner. The scanner tests start a scan, then either poll its finished
 * flag or stop it, and take resultsLock before reading results.
 */
#include "ui/explorer/MediaFiles.h"
#include "ui/explorer/MediaFolderScanner.h"

#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using velmor::test::TempFolder;

// The parent folder is made first because names such as sub/f.ogg need one. The content is not
// audio, so a file made here can be listed by its name alone.
void touch (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("x");
}

std::vector<juce::String> namesOf (const std::vector<juce::File>& files)
{
    std::vector<juce::String> names;

    for (const auto& f : files)
        names.push_back (f.getFileName());

    return names;
}

/** a.WAV, c.AIFF, d.aif, e.mp3, .hidden.wav, sub/f.ogg, B.caf and sub/loop -> .. (a link cycle). */
struct AudioTree
{
    // The link target is resolved from sub, so sub/loop leads back to the root of the tree. A
    // search that followed it blindly would meet a.WAV again as sub/loop/a.WAV.
    AudioTree()
    {
        for (const auto* name : { "a.WAV", "c.AIFF", "d.aif", "e.mp3", ".hidden.wav", "sub/f.ogg", "B.caf", "notes.txt" })
            touch (temp.getChildFile (name));

        ::symlink ("..", temp.getChildFile ("sub/loop").getFullPathName().toRawUTF8());
    }

    TempFolder temp;
};

TEST (MediaFiles, FindsListedAudioOnceThroughALinkCycleHiddenIncluded)
{
    AudioTree tree;
    auto files = MediaFiles::findAudioFiles (tree.temp.get());
    MediaFiles::sortByName (files);

    // Upper-cased names in code point order: ".HIDDEN.WAV" < "A.WAV" < "B.CAF" < "C.AIFF" < ...
    const std::vector<juce::String> expected { ".hidden.wav", "a.WAV", "B.caf", "c.AIFF", "d.aif", "f.ogg" };
    EXPECT_EQ (namesOf (files), expected);
}

TEST (MediaFiles, AStopRequestEndsTheListingWithNothing)
{
    AudioTree tree;
    int asked = 0;
    // The callback says stop from its third call on. The limit of 4 allows one further question
    // after that, and a stopped search returns no partial list.
    const auto files = MediaFiles::findAudioFiles (tree.temp.get(), [&asked] { return ++asked > 2; });
    EXPECT_TRUE (files.empty());
    EXPECT_LE (asked, 4);
}

TEST (MediaFiles, PathRules)
{
    struct Row
    {
        const char* what;
        const char* path;
        const char* folder;
        bool inside, atOrInside;
    };

    const Row rows[] {
        { "a file below", "/m/loops/a.wav", "/m/loops", true, true },
        { "the folder itself", "/m/loops", "/m/loops", false, true },
        { "a sibling sharing the prefix", "/m/loopsX/a.wav", "/m/loops", false, false },
        { "a folder given with its slash", "/m/loops/a.wav", "/m/loops/", true, true },
        { "letter case counts", "/m/Loops/a.wav", "/m/loops", false, false },
    };

    for (const auto& row : rows)
    {
        EXPECT_EQ (MediaFiles::liesInside (row.path, row.folder), row.inside) << row.what;
        EXPECT_EQ (MediaFiles::isAtOrInside (row.path, row.folder), row.atOrInside) << row.what;
    }

    for (const auto* name : { "x.wav", "X.WAV", "x.Ogg", "x.aif", "x.AIFF", "x.caf" })
        EXPECT_TRUE (MediaFiles::isListedAudioFile (name)) << name;

    // The last extension decides, it must match in full, and a bare "wav" without a dot does not
    // count.
    for (const auto* name : { "x.mp3", "x.flac", "wav", "x.wav.txt", "x.aiffx" })
        EXPECT_FALSE (MediaFiles::isListedAudioFile (name)) << name;
}

TEST (MediaFiles, SortUniqueListsEachPathOnceAndKeepsSameNamesTogether)
{
    // /r/b/kick.wav appears twice, so five entries become four. Names compare without case, or the
    // capital S of Snare would sort ahead of apple, and equal names are ordered by path.
    std::vector<juce::File> files { juce::File ("/r/b/kick.wav"), juce::File ("/r/a/Snare.wav"), juce::File ("/r/a/kick.wav"),
                                    juce::File ("/r/b/kick.wav"), juce::File ("/r/apple.wav") };
    MediaFiles::sortByNameUnique (files);

    ASSERT_EQ (files.size(), 4u);
    EXPECT_EQ (files[0].getFullPathName(), "/r/apple.wav");
    EXPECT_EQ (files[1].getFullPathName(), "/r/a/kick.wav");
    EXPECT_EQ (files[2].getFullPathName(), "/r/b/kick.wav");
    EXPECT_EQ (files[3].getFullPathName(), "/r/a/Snare.wav");
}

TEST (MediaFiles, ParseFolderTakesOnlyExistingAbsoluteFolders)
{
    TempFolder temp;
    touch (temp.getChildFile ("file.wav"));
    const auto base = temp.get().getFullPathName();

    // A closing slash and surrounding spaces are dropped, so these spellings give the same path. A
    // refused input comes back as an empty string.
    EXPECT_EQ (MediaFiles::parseFolder (base + "/"), base);
    EXPECT_EQ (MediaFiles::parseFolder ("  " + base + "  "), base);
    EXPECT_TRUE (MediaFiles::parseFolder (base + "/file.wav").isEmpty());
    EXPECT_TRUE (MediaFiles::parseFolder (base + "/missing").isEmpty());
    EXPECT_TRUE (MediaFiles::parseFolder ("relative/folder").isEmpty());
    EXPECT_TRUE (MediaFiles::parseFolder ("").isEmpty());
}

TEST (MediaFolderScanner, PublishesTheSortedFilesOfAllRootsThenFinishes)
{
    AudioTree tree;
    TempFolder other;
    touch (other.getChildFile ("Zap.wav"));

    MediaFolderScanner scanner;
    scanner.startScan (std::vector<juce::String> { tree.temp.get().getFullPathName(), other.get().getFullPathName(),
                                                   "/no/such/folder" });

    // Waits for at most 500 sleeps of 10 ms, about 5 seconds, so a scan that does not end fails
    // the test instead of hanging it.
    for (int i = 0; i < 500 && ! scanner.finished.load(); ++i)
        juce::Thread::sleep (10);

    ASSERT_TRUE (scanner.finished.load());
    EXPECT_FALSE (scanner.scanning.load());
    // Six files from the tree plus Zap.wav. The missing root adds nothing and does not keep the
    // scan from finishing.
    EXPECT_EQ (scanner.filesFound.load(), 7);

    const juce::ScopedLock sl (scanner.resultsLock);
    EXPECT_EQ (namesOf (scanner.results).back(), "Zap.wav");
    EXPECT_EQ (scanner.results.size(), 7u);
}

TEST (MediaFolderScanner, AStoppedScanPublishesNothing)
{
    TempFolder temp;

    for (int i = 0; i < 300; ++i)
        touch (temp.getChildFile ("d" + juce::String (i % 30) + "/f" + juce::String (i) + ".wav"));

    MediaFolderScanner scanner;
    scanner.startScan (temp.get().getFullPathName());
    scanner.stopScan();

    EXPECT_FALSE (scanner.scanning.load());

    // The scan may have completed before the stop reached it, and then its results are valid.
    // Empty results are required only if it did not finish.
    if (! scanner.finished.load())
    {
        const juce::ScopedLock sl (scanner.resultsLock);
        EXPECT_TRUE (scanner.results.empty());
    }
}
} // namespace
