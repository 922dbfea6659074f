/*
 * Builds audio files byte by byte in temporary folders, hands them to the loader, the importer,
 * the tag writer and the thumbnails, and checks what each gives back. Small builder functions make
 * chunks, the tests join these into WAV, RF64 and AIFF files, and tables pair each file with the
 * result expected of it. A `LoaderRig` supplies the folder, the loader and the buffers, which are
 * looked up by the slot number passed to the load. Calls that might block run through
 * `returnsWithin`, so a rig used there is held by a shared pointer that the working thread copies.
 * The last test opens no file and checks only the arithmetic of the memory and length bounds.
 */
#include "SampleFixtures.h"

#include "samples/DecodeLimits.h"
#include "samples/MetadataWriter.h"
#include "samples/SampleThumbnails.h"
#include "state/Ids.h"
#include "support/HostileHeaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <sys/stat.h>

using namespace velmor::test;

namespace decode_limits_test
{

namespace
{

// Runs `work` on a thread of its own; false when it has not returned within the time. A
// call that hangs is left behind (with what it uses), so the test fails instead of hanging.
// A call that returns drops what it holds before it says so: the test, not the detached
// thread, destroys the last of it (a Context must go on the message thread).
bool returnsWithin (std::function<void()> work, int timeoutMs = 20000)
{
    // The promise is shared because either side may finish first: after a timeout this function
    // returns while the thread still has to set the value, and the thread's copy keeps the promise
    // alive until then.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    // The lambda is `mutable` because it clears its own copy of `work`. Clearing must come before
    // `set_value`, as the caller may go on and drop its references the moment the future is ready.
    std::thread ([work = std::move (work), done]() mutable
    {
        work();
        work = nullptr;
        done->set_value();
    }).detach();
    return finished.wait_for (std::chrono::milliseconds (timeoutMs)) == std::future_status::ready;
}

// Replaces the whole content of the file and hands the same file back, so a caller can build the
// path, write the bytes and keep the result in one expression.
juce::File writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

// One input for the refusal test. `what` goes into the failure trace, and `name` becomes the
// file's name in the rig's folder, extension included.
struct HostileFile
{
    const char* what;
    const char* name;
    juce::MemoryBlock bytes;
};

// Headers that JUCE's readers would hang on or read nothing useful from.
std::vector<HostileFile> hostileFiles()
{
    // The builders take channels, bits, claimed frames and the bytes of audio really written. The
    // 300-channel WAV is therefore whole (300 channels x 2 bytes x 10 frames = 6,000 bytes), as is
    // the one of 2,000 channels (2,000 x 4 x 4 = 32,000), which leaves the channel count as the
    // reason to refuse them.
    return {
        { "an AIFF claiming 23,312 bits per sample", "wide.aif", aiffBytes (2, 23312, 100, 4000) },
        { "an AIFF claiming 12 bits per sample", "odd.aif", aiffBytes (1, 12, 100, 400) },
        { "a WAV claiming 2,000 channels", "channels.wav", wavBytes (2000, 32, 4, 32000) },
        { "a WAV of 300 channels (more than the tag writer lays out)", "many.wav", wavBytes (300, 16, 10, 6000) },
        { "a WAV claiming 12 bits per sample", "odd.wav", wavBytes (1, 12, 100, 200) },
    };
}

} // namespace

TEST (DecodeLimits, HostileHeadersAreRefusedByEveryReaderWithoutHanging)
{
    // Shared, and copied into the lambda below, so a call that is left behind after a timeout
    // still has a living rig to work with.
    auto rig = std::make_shared<LoaderRig>();

    for (const auto& hostile : hostileFiles())
    {
        SCOPED_TRACE (hostile.what);
        const auto file = writeBytes (rig->files / hostile.name, hostile.bytes);
        const auto path = file.getFullPathName();
        const auto before = file.loadFileAsString();

        // Both start as true, the wrong answer, so the checks below pass only when the calls have
        // really run and reported failure.
        bool loaded = true, imported = true;
        juce::String tagged;

        // The three calls share one time limit. A timeout ends the whole test rather than this
        // row, because the results below would not have been written yet.
        ASSERT_TRUE (returnsWithin ([&, rig]
        {
            loaded = rig->loader.loadFileFromDisk (path, 5, {}, false);
            imported = ! rig->loader.parseSampleFile (file, 6).error;
            // The tag writer answers with a text, which for an unreadable file is its error
            // message. It is the one call here that could change the file, hence the comparison
            // with the content read beforehand.
            tagged = MetadataWriter::writeMetadata (path, properties ({ { "name", "x" } }), false);
        }));

        EXPECT_FALSE (loaded);
        EXPECT_FALSE (imported);
        EXPECT_EQ (tagged, "Cannot read audio file: " + path);
        EXPECT_EQ (file.loadFileAsString(), before) << "the file is left as it was";

        SampleThumbnails thumbnails;
        thumbnails.loadSampleThumb (path);
        EXPECT_EQ (thumbnails.thumbnail.getNumChannels(), 0) << "the thumbnail's thread never reads it";
    }

    // Every row loads into slot 5, so a refused load that still left a buffer behind would show up
    // here.
    EXPECT_TRUE (rig->context.sampleBuffers.empty());
}

// Cuts a real WAV at its end and works out from the bytes how many frames are left. The header
// still claims the full second, so a length taken from the header would be 250 frames too long
// (1,000 bytes at 4 bytes a frame).
TEST (DecodeLimits, ATruncatedWavLoadsWhatItHolds)
{
    LoaderRig rig;
    const auto whole = writeAudio (rig.files / "whole.wav", 2, 44100.0, 44100, sine (440.0, 44100.0), {}, 16);
    const auto size = whole.getSize();

    // One second of 16-bit stereo, its last 1,000 bytes cut off.
    juce::MemoryBlock bytes;
    whole.loadFileAsData (bytes);
    // Shrinking the block keeps its beginning, so the header stays as written and only the end of
    // the audio is lost.
    bytes.setSize ((size_t) size - 1000);
    const auto cut = writeBytes (rig.files / "cut.wav", bytes);
    const auto* raw = static_cast<const char*> (bytes.getData());
    const juce::String dataId ("data");
    // Looks for the data chunk's ID instead of assuming a header length, since a writer may put
    // other chunks first. The 8 added bytes step over the ID and the size field to the first
    // sample.
    const auto audioStart = (juce::int64) (std::search (raw, raw + bytes.getSize(), dataId.toRawUTF8(), dataId.toRawUTF8() + 4) - raw) + 8;
    // Guards the search: if the ID is not found, `std::search` returns the end of the block, and
    // the start would lie beyond half the file. The frame count worked out below would then mean
    // nothing.
    ASSERT_LT (audioStart, size / 2);

    ASSERT_TRUE (rig.loader.loadFileFromDisk (cut.getFullPathName(), 3, {}, false));
    const auto* buffer = rig.bufferOf (3);
    ASSERT_NE (buffer, nullptr);
    // A frame is 4 bytes, two channels of 16 bits, and the division drops a partial frame. If the
    // audio is the last thing in the file, this gives 44,100 - 250 = 43,850 frames.
    EXPECT_EQ (buffer->length, (int) ((size - 1000 - audioStart) / 4)) << "the frames the file holds, no more";
    // Compares one sample well inside the kept part with the sine at half amplitude, to show that
    // the audio starts at the right byte. The tolerance is far wider than a 16-bit step (about
    // 0.00003).
    EXPECT_NEAR (buffer->audio.getSample (0, 1000), 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * 1000 / 44100.0), 1e-3f);

