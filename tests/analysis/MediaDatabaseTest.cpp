/*
 * Checks a store of analysis records, keyed by audio file path, together with its list of scanned
 * folders and its binary file. Most tests fill a database, save it, load the file into a second
 * one and compare; makeRecord and expectSameRecord supply and check the contents. Bytes writes
 * files by hand, so that damaged or foreign input can be tested without going through save. The
 * dirty flag runs through many of the tests: changes raise it, and a successful save or load
 * lowers it.
 */
#include "analysis/MediaDatabase.h"

#include "support/FileSizeLimit.h"
#include "support/TestHome.h"
#include "support/WrittenFiles.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace
{
using Record = MediaDatabase::Record;

/** A fresh folder of its own inside the test program's scratch home. */
class MediaDatabaseTest : public testing::Test
{
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its folder.
    void SetUp() override { ASSERT_TRUE (temp.get().isDirectory()); }

    juce::File dbFile() const { return folder.getChildFile ("mediadb.bin"); }

    velmor::test::TempFolder temp;
    // Refers to the path held by temp, so temp must stay declared above it: members are
    // initialised in order of declaration.
    const juce::File& folder = temp.get();
};

// The same seed gives an equal record, so a test can build the expected value again instead of
// keeping it. Seeds also switch the flags: even ones are loops, and multiples of 3 carry an error
// with its text.
Record makeRecord (int seed)
{
    Record r;
    auto& d = r.data;
    // Too large for 32 bits and not a whole second, so a time that is shortened or rounded on the
    // way does not compare equal.
    r.modTimeMs = 1700000000123 + seed;
    d.parsed = true;
    d.icon = 40 + seed;
    d.color = 3 + seed;
    d.bpm = 120 + seed;
    d.key = "C#m";
    d.group = 1 + seed % 8;
    d.isLoop = seed % 2 == 0;
    d.seconds = 7.741935 + seed / 3.0;
    d.name = juce::String::fromUTF8 ("BS C#m B\xc3\xa4ss");
    d.type = 17;
    d.error = seed % 3 == 0;
    d.errorText = d.error ? "File exceeds the 32-second limit and cannot be loaded." : "";

    // The cast keeps the low eight bits, so the values wrap: with seed 0, entry 40 is 280 - 256 =
    // 24.
    for (int i = 0; i < MediaExplorerFileData::overviewSize; ++i)
        d.overview[(size_t) i] = (uint8_t) (i * 7 + seed);

    return r;
}

void expectSameRecord (const Record& a, const Record& b)
{
    EXPECT_EQ (a.modTimeMs, b.modTimeMs);
    EXPECT_EQ (a.data.parsed, b.data.parsed);
    EXPECT_EQ (a.data.icon, b.data.icon);
    EXPECT_EQ (a.data.color, b.data.color);
    EXPECT_EQ (a.data.bpm, b.data.bpm);
    EXPECT_EQ (a.data.key, b.data.key);
    EXPECT_EQ (a.data.group, b.data.group);
    EXPECT_EQ (a.data.isLoop, b.data.isLoop);
    // Compares the bits, which is stricter than ==: it also tells 0.0 from -0.0.
    EXPECT_EQ (std::bit_cast<uint64_t> (a.data.seconds), std::bit_cast<uint64_t> (b.data.seconds));
    EXPECT_EQ (a.data.name, b.data.name);
    EXPECT_EQ (a.data.type, b.data.type);
    EXPECT_EQ (a.data.overview, b.data.overview);
    EXPECT_EQ (a.data.error, b.data.error);
    EXPECT_EQ (a.data.errorText, b.data.errorText);
}

/** Builds database files byte by byte. */
struct Bytes
{
    juce::MemoryOutputStream out;

    // The stream writes integers with the low byte first. The writers return *this so that a file
    // can be put together in one chained expression.
    Bytes& i32 (int32_t v)    { out.writeInt (v); return *this; }
    Bytes& i64 (int64_t v)    { out.writeInt64 (v); return *this; }
    Bytes& byte (int v)       { out.writeByte ((char) v); return *this; }
    Bytes& text (const char* t)
    {
        // A text is its length in bytes followed by the bytes, without a closing zero.
        i32 ((int32_t) std::strlen (t));
        out.write (t, std::strlen (t));
        return *this;
    }

    // Magic, version 1 and the record count. The count is not checked against what follows, so a
    // test can promise more records than it writes.
    Bytes& header (int count)  { return i32 (MediaDatabase::magic).i32 (1).i32 (count); }

    /** A whole record with the given path and tempo and plain values elsewhere. */
    Bytes& record (const char* path, int bpm)
    {
        // The order of these calls is the file layout and must match what loadFile reads. The last
        // i64 (0) is the length in seconds: a double of 0.0 has all its bits clear.
        text (path).i64 (5).byte (1).i32 (7).i32 (8).i32 (bpm).text ("Am").i32 (2).byte (0).i64 (0);
        text ("name").i32 (50);

        for (int i = 0; i < 128; ++i)
            byte (i);

        return byte (0).i32 (0);
    }

    // Returns void because ASSERT_TRUE needs that, so it cannot be part of a chain.
    void writeTo (const juce::File& f) { ASSERT_TRUE (f.replaceWithData (out.getData(), out.getDataSize())); }
};

//==============================================================================
TEST (MediaExplorerFileData, FreshRecordHasTheDefaults)
{
    const MediaExplorerFileData d;
    EXPECT_FALSE (d.parsed);
    EXPECT_EQ (d.icon, 17);
    EXPECT_EQ (d.color, 17);
    EXPECT_EQ (d.group, 1);
    EXPECT_TRUE (d.isLoop);
    EXPECT_EQ (d.bpm, 0);
    EXPECT_EQ (d.seconds, 0.0);
    EXPECT_EQ (d.type, 0);
    EXPECT_FALSE (d.error);
    EXPECT_TRUE (d.key.isEmpty() && d.name.isEmpty() && d.errorText.isEmpty());
    EXPECT_EQ (d.overview, (std::array<uint8_t, 128> {}));
    // One overview byte packs two values: 0x3a has 3 in its upper four bits, the loudness, and 10
    // in its lower four, the band.
    EXPECT_EQ (MediaExplorerFileData::loudnessOf (0x3a), 3);
    EXPECT_EQ (MediaExplorerFileData::bandOf (0x3a), 10);
}

TEST_F (MediaDatabaseTest, EmptyDatabaseIsSixteenBytes)
{
    MediaDatabase db;
    ASSERT_TRUE (db.save (dbFile()));

    juce::MemoryBlock written;
    ASSERT_TRUE (dbFile().loadFileAsData (written));

    // Four fields of four bytes, low byte first: the magic, version 1, no records and no folders.
    const uint8_t expected[] = { 0x42, 0x44, 0x4c, 0x56, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    // Asserted so that memcmp does not read past the end of a shorter file.
    ASSERT_EQ (written.getSize(), sizeof (expected));
    EXPECT_EQ (std::memcmp (written.getData(), expected, sizeof (expected)), 0);
    // A save goes through a temporary file beside the target, which must be gone once it has
    // succeeded.
    EXPECT_FALSE (folder.getChildFile ("mediadb.bin.tmp").exists());
}

TEST_F (MediaDatabaseTest, RoundTripKeepsEveryFieldAndFolder)
{
    MediaDatabase db;
    Record emptyTexts;                 // parsed false, all three texts empty
    // This sum differs from 0.3 in its last bits, so a length that is rounded when stored shows
    // up.
    emptyTexts.data.seconds = 0.1 + 0.2;

    for (int i = 0; i < 5; ++i)
        db.store ("/samples/loops/file " + juce::String (i) + ".wav", makeRecord (i));

    db.store ("/samples/empty.wav", emptyTexts);
    db.markFolderScanned ("/samples");
    db.markFolderScanned (juce::String::fromUTF8 ("/samples/\xc3\xa9t\xc3\xa9"));
    EXPECT_TRUE (db.isDirty());
    ASSERT_TRUE (db.save (dbFile()));
    EXPECT_FALSE (db.isDirty());

    MediaDatabase loaded;
    // load takes the folder and finds mediadb.bin in it, while loadFile takes the file itself.
    loaded.load (folder);
    EXPECT_EQ (loaded.getFile(), dbFile());
    EXPECT_FALSE (loaded.isDirty());
    ASSERT_EQ (loaded.getNumRecords(), 6u);

    for (int i = 0; i < 5; ++i)
    {
        Record r;
        ASSERT_TRUE (loaded.lookup (juce::File ("/samples/loops/file " + juce::String (i) + ".wav"), r));
        expectSameRecord (r, makeRecord (i));
    }

    Record r;
    ASSERT_TRUE (loaded.lookup (juce::File ("/samples/empty.wav"), r));
    expectSameRecord (r, emptyTexts);

    auto folders = loaded.getScannedFolders();
    // The order of the scanned folders is not part of what is tested, so they are sorted before
    // being compared by position.
    std::sort (folders.begin(), folders.end());
    ASSERT_EQ (folders.size(), 2u);
    EXPECT_EQ (folders[0], "/samples");
    EXPECT_EQ (folders[1], juce::String::fromUTF8 ("/samples/\xc3\xa9t\xc3\xa9"));

    // The second save goes to the remembered file.
    loaded.store ("/samples/new.wav", makeRecord (9));
    ASSERT_TRUE (loaded.save());
    MediaDatabase again;
    again.loadFile (dbFile());
    EXPECT_EQ (again.getNumRecords(), 7u);
}

TEST_F (MediaDatabaseTest, LookupFindsExactPathsOnlyAndLeavesOutAlone)
{
    MediaDatabase db;
    db.store ("/a/Kick.wav", makeRecord (1));

    // Filled with a different record first, so that a failed lookup which writes to out is
    // noticed.
    Record out = makeRecord (2);
    EXPECT_FALSE (db.lookup (juce::File ("/a/kick.wav"), out)) << "paths compare with their letter case";
    expectSameRecord (out, makeRecord (2));
    EXPECT_TRUE (db.lookup (juce::File ("/a/Kick.wav"), out));
    expectSameRecord (out, makeRecord (1));

    // Storing under a known path replaces the record, so the count stays 1.
    db.store ("/a/Kick.wav", makeRecord (3));
    EXPECT_EQ (db.getNumRecords(), 1u);
    EXPECT_TRUE (db.lookup (juce::File ("/a/Kick.wav"), out));
    expectSameRecord (out, makeRecord (3));
}

TEST_F (MediaDatabaseTest, ClearForgetsEverythingAndLeavesNothingToWriteBack)
{
    MediaDatabase db;
    db.load (folder);
    db.store ("/a/Kick.wav", makeRecord (1));
    db.markFolderScanned ("/a");
    ASSERT_TRUE (db.isDirty());

    db.clear();
    Record out;
    EXPECT_EQ (db.getNumRecords(), 0u);
    EXPECT_TRUE (db.getScannedFolders().empty());
    EXPECT_FALSE (db.lookup (juce::File ("/a/Kick.wav"), out));
    // Dropping records is not a change to be saved: the flag is down although the database held
    // unsaved data before clear.
    EXPECT_FALSE (db.isDirty());
    EXPECT_EQ (db.getFile(), dbFile()) << "a later save still goes to the same file";
}

TEST_F (MediaDatabaseTest, DuplicatePathInTheFileKeepsTheLaterRecord)
{
    Bytes b;
    // The header counts both records, but they share a path and end up as one. The closing 0 is
    // the folder count.
    b.header (2).record ("/x/a.wav", 90).record ("/x/a.wav", 140).i32 (0);
    b.writeTo (dbFile());

    MediaDatabase db;
    db.loadFile (dbFile());
    Record r;
    ASSERT_EQ (db.getNumRecords(), 1u);
    ASSERT_TRUE (db.lookup (juce::File ("/x/a.wav"), r));
    EXPECT_EQ (r.data.bpm, 140);
}

TEST_F (MediaDatabaseTest, TruncatedFileKeepsWhatWasRead)
{
    MediaDatabase db;
    db.store ("/s/one.wav", makeRecord (1));
    db.markFolderScanned ("/s");
    ASSERT_TRUE (db.save (dbFile()));

    juce::MemoryBlock whole;
    ASSERT_TRUE (dbFile().loadFileAsData (whole));

    // Cut inside the record, right after the tempo field: the fields read so far stay,
    // the rest reads as 0, false or empty, and there are no folders.
    const size_t upToBpm = 12 + 4 + 10 + 8 + 1 + 4 + 4 + 4;
    // Keeps 47 bytes: 12 of header, 4 for the path length, 10 for "/s/one.wav", 8 for the time, 1
    // for parsed, and 4 each for icon, colour and tempo.
    ASSERT_TRUE (dbFile().replaceWithData (whole.getData(), upToBpm));

    MediaDatabase cut;
    cut.loadFile (dbFile());
    Record r;
    ASSERT_TRUE (cut.lookup (juce::File ("/s/one.wav"), r));
    EXPECT_EQ (r.modTimeMs, makeRecord (1).modTimeMs);
    EXPECT_EQ (r.data.bpm, 121);
    // A fresh record has group 1 and isLoop true, so 0 and false show that missing fields do not
    // keep their defaults.
    EXPECT_EQ (r.data.group, 0);
    EXPECT_FALSE (r.data.isLoop);
    EXPECT_TRUE (r.data.key.isEmpty() && r.data.name.isEmpty());
    EXPECT_EQ (r.data.overview, (std::array<uint8_t, 128> {}));
    EXPECT_TRUE (cut.getScannedFolders().empty());

    // A file that ends right after a path length holds no record.
    Bytes lengthOnly;
    // The header promises 4096 records and the length 16 bytes of path, but neither follows; no
    // empty record may be made up for them.
    lengthOnly.header (4096).i32 (16);
    lengthOnly.writeTo (dbFile());
    MediaDatabase empty;
    empty.loadFile (dbFile());
    EXPECT_EQ (empty.getNumRecords(), 0u);

    // Every cut of the file loads without harm and never invents a record.
    for (size_t size = 0; size <= whole.getSize(); ++size)
    {
        ASSERT_TRUE (dbFile().replaceWithData (whole.getData(), size));
        MediaDatabase partial;
        partial.loadFile (dbFile());
        EXPECT_LE (partial.getNumRecords(), 1u) << size;
        EXPECT_LE (partial.getScannedFolders().size(), 1u) << size;
    }
}

TEST_F (MediaDatabaseTest, FilesThatAreNotDatabasesLoadNothing)
{
    struct Case
    {
        const char* what;
        int32_t magic, version;
        uint32_t count;
    };

    // The wrong magic is the right one with its four bytes in reverse order. Version -1, read
    // without a sign, is 4294967295 and so counts as newer than 1.
    const std::vector<Case> cases {
        { "wrong magic", 0x42444c56, 1, 1 },
        { "newer version", MediaDatabase::magic, 2, 1 },
        { "negative version reads as a huge one", MediaDatabase::magic, -1, 1 },
        { "absurd record count", MediaDatabase::magic, 1, 10000001 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Bytes b;
        // A sound record and a folder count follow the header in each case, so the header alone is
        // the reason for refusal.
        b.i32 (c.magic).i32 (c.version).i32 ((int32_t) c.count).record ("/x/a.wav", 90).i32 (0);
        b.writeTo (dbFile());

        MediaDatabase db;
        // Makes the database dirty and non-empty before the load, to show that a refused file
        // still empties the records.
        db.store ("/kept/while/dirty.wav", makeRecord (0));
        db.loadFile (dbFile());
        EXPECT_EQ (db.getNumRecords(), 0u);
        EXPECT_TRUE (db.isDirty()) << "a refused file leaves the dirty flag alone";
    }

    // A file that ends right after the magic is an empty database.
    Bytes magicOnly;
    magicOnly.i32 (MediaDatabase::magic);
    magicOnly.writeTo (dbFile());
    MediaDatabase db;
    // Unlike a refused file, this one counts as loaded: the record stored here is dropped, and the
    // dirty flag goes down with it.
    db.store ("/x.wav", makeRecord (0));
    db.loadFile (dbFile());
    EXPECT_EQ (db.getNumRecords(), 0u);
    EXPECT_FALSE (db.isDirty());

    // A missing file keeps its name, so the first save creates it.
    MediaDatabase fresh;
    fresh.load (folder.getChildFile ("nothing-here"));
    EXPECT_EQ (fresh.getFile(), folder.getChildFile ("nothing-here").getChildFile ("mediadb.bin"));
    EXPECT_EQ (fresh.getNumRecords(), 0u);
}

TEST_F (MediaDatabaseTest, DamagedRecordSectionKeepsEarlierRecordsAndReadsTheFolders)
{
    Bytes b;
    // The header promises three records, but only one comes before the end mark.
    b.header (3).record ("/x/a.wav", 90).i32 (0);  // a path length of 0 ends the records
    b.i32 (1).text ("/x");
    b.writeTo (dbFile());

    MediaDatabase db;
    db.loadFile (dbFile());
    EXPECT_EQ (db.getNumRecords(), 1u);
    // The folder count is read right after the bad length: here it is the 1 written above.
    ASSERT_EQ (db.getScannedFolders().size(), 1u);
    EXPECT_EQ (db.getScannedFolders()[0], "/x");
}

TEST_F (MediaDatabaseTest, OverlongTextsAreCutSoLaterRecordsSurvive)
{
    MediaDatabase db;
    auto longName = makeRecord (1);
    // Each character takes three bytes, so a cut at a fixed byte count could fall inside one.
    longName.data.name = juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x82\xac"), 2000);   // 6000 bytes
    longName.data.key = juce::String::repeatedString ("k", 300);
    longName.data.errorText = juce::String::repeatedString ("e", 5000);

    db.store ("/a/long.wav", longName);

    for (int i = 0; i < 20; ++i)
        db.store ("/a/after" + juce::String (i) + ".wav", makeRecord (i));

    // Save leaves this record out altogether, as a shortened path would name another file. That
    // makes 21 loaded records out of 22 stored.
    db.store ("/" + juce::String::repeatedString ("p", 40000) + ".wav", makeRecord (0));   // no reader takes it
    db.markFolderScanned ("/a");
    ASSERT_TRUE (db.save (dbFile()));

    MediaDatabase loaded;
    loaded.loadFile (dbFile());
    EXPECT_EQ (loaded.getNumRecords(), 21u);
    EXPECT_EQ (loaded.getScannedFolders().size(), 1u);

    Record r;
    ASSERT_TRUE (loaded.lookup (juce::File ("/a/long.wav"), r));
    // The limit is 4095 bytes, less whatever part of a character is left over. 4095 % 3 is 0, so
    // all 4095 bytes stay, which is 1365 characters.
    EXPECT_EQ (r.data.name.getNumBytesAsUTF8(), 4095u - 4095u % 3u) << "cut at a character boundary";
    EXPECT_TRUE (longName.data.name.startsWith (r.data.name));
    EXPECT_EQ (r.data.key.length(), 255);
    EXPECT_EQ (r.data.errorText.length(), 4095);
    // type is stored after the name, so it reads correctly only if the written length matches the
    // shortened text.
    EXPECT_EQ (r.data.type, longName.data.type);

    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE (loaded.lookup (juce::File ("/a/after" + juce::String (i) + ".wav"), r));
        expectSameRecord (r, makeRecord (i));
    }
}

TEST_F (MediaDatabaseTest, FailedWriteKeepsTheOldFileAndTheDirtyFlag)
{
    MediaDatabase db;
    db.store ("/a/one.wav", makeRecord (1));
    ASSERT_TRUE (db.save (dbFile()));
    juce::MemoryBlock before;
    ASSERT_TRUE (dbFile().loadFileAsData (before));

    // Gives the database something unsaved, so that the file on disk and the records in memory
    // differ during the failures below.
    db.store ("/a/two.wav", makeRecord (2));

    // The temporary file cannot be made: a folder is in its way.
    ASSERT_TRUE (folder.getChildFile ("mediadb.bin.tmp").createDirectory());
    EXPECT_FALSE (db.save());
    EXPECT_TRUE (db.isDirty());
    juce::MemoryBlock after;
    ASSERT_TRUE (dbFile().loadFileAsData (after));
    EXPECT_EQ (after, before);
    // The name is needed again further down, where a stale temporary file is put in the same
    // place.
    ASSERT_TRUE (folder.getChildFile ("mediadb.bin.tmp").deleteRecursively());

    // The target is a folder: the finished file cannot take its place.
    const auto folderTarget = folder.getChildFile ("taken");
    // The inner folder lets the test see that the failed save has not removed or emptied the
    // target.
    ASSERT_TRUE (folderTarget.getChildFile ("inside").createDirectory());
    EXPECT_FALSE (db.save (folderTarget));
    EXPECT_TRUE (db.isDirty());
    EXPECT_TRUE (folderTarget.getChildFile ("inside").isDirectory());
    EXPECT_FALSE (folder.getChildFile ("taken.tmp").exists()) << "no temporary file is left behind";

    // The folder of the target is missing.
    EXPECT_FALSE (db.save (folder.getChildFile ("missing").getChildFile ("mediadb.bin")));
    EXPECT_TRUE (db.isDirty());

    // Without any file name nothing is written.
    MediaDatabase unnamed;
    unnamed.store ("/a.wav", makeRecord (0));
    EXPECT_FALSE (unnamed.save());
    EXPECT_TRUE (unnamed.isDirty());

    // A stale temporary file from an earlier run is overwritten, not appended to.
    ASSERT_TRUE (folder.getChildFile ("mediadb.bin.tmp").replaceWithText (juce::String::repeatedString ("x", 100000)));
    // The old 100000 bytes are far more than two records need, so the size check below fails if
    // any tail of them stays.
    ASSERT_TRUE (db.save (dbFile()));
    MediaDatabase reloaded;
    reloaded.loadFile (dbFile());
    EXPECT_EQ (reloaded.getNumRecords(), 2u);
    EXPECT_LT (dbFile().getSize(), 100000);
}

// A disk that fills in the last bytes the stream holds until it is closed.
TEST_F (MediaDatabaseTest, ASaveTheDiskCutsShortKeepsTheOldFileAndTheDirtyFlag)
{
    MediaDatabase db;
    db.store ("/a/one.wav", makeRecord (1));
    ASSERT_TRUE (db.save (dbFile()));
    const auto before = velmor::test::fileBytes (dbFile());

    for (int i = 0; i < 200; ++i)
        db.store ("/a/more" + juce::String (i) + ".wav", makeRecord (i));

    // Saves to another file to learn the exact size. It must be deleted again, because the folder
    // listing below expects mediadb.bin alone.
    ASSERT_TRUE (db.save (folder.getChildFile ("measured.bin")));
    const auto size = (rlim_t) folder.getChildFile ("measured.bin").getSize();
    ASSERT_TRUE (folder.getChildFile ("measured.bin").deleteFile());
    // The measuring save lowered the dirty flag. Storing an equal record raises it again without
    // changing the size, so the limits below still fit.
    db.store ("/a/one.wav", makeRecord (1));   // unsaved again, the same size

    // One byte short fails at the very end of the writing, 1000 bytes short somewhat earlier.
    for (const auto limit : { size - 1, size - 1000 })
    {
        {
            // Lives in a block of its own, so that the limit has ended before the checks and the
            // next save.
            velmor::test::FileSizeLimit full (limit);
            // Without a working limit the save would succeed, and the test would say nothing about
            // a full disk.
            ASSERT_TRUE (full.active);
            EXPECT_FALSE (db.save (dbFile()));
        }

        EXPECT_TRUE (db.isDirty());
        EXPECT_TRUE (velmor::test::fileBytes (dbFile()) == before);
        EXPECT_EQ (velmor::test::folderListing (folder), juce::StringArray ("mediadb.bin")) << "no temporary is left";
    }

    // After the failures the same database still saves to the same file.
    ASSERT_TRUE (db.save (dbFile()));
    EXPECT_FALSE (db.isDirty());
}

TEST (MediaDatabaseFolders, CountsClimbToTheFirstMatchingRoot)
{
    MediaDatabase db;

    // Empty records are enough, since the counts depend on the paths alone.
    for (const auto* path : { "/a/b/c/x.wav", "/a/b/y.wav", "/ab/x.wav", "/a/z.wav", "/elsewhere/q.wav" })
        db.store (path, {});

    struct Case
    {
        const char* what;
        std::vector<juce::String> roots;
        std::map<juce::String, int> expected;
    };

    // A file counts for its own folder and for each one above it up to the matching root. With
    // "/a" first, x.wav counts for /a/b/c, /a/b and /a, y.wav for /a/b and /a, z.wav for /a: 1, 2
    // and 3. A file below none of the roots adds nothing.
    const std::vector<Case> cases {
        { "first matching root wins", { "/a", "/a/b" }, { { "/a/b/c", 1 }, { "/a/b", 2 }, { "/a", 3 } } },
        { "a deeper root alone", { "/a/b" }, { { "/a/b/c", 1 }, { "/a/b", 2 } } },
        { "/ab is not below /a", { "/ab" }, { { "/ab", 1 } } },
        { "a trailing '/' on the root still ends the walk at the root", { "/a/b/" }, { { "/a/b/c", 1 }, { "/a/b", 2 } } },
        { "the top of the file system as root", { "/" },
          { { "/a/b/c", 1 }, { "/a/b", 2 }, { "/a", 3 }, { "/ab", 1 }, { "/elsewhere", 1 }, { "/", 5 } } },
        { "no root, no counts", {}, {} },
        { "a root equal to a file's path counts nothing above it", { "/a/z.wav" }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Comparing whole maps also catches folders that should not have been counted.
        EXPECT_EQ (db.buildFolderCounts (c.roots), c.expected);
    }
}

TEST (MediaDatabaseFolders, ForgettingARootKeepsNeighboursAndRecords)
{
    MediaDatabase db;
    db.store ("/a/b/x.wav", {});

    for (const auto* f : { "/a", "/a/b", "/ab", "/c" })
        db.markFolderScanned (f);

    // Drops "/a" and "/a/b" but not "/ab", which shares the letters and not the folder. The record
    // below "/a" stays.
    db.forgetScannedFolders ("/a");
    auto folders = db.getScannedFolders();
    std::sort (folders.begin(), folders.end());
    EXPECT_EQ (folders, (std::vector<juce::String> { "/ab", "/c" }));
    EXPECT_EQ (db.getNumRecords(), 1u);
    EXPECT_TRUE (db.isDirty());

    db.forgetScannedFolders ("/c/");
    folders = db.getScannedFolders();
    std::sort (folders.begin(), folders.end());
    EXPECT_EQ (folders, (std::vector<juce::String> { "/ab", "/c" })) << "'/c/' forgets what lies below it, not '/c'";
}

TEST_F (MediaDatabaseTest, RecordsAreCurrentWhileTheFileIsUnchanged)
{
    const auto audio = folder.getChildFile ("a.wav");
    // The content need not be audio, because only the modification time is looked at.
    ASSERT_TRUE (audio.replaceWithText ("x"));

    Record r;
    r.modTimeMs = MediaDatabase::modificationTimeMs (audio);
    EXPECT_GT (r.modTimeMs, 0);
    EXPECT_TRUE (MediaDatabase::isCurrent (r, audio));

    // A step of five seconds shows even where a file system keeps times coarsely.
    ASSERT_TRUE (audio.setLastModificationTime (juce::Time (r.modTimeMs + 5000)));
    EXPECT_FALSE (MediaDatabase::isCurrent (r, audio));

    const auto gone = folder.getChildFile ("gone.wav");
    EXPECT_EQ (MediaDatabase::modificationTimeMs (gone), 0);
    EXPECT_FALSE (MediaDatabase::isCurrent (r, gone));
    // A missing file has time 0, and a fresh record counts as current for it, so isCurrent does
    // not tell whether the file exists.
    EXPECT_TRUE (MediaDatabase::isCurrent (Record {}, gone));
}
} // namespace
