/*
 * Builds WAV files byte by byte, has MetadataWriter::writeMetadata tag them in place and checks
 * what changed. The result is split back into pieces of two groups: the INAM and ISFT fields and
 * the acid chunk must equal what JUCE's own writer makes of the same values, while the other
 * chunks and fields must keep their bytes and order. Decoded frames are compared before and after
 * as well. Further tests retag a file that has such tags already, and check that refused layouts
 * and a write stopped by a size limit leave the original bytes in place.
 */
#include "SampleFixtures.h"

#include "analysis/MediaExplorerParser.h"
#include "samples/DecodeLimits.h"
#include "samples/MetadataWriter.h"
#include "support/FileSizeLimit.h"
#include "support/HostileHeaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

using namespace velmor::test;
using namespace velmor::test::bytes;

namespace wav_edit_test
{

namespace
{

constexpr juce::uint32 rate = 44100;

//==============================================================================
// Fixtures, made as bytes.

/** Interleaved samples of `bits` bits (float when `isFloat`): a sine at full scale, with the
    format's extremes and values whose low bits a float cannot hold. */
juce::MemoryBlock audioBytes (int bits, bool isFloat, int channels, int frames)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < frames; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            // The channel number shifts the phase by one radian, so swapped or merged channels
            // would show in the comparison.
            const auto level = std::sin (0.05 * i + ch);
            // Frames 7, 57, 107 and so on get the highest value, and the frames right after them
            // the lowest. Only the integer formats use this, as the float branch continues before
            // it.
            const auto extreme = i % 50 == 7 ? 1 : i % 50 == 8 ? -1 : 0;

            if (isFloat)
            {
                // The tiny ramp varies the low bits from frame to frame and keeps the peak below
                // 1: at frame 299 it adds only about 0.00003 to at most 0.9.
                out.writeFloat ((float) (level * 0.9) + (float) i * 1.0e-7f);
                continue;
            }

            // For 16 bits top is 32768, which gives the extremes 32767 and -32768. The shift is
            // done in 64 bits because 1 << 31 does not fit an int.
            const auto top = (juce::int64) 1 << (bits - 1);
            auto value = extreme > 0 ? top - 1 : extreme < 0 ? -top : (juce::int64) std::llround (level * (double) (top - 1));

            // Division truncates toward zero, so both extremes stay in range: 2147483647 becomes
            // 2147483565 and -2147483648 becomes -2147483475. A float's 24-bit significand would
            // lose the low byte of such large values, so a detour through float shows up.
            if (bits == 32)
                value = value / 256 * 256 + 173;   // bits below a float's precision

            // 8-bit WAV samples are unsigned, so -128 is stored as 0 and 127 as 255. The wider
            // ones are signed and go out lowest byte first.
            if (bits == 8)
                out.writeByte ((char) (value + 128));
            else
                for (int b = 0; b < bits / 8; ++b)
                    out.writeByte ((char) (value >> (8 * b) & 0xff));
        }
    }

    return out.getMemoryBlock();
}

/** An INFO field as most writers make it: the text and its end, an odd one padded after its size. */
juce::MemoryBlock infoField (const char* code, const char* value)
{
    // The size counts the terminating zero but not the pad byte: "Anna" has size 5 and takes 4 + 4
    // + 5 + 1 = 14 bytes, while "kick, dry" has size 10 and needs no pad.
    const auto length = std::strlen (value) + 1;
    return join ({ text (code), le32 ((juce::uint32) length), { value, length }, zeros (length & 1) });
}

// Joins fields that already carry their own pad bytes, so they must come from infoField or be laid
// out the same way.
juce::MemoryBlock infoList (std::initializer_list<juce::MemoryBlock> fields)
{
    juce::MemoryBlock list = text ("INFO");

    for (const auto& field : fields)
        list.append (field.getData(), field.getSize());

    return wavChunk ("LIST", list);
}

