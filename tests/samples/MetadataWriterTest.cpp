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
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <chrono>
#include <limits>
#include <string>


using namespace velmor::test;

namespace
{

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
    auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return text;
}

struct Reloaded
{
    juce::String embeddedData;
    int acidTempo = 0;
    int length = 0;
};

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
    const char* extensions[] = { ".wav", ".ogg", ".flac", ".aiff", ".WAV" };

    for (const auto* extension : extensions)
    {
        SCOPED_TRACE (extension);
        TempFolder folder;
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
    auto sample = properties ({ { "name", "" }, { "key", 0 } });
    ASSERT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), sample, false), "");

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
    absurd.getDynamicObject()->setProperty ("obpm", 1e300);
    absurd.getDynamicObject()->setProperty ("color", -1e300);
    const auto held = MetadataWriter::buildWavMetadata (absurd, true, "{}");
    EXPECT_EQ (held["acid tempo"], juce::String (std::numeric_limits<int>::max()));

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
    foreign.replaceWithText ("my own file");

    const auto previous = MetadataWriter::replaceTarget;
    MetadataWriter::replaceTarget = [] (const juce::File&, const juce::File&) { return false; };
    EXPECT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), loopBox(), true), "Cannot move tagged file to original location");
    MetadataWriter::replaceTarget = previous;

    file.loadFileAsData (now);
    EXPECT_EQ (now, original) << "a failed rename keeps the original";
    EXPECT_EQ (foreign.loadFileAsString(), "my own file");
    EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, false).size(), 2) << "the temporary copy is gone";

    EXPECT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), loopBox(), true), "");
    EXPECT_EQ (foreign.loadFileAsString(), "my own file");

    const auto mp3Name = (folder / "song.mp3").getFullPathName();
    const auto text = folder / "notes.txt";
    text.replaceWithText ("hello");
    struct Case { juce::String path, result; };
    const Case cases[] = {
        { (folder / "gone.wav").getFullPathName(), "File does not exist: " + (folder / "gone.wav").getFullPathName() },
        { folder.get().getFullPathName(), "File does not exist: " + folder.get().getFullPathName() },
        { text.getFullPathName(), "Cannot read audio file: " + text.getFullPathName() },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MetadataWriter::writeMetadata (c.path, loopBox(), true), c.result);

    for (const auto* path : { "a.wav", "b.OGG", "c.flac", "d.aiff", "e.AIF" })
        EXPECT_TRUE (MetadataWriter::canWriteMetadata (path)) << path;
    for (const auto* path : { "a.mp3", "b.caf", "noextension", "d.aiffx" })
        EXPECT_FALSE (MetadataWriter::canWriteMetadata (path)) << path;
    juce::ignoreUnused (mp3Name);
}

