#include "SampleFixtures.h"

#include "samples/DecodeLimits.h"
#include "samples/MetadataWriter.h"
#include "samples/TaggedFile.h"
#include "support/FileSizeLimit.h"
#include "support/HostileHeaders.h"
#include "support/WrittenFiles.h"

#include <gtest/gtest.h>

#include <taglib/id3v2tag.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmor::test;
using namespace velmor::test::bytes;

namespace metadata_writer_whole_test
{

namespace
{

const char* const taggable[] { ".wav", ".aif", ".flac", ".ogg" };

/** A second of a stereo sine in the format the extension names. */
juce::File sound (const juce::File& file, double frequency = 330.0, int frames = 44100)
{
    return writeAudio (file, 2, 44100.0, frames, sine (frequency, 44100.0), {}, 16);
}

/** What the loader makes of a file: its frames and the description it reads. */
struct Loaded
{
    int frames = 0;
    juce::String description;
};

Loaded load (const juce::File& file)
{
    LoaderRig rig;

    if (! rig.loader.loadFileFromDisk (file.getFullPathName(), 600, {}, false))
        return {};

    const auto* buffer = rig.bufferOf (600);
    return { buffer->length, buffer->embeddedData };
}

/** Sets a hook of the writer for the scope. */
template <typename Hook>
class ScopedHook
{
public:
    ScopedHook (Hook& h, Hook value) : hook (h), previous (h) { hook = std::move (value); }
    ~ScopedHook() { hook = previous; }

private:
    Hook& hook;
    Hook previous;
};

/** A version 2.4 frame whose size is a plain number, as some players write them. */
juce::MemoryBlock plainSizedFrame (const char* id, const juce::MemoryBlock& body)
{
    return join ({ text (id), be32 ((juce::uint32) body.getSize()), zeros (2), body });
}

/** A short AIFF form with the ID3 chunk given after its sound. */
juce::MemoryBlock aiffWithTag (const juce::MemoryBlock& tag)
{
    return formFile (join ({ aiffChunk ("COMM", aiffCommonBody (1, 400, 16)), aiffChunk ("SSND", join ({ zeros (8), filled (800, 0x11) })),
                             aiffChunk ("ID3 ", tag) }));
}

/** The body of the AIFF form's first ID3 chunk. */
juce::MemoryBlock id3ChunkOf (const juce::MemoryBlock& form)
{
    const auto* bytes = static_cast<const juce::uint8*> (form.getData());

    for (size_t at = 12; at + 8 <= form.getSize();)
    {
        const auto size = juce::ByteOrder::bigEndianInt (bytes + at + 4);

        if (std::memcmp (bytes + at, "ID3 ", 4) == 0)
            return { bytes + at + 8, std::min<size_t> (size, form.getSize() - at - 8) };

        at += 8 + size + (size & 1);
    }

    return {};
}

/** The TagLib text of an ID3 frame of a file, empty when it reads none. */
juce::String id3Text (const juce::File& file, const char* id)
{
    const TaggedFile tagged (file, false);
    const auto* tag = tagged.id3Tag();

    if (tag == nullptr || tag->frameListMap()[id].isEmpty())
        return {};

    return juce::String::fromUTF8 (tag->frameListMap()[id].front()->toString().toCString (true));
}

} // namespace

//==============================================================================
// A disk that fills while the tagged copy is written: the copy, TagLib's edit of it or the last
// buffered bytes. Nothing is replaced, the failure is said, and no temporary is left.
TEST (MetadataWriterWhole, ATagWriteCutShortByAFullDiskLeavesTheFileAsItWas)
{
    TempFolder folder;

    for (const auto* extension : taggable)
    {
        const auto file = sound (folder / (juce::String ("take") + extension));
        const auto original = fileBytes (file);
        const auto loaded = load (file);
        ASSERT_GT (loaded.frames, 0);

        // The size the tagged file takes, from a write into a copy.
        const auto copy = folder / (juce::String ("reference") + extension);
        ASSERT_TRUE (file.copyFileTo (copy));
        ASSERT_EQ (MetadataWriter::writeMetadata (copy.getFullPathName(), grooveLoop(), true), "");
        const auto tagged = copy.getSize();
        copy.deleteFile();

        for (const auto limit : { (juce::int64) 4096, (juce::int64) original.getSize() / 2, std::min<juce::int64> ((juce::int64) original.getSize(), tagged) - 1,
                                  tagged - 1 })
        {
            SCOPED_TRACE (juce::String (extension) + ", a disk that holds " + juce::String (limit) + " of the " + juce::String (tagged) + " bytes");
            juce::String result;

            {
                FileSizeLimit full ((rlim_t) limit);
                ASSERT_TRUE (full.active);
                result = MetadataWriter::writeMetadata (file.getFullPathName(), grooveLoop(), true);
            }

            EXPECT_EQ (result, "Failed to write audio data: The file is larger than the system allows");
            EXPECT_TRUE (fileBytes (file) == original) << "the sample is byte-identical";
            EXPECT_EQ (load (file).frames, loaded.frames);
            EXPECT_EQ (folderListing (folder.get()), juce::StringArray (file.getFileName())) << "no temporary file is left";
        }

        file.deleteFile();
    }
}

// Another program moves a newer take over the sample while its tags are written (a copy from a
// recorder, a sync): the newer take is kept and the write says so.
TEST (MetadataWriterWhole, ASampleChangedByAnotherProgramDuringTheWriteIsKept)
{
    TempFolder folder;

    struct Change
    {
        const char* what;
        std::function<void (const juce::File& file, const juce::File& newer)> make;
    };

    const Change changes[] {
        { "a newer take moved over it", [] (const juce::File& file, const juce::File& newer) { ASSERT_TRUE (newer.moveFileTo (file)); } },
        { "written again in place", [] (const juce::File& file, const juce::File& newer)
          {
              const auto bytes = fileBytes (newer);
              juce::FileOutputStream out (file);
              ASSERT_TRUE (out.openedOk());
              out.setPosition (0);
              out.truncate();
              out.write (bytes.getData(), bytes.getSize());
              newer.deleteFile();
          } },
    };

    for (const auto* extension : taggable)
    {
        for (const auto& change : changes)
        {
            SCOPED_TRACE (juce::String (extension) + ": " + change.what);
            const auto file = sound (folder / (juce::String ("take") + extension));
            const auto newer = sound (folder / (juce::String ("newer") + extension), 550.0, 30000);
            const auto newerBytes = fileBytes (newer);

            juce::String result;

            {
                const ScopedHook<std::function<void (const juce::File&)>> hook (MetadataWriter::beforeReplace,
                                                                                [&] (const juce::File&) { change.make (file, newer); });
                result = MetadataWriter::writeMetadata (file.getFullPathName(), grooveLoop(), true);
            }

            EXPECT_EQ (result, "The file was changed by another program while its tags were written: " + file.getFullPathName());
            EXPECT_TRUE (fileBytes (file) == newerBytes) << "the newer take is kept";
            EXPECT_EQ (load (file).frames, 30000);
            EXPECT_EQ (folderListing (folder.get()), juce::StringArray (file.getFileName())) << "no temporary file is left";
            file.deleteFile();
        }
    }
}

// The copy is read back as the loader will read it before it replaces the sample: a tag that
// would leave the file's tags beyond the reader's limit, or an edit a reader would take another
// way, is refused or made so that it reads back, and a second write changes nothing.
TEST (MetadataWriterWhole, WhatAWriteLeavesReadsBackAsItWasWritten)
{
    TempFolder folder;
    const auto file = folder / "take.aif";
    const auto description = MetadataWriter::buildDescription (grooveLoop(), true);
    const auto size = (juce::uint32) (1 + 11 + 1 + description.getNumBytesAsUTF8());   // the description frame's body
    ASSERT_GT (size, 127u);

    // A tag just under the limit: the new description would take it, and the headers TagLib reads
    // on its way, beyond.
    {
        const auto limit = (size_t) DecodeLimits::maxTagBytes;
        const auto title = frameOf (4, "TIT2", textBody ("Title"));
        const auto tag = tagOf (4, 0, join ({ title, zeros (limit - 120 - 10 - title.getSize()) }));
        const auto bytes = aiffWithTag (tag);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        ASSERT_EQ (id3Text (file, "TIT2"), "Title") << "the tag is read";

        EXPECT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), grooveLoop(), true), "Tags too large to rewrite: " + file.getFullPathName());
        EXPECT_TRUE (fileBytes (file) == bytes);
        EXPECT_EQ (id3Text (file, "TIT2"), "Title");
    }

    // A version 2.4 tag of bytes no reader takes for a frame, where TagLib, taking the size of the
    // frame before them as a plain number, would land on what looks like one: the new frame's size
    // is written in the form it reads back.
    {
        const auto safe = syncSafe (size);
        const auto plain = juce::ByteOrder::bigEndianInt (safe.getData());
        auto junk = filled (plain - size + 32, 'a');
        junk.copyFrom ("TALB", (int) (plain - size), 4);
        const auto bytes = aiffWithTag (tagOf (4, 0, junk));
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        ASSERT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), grooveLoop(), true), "");
        EXPECT_EQ (load (file).description, description);
        const auto once = fileBytes (file);
        EXPECT_GE (id3ChunkOf (once).getSize(), junk.getSize() + size) << "the bytes after the frame are kept";

        ASSERT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), grooveLoop(), true), "");
        EXPECT_TRUE (fileBytes (file) == once) << "a second write changes nothing";
    }

    // Frames whose sizes are plain numbers (as some players write version 2.4 tags): the new
    // frame's size is one too, so that readers taking one form for the whole tag read every frame.
    // Frames of seven bits a byte get one of those.
    for (const bool plainFrames : { true, false })
    {
        SCOPED_TRACE (plainFrames ? "plain sizes" : "sizes of seven bits a byte");
        const auto albumBody = textBody (std::string (299, 'a').c_str());
        const auto album = plainFrames ? plainSizedFrame ("TALB", albumBody) : frameOf (4, "TALB", albumBody);
        const auto bytes = aiffWithTag (tagOf (4, 0, join ({ album, frameOf (4, "TPE1", textBody ("Artist")), frameOf (4, "TIT2", textBody ("Title")), zeros (16) })));
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        ASSERT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), grooveLoop(), true), "");
        const auto chunk = id3ChunkOf (fileBytes (file));
        ASSERT_GE (chunk.getSize(), 20u);
        EXPECT_EQ (std::memcmp (static_cast<const char*> (chunk.getData()) + 10, "TXXX", 4), 0) << "the description comes first";
        const auto written = juce::MemoryBlock (static_cast<const char*> (chunk.getData()) + 14, 4);
        EXPECT_TRUE (written == (plainFrames ? be32 (size) : syncSafe (size))) << juce::String::toHexString (written.getData(), 4);
        EXPECT_EQ (id3Text (file, "TPE1"), "Artist");
        EXPECT_EQ (id3Text (file, "TIT2"), "Title");
        EXPECT_EQ (load (file).description, description);
    }
}