// The body is 602 + 29 = 631 bytes, so the chunk also covers an odd size in front of the chunks
// that follow it.
juce::MemoryBlock bextChunk()
{
    // Description, originator, reference, date, time, time reference, version, UMID, loudness and
    // reserved (602 bytes), then a coding history of odd length.
    return wavChunk ("bext", join ({ text ("Field recording, take 3"), zeros (256 - 23), text ("Recorder"), zeros (24), zeros (32),
                                     text ("2023-04-01"), text ("12:30:00"), le64 (1234567), le16 (2), zeros (64 + 10 + 180),
                                     text ("A=PCM,F=44100,W=24,M=stereo\r\n") }));
}

juce::MemoryBlock cueChunk()
{
    // A point takes 24 bytes. The frame is written twice, as the play position and as the sample
    // offset within the data chunk.
    auto point = [] (juce::uint32 id, juce::uint32 frame)
    {
        return join ({ le32 (id), le32 (frame), text ("data"), le32 (0), le32 (0), le32 (frame) });
    };

    return wavChunk ("cue ", join ({ le32 (2), point (1, 40), point (2, 200) }));
}

// Nine header words are followed by six for the loop, 60 bytes in all. 22675 is the sample period
// in nanoseconds at 44100 Hz.
juce::MemoryBlock samplerChunk()
{
    // A unity note of 62 and one forward loop from frame 100 to 250.
    return wavChunk ("smpl", join ({ le32 (0), le32 (0), le32 (22675), le32 (62), le32 (0), le32 (0), le32 (0), le32 (1), le32 (0),
                                     le32 (0), le32 (0), le32 (100), le32 (250), le32 (0), le32 (0) }));
}

// These values differ on purpose from what the tests write, a loop at 95, so an old acid chunk
// left in place or kept beside the new one makes the comparison fail.
juce::MemoryBlock acidChunk()
{
    // One shot and stretched, root note 64, 16 beats of 4/4 at 128.
    const float tempo = 128.0f;
    juce::uint32 tempoBits = 0;
    // Copies the float's bit pattern, since le32 takes an integer and a plain conversion would
    // store the number 128 instead.
    std::memcpy (&tempoBits, &tempo, 4);
    return wavChunk ("acid", join ({ le32 (0x05), le16 (64), le16 (0), zeros (4), le32 (16), le16 (4), le16 (4), le32 (tempoBits) }));
}

