/*
 * Round-trip and refusal checks for writing a box's description into audio files, run against real
 * files in temporary folders. A typical case builds a sound, sometimes splices hand-made tag bytes
 * into it, calls MetadataWriter::writeMetadata and then looks at the file again through the sample
 * loader, the JUCE reader, TagLib or the raw bytes. Success is an empty string from the writer and
 * a refusal is its message, so both are compared as text. After a write the folder is counted,
 * which shows whether a temporary copy was left behind. Cases that reuse a folder therefore delete
 * or overwrite their file before the next one. The later tests compare bytes, since a tag can
 * still read well after losing frames.
 */
#include "SampleFixtures.h"

#include "analysis/MediaExplorerParser.h"
#include "samples/DecodeLimits.h"
#include "samples/MetadataWriter.h"
#include "samples/TaggedFile.h"
#include "state/Ids.h"
#include "support/AllocationCounter.h"
#include "support/HostileHeaders.h"

#include <gtest/gtest.h>

#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <chrono>
#include <cstring>
#include <limits>
#include <string>


using namespace velmor::test;

namespace
{

// The values the assertions look for after a write: obpm 95 comes back as the tempo, length 2 as 8
// beats, key 34 as root note 69, and "loop" false as a one shot. Changing a number here means
// changing the expectations that follow from it.
juce::var loopBox()
{
    return properties ({ { "name", "Groove" }, { "icon", 42 }, { "color", 7 }, { "group", 3 }, { "length", 2 },
                         { "obpm", 95 }, { "loop", false }, { "instrument", 12 }, { "key", 34 } });
}

// What mediainfo reports about a file, all of it as text.
juce::String mediainfo (const juce::File& file)
{
    juce::ChildProcess process;
    if (! process.start (juce::StringArray { "mediainfo", "--Full", file.getFullPathName() }))
        return {};
    // The output is read to its end before the wait. A full report can be larger than the pipe
    // holds, and a child blocked on writing would never finish if it were waited for first.
    auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return text;
}

// What a box gets from a file once it is loaded. The defaults stand for a failed load, so a length
// of 0 fails the comparisons with the expected 441 frames.
struct Reloaded
{
    juce::String embeddedData;
    int acidTempo = 0;
    int length = 0;
};

// Loads the file into buffer 600 of a fresh rig, so nothing held by an earlier load can answer for
// the bytes now on disk. The fields are copied out while the rig is alive, because the buffer is
// reached through a pointer from it.
Reloaded reload (const juce::File& file)
{
    LoaderRig rig;
    Reloaded r;
    if (rig.loader.loadFileFromDisk (file.getFullPathName(), 600, {}, false))
    {
        const auto* b = rig.bufferOf (600);
        r = { b->embeddedData, b->acidTempo, b->length };
    }
    return r;
}

} // namespace

TEST (MetadataWriter, EveryTaggableFormatRoundTrips)
{
    // The upper case extension checks that the format is chosen without regard to case.
    const char* extensions[] = { ".wav", ".ogg", ".flac", ".aiff", ".WAV" };

    for (const auto* extension : extensions)
    {
        SCOPED_TRACE (extension);
        TempFolder folder;
        // The Ogg file is asked for at 16 bits and the others at 24. The length of 44100 frames is
        // not compared with a constant but with a load made before the write, so an encoder that
        // changes the length does not disturb the check.
        const auto file = writeAudio (folder / (juce::String ("Loop 1") + extension), 2, 44100.0, 44100,
                                      sine (330.0, 44100.0), {}, juce::String (extension) == ".ogg" ? 16 : 24);
        ASSERT_TRUE (file.existsAsFile());
        const auto before = reload (file);

        ASSERT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), loopBox(), true), "");

        const auto after = reload (file);
        EXPECT_EQ (after.length, before.length) << "the audio is all there";
        const auto description = MetadataWriter::parseMetadataJson (after.embeddedData);
        ASSERT_TRUE (description.isObject()) << after.embeddedData;
        EXPECT_EQ (description["type"].toString(), "loop");
        EXPECT_EQ ((int) description["obpm"], 95);
        EXPECT_EQ (description["name"].toString(), "Groove");
        // The tempo of 95 comes back as a separate value for WAV, Ogg and FLAC. An AIFF gives 0
        // there and carries the number only inside its description, which was checked just above.
        EXPECT_EQ (after.acidTempo, juce::String (extension).containsIgnoreCase ("aif") ? 0 : 95);

        const auto info = mediainfo (file);
        EXPECT_TRUE (info.contains ("\"obpm\": 95")) << info;
        if (! juce::String (extension).containsIgnoreCase ("aif"))
        {
            EXPECT_TRUE (info.contains ("Groove")) << info;
        }

        EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary file is left";
    }
}

