/*
 * Checks the life of the media database inside a Context: a loader started on request reads the
 * file in the background and raises mediaDatabaseLoaded, and the end of the Context writes the
 * file back if something changed. Each Context under test therefore sits in its own block, and the
 * file is examined after that block. The Contexts share one application-data folder, so the
 * fixture deletes the file before and after each test.
 */
#include "state/Context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
/** The "mediadb.bin" of the Context's application-data folder, removed again at the end. */
class ContextMediaDatabase : public testing::Test
{
protected:
    void SetUp() override
    {
        const Context probe;   // makes the application-data folder
        dbFile = probe.config.appDataFolder.getChildFile (MediaDatabase::defaultFileName);
        dbFile.deleteFile();
    }

    void TearDown() override { dbFile.deleteFile(); }

    // Gives up after 1000 rounds of 10 ms, about ten seconds, so a loader that never finishes
    // fails the test instead of hanging it.
    static bool waitForLoad (const Context& ctx)
    {
        for (int i = 0; i < 1000 && ! ctx.mediaDatabaseLoaded.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        return ctx.mediaDatabaseLoaded.load();
    }

    static MediaDatabase::Record recordWithTempo (int bpm)
    {
        MediaDatabase::Record r;
        r.data.parsed = true;
        r.data.bpm = bpm;
        return r;
    }

    juce::File dbFile;
};

TEST_F (ContextMediaDatabase, LoadsAtStartAndSavesChangesAtTheEnd)
{
    {
        MediaDatabase earlier;
        earlier.store ("/s/a.wav", recordWithTempo (90));
        ASSERT_TRUE (earlier.save (dbFile));
    }

    {
        Context ctx;
        EXPECT_FALSE (ctx.mediaDatabaseLoaded.load());
        ctx.startMediaDatabaseLoader();
        ASSERT_TRUE (waitForLoad (ctx));

        MediaDatabase::Record r;
        ASSERT_TRUE (ctx.mediaDatabase.lookup (juce::File ("/s/a.wav"), r));
        EXPECT_EQ (r.data.bpm, 90);

        ctx.mediaDatabase.store ("/s/b.wav", recordWithTempo (128));
    }

    MediaDatabase after;
    after.loadFile (dbFile);
    MediaDatabase::Record r;
    EXPECT_EQ (after.getNumRecords(), 2u);
    ASSERT_TRUE (after.lookup (juce::File ("/s/b.wav"), r));
    EXPECT_EQ (r.data.bpm, 128);
}

TEST_F (ContextMediaDatabase, UnchangedDatabaseIsNotRewritten)
{
    {
        Context ctx;
        ctx.startMediaDatabaseLoader();
        ASSERT_TRUE (waitForLoad (ctx));
    }

    EXPECT_FALSE (dbFile.exists()) << "nothing changed, so nothing was written";

    {
        Context ctx;
        ctx.startMediaDatabaseLoader();
        ASSERT_TRUE (waitForLoad (ctx));
        // Marking a folder counts as a change even without a record, so this time the file is
        // written.
        ctx.mediaDatabase.markFolderScanned ("/s");
    }

    EXPECT_EQ (dbFile.getSize(), 16 + 4 + 2);
}

TEST_F (ContextMediaDatabase, TeardownRightAfterTheStartJoinsTheLoader)
{
    {
        MediaDatabase big;

        for (int i = 0; i < 20000; ++i)
            big.store ("/s/" + juce::String (i) + ".wav", recordWithTempo (100));

        ASSERT_TRUE (big.save (dbFile));
    }

    // There is no wait here, so the store and the teardown can overlap with the loading of the
    // 20000 records.
    for (int i = 0; i < 5; ++i)
    {
        Context ctx;
        ctx.startMediaDatabaseLoader();
        ctx.startMediaDatabaseLoader();   // a second call starts nothing
        ctx.mediaDatabase.store ("/s/extra.wav", recordWithTempo (110));
    }

    MediaDatabase after;
    after.loadFile (dbFile);
    // A teardown that saved a half-loaded table would leave fewer than 20000 records.
    EXPECT_GE (after.getNumRecords(), 20000u);
}
} // namespace