// The body is 40 bytes: the 16 common ones, the extension size of 22 and the extension itself. Two
// channels of 24 bits give a block of 6 bytes and 264600 bytes a second.
juce::MemoryBlock extensibleFormat (int channels, int bits)
{
    const auto block = (juce::uint16) (channels * bits / 8);
    const juce::uint8 pcm[16] { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
    return wavChunk ("fmt ", join ({ le16 (0xfffe), le16 ((juce::uint16) channels), le32 (rate), le32 (rate * block), le16 (block),
                                     le16 ((juce::uint16) bits), le16 (22), le16 ((juce::uint16) bits), le32 (3), { pcm, 16 } }));
}

struct Form
{
    const char* what;
    int bits;
    bool isFloat;
    int channels, frames;
    // Returns what follows "WAVE" in the file, in file order. It gets a finished fmt chunk but the
    // bare audio, which it must wrap in a data chunk itself; a form may ignore the fmt chunk and
    // bring its own.
    std::function<juce::MemoryBlock (const juce::MemoryBlock& format, const juce::MemoryBlock& audio)> chunks;
};

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<Form>& forms()
{
    static const std::vector<Form> all {
        { "8-bit mono with a broadcast extension, INFO fields and audio of odd length", 8, false, 1, 301,
          [] (auto& format, auto& audio)
          {
              return join ({ format, bextChunk(),
                             infoList ({ infoField ("IART", "Anna"), infoField ("ICMT", "kick, dry"), infoField ("ICRD", "2023") }),
                             wavChunk ("data", audio) });
          } },
        { "16-bit at full scale with cue points, a sampler loop and labels after the audio", 16, false, 2, 300,
          [] (auto& format, auto& audio)
          {
              // This LIST has the type "adtl" rather than "INFO", so it must come through the edit
              // untouched even though its chunk id is the same.
              return join ({ format, cueChunk(), samplerChunk(), wavChunk ("data", audio),
                             wavChunk ("LIST", join ({ text ("adtl"), wavChunk ("labl", join ({ le32 (1), text ("Verse"), zeros (1) })) })) });
          } },
        { "24-bit extensible with a fact chunk, INFO fields only after the audio and an odd last chunk without its pad byte",
          24, false, 2, 300,
          [] (auto&, auto& audio)
          {
              auto last = wavChunk ("zzzz", text ("odd"));
              // Without its pad byte this chunk is only valid at the very end of the file. Since
              // pieces are compared with their pad, the edit must keep it last and must not pad
              // it.
              last.setSize (last.getSize() - 1);
              // The title's code is in lower case here, and isOurField ignores case, so the write
              // has to replace this field rather than add an INAM beside it.
              return join ({ extensibleFormat (2, 24), wavChunk ("fact", le32 (300)), wavChunk ("data", audio),
                             infoList ({ infoField ("IENG", "Bo"), infoField ("inam", "Lower-case title"), infoField ("ISRC", "Tape 7") }),
                             last });
          } },
        { "32-bit integer with an acid chunk and its own title and software among other fields", 32, false, 2, 300,
          [] (auto& format, auto& audio)
          {
              // The title and software fields sit between others, so replacing them must not
              // disturb the neighbours. The old acid chunk has to go as well.
              return join ({ format,
                             infoList ({ infoField ("IART", "Anna"), infoField ("INAM", "Old title"), infoField ("ICMT", "odd!"),
                                         infoField ("ISFT", "Sound Forge 10.0"), infoField ("IENG", "Bo") }),
                             acidChunk(), wavChunk ("data", audio), wavChunk ("odd ", text ("x")) });
          } },
        { "32-bit float with fact, broadcast and sampler chunks and an ID3 chunk after the audio", 32, true, 2, 300,
          [] (auto& format, auto& audio)
          {
              // The ID3 title "Take" is not one of the program's fields and stays in the file, yet
              // the readers in the test below must still report the INFO title.
              return join ({ format, wavChunk ("fact", le32 (300)), bextChunk(), samplerChunk(), wavChunk ("data", audio),
                             wavChunk ("id3 ", id3Tag (id3Frame ("TIT2", join ({ zeros (1), text ("Take") })))) });
          } },
    };

    return all;
}

// Format tag 3 marks float samples and 1 integer PCM. The extensible form drops this chunk and
// uses only the audio.
juce::MemoryBlock formBytes (const Form& form)
{
    const auto format = wavChunk ("fmt ", wavFormatBody (form.channels, form.bits, rate, form.isFloat ? 3 : 1));
    return riffFile (form.chunks (format, audioBytes (form.bits, form.isFloat, form.channels, form.frames)));
}

//==============================================================================
// Reading the result, chunk by chunk.

struct Piece
{
    juce::String id;           // a chunk's id, or an INFO field's code
    juce::MemoryBlock bytes;   // all of it: header, body and pad byte
    // The declared size's worth of bytes, without header and pad. For a LIST it starts with the
    // four-letter type, so the fields begin at offset 4.
    juce::MemoryBlock body;
};

// Does no bounds check: four bytes must exist at the offset. The address need not be aligned.
juce::uint32 le32At (const juce::MemoryBlock& b, size_t at)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (b.getData()) + at);
}

juce::MemoryBlock slice (const juce::MemoryBlock& b, size_t at, size_t size)
{
    return { static_cast<const char*> (b.getData()) + at, size };
}

/** The pieces of a RIFF body or an INFO list from `at` to `end`, each with its pad byte (a
    last one may lack it); empty, with a failure, when they do not fill it exactly. */
