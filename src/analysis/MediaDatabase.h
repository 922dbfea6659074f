#pragma once

#include "analysis/MediaExplorerFileData.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

/** The media explorer's memory: the analysis record of every audio file it has
    analysed, with the file's modification time, and the folders whose scan has
    finished. It persists in "mediadb.bin" in the application-data folder.

    File layout (all integers signed, little-endian; texts are UTF-8 bytes after
    their length in bytes, without terminator):
      header   magic 'VLDB' (0x564C4442), version 1, record count
      record   path, modTimeMs (int64), parsed (byte), icon, color, bpm, key, group,
               isLoop (byte), seconds (IEEE-754 bits as int64), name, type,
               128 overview bytes, error (byte), error text
      folders  count, then each folder path

    The reader accepts at most 10,000,000 records, paths and folders of 1 to 32,768
    bytes, keys of 1 to 255 bytes, names and error texts of 1 to 4,095 bytes and 1 to
    99,999 folders. The writer keeps to the same bounds (it cuts over-long texts and
    leaves out what the reader would refuse), so one odd entry never garbles the rest.

    Every operation takes the database's own mutex; they may be called from any
    thread. The loader holds the mutex for the whole read, so a lookup made before
    it has taken the lock finds nothing.
*/
class MediaDatabase
{
public:
    struct Record
    {
        MediaExplorerFileData data;
        int64_t modTimeMs = 0;     // file's modification time in ms since 1970, 0 when unknown
    };

    static constexpr const char* defaultFileName = "mediadb.bin";
    static constexpr int32_t magic = 0x564C4442;
    static constexpr int32_t version = 1;

    static constexpr uint32_t maxRecords = 10000000;
    static constexpr int maxPathBytes = 32768;
    static constexpr int maxKeyBytes = 255;
    static constexpr int maxTextBytes = 4095;
    static constexpr int maxFolders = 99999;

    MediaDatabase() = default;
    ~MediaDatabase() = default;

    //==============================================================================
    /** The start-up load: reads "mediadb.bin" in the given application-data folder.
        The file is remembered (so the first save creates it) whether or not it exists. */
    void load (const juce::File& appDataFolder);

    /** Reads the given database file. A missing file leaves the database as it is;
        a wrong magic, a version above 1 or an absurd record count loads nothing;
        a damaged record section keeps the records read so far. */
    void loadFile (const juce::File& databaseFile);

    /** Writes the whole database to `target`, or to the remembered file when `target`
        is a default File. Writes a ".tmp" sibling first and moves it over the target
        only when it was written completely; on any failure the old file stays and the
        database stays dirty. Returns true when the target was replaced. */
    bool save (const juce::File& target = {});

    //==============================================================================
    /** Copies the record stored under the file's full path into `out`; false (and
        `out` untouched) when there is none. */
    bool lookup (const juce::File& file, Record& out) const;

    /** Stores a record under a full path, replacing an earlier one. */
    void store (const juce::String& path, const Record& record);

    /** Notes that the scan of a folder has finished. */
    void markFolderScanned (const juce::String& folder);

    /** Forgets every record and every scanned folder. The emptied database counts as
        unchanged: nothing is written back unless something is stored again. */
    void clear();

    /** Forgets the scanned marks of `root` and of every folder below it; records stay. */
    void forgetScannedFolders (const juce::String& root);

    /** Number of records in each folder below the given roots, counting a file in its
        own folder and in every folder above it up to and including its root (the first
        root in the list that holds it). Records under no root are not counted. */
    std::map<juce::String, int> buildFolderCounts (const std::vector<juce::String>& roots) const;

    //==============================================================================
    /** The file's modification time as stored in records: ms since 1970, 0 when the
        file cannot be examined. */
    static int64_t modificationTimeMs (const juce::File& file);

    /** True when a stored record still describes the file: its time matches the
        file's, or the file cannot be examined and no time was stored. */
    static bool isCurrent (const Record& record, const juce::File& file);

    //==============================================================================
    bool isDirty() const;
    juce::File getFile() const;
    size_t getNumRecords() const;
    std::vector<juce::String> getScannedFolders() const;

private:
    bool writeTo (juce::OutputStream& out) const;

    mutable std::recursive_mutex mutex;
    std::unordered_map<std::string, Record> records;   // key: full path as UTF-8 bytes
    std::unordered_set<std::string> scannedFolders;
    juce::File file;
    bool dirty = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaDatabase)
};