TEST (MetadataWriter, WavTagsFollowTheBoxKind)
{
    TempFolder folder;
    const auto file = writeAudio (folder / "hit.wav", 1, 44100.0, 441, [] (int, int) { return 0.3f; });
    // Key 0 names no root, so the note falls back to 60, and the empty name must leave the title
    // out rather than write an empty one. The false passed to the writer below makes this a
    // sample: one shot, with 0 beats.
    auto sample = properties ({ { "name", "" }, { "key", 0 } });
    ASSERT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), sample, false), "");

    // JUCE's own reader is used instead of the loader, so the tags are seen under their raw keys,
    // including those the loader does not hand on.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    ASSERT_NE (reader, nullptr);
    const auto& tags = reader->metadataValues;
    EXPECT_FALSE (tags.containsKey ("INAM")) << "an empty name writes no title";
    EXPECT_EQ (tags["acid root note"], "60");
    EXPECT_EQ (tags["acid root set"], "1");
    EXPECT_EQ (tags["acid one shot"], "1");
    EXPECT_EQ (tags["acid beats"], "0");
    EXPECT_EQ (MetadataWriter::parseMetadataJson (tags["ISFT"])["type"].toString(), "sample");

    // The same builder for a loop, called without a file. Length 2 in 4/4 gives 2 * 4 = 8 beats.
    // The one shot flag follows the box's "loop" value, not the loop kind passed as the second
    // argument, so a loop box with "loop" false still has it set.
    const auto loop = MetadataWriter::buildWavMetadata (loopBox(), true, "{}");
    EXPECT_EQ (loop["acid tempo"], "95");
    EXPECT_EQ (loop["acid beats"], "8");
    EXPECT_EQ (loop["acid numerator"], "4");
    EXPECT_EQ (loop["acid denominator"], "4");
    EXPECT_EQ (loop["acid one shot"], "1") << "\"loop\" false";
    EXPECT_EQ (loop["acid root note"], "69");

    const auto vorbis = MetadataWriter::buildVorbisMetadata (loopBox(), false, "{}");
    EXPECT_EQ (vorbis.getAllKeys(), juce::StringArray ({ "TITLE", "VELMOR_DATA" }));

    // A damaged project's numbers are held to the int range, never overflowed.
    auto absurd = loopBox();
    // Converting a double outside the int range to int is undefined in C++, so the value has to be
    // clamped before the cast. 1e300 must come out as the largest int; the color of -1e300 is only
    // there to pass through the builder.
    absurd.getDynamicObject()->setProperty ("obpm", 1e300);
    absurd.getDynamicObject()->setProperty ("color", -1e300);
    const auto held = MetadataWriter::buildWavMetadata (absurd, true, "{}");
    EXPECT_EQ (held["acid tempo"], juce::String (std::numeric_limits<int>::max()));

    // Pairs of key number and expected MIDI note. Different keys may share a root, as 14 and 34
    // both give 69, and 18 gives the same 60 as no key at all.
    struct Root { int key, note; };
    for (auto [key, note] : { Root { 14, 69 }, Root { 34, 69 }, Root { 16, 70 }, Root { 77, 71 }, Root { 0, 60 }, Root { 18, 60 } })
        EXPECT_EQ (MetadataWriter::keyScaleToMidiRoot (key), note) << key;
}

TEST (MetadataWriter, FailuresLeaveTheOriginalAndForeignFilesAlone)
{
    TempFolder folder;
    const auto file = writeAudio (folder / "keep.wav", 1, 44100.0, 441, [] (int, int) { return 0.3f; });
    juce::MemoryBlock original, now;
    file.loadFileAsData (original);

    // A file of the user's that happens to have the temporary name.
    const auto foreign = folder / "keep_vltmp.wav";
    // With this name taken, the writer has to pick another one for its temporary copy. The text is
    // compared after a failed write and again after a successful one, since either path could
    // overwrite or delete the wrong file.
    foreign.replaceWithText ("my own file");

    // The replacing step is a function that can be swapped, which lets the test fail the very last
    // step, when the tagged copy is already complete. It is shared by the whole process, so it is
    // put back right after the one call that needs it; otherwise later writes would fail too.
    const auto previous = MetadataWriter::replaceTarget;
    MetadataWriter::replaceTarget = [] (const juce::File&, const juce::File&) { return false; };
    EXPECT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), loopBox(), true), "Cannot move tagged file to original location");
    MetadataWriter::replaceTarget = previous;

    file.loadFileAsData (now);
    EXPECT_EQ (now, original) << "a failed rename keeps the original";
    EXPECT_EQ (foreign.loadFileAsString(), "my own file");
    // The two files are keep.wav and the user's own keep_vltmp.wav; a third would be the writer's
    // copy.
    EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, false).size(), 2) << "the temporary copy is gone";

    EXPECT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), loopBox(), true), "");
    EXPECT_EQ (foreign.loadFileAsString(), "my own file");

    const auto mp3Name = (folder / "song.mp3").getFullPathName();
    const auto text = folder / "notes.txt";
    text.replaceWithText ("hello");
    struct Case { juce::String path, result; };
    // A folder counts as a missing file, as the writer asks for a regular file. The text file
    // exists but no audio reader accepts it, so it gets the other message.
    const Case cases[] = {
        { (folder / "gone.wav").getFullPathName(), "File does not exist: " + (folder / "gone.wav").getFullPathName() },
        { folder.get().getFullPathName(), "File does not exist: " + folder.get().getFullPathName() },
        { text.getFullPathName(), "Cannot read audio file: " + text.getFullPathName() },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MetadataWriter::writeMetadata (c.path, loopBox(), true), c.result);

    for (const auto* path : { "a.wav", "b.OGG", "c.flac", "d.aiff", "e.AIF" })
        EXPECT_TRUE (MetadataWriter::canWriteMetadata (path)) << path;
    // The last name guards against matching by prefix: .aiffx begins like a known extension but is
    // not one.
    for (const auto* path : { "a.mp3", "b.caf", "noextension", "d.aiffx" })
        EXPECT_FALSE (MetadataWriter::canWriteMetadata (path)) << path;
    juce::ignoreUnused (mp3Name);
}

TEST (MetadataWriter, AWavOutsideTheDecodeLimitsIsRefusedBeforeAnythingIsAllocated)
{
    TempFolder folder;

    // A file the loader would not load, its audio beyond what a box could hold, is not written.
    struct Case { const char* what; int channels, rate; juce::uint32 dataBytes; };
    const Case cases[] {
        { "a rate of 1 Hz", 1, 1, 64 },
        { "a rate of 2 MHz", 1, 2000000, 64 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A canonical PCM header of 44 bytes followed by 64 zero bytes. The RIFF size is 36 + 64 =
        // 100, counting "WAVE" (4), the format chunk (8 + 16) and the header of the data chunk
        // (8). The sizes agree with the bytes written, so the rate alone is what gets the file
        // refused.
        juce::MemoryOutputStream wav;
        wav.write ("RIFF", 4);
        wav.writeInt ((int) (36u + c.dataBytes));
        wav.write ("WAVEfmt ", 8);
        wav.writeInt (16);
        wav.writeShort (1);
        wav.writeShort ((short) c.channels);
        wav.writeInt (c.rate);
        // Bytes per second for 16 bit samples: the 2 MHz mono case gives 2000000 * 1 * 2 =
        // 4000000, which still fits the int.
        wav.writeInt (c.rate * c.channels * 2);
        wav.writeShort ((short) (c.channels * 2));
        wav.writeShort (16);
        wav.write ("data", 4);
        wav.writeInt ((int) c.dataBytes);
        wav.writeRepeatedByte (0, 64);

        const auto file = folder / "claims.wav";
        ASSERT_TRUE (file.replaceWithData (wav.getData(), wav.getDataSize()));

        EXPECT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), loopBox(), true),
                   "Cannot read audio file: " + file.getFullPathName());
        EXPECT_EQ (file.getSize(), (juce::int64) wav.getDataSize()) << "the file is left as it was";
        EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, false).size(), 1);
    }
}