std::vector<Piece> piecesOf (const juce::MemoryBlock& b, size_t at, size_t end)
{
    std::vector<Piece> pieces;

    while (at < end)
    {
        // The first test must come first: with fewer than 8 bytes left, there is no full header to
        // read and the unsigned end - at - 8 would wrap to a huge value.
        if (end - at < 8 || le32At (b, at + 4) > end - at - 8)
        {
            ADD_FAILURE() << "the pieces do not fill their form";
            return {};
        }

        const auto size = (size_t) le32At (b, at + 4);
        // A size of 5 makes 8 + 5 + 1 = 14 bytes. The minimum covers a last piece without its pad:
        // size 3 asks for 12 bytes but takes the 11 that are left. It also keeps the offset from
        // passing the end.
        const auto whole = std::min (8 + size + (size & 1), end - at);
        pieces.push_back ({ juce::String (static_cast<const char*> (b.getData()) + at, 4), slice (b, at, whole), slice (b, at + 8, size) });
        at += whole;
    }

    return pieces;
}

// The RIFF size leaves out the 8 bytes of id and size, and the chunks start at 12, after "WAVE".
// The checks here do not stop the test, so the chunks are still read after a mismatch.
std::vector<Piece> chunksOf (const juce::MemoryBlock& file)
{
    EXPECT_EQ (slice (file, 0, 4), text ("RIFF"));
    EXPECT_EQ ((size_t) le32At (file, 4), file.getSize() - 8) << "the RIFF size is the file's";
    return piecesOf (file, 12, file.getSize());
}

bool isInfoList (const Piece& chunk)
{
    // The length is tested before the slice, so a LIST too short for a type is not read past its
    // end.
    return chunk.id == "LIST" && chunk.body.getSize() >= 4 && slice (chunk.body, 0, 4).toString().equalsIgnoreCase ("INFO");
}

// An INFO list counts as a whole here, because its foreign fields are compared on their own
// through infoFieldsOf. A list may therefore move or be rebuilt, as long as those fields keep
// their order.
bool isOurs (const Piece& chunk) { return chunk.id == "acid" || isInfoList (chunk); }

bool isOurField (const Piece& field) { return field.id.equalsIgnoreCase ("INAM") || field.id.equalsIgnoreCase ("ISFT"); }

/** Every INFO field of every list, in order. */
std::vector<Piece> infoFieldsOf (const std::vector<Piece>& chunks)
{
    std::vector<Piece> fields;

    for (const auto& chunk : chunks)
        if (isInfoList (chunk))
            for (auto& field : piecesOf (chunk.body, 4, chunk.body.getSize()))
                fields.push_back (std::move (field));

    return fields;
}

template <typename Keep>
std::vector<Piece> only (const std::vector<Piece>& pieces, Keep keep)
{
    std::vector<Piece> kept;
    std::copy_if (pieces.begin(), pieces.end(), std::back_inserter (kept), keep);
    return kept;
}

juce::String hexOf (const juce::MemoryBlock& b)
{
    return juce::String::toHexString (b.getData(), (int) std::min<size_t> (b.getSize(), 48)) + (b.getSize() > 48 ? " ..." : "");
}

/** Compares the pieces' ids and bytes, in order. */
void expectSamePieces (const std::vector<Piece>& expected, const std::vector<Piece>& actual, const char* what)
{
    // Equal counts make the indexing below stay in range. A failure leaves only this function, and
    // the calling test carries on.
    ASSERT_EQ (expected.size(), actual.size()) << what;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (expected[i].id, actual[i].id) << what << " " << i;
        EXPECT_TRUE (expected[i].bytes == actual[i].bytes)
            << what << " " << expected[i].id << ": " << hexOf (expected[i].bytes) << " became " << hexOf (actual[i].bytes);
    }
}

/** The program's INFO fields, then its acid chunks, in order. */
std::vector<Piece> oursOf (const std::vector<Piece>& chunks)
{
    // Putting the fields before the acid chunks, wherever they stand in the file, lets files with
    // different layouts be compared. Duplicates are kept, so a second INAM makes the count differ.
    auto pieces = only (infoFieldsOf (chunks), isOurField);

    for (const auto& chunk : chunks)
        if (chunk.id == "acid")
            pieces.push_back (chunk);

    return pieces;
}

