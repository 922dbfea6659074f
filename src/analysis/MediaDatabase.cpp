/*
 * Keeps the analysis results of sample files in memory, keyed by the bytes of their full path,
 * together with the folders already scanned, and carries both to and from one binary file. The
 * file has no field tags, so loadFile and writeTo must agree on every field, its order and its
 * limits. One mutex guards the records, the folders, the file path and the dirty flag; store and
 * the folder markings raise that flag, a successful save lowers it.
 */
#include "analysis/MediaDatabase.h"

#include "state/TextFromBytes.h"
#include "state/WholeFileWrite.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if JUCE_LINUX || JUCE_BSD
 #include <sys/stat.h>
#endif

namespace
{
using Lock = std::lock_guard<std::recursive_mutex>;

constexpr int writeBufferSize = 16384;
constexpr int readBufferSize = 16384;

// Keys are raw bytes from a file and need not be valid UTF-8; textFromBytes reads such bytes as
// Latin-1.
juce::String textFromKey (const std::string& key)
{
    return textFromBytes (key.data(), key.size());
}

std::string keyOf (const juce::String& text)
{
    return text.toStdString();
}

/** The UTF-8 bytes of a text, cut at a character boundary so they fit `maxBytes`. */
std::string utf8Within (const juce::String& text, int maxBytes)
{
    auto bytes = text.toStdString();

    if ((int) bytes.size() <= maxBytes)
        return bytes;

    // The text is longer than the limit here, so the byte at `cut` exists.
    auto cut = (size_t) maxBytes;

    // Bytes of the form 10xxxxxx continue a character. Stepping back until `cut` is at the start
    // of one keeps only whole characters: "aé" is 61 c3 a9, and with a limit of 2 the cut moves
    // from a9 to c3, leaving "a".
    while (cut > 0 && (static_cast<uint8_t> (bytes[cut]) & 0xc0) == 0x80)
        --cut;

    bytes.resize (cut);
    return bytes;
}

//==============================================================================
class Writer
{
public:
    explicit Writer (juce::OutputStream& s) : stream (s) {}

    // The write stands before `&& ok`, so it is still tried after a failure, while `ok` can never
    // return to true.
    void int32 (int32_t v)     { ok = stream.writeInt (v) && ok; }
    void int64 (int64_t v)     { ok = stream.writeInt64 (v) && ok; }
    void flag (bool v)         { ok = stream.writeByte (v ? 1 : 0) && ok; }

    void bytes (const void* data, size_t size)
    {
        if (size > 0)
            ok = stream.write (data, size) && ok;
    }

    // A byte count followed by the bytes, without a terminator; an empty text is just the count 0.
    void text (const std::string& utf8)
    {
        int32 ((int32_t) utf8.size());
        bytes (utf8.data(), utf8.size());
    }

    bool ok = true;

private:
    juce::OutputStream& stream;
};

//==============================================================================
/** Reads field by field; a field cut short by the end of the file reads as 0,
    false or what was there. */
class Reader
{
public:
    explicit Reader (juce::InputStream& s) : stream (s), total (s.getTotalLength()) {}

    bool atEnd() const    { return stream.getPosition() >= total; }

    // For callers that must tell a missing number from a stored 0; the overload without arguments
    // gives 0 for both.
    bool int32 (int32_t& v)
    {
        uint8_t b[4] {};

        if (stream.read (b, 4) != 4)
        {
            v = 0;
            return false;
        }

        v = (int32_t) juce::ByteOrder::littleEndianInt (b);
        return true;
    }

    int32_t int32()
    {
        int32_t v;
        int32 (v);
        return v;
    }

    int64_t int64()
    {
        uint8_t b[8] {};
        return stream.read (b, 8) == 8 ? (int64_t) juce::ByteOrder::littleEndianInt64 (b) : 0;
    }

    bool flag()
    {
        uint8_t b = 0;
        return stream.read (&b, 1) == 1 && b != 0;
    }

    /** Up to `size` bytes; fewer at the end of the file. */
    std::string bytes (int size)
    {
        // The whole size is allocated before reading, so callers check a length from the file
        // against its limit first.
        std::string result ((size_t) size, '\0');
        const auto got = stream.read (result.data(), size);
        // jmax turns a negative result of a failed read into an empty text.
        result.resize ((size_t) juce::jmax (0, got));
        return result;
    }