    // The importer has to agree with the loader: a file that loads in part must not be reported as
    // an error.
    const auto record = rig.loader.parseSampleFile (cut, 4);
    EXPECT_FALSE (record.error) << record.errorText;
}

// A file that holds less audio than its header claims (cut short, or a copy under way) loads
// what it holds, known as cut short with the file as it was read, and its conversion is not
// cached: a later load of the whole file could find the same file time.
TEST (DecodeLimits, ALoadKnowsWhenItsFileHoldsLessAudioThanItsHeaderClaims)
{
    using namespace velmor::test::bytes;

    // Takes the block by value, so the FLAC bytes used for the whole row are not changed when the
    // cut row is made from them.
    auto cutBy = [] (juce::MemoryBlock b, size_t bytes)
    {
        b.setSize (b.getSize() - bytes);
        return b;
    };

    // This folder serves only to encode the tone. Its bytes are read into memory, and each row
    // writes them again into the folder of its own rig.
    TempFolder tones;
    juce::MemoryBlock flac;
    ASSERT_TRUE (writeAudio (tones / "tone.flac", 1, 44100.0, 20000, sine (440.0, 44100.0), {}, 16).loadFileAsData (flac));

    // One file and what its load should report. `cut` is true where the header claims more audio
    // than the bytes hold; a count that was never filled in claims nothing and so does not count
    // as cut.
    struct Row
    {
        const char* shows;
        const char* name;
        juce::MemoryBlock bytes;
        int frames; // 0: fewer than the 20,000 the FLAC holds whole
        bool cut;
    };

    // One channel of 16 bits makes 2 bytes a frame, so 1,000 bytes of audio are 500 frames. In the
    // RF64 row the data chunk's own size is 0xffffffff, which sends the reader to the ds64 chunk,
    // and that claims 2,000 bytes where 1,000 follow. In the row "count.aif" the sound data is
    // complete, but 2,000 bytes give 1,000 frames against the 2,000 claimed, so it counts as cut
    // too.
    const Row rows[] {
        { "a whole WAV", "whole.wav", wavBytes (1, 16, 1000, 2000), 1000, false },
        { "a WAV whose data chunk claims twice what the file holds", "half.wav", wavBytes (1, 16, 1000, 1000), 500, true },
        { "an RF64 whose ds64 claims twice what the file holds", "half64.wav",
          rf64File (join ({ wavChunk ("fmt ", wavFormatBody (1, 16)), text ("data"), le32 (0xffffffff), zeros (1000) }), 2000),
          500, true },
        { "a whole AIFF", "whole.aif", aiffBytes (1, 16, 1000, 2000), 1000, false },
        { "an AIFF cut short", "half.aif", cutBy (aiffBytes (1, 16, 1000, 2000), 1000), 500, true },
        { "an AIFF whose frame count claims more than its sound data", "count.aif", aiffBytes (1, 16, 2000, 2000), 1000, true },
        { "an AIFF streamed with its frame count never filled in", "stream.aif", aiffBytes (1, 16, 0, 2000), 1000, false },
        { "a whole FLAC", "whole.flac", flac, 20000, false },
        { "a FLAC cut short", "half.flac", cutBy (flac, flac.getSize() / 2), 0, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.shows);
        // A new rig for each row gives an empty set of cache files, so the count at the end of the
        // loop belongs to this row alone.
        LoaderRig rig;
        const auto file = writeBytes (rig.files / row.name, row.bytes);

        ASSERT_TRUE (rig.loader.loadFileFromDisk (file.getFullPathName(), 3, {}, false));
        const auto* buffer = rig.bufferOf (3);
        ASSERT_NE (buffer, nullptr);

        // A cut FLAC has no frame count that follows from its bytes, because its frames are
        // compressed to varying sizes. That row only has to come out shorter than the whole.
        if (row.frames > 0)
        {
            EXPECT_EQ (buffer->length, row.frames);
        }
        else
        {
            EXPECT_LT (buffer->length, 20000);
        }

        EXPECT_EQ (buffer->cutShort, row.cut);

        if (row.cut)
        {
            // The stamp kept in the buffer must equal one taken now. Nothing has touched the file
            // since it was written, so a difference would mean the load stamped something else.
            EXPECT_TRUE (buffer->cutFile == FileStamp::of (file.getFullPathName())) << "the file as it was read";
        }

        // The tempo ratio forces a conversion, into another slot so that the plain load in slot 3
        // stays apart. The converted buffer has to carry the cut mark over from its source.
        ASSERT_TRUE (rig.loader.loadFileFromDisk (file.getFullPathName(), 4, properties ({ { "tempoRatio", 1.25 } }), false));
        ASSERT_NE (rig.bufferOf (4), nullptr);
        EXPECT_EQ (rig.bufferOf (4)->cutShort, row.cut) << "converted";
        // The count covers both loads: a whole file leaves exactly one cache file, so the plain
        // load must add none, and a cut file leaves none at all.
        EXPECT_EQ (rig.cacheFiles().size(), row.cut ? 0 : 1) << "the conversion's cache";
    }
}