/** The decoded frames, as 32-bit words (a float file's bits), channel after channel. */
std::vector<int> framesOf (std::unique_ptr<juce::AudioFormatReader> reader)
{
    if (reader == nullptr)
        return {};

    const auto channels = (int) reader->numChannels, frames = (int) reader->lengthInSamples;
    // One block holds the channels end to end: with 2 channels of 300 frames, the second starts at
    // index 300. It must not be resized once the pointers into it are taken.
    std::vector<int> all ((size_t) (channels * frames));
    std::vector<int*> out;

    for (int ch = 0; ch < channels; ++ch)
        out.push_back (all.data() + ch * frames);

    // A failed read gives an empty vector, just like a missing reader, so callers have to check
    // for frames before they compare two results.
    return reader->read (out.data(), channels, 0, frames, false) ? all : std::vector<int>();
}

std::vector<int> juceFrames (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The reader takes over the released stream, and the true argument has the stream deleted if
    // no reader can be made.
    return framesOf (std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true)));
}

// Unlike juceFrames this tries the basic formats and not WAV alone, which the refusal test needs
// for its AIFF file with a .wav name.
std::vector<int> loaderFrames (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return framesOf (DecodeLimits::openReader (formats, file));
}

// A file that cannot be opened gives an empty block, as the result of the load is not checked.
juce::MemoryBlock contents (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

/** The INFO fields and acid chunk that JUCE's WAV writer makes of the program's tags for a box:
    what the write set before it edited chunks. */
std::vector<Piece> referenceTags (const TempFolder& folder, const juce::var& box, bool loop)
{
    const auto tags = MetadataWriter::buildWavMetadata (box, loop, MetadataWriter::buildDescription (box, loop));
    const auto file = writeAudio (folder / "reference.wav", 1, rate, 10, [] (int, int) { return 0.0f; }, tags, 16);
    const auto chunks = chunksOf (contents (file));
    // The tests count the files in this folder to find leftovers, so the reference must be gone
    // before they do.
    file.deleteFile();
    return oursOf (chunks);
}

juce::String refusalFor (const char* form, const juce::File& file)
{
    return juce::String ("Cannot rewrite ") + form + " without loss: " + file.getFullPathName();
}

} // namespace

//==============================================================================
TEST (WavEdit, AWriteKeepsTheAudioAndEveryChunkItDoesNotOwn)
{
    TempFolder folder;
    // The tags depend on the settings and not on the audio, so one reference serves all the forms.
    const auto reference = referenceTags (folder, grooveLoop(), true);
    ASSERT_EQ (reference.size(), 3u) << "INAM, ISFT and the acid chunk";

    for (const auto& form : forms())
    {
        SCOPED_TRACE (form.what);
        const auto file = folder / "take.wav";
        const auto original = formBytes (form);
        ASSERT_TRUE (file.replaceWithData (original.getData(), original.getSize()));
        // Taken from the bytes in memory, so the expected chunks do not depend on reading the file
        // back.
        const auto before = chunksOf (original);
        const auto juceBefore = juceFrames (file), loaderBefore = loaderFrames (file);
        // Guards the comparisons below: two failed decodes would both be empty and count as equal.
        ASSERT_EQ (loaderBefore.size(), (size_t) (form.channels * form.frames)) << "the fixture loads";

        ASSERT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), grooveLoop(), true), "");

        // Kept whole for the second write further down, which must reproduce these bytes exactly.
        const auto edited = contents (file);
        const auto after = chunksOf (edited);

        // The audio, sample for sample and byte for byte.
        EXPECT_EQ (juceFrames (file), juceBefore);
        EXPECT_EQ (loaderFrames (file), loaderBefore);

        // Every chunk but ours, and every INFO field but ours, as it was and in its order.
        expectSamePieces (only (before, [] (auto& c) { return ! isOurs (c); }), only (after, [] (auto& c) { return ! isOurs (c); }),
                          "chunks");
        expectSamePieces (only (infoFieldsOf (before), [] (auto& f) { return ! isOurField (f); }),
                          only (infoFieldsOf (after), [] (auto& f) { return ! isOurField (f); }), "INFO fields");

        // Ours, once each, as JUCE's writer makes them of the same values.
        expectSamePieces (reference, oursOf (after), "the fields written");

        // The app reads them back: the loader, the import's overrides, the media explorer.
        LoaderRig rig;
        ASSERT_TRUE (rig.loader.loadFileFromDisk (file.getFullPathName(), 600, {}, false));
        const auto* buffer = rig.bufferOf (600);
        EXPECT_EQ (MetadataWriter::parseMetadataJson (buffer->embeddedData)["name"].toString(), "Groove");
        // This holds for the form that came with an acid chunk at 128 too, which shows that the
        // new tempo replaced the old one.
        EXPECT_EQ (buffer->acidTempo, 95);
        EXPECT_EQ (buffer->length, form.frames);

        const auto record = rig.loader.parseSampleFile (file, 601);
        EXPECT_EQ (record.name, "Groove");
        EXPECT_EQ (record.obpm, 95);
        EXPECT_EQ (record.group, 3);
        EXPECT_EQ (record.bars, 2);
        EXPECT_TRUE (record.loop);
        EXPECT_EQ (MediaExplorerParser::FileAnalyser ([] { return false; }).analyse (file, 120).name, "Groove");

        // A second write with the same settings changes nothing.
        ASSERT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), grooveLoop(), true), "");
        // Tags that were appended instead of replaced would make the file grow here.
        EXPECT_EQ (contents (file), edited);
        EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary file is left";
    }
}