// A damaged stream whose audio bytes a write would leave as they are, but which would decode
// otherwise afterwards: a chained Ogg file whose first link's pages fail their checksums plays
// its second link, and TagLib would give the first link's comment page a valid checksum.
TEST (MetadataWriterWhole, ADamagedStreamThatWouldDecodeOtherwiseAfterTheWriteIsLeftAsItWas)
{
    TempFolder folder;
    auto first = fileBytes (sound (folder / "first.ogg"));
    const auto second = fileBytes (sound (folder / "second.ogg", 550.0, 22050));
    auto* bytes = static_cast<juce::uint8*> (first.getData());

    for (size_t at = 0; at + 27 < first.getSize(); ++at)
        if (std::memcmp (bytes + at, "OggS", 4) == 0)
            bytes[at + 22] ^= 0xff;

    const auto chained = join ({ first, second });
    const auto file = folder / "chained.ogg";
    ASSERT_TRUE (file.replaceWithData (chained.getData(), chained.getSize()));
    (folder / "first.ogg").deleteFile();
    (folder / "second.ogg").deleteFile();
    ASSERT_EQ (load (file).frames, 22050) << "the second link plays";

    EXPECT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), grooveLoop(), true),
               "Cannot rewrite the tags without changing how the audio decodes: " + file.getFullPathName());
    EXPECT_TRUE (fileBytes (file) == chained);
    EXPECT_EQ (load (file).frames, 22050);
    EXPECT_EQ (folderListing (folder.get()), juce::StringArray ("chained.ogg")) << "no temporary file is left";
}