TEST (MetadataWriter, AWavOutsideTheDecodeLimitsIsRefusedBeforeAnythingIsAllocated)
{
    TempFolder folder;

    // Rewriting the tag reads the whole audio into memory first: only audio a box could hold.
    struct Case { const char* what; int channels, rate; juce::uint32 dataBytes; };
    const Case cases[] {
        { "a rate of 1 Hz", 1, 1, 64 },
        { "a rate of 2 MHz", 1, 2000000, 64 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryOutputStream wav;
        wav.write ("RIFF", 4);
        wav.writeInt ((int) (36u + c.dataBytes));
        wav.write ("WAVEfmt ", 8);
        wav.writeInt (16);
        wav.writeShort (1);
        wav.writeShort ((short) c.channels);
        wav.writeInt (c.rate);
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

    const auto deep = juce::String::repeatedString ("{\"a\":", 10000);
    EXPECT_FALSE (MetadataWriter::parseMetadataJson (deep).isObject()) << "deep nesting is refused before parsing";

    SampleFile record (1, "/x.wav", "x", ".wav", "name", 0, "0", 1, 1, 120, 120, 1, 0, 1, 17, kv::Icon::blank, true, false, 0, 0);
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

const juce::String tagDescription (taggedDescription);

// Far fewer allocations than TagLib makes for tags of 1 MiB (some four million).
constexpr int notParsed = 20000;

// Tagged files of a sound of 441 frames, their tags of about `bytes` bytes.
struct TagForm
{
    const char* what;
    const char* extension;
    std::function<void (const juce::File&, int bytes)> tag;
};

std::vector<TagForm> taggedFiles()
{
    // The AIFF form with an ID3 chunk after its sound.
    const auto aiffId3 = [] (const juce::File& file, int bytes)
    {
        juce::MemoryBlock audio;
        file.loadFileAsData (audio);
        const auto form = withAfterForm (audio, aiffChunk ("ID3 ", tinyFramesTag (bytes / 13)));
        file.replaceWithData (form.getData(), form.getSize());
    };

    // The FLAC stream with the comment block right after its stream information.
    const auto flacComments = [] (const juce::File& file, int bytes)
    {
        juce::MemoryBlock stream;
        file.loadFileAsData (stream);
        const auto tagged = withFlacBlock (stream, [bytes] (bool last) { return flacCommentBlock (bytes / 7, last); });
        file.replaceWithData (tagged.getData(), tagged.getSize());
    };

    return {
        { "an AIFF's ID3 chunk", ".aif", aiffId3 },
        { "a FLAC stream's comments", ".flac", flacComments },
        { "an ID3 tag before a FLAC stream", ".flac", [flacComments] (const juce::File& file, int bytes)
          {
              flacComments (file, 0);
              juce::MemoryBlock stream;
              file.loadFileAsData (stream);
              const auto tagged = join ({ tinyFramesTag (bytes / 13), stream });
              file.replaceWithData (tagged.getData(), tagged.getSize());
          } },
        { "an Ogg Vorbis stream's comments", ".ogg", [] (const juce::File& file, int bytes)
          {
              TagLib::Ogg::Vorbis::File ogg (file.getFullPathName().toRawUTF8(), false);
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
            file.deleteFile();
        }
    }

    // A WAV named .aif loads by its form, but holds no AIFF form for TagLib to tag.
    auto riff = writeAudio (folder / "riff.wav", 2, 44100.0, 441, sine (440.0, 44100.0), {}, 16);
    ASSERT_TRUE (riff.moveFileTo (folder / "riff.aif"));
    riff = folder / "riff.aif";
    EXPECT_EQ (reload (riff).length, 441);
    EXPECT_EQ (MetadataWriter::writeMetadata (riff.getFullPathName(), loopBox(), true), "Failed to write audio data");
}

// Files whose tags claim one size where TagLib reads another: whatever they claim, TagLib reads
// no more than the limit of them, and what it would inflate or read with its own frame reader
// is not read at all.
TEST (MetadataWriter, TagsAreBoundedWhateverTheFileClaims)
{
    TempFolder folder;

    // Tags of 2 MiB in tiny frames or comments; compressed frames inflating to 16 MiB.
    juce::MemoryBlock aiff, flac;
    writeAudio (folder / "plain.aif", 2, 44100.0, 441, sine (440.0, 44100.0), {}, 16).loadFileAsData (aiff);
    writeAudio (folder / "plain.flac", 2, 44100.0, 441, sine (440.0, 44100.0), {}, 16).loadFileAsData (flac);
    (folder / "plain.aif").deleteFile();
    (folder / "plain.flac").deleteFile();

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
        EXPECT_TRUE (tags["VELMOR_DATA"].isEmpty()) << "the tags are not read: " << tags["VELMOR_DATA"].length() << " characters";

        if (allocations >= 0)
        {
            EXPECT_LT (allocations, notParsed) << "the tags are not parsed";
        }

        EXPECT_EQ (reload (file).length, 441) << "the audio loads without its tags";

        MediaExplorerParser::FileAnalyser analyser ([] { return false; });
        const auto analysed = analyser.analyse (file, 120);
        EXPECT_FALSE (analysed.error) << analysed.errorText;
        EXPECT_NE (analysed.name, "Tagged") << "the media explorer analyses the file without its tags";

        EXPECT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), loopBox(), true),
                   "Tags too large to rewrite: " + file.getFullPathName());
        file.loadFileAsData (after);
        EXPECT_EQ (after, before) << "the file is left as it is";
        EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary copy is left";
        file.deleteFile();
    }
}

namespace
{
// The read calls the kernel has made for this thread so far.
juce::int64 systemReads()
{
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
    tag.copyFrom (filled (4, 0x7f).getData(), 6, 4);
    const auto last = aiffChunk ("ID3 ", tag);
    const auto common = aiffChunk ("COMM", aiffCommonBody (2, soundBytes / 4, 16));
    const auto head = join ({ text ("FORM"), be32 ((juce::uint32) (4 + common.getSize() + 16 + soundBytes + last.getSize())), text ("AIFF"),
                              common, text ("SSND"), be32 (8 + soundBytes), zeros (8) });

    const auto file = folder / "long.aif";
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.write (head.getData(), head.getSize());
        ASSERT_TRUE (out.setPosition ((juce::int64) head.getSize() + soundBytes));
        out.write (last.getData(), last.getSize());
    }
    ASSERT_EQ (file.getSize(), (juce::int64) (head.getSize() + soundBytes + last.getSize()));

    // The loader's and the media explorer's read, and the parse a rewrite begins with: counted
    // where the build can count allocations, else simply run.
    juce::StringPairArray tags;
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
        const juce::uint8 padding[] { 1, 0, 0, 0 };

        for (int i = 0; i < blocks; ++i)
            out.write (padding, sizeof (padding));

        out << flacCommentBlock (0, last);
        return out.getMemoryBlock();
    });

    const auto file = folder / "padding.flac";
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    ASSERT_GE (systemReads(), 0);

    juce::StringPairArray tags;
    auto start = systemReads();
    MetadataWriter::readExtraTags (file, tags);
    const auto ours = systemReads() - start;
    EXPECT_EQ (tags["VELMOR_DATA"], tagDescription) << "every block is read";

    start = systemReads();
    {
        const TagLib::FLAC::File plain (file.getFullPathName().toRawUTF8(), false);
        EXPECT_TRUE (plain.isValid());
    }
    const auto tagLib = systemReads() - start;

    EXPECT_LE (ours, tagLib) << "TagLib alone: " << tagLib;
}

} // namespace metadata_writer_test