TEST (WavEdit, AFileTheAppTaggedBeforeGetsItsFieldsReplaced)
{
    TempFolder folder;

    // A one-shot tagged by JUCE's writer, as the app wrote WAV files before, tagged again as a loop.
    auto sample = grooveLoop();
    // The object belongs to this var and is changed in place. The later calls to grooveLoop are
    // expected to give the name "Groove" again.
    sample.getDynamicObject()->setProperty ("name", "Old name");
    const auto file = writeAudio (folder / "hit.wav", 2, rate, 500, sine (220.0, rate, 1.0f),
                                  MetadataWriter::buildWavMetadata (sample, false, MetadataWriter::buildDescription (sample, false)), 16);
    const auto before = chunksOf (contents (file));
    const auto frames = juceFrames (file);

    ASSERT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), grooveLoop(), true), "");

    const auto after = chunksOf (contents (file));
    expectSamePieces (only (before, [] (auto& c) { return ! isOurs (c); }), only (after, [] (auto& c) { return ! isOurs (c); }),
                      "chunks");
    EXPECT_EQ (juceFrames (file), frames);

    // Besides the new values this proves there is one set of tags only, since leftovers of the
    // first tagging would raise the count.
    expectSamePieces (referenceTags (folder, grooveLoop(), true), oursOf (after), "the fields written");

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->metadataValues["INAM"], "Groove");
    EXPECT_EQ (reader->metadataValues["acid tempo"], "95");
    // The first tagging passed false for the loop and the second true, so the flag had to change
    // along with the name.
    EXPECT_EQ (reader->metadataValues["acid one shot"], "0");
}