    /** A text whose length must lie within 1..maxBytes; any other length gives an
        empty text and takes no bytes. The text ends at its first zero byte. */
    juce::String text (int maxBytes)
    {
        const auto length = int32();

        // Empty texts are stored with length 0 and come back through this branch. For a length
        // above the limit the next field is read directly after the count, so the writer must
        // never exceed the limits.
        if (length < 1 || length > maxBytes)
            return {};

        const auto raw = bytes (length);
        return textFromBytes (raw.data(), std::strlen (raw.c_str()));
    }

    void into (uint8_t* dest, int size)
    {
        const auto got = stream.read (dest, size);

        // Clears what the read did not fill: with 30 of 100 bytes read, the last 70 become 0.
        if (got < size)
            std::memset (dest + juce::jmax (0, got), 0, (size_t) (size - juce::jmax (0, got)));
    }

private:
    juce::InputStream& stream;
    const int64_t total;
};

//==============================================================================
/** The folder above a path: the part before its last "/" ("/" for a folder at the
    top), empty when there is none. A trailing "/" is not a level of its own. */
juce::String parentOf (const juce::String& path)
{
    auto p = path;

    // "/a/b/" is treated as "/a/b" and gives "/a"; "/a" gives "/", and "/" gives an empty text,
    // which ends a climb through the parents. The length test keeps "/" itself from being
    // stripped.
    while (p.length() > 1 && p.endsWithChar ('/'))
        p = p.dropLastCharacters (1);

    const auto slash = p.lastIndexOfChar ('/');

    if (slash < 0 || p == "/")
        return {};

    return slash == 0 ? juce::String ("/") : p.substring (0, slash);
}

/** The prefix that paths below `folder` start with. */
juce::String belowPrefix (const juce::String& folder)
{
    return folder.endsWithChar ('/') ? folder : folder + "/";
}

bool isAtOrBelow (const juce::String& path, const juce::String& folder)
{
    // Comparing with the "/" appended keeps "/a/bc" from counting as below "/a/b".
    return path == folder || path.startsWith (belowPrefix (folder));
}
} // namespace

//==============================================================================
void MediaDatabase::load (const juce::File& appDataFolder)
{
    loadFile (appDataFolder.getChildFile (defaultFileName));
}

void MediaDatabase::loadFile (const juce::File& databaseFile)
{
    const Lock lock (mutex);
    // Remembered even if the file does not exist yet, so that a later save without a target
    // creates it there.
    file = databaseFile;

    if (! databaseFile.existsAsFile())
        return;

    juce::FileInputStream fileStream (databaseFile);

    if (! fileStream.openedOk())
        return;

    juce::BufferedInputStream stream (fileStream, readBufferSize);
    Reader in (stream);
    // Done only once the file is open: a missing or unreadable file leaves the records in memory
    // as they were.
    records.clear();

    int32_t value = 0;

    if (! in.int32 (value) || value != magic)
        return;

    // Refuses files of a later format version. The unsigned comparison also refuses a negative
    // number, which turns into a very large one.
    if (in.int32 (value) && (uint32_t) value > (uint32_t) version)
        return;

    const auto count = (uint32_t) in.int32();

    if (count > maxRecords)
        return;

    for (uint32_t i = 0; i < count; ++i)
    {
        // The count is only an upper bound. If the file ends early, the records read so far are
        // kept.
        if (in.atEnd())
            break;

        const auto pathLength = in.int32();

        // With a wrong length the start of the next record cannot be found, so reading records
        // stops here.
        if (pathLength < 1 || pathLength > maxPathBytes)
            break;

        auto path = in.bytes (pathLength);

        Record record;
        auto& d = record.data;
        // From here the order of the reads is the file format and mirrors writeTo; a field added
        // or moved on one side must change on the other.
        record.modTimeMs = in.int64();
        d.parsed = in.flag();
        d.icon = in.int32();
        d.color = in.int32();
        d.bpm = in.int32();
        d.key = in.text (maxKeyBytes);
        d.group = in.int32();
        d.isLoop = in.flag();
        // The double is stored as its 64 bits, so it comes back exactly.
        d.seconds = std::bit_cast<double> (in.int64());
        d.name = in.text (maxTextBytes);
        d.type = in.int32();
        in.into (d.overview.data(), (int) d.overview.size());
        d.error = in.flag();
        d.errorText = in.text (maxTextBytes);

        // A path cut off by the end of the file names nothing that could be saved.
        if (! path.empty())
            records.insert_or_assign (std::move (path), std::move (record));
    }

    // Reads as 0 when the file ends after the records, which leaves the folder list out.
    const auto folderCount = in.int32();

    if (folderCount >= 1 && folderCount <= maxFolders)
    {
        for (int i = 0; i < folderCount && ! in.atEnd(); ++i)
        {
            const auto length = in.int32();

            if (length < 1 || length > maxPathBytes)
                break;

            if (auto folder = in.bytes (length); ! folder.empty())
                scannedFolders.insert (std::move (folder));
        }
    }

    dirty = false;
}