TEST (MetadataWriter, DescriptionsAreReadSafely)
{
    struct Case { const char* text; bool object; };
    // Only a complete JSON object counts as a description. Leading spaces are allowed, while an
    // array, an unclosed brace, empty text and a number of 23 digits are not. The last case is
    // what another program may leave in the software field that a WAV's description is read from.
    const Case cases[] = {
        { "  {\"type\":\"loop\"}", true },
        { "[1,2]", false },
        { "{", false },
        { "", false },
        { "{\"a\":12345678901234567890123}", false },
        { "Some Editor 2.0", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MetadataWriter::parseMetadataJson (c.text).isObject(), c.object) << c.text;

    // 10000 levels in 50000 characters. A parser that calls itself for each level would need stack
    // for all of them, so the depth has to be judged on the text beforehand.
    const auto deep = juce::String::repeatedString ("{\"a\":", 10000);
    EXPECT_FALSE (MetadataWriter::parseMetadataJson (deep).isObject()) << "deep nesting is refused before parsing";

    SampleFile record (1, "/x.wav", "x", ".wav", "name", 0, "0", 1, 1, 120, 120, 1, 0, 1, 17, kv::Icon::blank, true, false, 0, 0);
    // Each value is taken only if it is valid by itself: obpm 100 replaces both tempos of 120,
    // while the empty name, group 9 and color -1 leave "name", 1 and 17 in place. One bad value
    // does not discard the good ones.
    MetadataWriter::applySampleFileOverrides (record, MetadataWriter::parseMetadataJson (R"({"name":"","obpm":100,"group":9,"color":-1})"));
    EXPECT_EQ (record.name, "name") << "an empty name keeps the record's";
    EXPECT_EQ (record.bpm, 100);
    EXPECT_EQ (record.obpm, 100);
    EXPECT_EQ (record.group, 1) << "group 9 is not a group";
    EXPECT_EQ (record.color, 17);
}

namespace metadata_writer_test
{

namespace
{
using namespace velmor::test::bytes;

// The description planted in the crafted tags. It differs from what loopBox writes, so a test can
// tell whether it reads the old tag or the new one.
const juce::String tagDescription (taggedDescription);

// Far fewer allocations than TagLib makes for tags of 1 MiB (some four million).
constexpr int notParsed = 20000;

// Where `what` begins in `bytes` at or after `from`; -1 when it is not there.
juce::int64 indexOf (const juce::MemoryBlock& bytes, const juce::MemoryBlock& what, size_t from = 0)
{
    const auto* begin = static_cast<const char*> (bytes.getData());
    const auto* end = begin + bytes.getSize();
    // The start is held to the block's size, so a `from` beyond the end searches an empty range
    // instead of reading past it.
    const auto* found = std::search (begin + std::min (from, bytes.getSize()), end, static_cast<const char*> (what.getData()),
                                     static_cast<const char*> (what.getData()) + what.getSize());
    // An empty `what` counts as found where the search starts, even at the very end. The FLAC test
    // relies on this: with nothing after a stream of 900 bytes it searches from 900 and gets 900,
    // not -1.
    return found == end && what.getSize() > 0 ? -1 : found - begin;
}

// The whole version 2.3 frame of the id given (its first in `bytes`); empty when there is none.
juce::MemoryBlock id3FrameAt (const juce::MemoryBlock& bytes, const char* id)
{
    const auto at = indexOf (bytes, text (id));

    if (at < 0 || (size_t) at + 10 > bytes.getSize())
        return {};

    // A version 2.3 frame has a header of ten bytes: four for the id, four for the size and two
    // for flags. The size is plain big-endian and leaves the header out, so size bytes 0, 0, 1, 0
    // mean 256 and a frame of 266 bytes. Version 2.4 packs sizes in 7 bit groups, which this would
    // misread. A size beyond the block is cut at its end.
    const auto* size = static_cast<const juce::uint8*> (bytes.getData()) + at + 4;
    const auto length = std::min<size_t> (10 + (size_t) ((juce::uint32) size[0] << 24 | (juce::uint32) size[1] << 16 | (juce::uint32) size[2] << 8 | size[3]),
                                          bytes.getSize() - (size_t) at);
    return { static_cast<const char*> (bytes.getData()) + at, length };
}

// Tagged files of a sound of 441 frames, their tags of about `bytes` bytes.
struct TagForm
{
    const char* what;
    const char* extension;
    // Rewrites the file in place. The byte count is a target, not exact: the tags are built from
    // whole frames or comments, with the description added to them.
    std::function<void (const juce::File&, int bytes)> tag;
};

std::vector<TagForm> taggedFiles()
{
    // The AIFF form with an ID3 chunk after its sound.
    const auto aiffId3 = [] (const juce::File& file, int bytes)
    {
        juce::MemoryBlock audio;
        file.loadFileAsData (audio);
        // The tag is sized by its number of frames, at about 13 bytes each: 1000 bytes ask for 76
        // frames, or 988 bytes. Many tiny frames make a full parse show up clearly in the
        // allocation count.
        const auto form = withAfterForm (audio, aiffChunk ("ID3 ", tinyFramesTag (bytes / 13)));
        file.replaceWithData (form.getData(), form.getSize());
    };

    // The FLAC stream with the comment block right after its stream information.
    const auto flacComments = [] (const juce::File& file, int bytes)
    {
        juce::MemoryBlock stream;
        file.loadFileAsData (stream);
        // The callback is told whether its block will be the last metadata block, and has to put
        // that into the block's header, as a FLAC reader stops looking for metadata there. At
        // about 7 bytes a comment, 1000 bytes give 142 of them.
        const auto tagged = withFlacBlock (stream, [bytes] (bool last) { return flacCommentBlock (bytes / 7, last); });
        file.replaceWithData (tagged.getData(), tagged.getSize());
    };

    return {
        { "an AIFF's ID3 chunk", ".aif", aiffId3 },
        { "a FLAC stream's comments", ".flac", flacComments },
        { "an Ogg Vorbis stream's comments", ".ogg", [] (const juce::File& file, int bytes)
          {
              TagLib::Ogg::Vorbis::File ogg (file.getFullPathName().toRawUTF8(), false);
              // One single long field here, unlike the many small ones above, so the size of the
              // comments comes from one value. TagLib writes this file itself, which gives valid
              // Ogg pages and checksums.
              ogg.tag()->addField ("COMMENT", TagLib::String (std::string ((size_t) bytes, 'a')));
              ogg.tag()->addField ("VELMOR_DATA", TagLib::String (tagDescription.toRawUTF8(), TagLib::String::UTF8));
              ogg.save();
          } },
    };
}
} // namespace

TEST (MetadataWriter, TagsBeyondTheLimitAreNeitherReadNorRewritten)
{
    TempFolder folder;
    constexpr auto limit = (int) DecodeLimits::maxTagBytes;

    for (const auto& tagged : taggedFiles())
    {
        // One size well within the limit and one beyond it, so each form is seen both being read
        // and rewritten and being left alone.
        for (const int bytes : { 1000, limit + 1000 })
        {
            const bool fits = bytes < limit;
            SCOPED_TRACE (juce::String (tagged.what) + " of " + juce::String (bytes) + " bytes");

            const auto file = writeAudio (folder / (juce::String ("tagged") + tagged.extension), 2, 44100.0, 441, sine (440.0, 44100.0), {}, 16);
            tagged.tag (file, bytes);
            juce::MemoryBlock before, after;
            file.loadFileAsData (before);

            // Counted where the build can count allocations, else simply run.
            juce::StringPairArray tags;
            const auto read = [&] { MetadataWriter::readExtraTags (file, tags); };
            const int allocations = allocationsDuring (read);

            // A negative count means the counter is not built in and the read has not run. Without
            // this call the tags would be empty and the check of the description would fail for
            // the form that fits.
            if (allocations < 0)
                read();

            EXPECT_EQ (tags["VELMOR_DATA"], fits ? tagDescription : juce::String());

            // TagLib would build some four objects a byte of these tags; reading up to the limit
            // builds a few for each block or page it passes (an Ogg page's lacing values).
            if (! fits && allocations >= 0)
            {
                EXPECT_LT (allocations, notParsed) << "the tags are not parsed";
            }

            EXPECT_EQ (reload (file).length, 441) << "the audio loads, with or without its tags";
            EXPECT_EQ (MediaExplorerParser::FileAnalyser ([] { return false; }).analyse (file, 120).name == "Tagged", fits)
                << "the media explorer analyses the file with the tags that fit";

            const auto written = MetadataWriter::writeMetadata (file.getFullPathName(), loopBox(), true);
            file.loadFileAsData (after);

            if (fits)
            {
                EXPECT_EQ (written, "");
            }
            else
            {
                EXPECT_EQ (written, "Tags too large to rewrite: " + file.getFullPathName());
                EXPECT_EQ (after, before) << "the file's tags are left as they are";
            }

            EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary copy is left";
            // The next form uses another extension, so this file would not be overwritten and
            // would upset the count of one file.
            file.deleteFile();
        }
    }

    // A WAV named .aif loads by its form, but holds no AIFF form for TagLib to tag.
    auto riff = writeAudio (folder / "riff.wav", 2, 44100.0, 441, sine (440.0, 44100.0), {}, 16);
    // The file is made as a WAV first and renamed afterwards, because the extension decides what
    // writeAudio encodes. A juce::File keeps the path it was made with, so the variable is pointed
    // at the new name on the next line.
    ASSERT_TRUE (riff.moveFileTo (folder / "riff.aif"));
    riff = folder / "riff.aif";
    EXPECT_EQ (reload (riff).length, 441);
    EXPECT_EQ (MetadataWriter::writeMetadata (riff.getFullPathName(), loopBox(), true), "Failed to write audio data");
}

// Files whose tags claim one size where TagLib reads another: whatever they claim, TagLib reads
// no more than the limit of them, and what it would inflate is not read at all (a chapter holding
// it is kept unparsed, and the frames beside it are read).
TEST (MetadataWriter, TagsAreBoundedWhateverTheFileClaims)
{
    TempFolder folder;

    // Tags of 2 MiB in tiny frames or comments; compressed frames inflating to 16 MiB.
    juce::MemoryBlock aiff, flac;
    // Only the bytes are needed, as raw material for the crafted files. The two files are deleted
    // again so that the folder holds just the file under test.
    writeAudio (folder / "plain.aif", 2, 44100.0, 441, sine (440.0, 44100.0), {}, 16).loadFileAsData (aiff);
    writeAudio (folder / "plain.flac", 2, 44100.0, 441, sine (440.0, 44100.0), {}, 16).loadFileAsData (flac);
    (folder / "plain.aif").deleteFile();
    (folder / "plain.flac").deleteFile();

    // 2 << 20 is 2097152 bytes, the 2 MiB of tags each builder aims for. The `kept` flag of a
    // crafted file says which of the two outcomes below it must have: read and rewritten, or
    // neither.
    for (const auto& crafted : craftedTagFiles (aiff, flac, 2 << 20))
    {
        SCOPED_TRACE (crafted.what);
        const auto file = folder / (juce::String ("crafted") + crafted.extension);
        ASSERT_TRUE (file.replaceWithData (crafted.bytes.getData(), crafted.bytes.getSize()));
        juce::MemoryBlock before, after;
        file.loadFileAsData (before);

        // Counted where the build can count allocations, else simply run; the time only guards
        // against a parse of everything the file holds.
        juce::StringPairArray tags;
        const auto start = std::chrono::steady_clock::now();
        const auto read = [&] { MetadataWriter::readExtraTags (file, tags); };
        const int allocations = allocationsDuring (read);

        if (allocations < 0)
            read();

        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (20));
        EXPECT_EQ (tags["VELMOR_DATA"], crafted.kept ? tagDescription : juce::String())
            << "the tags are read only when kept: " << tags["VELMOR_DATA"].length() << " characters";

        if (allocations >= 0)
        {
            // This bound holds for the kept files as well: reading their description must not cost
            // a parse of what is compressed in the chapter beside it.
            EXPECT_LT (allocations, notParsed) << "the tags are not parsed";
        }

        EXPECT_EQ (reload (file).length, 441) << "the audio loads";

        MediaExplorerParser::FileAnalyser analyser ([] { return false; });
        const auto analysed = analyser.analyse (file, 120);
        EXPECT_FALSE (analysed.error) << analysed.errorText;
        EXPECT_EQ (analysed.name == "Tagged", crafted.kept) << "the media explorer analyses the file with the tags read";

        const auto written = MetadataWriter::writeMetadata (file.getFullPathName(), loopBox(), true);
        file.loadFileAsData (after);

        if (crafted.kept)
        {
            EXPECT_EQ (written, "");
            // The whole frame is searched for anywhere in the new file, since a rewrite may move
            // it but may not change a byte of it.
            EXPECT_GE (indexOf (after, id3FrameAt (before, "CHAP")), 0) << "the chapter is kept as it was";
        }
        else
        {
            EXPECT_EQ (written, "Tags too large to rewrite: " + file.getFullPathName());
            EXPECT_EQ (after, before) << "the file is left as it is";
        }

        EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary copy is left";
        file.deleteFile();
    }
}

namespace
{
// The read calls the kernel has made for this thread so far.
juce::int64 systemReads()
{
    // Linux keeps these counters per thread, so reads by other threads do not disturb them. A line
    // such as "syscr: 123" gives 123. Reading the counter costs some reads itself, but both
    // measurements that are compared bear that cost alike. The answer is -1 where the kernel does
    // not offer the file.
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/thread-self/io").loadFileAsString());

    for (const auto& line : lines)
        if (line.startsWith ("syscr:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return -1;
}
} // namespace

// A tag that claims more than its file holds costs what the file holds: a legal AIFF of 200 MB
// (written sparse) whose last chunk is a small ID3 tag claiming 256 MiB.
TEST (MetadataWriter, ATagReadHoldsWhatTheFileHoldsNotWhatTheTagClaims)
{
    TempFolder folder;
    constexpr juce::uint32 soundBytes = 200000000;

    auto tag = id3Tag (join ({ id3Frame ("TIT2", join ({ zeros (1), text ("Title") })), id3Frame ("TXXX", descriptionFrameBody()) }));
    // Bytes 6 to 9 of an ID3 header hold the tag's size, seven bits in each. Four bytes of 0x7f
    // are 28 set bits, 268435455, which is 256 MiB less one byte. The chunk around the tag keeps
    // its true, small size.
    tag.copyFrom (filled (4, 0x7f).getData(), 6, 4);
    const auto last = aiffChunk ("ID3 ", tag);
    const auto common = aiffChunk ("COMM", aiffCommonBody (2, soundBytes / 4, 16));
    // The form's size counts what follows it: 4 for "AIFF", the common chunk, 16 for the sound
    // chunk's header with its offset and block size, the sound and the last chunk. The sound
    // chunk's own size includes 8 of those 16 bytes. At two channels of 16 bits, the 200000000
    // bytes are 50000000 frames.
    const auto head = join ({ text ("FORM"), be32 ((juce::uint32) (4 + common.getSize() + 16 + soundBytes + last.getSize())), text ("AIFF"),
                              common, text ("SSND"), be32 (8 + soundBytes), zeros (8) });

    const auto file = folder / "long.aif";
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.write (head.getData(), head.getSize());
        // Moving past the end before writing leaves a hole that reads as zeros, so the sound takes
        // next to no disk space or time. The size check below makes sure the tag really landed
        // behind it.
        ASSERT_TRUE (out.setPosition ((juce::int64) head.getSize() + soundBytes));
        out.write (last.getData(), last.getSize());
    }
    ASSERT_EQ (file.getSize(), (juce::int64) (head.getSize() + soundBytes + last.getSize()));

    // The loader's and the media explorer's read, and the parse a rewrite begins with: counted
    // where the build can count allocations, else simply run.
    juce::StringPairArray tags;
    // Both reads run within one count, so the limit applies to their sum. Holding either the 200
    // MB of sound or the claimed 256 MiB in memory would go far beyond it.
    const auto reads = [&] {
        MetadataWriter::readExtraTags (file, tags);
        const TaggedFile tagged (file, true);
        EXPECT_EQ (tagged.getState(), TaggedFile::State::parsed);
    };
    const auto bytes = bytesAllocatedDuring (reads);

    if (bytes < 0)
        reads();

    EXPECT_EQ (tags["VELMOR_DATA"], tagDescription) << "the tag holds what is there";

    if (bytes >= 0)
    {
        EXPECT_LT (bytes, DecodeLimits::maxTagBytes) << "the reads hold no more than the tag limit";
    }
}

// TagLib reads a FLAC stream's metadata four bytes at a time and seeks between the reads; within
// the tag limit the walk costs no more system reads than TagLib's own file stream makes.
TEST (MetadataWriter, ManySmallBlocksCostNoMoreSystemReadsThanTagLibAlone)
{
    TempFolder folder;
    juce::MemoryBlock stream;
    writeAudio (folder / "plain.flac", 2, 44100.0, 441, sine (440.0, 44100.0), {}, 16).loadFileAsData (stream);
    (folder / "plain.flac").deleteFile();

    // Empty padding blocks up to near the limit, then the comments.
    constexpr int blocks = 250000;
    const auto bytes = withFlacBlock (stream, [] (bool last)
    {
        juce::MemoryOutputStream out;
        // The header of an empty padding block: type 1 and a length of 0 in three bytes. 250000 of
        // them make 1000000 bytes. None carries the mark of the last block, which is passed on to
        // the comment block behind them; a mark any earlier would end the walk before the
        // description.
        const juce::uint8 padding[] { 1, 0, 0, 0 };

        for (int i = 0; i < blocks; ++i)
            out.write (padding, sizeof (padding));

        out << flacCommentBlock (0, last);
        return out.getMemoryBlock();
    });

    const auto file = folder / "padding.flac";
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    // Without the counter both measurements would be -1 - (-1) = 0 and the comparison would pass
    // without having measured anything.
    ASSERT_GE (systemReads(), 0);

    juce::StringPairArray tags;
    auto start = systemReads();
    MetadataWriter::readExtraTags (file, tags);
    const auto ours = systemReads() - start;
    EXPECT_EQ (tags["VELMOR_DATA"], tagDescription) << "every block is read";

    start = systemReads();
    {
        // TagLib's file lives in its own block, so that it is closed before the counter is read
        // again. It is opened without audio properties, leaving the walk over the metadata as the
        // work compared.
        const TagLib::FLAC::File plain (file.getFullPathName().toRawUTF8(), false);
        EXPECT_TRUE (plain.isValid());
    }
    const auto tagLib = systemReads() - start;

    EXPECT_LE (ours, tagLib) << "TagLib alone: " << tagLib;
}

namespace
{
// A chapter: its id, times and offsets, and a title frame of the version given.
juce::MemoryBlock chapterBody (int version, const char* id, const char* title)
{
    // The id ends with a zero byte, the chapter runs from 0 to 1000 ms, and the two byte offsets
    // are all ones, which in ID3 means that the times count instead. The title is a frame nested
    // within the chapter, so its header has to match the tag's version.
    return join ({ text (id), zeros (1), be32 (0), be32 (1000), filled (8, 0xff), frameOf (version, "TIT2", textBody (title)) });
}

// The body of each chunk of an AIFF form named `id`, in their order.
std::vector<juce::MemoryBlock> chunksNamed (const juce::MemoryBlock& form, const char* id)
{
    std::vector<juce::MemoryBlock> found;
    const auto* bytes = static_cast<const juce::uint8*> (form.getData());

    // The walk starts behind "FORM", the size and the form type, 12 bytes in all. The loop
    // condition guarantees a whole chunk header, so the subtraction for the body cannot wrap, and
    // a size beyond the form is cut at its end.
    for (size_t at = 12; at + 8 <= form.getSize();)
    {
        const auto size = (size_t) ((juce::uint32) bytes[at + 4] << 24 | (juce::uint32) bytes[at + 5] << 16 | (juce::uint32) bytes[at + 6] << 8 | bytes[at + 7]);
        const auto body = std::min (size, form.getSize() - at - 8);

        if (std::memcmp (bytes + at, id, 4) == 0)
            found.emplace_back (bytes + at + 8, body);

        // Chunks begin at even offsets, with a pad byte after an odd body that the size does not
        // count: a body of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }

    return found;
}

// Counts overlapping matches too, as the search goes on one byte after each hit. `what` must not
// be empty: indexOf finds an empty block wherever it starts, and the loop would not end.
int occurrences (const juce::MemoryBlock& bytes, const juce::MemoryBlock& what)
{
    int count = 0;

    for (auto at = indexOf (bytes, what); at >= 0; at = indexOf (bytes, what, (size_t) at + 1))
        ++count;

    return count;
}

// The name from loopBox as the writer formats it, space after the colon included. It marks the new
// description, so finding it proves that the planted one was replaced.
const juce::String groove = R"("name": "Groove")";

// The title TagLib reads from an AIFF file's ID3 tag; empty when it reads none.
juce::String titleOf (const juce::File& file)
{
    // The tag belongs to `tagged`, so the title is copied into a string before that goes out of
    // scope. The true asks TagLib for UTF-8, matching the conversion around it.
    const TaggedFile tagged (file, false);
    const auto* tag = tagged.id3Tag();
    return tag != nullptr ? juce::String::fromUTF8 (tag->title().toCString (true)) : juce::String();
}
} // namespace

// A rewrite of an AIFF file's ID3 tag replaces the description and keeps every other frame as
// the file held it, whether TagLib would read, convert, drop or not know it: a tag of 200 bytes
// holding one plain chapter lost its title and description to the reader and was refused.
TEST (MetadataWriter, ARewriteKeepsEveryFrameOfAnId3Tag)
{
    TempFolder folder;
    juce::MemoryBlock aiff;
    writeAudio (folder / "plain.aif", 2, 44100.0, 441, sine (440.0, 44100.0), {}, 16).loadFileAsData (aiff);
    (folder / "plain.aif").deleteFile();

    // Version 2.2 has ids of three characters where the later versions have four, so the same
    // frame is built under the name its version uses.
    const auto description = [] (int version) { return frameOf (version, version == 2 ? "TXX" : "TXXX", descriptionFrameBody()); };
    const auto title = [] (int version) { return frameOf (version, version == 2 ? "TT2" : "TIT2", textBody ("Title")); };
    const auto chapter3 = frameOf (3, "CHAP", chapterBody (3, "ch1", "Chapter one"));
    // A size of 300 written plain is 0, 0, 1, 44. Read in 7 bit groups, as version 2.4 demands, it
    // would be 1 * 128 + 44 = 172 and the next frame would be looked for among the letters. The
    // reader has to notice this and take the plain value.
    const auto plainSized = join ({ text ("TALB"), be32 (300), zeros (2), textBody (std::string (299, 'a').c_str()) });
    const auto tiny = [] (int version, const juce::MemoryBlock& frames, size_t bytes)
    {
        // Pads the tag with zeros to `bytes` in all, its header of 10 included: for 200 the frames
        // and padding fill 190. The frames must fit, as the subtraction is unsigned and would
        // wrap.
        return tagOf (version, 0, join ({ frames, zeros (bytes - 10 - frames.getSize()) }));
    };

    struct Form
    {
        const char* what;
        juce::MemoryBlock tag;
        std::vector<juce::MemoryBlock> kept;  // every frame but the description's
        bool titled;                          // TagLib reads the title, before and after
    };

    // Each form gives a tag and the pieces that must survive in the order listed. The description
    // is left out of them because it is replaced. Pieces need not be frames: the text in the
    // padding and behind the tag has to be kept as well.
    const Form forms[] {
        { "a tag of 200 bytes holding one plain chapter", tiny (3, join ({ title (3), description (3), chapter3 }), 200),
          { title (3), chapter3 }, true },
        { "a table of contents and its chapters (version 2.4)",
          tagOf (4, 0, join ({ frameOf (4, "CTOC", join ({ text ("toc"), zeros (1), be16 (0x0302), text ("ch1"), zeros (1), text ("ch2"), zeros (1) })),
                               frameOf (4, "CHAP", chapterBody (4, "ch1", "One")), description (4), frameOf (4, "CHAP", chapterBody (4, "ch2", "Two")),
                               title (4), zeros (64) })),
          { frameOf (4, "CTOC", join ({ text ("toc"), zeros (1), be16 (0x0302), text ("ch1"), zeros (1), text ("ch2"), zeros (1) })),
            frameOf (4, "CHAP", chapterBody (4, "ch1", "One")), frameOf (4, "CHAP", chapterBody (4, "ch2", "Two")), title (4) }, true },
        { "frames TagLib converts, drops or does not know (version 2.3)",
          tagOf (3, 0, join ({ frameOf (3, "TYER", textBody ("2001")), frameOf (3, "TDAT", textBody ("0101")), frameOf (3, "TIME", textBody ("1200")),
                               frameOf (3, "RVAD", filled (10, 1)), frameOf (3, "XYZW", text ("opaque")), frameOf (3, "TIT2", textBody ("Title"), 0x8000),
                               description (3), zeros (32) })),
          { frameOf (3, "TYER", textBody ("2001")), frameOf (3, "TDAT", textBody ("0101")), frameOf (3, "TIME", textBody ("1200")),
            frameOf (3, "RVAD", filled (10, 1)), frameOf (3, "XYZW", text ("opaque")), frameOf (3, "TIT2", textBody ("Title"), 0x8000) }, true },
        { "an iTunes tag of version 2.2, with a frame TagLib does not know",
          tagOf (2, 0, join ({ title (2), frameOf (2, "XYZ", text ("opaque")), description (2), zeros (16) })),
          { title (2), frameOf (2, "XYZ", text ("opaque")) }, true },
        { "a tag with a footer (version 2.4)",
          [&] { const auto frames = join ({ title (4), description (4), frameOf (4, "TPE1", textBody ("Artist")) });
                // A footer repeats the header with its id reversed, and the tag's size counts
                // neither of the two. Here the frames follow without padding, as a tag with a
                // footer may not have any.
                return join ({ tagOf (4, 0x10, frames), text ("3DI"), juce::MemoryBlock ("\x04\x00\x10", 3), syncSafe ((juce::uint32) frames.getSize()) }); }(),
          { title (4), frameOf (4, "TPE1", textBody ("Artist")) }, true },
        { "an extended header (version 2.4)",
          tagOf (4, 0x40, join ({ syncSafe (6), juce::MemoryBlock ("\x01\x00", 2), title (4), description (4), zeros (16) })),
          { title (4) }, true },
        { "a size written plain in a tag of version 2.4, as iTunes writes them",
          tagOf (4, 0, join ({ plainSized, description (4), title (4), zeros (16) })), { plainSized, title (4) }, true },
        { "bytes no reader takes for a frame, in the padding and after the tag",
          join ({ tagOf (3, 0, join ({ title (3), description (3), zeros (8), text ("not a frame"), zeros (8) })), text ("after the tag") }),
          { title (3), text ("not a frame"), text ("after the tag") }, true },
        { "a tag claiming 256 MiB in a chunk of less",
          [&] { auto tag = tagOf (3, 0, join ({ title (3), description (3) })); tag.copyFrom (filled (4, 0x7f).getData(), 6, 4); return tag; }(),
          { title (3) }, true },
        { "no ID3 chunk", {}, {}, false },
    };

    for (const auto& form : forms)
    {
        SCOPED_TRACE (form.what);
        const auto file = folder / "tagged.aif";
        const auto bytes = form.tag.isEmpty() ? aiff : withAfterForm (aiff, aiffChunk ("ID3 ", form.tag));
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        juce::StringPairArray tags;
        MetadataWriter::readExtraTags (file, tags);
        EXPECT_EQ (tags["VELMOR_DATA"], form.tag.isEmpty() ? juce::String() : tagDescription) << "the tag is read";
        EXPECT_EQ (titleOf (file), form.titled ? "Title" : "");

        ASSERT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), loopBox(), true), "");
        juce::MemoryBlock after;
        file.loadFileAsData (after);

        // The new description is read, and the frames are all there as they were, in their order.
        EXPECT_TRUE (reload (file).embeddedData.contains (groove)) << reload (file).embeddedData;
        EXPECT_EQ (titleOf (file), form.titled ? "Title" : "");
        const auto chunks = chunksNamed (after, "ID3 ");
        // Exactly one chunk is expected for each form, also for the one that had none and gets its
        // first. A second chunk would leave it to the reader which description counts.
        ASSERT_EQ (chunks.size(), 1u);
        EXPECT_EQ (occurrences (chunks[0], text ("VELMOR_DATA")), 1) << "one description";
        juce::int64 at = 0;

        for (const auto& frame : form.kept)
        {
            // The search goes on from the end of the piece found before, so a changed order fails
            // and two pieces cannot be matched by the same bytes.
            at = indexOf (chunks[0], frame, (size_t) at);
            ASSERT_GE (at, 0) << "a frame of " << frame.getSize() << " bytes is kept";
            at += (juce::int64) frame.getSize();
        }

        // The sound and the other chunks are as they were; a rewrite again changes nothing more.
        EXPECT_EQ (chunksNamed (after, "SSND"), chunksNamed (bytes, "SSND"));
        EXPECT_EQ (chunksNamed (after, "COMM"), chunksNamed (bytes, "COMM"));
        // The second write finds its own description in place and has to produce the same bytes.
        // Padding or frames added at each rewrite would make the file grow with every save, and
        // show here.
        ASSERT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), loopBox(), true), "");
        juce::MemoryBlock again;
        file.loadFileAsData (again);
        EXPECT_EQ (again, after);
        EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary copy is left";
    }
}