TEST (WavEdit, AFormThatCannotBeEditedWithoutLossIsRefusedAndLeftAsItWas)
{
    TempFolder folder;
    const auto audio = audioBytes (16, false, 2, 300);
    const auto format = wavChunk ("fmt ", wavFormatBody (2, 16));
    const auto whole = riffFile (join ({ format, wavChunk ("data", audio) }));

    // Takes the file by value and overwrites bytes 4 to 7 of that copy, so the intact original can
    // serve other cases.
    auto withRiffSize = [] (juce::MemoryBlock file, juce::uint32 size)
    {
        std::memcpy (static_cast<char*> (file.getData()) + 4, le32 (size).getData(), 4);
        return file;
    };

    const auto aiff = formFile (join ({ aiffChunk ("COMM", aiffCommonBody (2, 300, 16)),
                                        aiffChunk ("SSND", join ({ zeros (8), audio })) }));

    // Each empty comment takes 10 bytes: code, size, a terminating zero and a pad byte. The 10000
    // fields and the fmt, LIST and data chunks make 10003 pieces, just over the limit.
    juce::MemoryOutputStream manyFields;

    for (int i = 0; i < 10000; ++i)
        manyFields << infoField ("ICMT", "");

    struct Case
    {
        // The words the refusal message must contain; they also name the case in a failure.
        const char* form;
        juce::MemoryBlock bytes;
    };

    // Most cases break one size while the rest stays well formed. The huge RIFF size 0x7ffff024 is
    // the data size 0x7ffff000 plus 36 bytes for "WAVE", the fmt chunk and the data header, so the
    // two agree with each other but not with the file. The "LIST" case claims 400 bytes and has
    // 18, and the INFO case claims 40 for a field with 4. The "TAG" case adds 128 bytes that the
    // RIFF size does not count.
    const Case cases[] {
        { "an RF64 WAV file", rf64File (join ({ format, wavChunk ("data", audio) }), audio.getSize()) },
        { "a WAV file whose sizes were never filled in", withRiffSize (whole, 0) },
        { "a WAV file whose sizes were never filled in",
          join ({ text ("RIFF"), le32 (0xffffffff), text ("WAVE"), format, text ("data"), le32 (0xffffffff), audio }) },
        { "a WAV file shorter than its RIFF size", slice (whole, 0, whole.getSize() - 100) },
        { "a WAV file shorter than its RIFF size",
          join ({ text ("RIFF"), le32 (0x7ffff024), text ("WAVE"), format, text ("data"), le32 (0x7ffff000), audio }) },
        { "a WAV file whose \"data\" chunk runs past its end",
          riffFile (join ({ format, text ("data"), le32 ((juce::uint32) audio.getSize() + 4000), audio })) },
        { "a WAV file whose \"LIST\" chunk runs past its end",
          riffFile (join ({ format, wavChunk ("data", audio), text ("LIST"), le32 (400), text ("INFO"), infoField ("IART", "Anna") })) },
        { "a WAV file with bytes after its RIFF form", join ({ whole, text ("TAG"), zeros (125) }) },
        { "a WAV INFO list whose fields do not fill it",
          riffFile (join ({ format, wavChunk ("LIST", join ({ text ("INFO"), text ("IART"), le32 (40), text ("Anna") })),
                            wavChunk ("data", audio) })) },
        { "an AIFF file named .wav", aiff },
        { "a WAV file of more than 10,000 chunks and INFO fields",
          riffFile (join ({ format, infoList ({ manyFields.getMemoryBlock() }), wavChunk ("data", audio) })) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.form);
        const auto file = folder / "refused.wav";
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto frames = loaderFrames (file);
        // The loader still reads these files, so the refusal concerns the rewrite alone, and the
        // later frame comparison is not between two empty results.
        ASSERT_FALSE (frames.empty()) << "the file loads";

        EXPECT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), grooveLoop(), true), refusalFor (c.form, file));

        EXPECT_EQ (contents (file), c.bytes) << "the file is byte-identical";
        EXPECT_EQ (loaderFrames (file), frames) << "and loads as before";
        EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary file is left";
    }
}

TEST (WavEdit, AnEditCutShortByAFullDiskLeavesTheFileAsItWas)
{
    TempFolder folder;
    const auto file = writeAudio (folder / "full.wav", 2, rate, 20000, sine (330.0, rate), {}, 16);
    const auto original = contents (file);

    {
        // The edited file grows by its tags: the disk holds no more than the original's size.
        FileSizeLimit limit ((rlim_t) original.getSize());
        // Without an active limit the write would succeed and the test would prove nothing. The
        // inner block ends the limit's life before the files are checked.
        ASSERT_TRUE (limit.active);
        EXPECT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), grooveLoop(), true),
                   "Failed to write audio data: The file is larger than the system allows");
    }

    EXPECT_EQ (contents (file), original);
    EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary file is left";
}

} // namespace wav_edit_test