//==============================================================================
bool MediaDatabase::writeTo (juce::OutputStream& stream) const
{
    Writer out (stream);

    // What the reader would refuse is left out, so it never ends the read early.
    std::vector<const std::pair<const std::string, Record>*> writable;
    // Selected before anything is written, because the count precedes the records and must match
    // them. The pointers lead into the map, which must not change until the loop below is done;
    // save holds the lock for that time.
    writable.reserve (records.size());

    for (const auto& entry : records)
        if (! entry.first.empty() && entry.first.size() <= (size_t) maxPathBytes && writable.size() < maxRecords)
            writable.push_back (&entry);

    out.int32 (magic);
    out.int32 (version);
    out.int32 ((int32_t) writable.size());

    for (const auto* entry : writable)
    {
        const auto& d = entry->second.data;

        out.text (entry->first);
        out.int64 (entry->second.modTimeMs);
        out.flag (d.parsed);
        out.int32 (d.icon);
        out.int32 (d.color);
        out.int32 (d.bpm);
        // Cut to the limit the reader applies: it would refuse a longer text without skipping its
        // bytes, and all fields after it would be misread.
        out.text (utf8Within (d.key, maxKeyBytes));
        out.int32 (d.group);
        out.flag (d.isLoop);
        out.int64 (std::bit_cast<int64_t> (d.seconds));
        out.text (utf8Within (d.name, maxTextBytes));
        out.int32 (d.type);
        out.bytes (d.overview.data(), d.overview.size());
        out.flag (d.error);
        out.text (utf8Within (d.errorText, maxTextBytes));
    }

    std::vector<const std::string*> folders;

    for (const auto& folder : scannedFolders)
        if (! folder.empty() && folder.size() <= (size_t) maxPathBytes && folders.size() < (size_t) maxFolders)
            folders.push_back (&folder);

    out.int32 ((int32_t) folders.size());

    for (const auto* folder : folders)
        out.text (*folder);

    return out.ok;
}

bool MediaDatabase::save (const juce::File& target)
{
    // Held until the file is replaced, so other threads using the database wait for the disk.
    const Lock lock (mutex);

    // An empty target means the file last loaded or saved.
    const auto destination = target != juce::File() ? target : file;

    if (destination == juce::File())
        return false;

    file = destination;

    // "<name>.tmp" beside the target, written whole, then renamed over it in one step.
    WholeFileWrite whole (destination, destination.getSiblingFile (destination.getFileName() + ".tmp"));
    {
        // The inner scope destroys the stream, and with it flushes its buffer, before commit puts
        // the file in place.
        auto out = whole.createStream (writeBufferSize);

        if (out == nullptr || ! writeTo (*out))
            return false;
    }

    // Each failure returns before the flag is cleared, so unsaved changes stay marked and can be
    // saved later.
    if (whole.commit().failed())
        return false;

    dirty = false;
    return true;
}

//==============================================================================
bool MediaDatabase::lookup (const juce::File& fileToFind, Record& out) const
{
    // The key is built outside the lock to keep the locked part short.
    const auto key = keyOf (fileToFind.getFullPathName());
    const Lock lock (mutex);

    const auto found = records.find (key);

    if (found == records.end())
        return false;

    // A copy, so it stays valid after the lock is released; on a miss `out` is left untouched.
    // Whether the record still fits the file is for isCurrent to tell.
    out = found->second;
    return true;
}