// Opening a FIFO for reading waits for a writer, and a device such as `/dev/zero` never ends, so
// the file's kind has to be checked before anything opens it. The FIFO carries a .wav name to show
// that the extension does not decide.
TEST (DecodeLimits, OnlyRegularFilesAreOpened)
{
    auto rig = std::make_shared<LoaderRig>();
    const auto fifo = rig->files / "pipe.wav";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_FALSE (DecodeLimits::isRegularFile (fifo));
    EXPECT_FALSE (DecodeLimits::isRegularFile (rig->files.get()));
    EXPECT_FALSE (DecodeLimits::isRegularFile (juce::File ("/dev/zero")));

    // Starts as true so that only a load that has run and refused can satisfy the check below.
    bool loaded = true;
    SampleFile record;
    ASSERT_TRUE (returnsWithin ([&, rig]
    {
        loaded = rig->loader.loadFileFromDisk (fifo.getFullPathName(), 3, {}, false);
        record = rig->loader.parseSampleFile (fifo, 4);
    })) << "opening a FIFO blocks until a writer comes";

    EXPECT_FALSE (loaded);
    EXPECT_EQ (record.errorText, "The file '" + fifo.getFullPathName() + "' cannot be loaded.");
}

namespace
{
using namespace velmor::test::bytes;

// Two channels of 16 bits, 441 frames, each sample its own value.
constexpr int viewFrames = 441;

// Gives values from -10,000 to 9,999, so they fit 16 bits. Frame 37 is 37 x 97 - 10,000 = -6,411
// in channel 0 and -5,411 in channel 1, so swapped channels, a shifted start or the wrong byte
// order give other values than expected.
juce::int16 patternSample (int ch, int i) { return (juce::int16) ((i * 97 + ch * 1000) % 20000 - 10000); }

// Writes the channels interleaved, frame by frame, as both WAV and AIFF store them. The default
// 441 frames take 441 x 2 x 2 = 1,764 bytes. The byte order is a parameter because a "sowt" AIFC
// holds little-endian samples.
juce::MemoryBlock pcm (bool bigEndian, int frames = viewFrames)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            bigEndian ? out.writeShortBigEndian (patternSample (ch, i)) : out.writeShort (patternSample (ch, i));

    return out.getMemoryBlock();
}

const juce::String description (R"({"name":"Kick","type":"sample"})");

// The chunk is 24 bytes long, an 8-byte header and a 16-byte body, and the rows that work out a
// form size by hand count on that.
juce::MemoryBlock format() { return wavChunk ("fmt ", wavFormatBody (2, 16)); }
juce::MemoryBlock data() { return wavChunk ("data", pcm (false)); }
// The third argument of `wavChunk` replaces the size written in the header while the body stays
// whole. In RF64 the value 0xffffffff means that the real size stands in the ds64 chunk.
juce::MemoryBlock rf64Data() { return wavChunk ("data", pcm (false), 0xffffffff); }
// The ds64 chunk claims the full 1,764 bytes of audio whatever `chunks` holds. That is how the
// RF64 row with only 200 frames comes to be cut short.
juce::MemoryBlock rf64 (const juce::MemoryBlock& chunks) { return rf64File (chunks, pcm (false).getSize()); }

// The INFO list the tag writer makes: the description in "ISFT".
juce::MemoryBlock infoList (const juce::String& software = description)
{
    // The added byte takes in the terminating zero, which `getNumBytesAsUTF8` does not count.
    const juce::MemoryBlock value (software.toRawUTF8(), software.getNumBytesAsUTF8() + 1);
    return wavChunk ("LIST", join ({ text ("INFO"), wavChunk ("ISFT", value) }));
}