// An ID3 tag whose frames cannot be told apart and kept as they are is not rewritten, and the
// message names its form; the file is left as it is.
TEST (MetadataWriter, AnId3TagThatCannotBeKeptAsItIsIsNotRewritten)
{
    TempFolder folder;
    juce::MemoryBlock aiff;
    writeAudio (folder / "plain.aif", 2, 44100.0, 441, sine (440.0, 44100.0), {}, 16).loadFileAsData (aiff);
    (folder / "plain.aif").deleteFile();

    const auto frames = join ({ frameOf (3, "TIT2", textBody ("Title")), frameOf (3, "TXXX", descriptionFrameBody()) });
    const auto frames4 = join ({ frameOf (4, "TIT2", textBody ("Title")), frameOf (4, "TXXX", descriptionFrameBody()) });
    struct Case { const char* form; juce::MemoryBlock chunk; };

    // The flags depend on the version: 0x80 is unsynchronisation, 0x40 an extended header, and
    // 0x10 a footer in version 2.4 but undefined before it. A plain extended header of version 2.4
    // is kept by the test above, while that of 2.3 is refused. 0x80 in the last size byte sets a
    // bit that sizes must leave clear. The corrupt headers claim 12 bytes where no flag asks for
    // more than 6, give data to a flag that has none, or count two flag bytes instead of one.
    const Case cases[] {
        { "an unsynchronised ID3 tag", tagOf (3, 0x80, frames) },
        { "an ID3 tag with an extended header", tagOf (3, 0x40, join ({ be32 (6), zeros (2), be32 (0), frames })) },
        { "an ID3 tag with a checksum", tagOf (4, 0x40, join ({ syncSafe (11), juce::MemoryBlock ("\x01\x20", 2), zeros (5), frames4 })) },
        { "an ID3 tag of version 2.5", tagOf (5, 0, frames4) },
        { "an ID3 tag of no valid size", [&] { auto tag = tagOf (3, 0, frames); tag[9] = (char) 0x80; return tag; }() },
        { "an ID3 chunk that holds no ID3 tag", join ({ text ("XYZ"), frames }) },
        { "an ID3 tag with flags its version does not define", tagOf (3, 0x10, frames) },
        { "an ID3 tag with flags its version does not define",
          tagOf (2, 0x10, join ({ frameOf (2, "TT2", textBody ("Title")), frameOf (2, "TXX", descriptionFrameBody()) })) },
        { "an ID3 tag with flags its version does not define", tagOf (4, 0x01, frames4) },
        { "an ID3 tag with a corrupt extended header", tagOf (4, 0x40, join ({ syncSafe (12), juce::MemoryBlock ("\x01\x00", 2), zeros (6), frames4 })) },
        { "an ID3 tag with a corrupt extended header", tagOf (4, 0x40, join ({ syncSafe (7), juce::MemoryBlock ("\x01\x40\x01", 3), frames4 })) },
        { "an ID3 tag with a corrupt extended header", tagOf (4, 0x40, join ({ syncSafe (6), juce::MemoryBlock ("\x02\x00", 2), frames4 })) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.form);
        const auto file = folder / "tagged.aif";
        const auto bytes = withAfterForm (aiff, aiffChunk ("ID3 ", c.chunk));
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        // The message names the form found, so each case also proves that it was refused for its
        // own reason and not by an earlier check.
        EXPECT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), loopBox(), true),
                   "Cannot rewrite " + juce::String (c.form) + " without loss: " + file.getFullPathName());
        juce::MemoryBlock after;
        file.loadFileAsData (after);
        EXPECT_EQ (after, bytes) << "the file is left as it is";
        EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary copy is left";
        EXPECT_EQ (reload (file).length, 441) << "the sound loads";
    }
}