//==============================================================================
namespace
{
/** Runs `write` in a child process as a user who can be refused (the nobody user when this
    process is root, as CI's is; else this user), and returns what it returned. */
juce::String writeAsAUser (const juce::File& folder, const std::function<juce::String()>& write)
{
    int pipe[2] {};

    if (::pipe (pipe) != 0)
        return "no pipe";

    if (::geteuid() == 0)
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
            if (::lchown (entry.getFile().getFullPathName().toRawUTF8(), 65534, 65534) != 0)
                return "no lchown";

    if (::geteuid() == 0 && ::chown (folder.getFullPathName().toRawUTF8(), 65534, 65534) != 0)
        return "no chown";

    const auto child = ::fork();

    if (child == 0)
    {
        ::close (pipe[0]);

        if (::geteuid() == 0 && (::setgid (65534) != 0 || ::setuid (65534) != 0))
            ::_exit (2);

        const auto result = write();
        [[maybe_unused]] const auto written = ::write (pipe[1], result.toRawUTF8(), result.getNumBytesAsUTF8());
        ::_exit (0);
    }

    ::close (pipe[1]);
    juce::MemoryOutputStream out;
    char buffer[512];

    for (ssize_t n; (n = ::read (pipe[0], buffer, sizeof (buffer))) > 0;)
        out.write (buffer, (size_t) n);

    ::close (pipe[0]);
    int status = 0;
    ::waitpid (child, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0 ? out.toUTF8() : "the child ended with " + juce::String (status);
}

int modeOf (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}
} // namespace

// The write as a user who may be refused: a sample the user may not write is left as it is and
// the write says why; a private one stays private; a link stays a link and its target is tagged;
// a name with another hard link gets its own copy, the other name keeping what it held.
TEST (MetadataWriterWhole, AWriteKeepsTheModeAndTheLinksOfTheSample)
{
    TempFolder base;
    const auto folder = base.getChildFile ("samples");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_EQ (::chmod (base.get().getFullPathName().toRawUTF8(), 0755), 0);

    const auto readOnly = sound (folder.getChildFile ("read-only.wav"));
    const auto secret = sound (folder.getChildFile ("private.flac"));
    const auto target = sound (folder.getChildFile ("target.aif"));
    const auto link = folder.getChildFile ("link.aif");
    const auto linked = sound (folder.getChildFile ("linked.ogg"));
    const auto other = folder.getChildFile ("other name.ogg");
    ASSERT_EQ (::symlink ("target.aif", link.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::link (linked.getFullPathName().toRawUTF8(), other.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::chmod (readOnly.getFullPathName().toRawUTF8(), 0444), 0);
    ASSERT_EQ (::chmod (secret.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0640), 0);

    const auto readOnlyBytes = fileBytes (readOnly), linkedBytes = fileBytes (linked);
    const auto results = writeAsAUser (folder, [&]
    {
        juce::StringArray each;

        for (const auto& file : { readOnly, secret, link, linked })
            each.add (MetadataWriter::writeMetadata (file.getFullPathName(), grooveLoop(), true));

        return each.joinIntoString ("\n");
    });

    juce::StringArray each;
    each.addLines (results);
    ASSERT_EQ (each.size(), 4) << results;

    EXPECT_EQ (each[0], "Cannot write to a read-only file: " + readOnly.getFullPathName());
    EXPECT_TRUE (fileBytes (readOnly) == readOnlyBytes);
    EXPECT_EQ (modeOf (readOnly), 0444);

    EXPECT_EQ (each[1], "");
    EXPECT_EQ (modeOf (secret), 0600) << "a private sample stays private";
    EXPECT_TRUE (load (secret).description.contains ("Groove"));

    EXPECT_EQ (each[2], "");
    EXPECT_TRUE (link.isSymbolicLink()) << "the link stays a link";
    EXPECT_EQ (link.getLinkedTarget(), target);
    EXPECT_EQ (modeOf (target), 0640);
    EXPECT_TRUE (load (target).description.contains ("Groove")) << "the link's target is tagged";

    EXPECT_EQ (each[3], "");
    EXPECT_TRUE (load (linked).description.contains ("Groove"));
    EXPECT_TRUE (fileBytes (other) == linkedBytes) << "the other name keeps what it held";

    EXPECT_EQ (folderListing (folder), juce::StringArray ({ "link.aif", "linked.ogg", "other name.ogg", "private.flac", "read-only.wav", "target.aif" }))
        << "no temporary file is left";
}

} // namespace metadata_writer_whole_test