// An acid chunk of a loop at 96 beats per minute, as the tag writer makes it.
juce::MemoryBlock acidChunk (size_t extra = 0)
{
    // The values take 24 bytes, written little-endian by the stream, with the tempo in the last
    // four. `extra` adds zeros after them, so a reader that insists on the exact length would fail
    // on the longer chunk.
    juce::MemoryOutputStream body;
    body.writeInt (0x02);
    body.writeShort (69);
    body.writeShort (0);
    body.writeFloat (0.0f);
    body.writeInt (8);
    body.writeShort (4);
    body.writeShort (4);
    body.writeFloat (96.0f);
    body.writeRepeatedByte (0, extra);
    return wavChunk ("acid", body.getMemoryBlock());
}

// A list of INFO texts whose chunk holds `size` bytes.
juce::MemoryBlock infoOfSize (size_t size)
{
    // The 12 bytes taken off are the "INFO" tag and the header of the inner chunk, so the LIST
    // body comes to exactly `size`. A size below 12 would wrap around, as the type is unsigned.
    return wavChunk ("LIST", join ({ text ("INFO"), wavChunk ("ICMT", filled (size - 12, 'a')) }));
}

// Empty chunks of no kind the program reads.
juce::MemoryBlock manyEmpty (int count)
{
    // An empty chunk is nothing but its 8-byte header. With a format and an audio chunk around
    // them, 9,998 of these make the 10,000 chunks that still load, and 9,999 make the 10,001 that
    // are refused.
    juce::MemoryBlock all;

    for (int i = 0; i < count; ++i)
        all.append (wavChunk ("JUNK", {}).getData(), 8);

    return all;
}

// Takes each field on its own and works none of them out, so a row can break a single relation,
// such as a block size of 6 for a 4-byte frame, and leave the rest in order. The body is 16 bytes.
juce::MemoryBlock fmtBody (int tag, int channels, juce::uint32 rate, juce::uint32 bytesPerSecond, int block, int bits)
{
    return join ({ le16 ((juce::uint16) tag), le16 ((juce::uint16) channels), le32 (rate), le32 (bytesPerSecond),
                   le16 ((juce::uint16) block), le16 ((juce::uint16) bits) });
}

// The fields add up to 40 bytes: 16 of plain format, 2 for the length of the extension and the 22
// it announces. A `length` of 39 drops the last byte and makes the chunk's size say 39 as well, so
// the chunk is consistent but too short. For 16 bits the block is 4 bytes and the byte rate 44,100
// x 4 = 176,400.
juce::MemoryBlock extensible (int bits, juce::uint32 subFormat, int length = 40)
{
    const juce::uint8 tail[12] { 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
    auto body = join ({ fmtBody (0xfffe, 2, 44100, 44100u * 2 * (juce::uint32) bits / 8, 2 * bits / 8, bits), le16 (22),
                        le16 ((juce::uint16) bits), le32 (3), le32 (subFormat), { tail, 12 } });
    body.setSize ((size_t) length, true);
    return wavChunk ("fmt ", body);
}

// The frame count stays at 441 whatever the channels and bits are, so a row that changes these is
// about the format field it names.
juce::MemoryBlock common (int channels = 2, int bits = 16) { return aiffChunk ("COMM", aiffCommonBody (channels, viewFrames, bits)); }

// The chunk opens with the offset and the block size, 8 bytes in all. `offset` zero bytes then
// follow before the samples, so a reader that ignores the offset takes these zeros for audio and
// the pattern no longer matches.
juce::MemoryBlock sound (juce::uint32 offset = 0, bool bigEndian = true)
{
    return aiffChunk ("SSND", join ({ be32 (offset), be32 (0), zeros (offset), pcm (bigEndian) }));
}

// A marker chunk of 255 bytes that claims 65,535 markers, and comments that claim as many.
juce::MemoryBlock markers() { return aiffChunk ("MARK", join ({ be16 (0xffff), filled (253, 1) })); }
juce::MemoryBlock comments() { return aiffChunk ("COMT", join ({ be16 (0xffff), filled (253, 1) })); }

// The defaults describe a plain success: all 441 frames with the pattern intact, no embedded text
// and no tempo. A row whose expectation is `{}` therefore says that whatever else its file
// contains leaves no trace in the result.
struct Expect
{
    bool loads = true;
    int frames = viewFrames;
    juce::String software {};
    int acidTempo = 0;
    // Set to 0 for a file that has no pattern in it, so that every compared sample must be zero.
    int held = viewFrames;                  // the frames of the pattern; zeros after them
};

// Only `loads` matters for a refused file, since the loop goes on to the next row before it looks
// at the other fields.
const Expect refused { false, 0, {}, 0 };
const Expect cutShort { true, 200, {}, 0, 200 };

// A list of INFO texts holding the description in "ISFT" and, after it, an artist that is only
// a UTF-8 byte-order mark.
juce::MemoryBlock infoWithMarkOnly()
{
    // The mark is written without a terminating zero, so the text is exactly three bytes and holds
    // no character once the mark is taken off. The description before it must still come through
    // unchanged.
    const juce::MemoryBlock value (description.toRawUTF8(), description.getNumBytesAsUTF8() + 1);
    const juce::uint8 mark[] { 0xef, 0xbb, 0xbf };
    return wavChunk ("LIST", join ({ text ("INFO"), wavChunk ("ISFT", value), wavChunk ("IART", { mark, 3 }) }));
}

// A chunk whose size claims `more` bytes beyond its body: the file ends inside it.
juce::MemoryBlock cutAfter (const juce::MemoryBlock& chunk, juce::uint32 more)
{
    // Reads the little-endian size at byte 4, adds `more` and writes it back, leaving the body
    // alone. An acid chunk of 24 bytes then claims 5,024. The chunk has to be the last in the
    // file, as a reader would take anything after it for its body.
    juce::MemoryBlock cut (chunk);
    const auto size = juce::ByteOrder::littleEndianInt (static_cast<const char*> (cut.getData()) + 4) + more;
    cut.copyFrom (le32 (size).getData(), 4, 4);
    return cut;
}

// A WAV form of the size given, its chunks after it.
juce::MemoryBlock riffSized (juce::uint32 size, const juce::MemoryBlock& chunks)
{
    // The size is written as given and not compared with the chunks, which lets a row claim 0,
    // 0xffffffff or any other length for the same content.
    return join ({ text ("RIFF"), le32 (size), text ("WAVE"), chunks });
}

// The AIFF counterpart of `riffSized`; its sizes are big-endian.
juce::MemoryBlock formSized (juce::uint32 size, const juce::MemoryBlock& chunks)
{
    return join ({ text ("FORM"), be32 (size), text ("AIFF"), chunks });
}
} // namespace