// ID3 tags around a FLAC stream are no tags of the stream's: they are neither read nor written,
// whatever their size, and a rewrite of the stream's comments keeps them as they are (TagLib
// wrote them again in its own form, losing what it converts or does not know).
TEST (MetadataWriter, Id3TagsAroundAFlacStreamAreKeptAsTheyAre)
{
    TempFolder folder;
    juce::MemoryBlock flac;
    writeAudio (folder / "plain.flac", 2, 44100.0, 441, sine (440.0, 44100.0), {}, 16).loadFileAsData (flac);
    (folder / "plain.flac").deleteFile();

    // An ID3v1 tag: a title with bytes after its end, artist, album, year, comment, track, genre.
    const auto version1 = join ({ text ("TAG"), text ("Title"), zeros (1), text ("kept"), zeros (20), text ("Artist"), zeros (24),
                                  text ("Album"), zeros (25), text ("2001"), text ("Comment"), zeros (21), zeros (1), filled (1, 7), filled (1, 17) });
    // An ID3v1 tag has no size of its own and is looked for exactly 128 bytes before the end of
    // the file: 3 for "TAG", 30 each for title, artist, album and comment, 4 for the year and 1
    // for the genre. A miscounted field would turn the case into plain trailing bytes.
    ASSERT_EQ (version1.getSize(), 128u);

    struct Case { const char* what; juce::MemoryBlock before, after; };
    // The middle case asks for 100 tiny frames more than fill the limit, some 1300 bytes. The tag
    // limit must not apply to it, as the tag is not the stream's.
    const Case cases[] {
        { "a tag of version 2.3 with a chapter and frames TagLib converts",
          tagOf (3, 0, join ({ frameOf (3, "TYER", textBody ("2001")), frameOf (3, "TDAT", textBody ("0101")),
                               frameOf (3, "CHAP", chapterBody (3, "ch1", "Chapter one")), frameOf (3, "TXXX", descriptionFrameBody()) })), {} },
        { "a tag beyond the tag limit", tinyFramesTag ((int) DecodeLimits::maxTagBytes / 13 + 100), {} },
        { "an ID3v1 tag after the stream", {}, version1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder / "tagged.flac";
        const auto bytes = join ({ c.before, flac, c.after });
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        juce::StringPairArray tags;
        MetadataWriter::readExtraTags (file, tags);
        // The first case does hold the planted description in its ID3 tag, so an empty answer
        // shows that the tag was passed over and not merely that there was nothing to find.
        EXPECT_TRUE (tags["VELMOR_DATA"].isEmpty()) << "a FLAC file's tags are its stream's comments";

        ASSERT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), loopBox(), true), "");
        juce::MemoryBlock after;
        file.loadFileAsData (after);
        // Stops the test before the unsigned subtraction below could wrap on a file that came out
        // too short.
        ASSERT_GE (after.getSize(), c.before.getSize() + c.after.getSize());
        EXPECT_EQ (indexOf (after, c.before), 0) << "the ID3 tags are kept as they were";
        // The trailing tag has to end the file exactly, so the search starts where it should begin
        // and must succeed right there. For the cases without one, both sides are the size of the
        // file.
        EXPECT_EQ (indexOf (after, c.after, after.getSize() - c.after.getSize()), (juce::int64) (after.getSize() - c.after.getSize()));

        const auto reloaded = reload (file);
        EXPECT_EQ (reloaded.length, 441) << "the sound loads";
        EXPECT_TRUE (reloaded.embeddedData.contains (groove)) << reloaded.embeddedData;
    }
}

} // namespace metadata_writer_test