void MediaDatabase::store (const juce::String& path, const Record& record)
{
    auto key = keyOf (path);
    const Lock lock (mutex);
    records.insert_or_assign (std::move (key), record);
    dirty = true;
}

void MediaDatabase::markFolderScanned (const juce::String& folder)
{
    auto key = keyOf (folder);
    const Lock lock (mutex);
    scannedFolders.insert (std::move (key));
    dirty = true;
}

void MediaDatabase::clear()
{
    const Lock lock (mutex);
    // Empties memory only. The file on disk and its remembered path stay.
    records.clear();
    scannedFolders.clear();
    dirty = false;
}

void MediaDatabase::forgetScannedFolders (const juce::String& root)
{
    const Lock lock (mutex);

    for (auto it = scannedFolders.begin(); it != scannedFolders.end();)
    {
        // erase returns the next element, so the iterator moves on in just one of the two
        // branches. With root "/a" this drops "/a" and "/a/b" and keeps "/ab".
        if (isAtOrBelow (textFromKey (*it), root))
            it = scannedFolders.erase (it);
        else
            ++it;
    }

    dirty = true;
}

std::map<juce::String, int> MediaDatabase::buildFolderCounts (const std::vector<juce::String>& roots) const
{
    std::map<juce::String, int> counts;
    const Lock lock (mutex);

    for (const auto& entry : records)
    {
        const auto path = textFromKey (entry.first);
        // The first matching root in list order takes the record, so nested roots do not count it
        // twice.
        const auto root = std::find_if (roots.begin(), roots.end(), [&path] (const auto& r) { return isAtOrBelow (path, r); });

        if (root == roots.end())
            continue;

        // The walk stops at the root, and never climbs above it: not for a root
        // written with a trailing "/", nor for a record whose path is the root.
        const auto top = root->length() > 1 && root->endsWithChar ('/') ? root->trimCharactersAtEnd ("/") : *root;
        // A root of slashes only, such as "//", is trimmed to nothing and stands for "/".
        const auto topOrSlash = top.isEmpty() ? juce::String ("/") : top;

        // Adds the record to each folder from its own up to the root: with root "/s", "/s/a/k.wav"
        // adds one to "/s/a" and one to "/s".
        for (auto folder = parentOf (path); folder.isNotEmpty(); folder = parentOf (folder))
        {
            if (! isAtOrBelow (folder, topOrSlash))
                break;

            ++counts[folder];

            if (folder == topOrSlash)
                break;
        }
    }

    return counts;
}

//==============================================================================
int64_t MediaDatabase::modificationTimeMs (const juce::File& fileToExamine)
{
   #if JUCE_LINUX || JUCE_BSD
    struct stat info {};

    if (::stat (fileToExamine.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;

    // Whole milliseconds, the rest cut off: 5 s and 250999999 ns give 5250.
    return (int64_t) info.st_mtim.tv_sec * 1000 + (int64_t) info.st_mtim.tv_nsec / 1000000;
   #else
    return fileToExamine.exists() ? fileToExamine.getLastModificationTime().toMilliseconds() : 0;
   #endif
}

bool MediaDatabase::isCurrent (const Record& record, const juce::File& fileToCheck)
{
    // Equality rather than "not newer", so a file replaced by an older copy also counts as
    // changed.
    return record.modTimeMs == modificationTimeMs (fileToCheck);
}

//==============================================================================
bool MediaDatabase::isDirty() const
{
    const Lock lock (mutex);
    return dirty;
}

juce::File MediaDatabase::getFile() const
{
    const Lock lock (mutex);
    return file;
}

size_t MediaDatabase::getNumRecords() const
{
    const Lock lock (mutex);
    return records.size();
}

std::vector<juce::String> MediaDatabase::getScannedFolders() const
{
    const Lock lock (mutex);
    // Returns a copy, as the set may change once the lock is released.
    std::vector<juce::String> folders;

    for (const auto& folder : scannedFolders)
        folders.push_back (textFromKey (folder));

    return folders;
}