// Loads each file of the table and compares length, embedded text, tempo and samples with the row.
// Files that differ in their other chunks have to give the same audio, while a broken format,
// order or count of the chunks that matter has to be refused with the loader's message.
TEST (DecodeLimits, JucesReadersSeeOnlyTheChunksTheProgramReads)
{
    struct Row { const char* shows; const char* name; juce::MemoryBlock bytes; Expect expect; };

    const auto xmlLoop = wavChunk ("iXML", text ("<a><?x?>b</a>"));
    // Holds 16 bytes but claims nearly 4 GB, so a reader that reserved memory by the claimed size
    // would ask for all of it.
    const auto hugeCue = wavChunk ("cue ", zeros (16), 0xfffffff0);
    // An extensible format of full length, 4 + 36 = 40 bytes, that claims 300 channels. It is
    // placed after a good format and the audio, to show that a later format chunk is not
    // overlooked.
    const auto wideFormat = wavChunk ("fmt ", join ({ le16 (0xfffe), le16 (300), zeros (36) }));
    const auto tagged = Expect { true, viewFrames, description, 96 };
    // Holds 200 of the 441 frames, 800 bytes, under a header or ds64 chunk that claims all 1,764.
    const auto cut = pcm (false, 200);

    // Limits come in pairs, with the last accepted value in one row and the first one past it in
    // another. The form sizes are counted by hand: 4 + 24 + 8 + 400 ends the form 400 bytes into
    // the audio, and the whole audio is still expected, while 4 + 24 ends it before the audio
    // chunk, and the file is refused. Texts over 4 MiB are left out without costing the audio. In
    // the row "ds64-negative.wav" all bits are set, which read as a signed 64-bit number is -1.
    const std::vector<Row> rows {
        // WAV: each kind of chunk before and after the audio, RIFF and RF64.
        { "a plain WAV", "plain.wav", riffFile (join ({ format(), data() })), {} },
        { "a plain RF64", "plain-rf64.wav", rf64 (join ({ format(), rf64Data() })), {} },
        { "texts and acid before the audio", "tags.wav", riffFile (join ({ format(), infoList(), acidChunk(), data() })), tagged },
        { "texts and acid after the audio", "tags-after.wav", riffFile (join ({ format(), data(), infoList(), acidChunk() })), tagged },
        { "RF64 texts and acid after the audio", "tags-rf64.wav", rf64 (join ({ format(), rf64Data(), infoList(), acidChunk() })), tagged },
        { "an acid chunk longer than its values", "long-acid.wav", riffFile (join ({ format(), acidChunk (100), data() })),
          { true, viewFrames, {}, 96 } },
        { "chunks the program does not read, before the audio", "skipped.wav",
          riffFile (join ({ format(), wavChunk ("bext", zeros (602)), wavChunk ("smpl", zeros (36)), wavChunk ("inst", zeros (7)),
                            wavChunk ("cue ", join ({ le32 (1), zeros (24) })), wavChunk ("axml", text ("<a/>")),
                            wavChunk ("Trkn", text ("x")), wavChunk ("LIST", join ({ text ("adtl"), wavChunk ("labl", zeros (6)) })),
                            wavChunk ("JUNK", zeros (5 << 20)), data() })), {} },
        { "iXML that loops JUCE's XML parser, before the audio", "ixml.wav", riffFile (join ({ format(), xmlLoop, data() })), {} },
        { "axml that loops JUCE's XML parser, after the audio", "axml.wav",
          riffFile (join ({ format(), data(), wavChunk ("axml", text ("<a><?x?>b</a>")) })), {} },
        { "RF64 iXML after the audio", "ixml-rf64.wav", rf64 (join ({ format(), rf64Data(), xmlLoop })), {} },
        { "a cue list claiming 4 GB after the audio", "cue.wav", riffFile (join ({ format(), data(), hugeCue })), {} },
        { "RF64 cue list claiming 4 GB after the audio", "cue-rf64.wav", rf64 (join ({ format(), rf64Data(), hugeCue })), {} },
        { "a 64-channel format", "64.wav", riffFile (join ({ wavChunk ("fmt ", wavFormatBody (64, 16)), wavChunk ("data", zeros (128 * 10)) })),
          { true, 10, {}, 0 } },
        { "an 18-byte format chunk", "fmt18.wav", riffFile (join ({ wavChunk ("fmt ", join ({ wavFormatBody (2, 16), le16 (0) })), data() })), {} },
        { "an extensible PCM format", "ext.wav", riffFile (join ({ extensible (16, 1), data() })), {} },
        { "audio cut short", "cut.wav", riffFile (join ({ format(), wavChunk ("data", cut, (juce::int64) pcm (false).getSize()) })), cutShort },
        { "RF64 audio cut short", "cut-rf64.wav", rf64 (join ({ format(), wavChunk ("data", cut, 0xffffffff) })), cutShort },
        { "the form ends inside the audio", "form-short.wav",
          join ({ text ("RIFF"), le32 (4 + 24 + 8 + 400), text ("WAVE"), format(), data() }), {} },
        { "10,000 chunks in all", "chunks-max.wav", riffFile (join ({ format(), manyEmpty (9998), data() })), {} },
        { "texts of 4 MiB in all", "texts-max.wav",
          riffFile (join ({ format(), infoOfSize (2 << 20), infoOfSize (2 << 20), data() })), {} },
        { "an INFO text that is only a UTF-8 byte-order mark", "mark.wav", riffFile (join ({ format(), infoWithMarkOnly(), data() })),
          { true, viewFrames, description } },

        // Left out or written anew, while the audio loads as sox reads it.
        { "texts of 4 MiB and 2 bytes", "texts-over.wav",
          riffFile (join ({ format(), infoOfSize (2 << 20), infoOfSize ((2 << 20) + 2), data() })), {} },
        { "one list of texts of 5 MiB before the audio", "texts-5.wav", riffFile (join ({ format(), infoOfSize (5 << 20), data() })), {} },
        { "one list of texts of 5 MiB after the audio", "texts-5-after.wav", riffFile (join ({ format(), data(), infoOfSize (5 << 20) })), {} },
        { "texts of 5 MiB after texts that fit", "texts-5-later.wav",
          riffFile (join ({ format(), infoList(), data(), infoOfSize (5 << 20) })), { true, viewFrames, description } },
        { "texts claiming more than the file", "texts-past.wav", riffFile (join ({ format(), data(), wavChunk ("LIST", text ("INFO"), 5000) })), {} },
        { "acid claiming more than the file", "acid-past.wav", riffFile (join ({ format(), data(), wavChunk ("acid", zeros (24), 5000) })), {} },
        { "the file cut short inside its texts, after the audio", "cut-texts.wav",
          riffFile (join ({ format(), data(), cutAfter (infoList(), 5000) })), { true, viewFrames, description } },
        { "the file cut short inside its acid chunk, after the audio", "cut-acid.wav",
          riffFile (join ({ format(), data(), cutAfter (acidChunk(), 5000) })), { true, viewFrames, {}, 96 } },
        { "a byte rate other than the rate's", "rate.wav",
          riffFile (join ({ wavChunk ("fmt ", fmtBody (1, 2, 44100, 44100, 4, 16)), data() })), {} },
        { "a byte rate of 0", "rate-0.wav", riffFile (join ({ wavChunk ("fmt ", fmtBody (1, 2, 44100, 0, 4, 16)), data() })), {} },
        { "a block size of 0", "block-0.wav", riffFile (join ({ wavChunk ("fmt ", fmtBody (1, 2, 44100, 44100 * 4, 0, 16)), data() })), {} },
        { "a stream's form and audio sizes never filled in (0xffffffff)", "stream.wav",
          riffSized (0xffffffff, join ({ format(), wavChunk ("data", pcm (false), 0xffffffff) })), {} },
        { "sox's stream sizes (0x7ffff024 and 0x7ffff000)", "stream-sox.wav",
          riffSized (0x7ffff024, join ({ format(), wavChunk ("data", pcm (false), 0x7ffff000) })), {} },
        { "a form size of 0", "form-0.wav", riffSized (0, join ({ format(), data() })), {} },
        { "a gigabyte claimed in a few kilobytes", "claim.wav", wavBytes (2, 16, 250000000, 10000), { true, 2500, {}, 0, 0 } },
        { "a WAV named .aif", "riff.aif", riffFile (join ({ format(), data() })), {} },

        { "10,001 chunks", "chunks-over.wav", riffFile (join ({ format(), manyEmpty (9999), data() })), refused },
        { "a format of 300 channels after the audio", "wide-after.wav", riffFile (join ({ format(), data(), wideFormat })), refused },
        { "RF64 format of 300 channels after the audio", "wide-rf64.wav", rf64 (join ({ format(), rf64Data(), wideFormat })), refused },
        { "a format after the audio", "fmt-after.wav", riffFile (join ({ data(), format() })), refused },
        { "two formats", "fmt-twice.wav", riffFile (join ({ format(), format(), data() })), refused },
        { "two audio chunks", "data-twice.wav", riffFile (join ({ format(), data(), data() })), refused },
        { "rate 0xffffffff, 2^31 bytes a second and 65 bits", "fpe.wav",
          riffFile (join ({ wavChunk ("fmt ", fmtBody (1, 1, 0xffffffff, 0x80000000, 1, 65)), data() })), refused },
        { "65 channels", "65.wav", riffFile (join ({ wavChunk ("fmt ", wavFormatBody (65, 16)), data() })), refused },
        { "no channel", "none.wav", riffFile (join ({ wavChunk ("fmt ", wavFormatBody (0, 16)), data() })), refused },
        { "12 bits", "12.wav", riffFile (join ({ wavChunk ("fmt ", wavFormatBody (2, 12)), data() })), refused },
        { "a block size other than the frame's", "block.wav",
          riffFile (join ({ wavChunk ("fmt ", fmtBody (1, 2, 44100, 44100 * 6, 6, 16)), data() })), refused },
        { "16-bit floats", "float16.wav", riffFile (join ({ wavChunk ("fmt ", wavFormatBody (2, 16, 44100, 3)), data() })), refused },
        { "an extensible format of an unknown kind", "ext-other.wav", riffFile (join ({ extensible (16, 0x55), data() })), refused },
        { "an extensible format chunk of 39 bytes", "ext-short.wav", riffFile (join ({ extensible (16, 1, 39), data() })), refused },
        { "a format chunk claiming more than the file", "fmt-past.wav", riffFile (wavChunk ("fmt ", wavFormatBody (2, 16), 400)), refused },
        { "no format", "no-fmt.wav", riffFile (data()), refused },
        { "the form ends before the audio", "form-end.wav", join ({ text ("RIFF"), le32 (4 + 24), text ("WAVE"), format(), data() }), refused },
        { "RF64 without ds64", "no-ds64.wav", join ({ text ("RF64"), le32 (0xffffffff), text ("WAVE"), format(), rf64Data() }), refused },
        { "RF64 whose ds64 is 27 bytes", "ds64-short.wav",
          join ({ text ("RF64"), le32 (0xffffffff), text ("WAVE"), wavChunk ("ds64", zeros (27)), format(), rf64Data() }), refused },
        { "RF64 whose ds64 gives a negative size", "ds64-negative.wav", rf64File (join ({ format(), rf64Data() }), ~(juce::uint64) 0), refused },

        // AIFF: the common chunk and the sound data, with what else it may hold before and after.
        { "a plain AIFF", "plain.aif", formFile (join ({ common(), sound() })), {} },
        { "a little-endian AIFC", "sowt.aif",
          formFile (join ({ aiffChunk ("COMM", join ({ aiffCommonBody (2, viewFrames, 16), text ("sowt"), zeros (2) })), sound (0, false) }), "AIFC"), {} },
        { "markers and comments claiming 65,535 before the sound", "mark.aif", formFile (join ({ common(), markers(), comments(), sound() })), {} },
        { "markers and comments claiming 65,535 after the sound", "mark-after.aif",
          formFile (join ({ common(), sound(), markers(), markers(), comments() })), {} },
        { "an instrument chunk claiming 1.1 GB after the sound", "inst.aif",
          formFile (join ({ common(), sound(), aiffChunk ("INST", zeros (11), 0x43000000) })), {} },
        { "a category chunk ending inside a tag, an ID3 chunk and an Apple loop chunk", "cate.aif",
          formFile (join ({ common(), aiffChunk ("cate", zeros (6)), aiffChunk ("ID3 ", zeros (10)), aiffChunk ("basc", zeros (84)), sound() })), {} },
        { "sound data after an offset", "offset.aif", formFile (join ({ common(), sound (6) })), {} },
        { "sound data cut short", "cut.aif",
          formFile (join ({ common(), aiffChunk ("SSND", join ({ zeros (8), pcm (true, 200) }), (juce::int64) pcm (true).getSize() + 8) })), cutShort },

        // Placed or written anew, while the audio loads as sox reads it.
        { "the common chunk after the sound", "comm-after.aif", formFile (join ({ sound(), common() })), {} },
        { "a frame count of 0", "frames-0.aif", formFile (join ({ aiffChunk ("COMM", aiffCommonBody (2, 0, 16)), sound() })), {} },
        { "a form size of 0", "form-0.aif", formSized (0, join ({ common(), sound() })), {} },
        { "a sound data size of 0", "ssnd-0.aif", formFile (join ({ common(), aiffChunk ("SSND", join ({ zeros (8), pcm (true) }), 0) })), {} },
        { "a stream's sizes never filled in (form, frame count and sound data 0)", "stream.aif",
          formSized (0, join ({ aiffChunk ("COMM", aiffCommonBody (2, 0, 16)), aiffChunk ("SSND", join ({ zeros (8), pcm (true) }), 0) })), {} },
        { "sox's stream sizes (0x7f000050, 0x1fc00000 frames and 0x7f000008)", "stream-sox.aif",
          formSized (0x7f000050, join ({ aiffChunk ("COMM", aiffCommonBody (2, 0x1fc00000, 16)),
                                         aiffChunk ("SSND", join ({ zeros (8), pcm (true) }), 0x7f000008) })), {} },
        { "an AIFF named .wav", "form.wav", formFile (join ({ common(), sound() })), {} },

        { "two common chunks", "comm-twice.aif", formFile (join ({ common(), common(), sound() })), refused },
        { "two sound chunks", "ssnd-twice.aif", formFile (join ({ common(), sound(), sound() })), refused },
        { "12 bits", "12.aif", formFile (join ({ common (2, 12), sound() })), refused },
        { "65 channels", "65.aif", formFile (join ({ common (65, 16), sound() })), refused },
        { "a rate JUCE's reader cannot take", "rate.aif",
          formFile (join ({ aiffChunk ("COMM", join ({ be16 (2), be32 (viewFrames), be16 (16), be16 (0x4100), zeros (8) })), sound() })), refused },
        { "a compression JUCE's reader does not decode", "ima4.aif",
          formFile (join ({ aiffChunk ("COMM", join ({ aiffCommonBody (2, viewFrames, 16), text ("ima4"), zeros (2) })), sound() }), "AIFC"), refused },
        { "16-bit floats", "fl32.aif",
          formFile (join ({ aiffChunk ("COMM", join ({ aiffCommonBody (2, viewFrames, 16), text ("fl32"), zeros (2) })), sound() }), "AIFC"), refused },
        { "a common chunk of 20 bytes", "comm20.aif", formFile (join ({ aiffChunk ("COMM", join ({ aiffCommonBody (2, viewFrames, 16), zeros (2) })), sound() })), refused },
        { "an offset past the sound chunk", "offset-past.aif",
          formFile (join ({ common(), aiffChunk ("SSND", join ({ be32 (5000), be32 (0), pcm (true) })) })), refused },
        { "a negative offset", "offset-negative.aif",
          formFile (join ({ common(), aiffChunk ("SSND", join ({ be32 (0xfffffff0), be32 (0), pcm (true) })) })), refused },
        { "no sound chunk", "no-ssnd.aif", formFile (common()), refused },
        { "a negative form size", "form-negative.aif", join ({ text ("FORM"), be32 (0x80000010), text ("AIFF"), common(), sound() }), refused },
    };

    // One rig serves all rows, so each row needs a file name and a slot of its own.
    auto rig = std::make_shared<LoaderRig>();
    // Counts up with every row, so a failed load cannot be hidden by the buffer of an earlier one.
    int slot = 1;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.shows);
        const auto file = writeBytes (rig->files / row.name, row.bytes);
        const auto path = file.getFullPathName();
        const int id = slot++;
        bool loaded = false;
        SampleFile record;

        ASSERT_TRUE (returnsWithin ([&, rig]
        {
            loaded = rig->loader.loadFileFromDisk (path, id, {}, false);

            // The importer runs only for refused files, because its record carries the error text
            // that is checked below.
            if (! loaded)
                record = rig->loader.parseSampleFile (file, id);
        }));

        // Stops the test at the first wrong outcome: what follows reads either the error record or
        // the buffer, and only one of them has been filled.
        ASSERT_EQ (loaded, row.expect.loads);

        if (! loaded)
        {
            EXPECT_EQ (record.errorText, "The file '" + path + "' cannot be loaded.");
            continue;
        }

        const auto* buffer = rig->bufferOf (id);
        ASSERT_NE (buffer, nullptr);
        ASSERT_EQ (buffer->length, row.expect.frames);
        EXPECT_EQ (buffer->embeddedData, row.expect.software);
        EXPECT_EQ (buffer->acidTempo, row.expect.acidTempo);

        // Every 37th frame is compared, 12 of the 441 (0, 37 and so on to 407). The 64-channel row
        // is passed over because its audio is not the two-channel pattern.
        for (int i = 0; i < buffer->length && buffer->numChannels == 2; i += 37)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                // Exact equality holds because a 16-bit value divided by 32,768, a power of two,
                // has an exact float. A sample of -10,000, for instance, has to be -0.30517578125.
                ASSERT_EQ (buffer->audio.getSample (ch, i), i < row.expect.held ? patternSample (ch, i) / 32768.0f : 0.0f)
                    << "frame " << i;
            }
        }
    }
}

// Checks the arithmetic alone, so files of hundreds of megabytes need not exist. A stage holds its
// input and its output at the same time, so the sum of the two has to stay within the bound, not
// just the larger.
TEST (DecodeLimits, EveryStageOfALoadHoldsItsInputAndOutputWithinTheBound)
{
    struct Row { const char* shows; juce::int64 frames; int channels; double fileRate, ratio, speed, outputRate; bool fits; };

    // 2^25 stereo frames take 256 MiB as floats.
    constexpr juce::int64 quarter = (juce::int64) 1 << 25;

    // The bound is 1 GiB, four times the 256 MiB of `quarter`. Resampling a quarter to twice the
    // rate holds 256 + 512 = 768 MiB and fits; half of it doubled holds 512 + 1,024 MiB and does
    // not. The high file rates keep these rows under 600 s (2^26 frames at 192,000 Hz last about
    // 350 s), so memory decides. The last row is the reverse: under 100 MiB of mono input, but 500
    // s x 1.5 = 750 s.
    const Row rows[] {
        { "a minute of stereo, as it is", 44100 * 60, 2, 44100.0, 1.0, 1.0, 44100.0, true },
        { "a minute converted, stretched and resampled", 44100 * 60, 2, 44100.0, 1.5, 0.5, 48000.0, true },
        { "a quarter of the bound resampled to twice the rate", quarter, 2, 96000.0, 1.0, 1.0, 192000.0, true },
        { "half the bound resampled to twice the rate holds 1.5 times the bound", 2 * quarter, 2, 192000.0, 1.0, 1.0, 384000.0, false },
        { "half the bound slowed down to twice its length", 2 * quarter, 2, 384000.0, 2.0, 1.0, 384000.0, false },
        { "half the bound stretched to twice its length", 2 * quarter, 2, 384000.0, 1.0, 0.5, 384000.0, false },
        { "half the bound as it is", 2 * quarter, 2, 192000.0, 1.0, 1.0, 192000.0, true },
        { "longer than 600 s once converted", 44100 * 500, 1, 44100.0, 1.5, 1.0, 44100.0, false },
    };

    for (const auto& row : rows)
        EXPECT_EQ (DecodeLimits::stagesFit (row.frames, row.channels, row.fileRate, row.ratio, row.speed, row.outputRate), row.fits)
            << row.shows;
}

} // namespace decode_limits_test
