#include "SampleFixtures.h"

#include "samples/AiffEdit.h"
#include "samples/DecodeLimits.h"
#include "samples/MetadataWriter.h"
#include "support/HostileHeaders.h"
#include "support/WrittenFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace velmor::test;
using namespace velmor::test::bytes;

namespace aiff_edit_test
{

namespace
{

/** The chunks of a form as they stand in the file: id, the size it claims, and its bytes with
    the pad byte. */
struct Chunk
{
    juce::String id;
    juce::uint32 size;
    juce::MemoryBlock bytes;
};

std::vector<Chunk> chunksOf (const juce::MemoryBlock& form)
{
    std::vector<Chunk> chunks;
    const auto* bytes = static_cast<const juce::uint8*> (form.getData());

    for (size_t at = 12; at + 8 <= form.getSize();)
    {
        const auto size = juce::ByteOrder::bigEndianInt (bytes + at + 4);
        const auto length = std::min<size_t> (8 + (size_t) size + (size & 1), form.getSize() - at);
        chunks.push_back ({ juce::String (reinterpret_cast<const char*> (bytes + at), 4), size, { bytes + at, length } });
        at += length;
    }

    return chunks;
}

/** The frames the loader decodes, every sample. */
std::vector<float> loaderSamples (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto reader = DecodeLimits::openReader (formats, file);

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> audio;
    const auto frames = DecodeLimits::readWhole (*reader, file.getSize(), audio, {});
    std::vector<float> samples;

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        samples.insert (samples.end(), audio.getReadPointer (ch), audio.getReadPointer (ch) + std::max (0, frames));

    return samples;
}

/** The name in the description the loader reads from the file. */
juce::String loadedName (const juce::File& file)
{
    LoaderRig rig;

    if (! rig.loader.loadFileFromDisk (file.getFullPathName(), 600, {}, false))
        return {};

    return MetadataWriter::parseMetadataJson (rig.bufferOf (600)->embeddedData)["name"].toString();
}

/** What sox makes of the file: its exit code (0 when it read the whole file). */
int soxReads (const juce::File& file)
{
    juce::ChildProcess sox;

    if (! sox.start (juce::StringArray { "sox", "-V1", file.getFullPathName(), "-n" }))
        return -1;

    sox.readAllProcessOutput();
    return sox.waitForProcessToFinish (30000) ? (int) sox.getExitCode() : -1;
}

juce::MemoryBlock soundBody (int frames)
{
    juce::MemoryOutputStream out;
    out << zeros (8);

    for (int i = 0; i < frames; ++i)
        out.writeShortBigEndian ((short) (12000.0 * std::sin (0.07 * i)));

    return out.getMemoryBlock();
}

} // namespace

//==============================================================================
// Forms whose chunks do not walk to the file's end, as pipes and cut copies leave them: the app
// loads each, but a rewrite would put the new tag inside the sound or outside the form.
TEST (AiffEdit, AFormWhoseChunksDoNotWalkToItsEndIsRefusedAndLeftAsItWas)
{
    TempFolder folder;
    constexpr int frames = 2000;
    const auto common = aiffChunk ("COMM", aiffCommonBody (1, frames, 16));
    const auto sound = soundBody (frames);
    const auto whole = formFile (join ({ common, aiffChunk ("SSND", sound) }));
    const auto tag = aiffChunk ("ID3 ", id3Tag (id3Frame ("TIT2", join ({ zeros (1), text ("Title") }))));

    // sox writing to a pipe: it cannot go back to fill its sizes in, and leaves its guesses.
    const auto piped = folder / "piped.aif";
    {
        juce::ChildProcess sox;
        ASSERT_TRUE (sox.start (juce::StringArray { "sh", "-c", "sox -n -r 44100 -c 1 -b 16 -t aiff - synth 0.1 sine 440 | cat > '"
                                                                    + piped.getFullPathName() + "'" }));
        ASSERT_TRUE (sox.waitForProcessToFinish (30000));
        ASSERT_GT (piped.getSize(), 4000);
    }

    struct Case
    {
        const char* form;
        juce::MemoryBlock bytes;
    };

    const auto withFormSize = [] (juce::MemoryBlock bytes, juce::uint32 size)
    {
        bytes.copyFrom (be32 (size).getData(), 4, 4);
        return bytes;
    };

    // An odd last chunk whose pad byte (not zero) lies after the form's end.
    auto oddLast = formFile (join ({ common, aiffChunk ("SSND", sound), text ("NAME"), be32 (3), text ("Abc") }));
    oddLast.append ("x", 1);

    const Case cases[] {
        { "an AIFF file shorter than its FORM size", fileBytes (piped) },
        { "an AIFF file whose sizes were never filled in",
          join ({ text ("FORM"), be32 (0), text ("AIFF"), common, text ("SSND"), be32 (0), sound }) },
        { "an AIFF file whose sizes were never filled in",
          join ({ text ("FORM"), be32 (0), text ("AIFF"), aiffChunk ("COMM", aiffCommonBody (1, 0, 16)), text ("SSND"), be32 (0), sound }) },
        { "an AIFF file with bytes after its FORM", withFormSize (join ({ whole, tag }), (juce::uint32) whole.getSize() - 8) },
        { "an AIFF file shorter than its FORM size", [&] { auto cut = whole; cut.setSize (cut.getSize() - 100); return cut; }() },
        { "an AIFF file whose \"SSND\" chunk runs past its end",
          formFile (join ({ common, text ("SSND"), be32 ((juce::uint32) sound.getSize() + 4000), sound })) },
        { "an AIFF file whose \"ID3 \" chunk runs past its end",
          formFile (join ({ common, aiffChunk ("SSND", sound), text ("ID3 "), be32 (5000), id3Tag (zeros (40)) })) },
        { "an AIFF file with bytes after its FORM", oddLast },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.form);
        const auto file = folder / "refused.aif";
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto samples = loaderSamples (file);
        ASSERT_FALSE (samples.empty()) << "the file loads";

        EXPECT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), grooveLoop(), true),
                   juce::String ("Cannot rewrite ") + c.form + " without loss: " + file.getFullPathName());

        EXPECT_TRUE (fileBytes (file) == c.bytes) << "the file is byte-identical";
        EXPECT_EQ (loaderSamples (file), samples) << "and loads as before";
        EXPECT_EQ (folderListing (folder.get()), juce::StringArray ({ "piped.aif", "refused.aif" })) << "no temporary file is left";
    }
}

// A form that walks to its end keeps every chunk in its order, pad bytes and all; the ID3 chunk
// takes the new tag where it stood, or comes last, and stays of even length for readers that do
// not skip a pad byte (sox).
TEST (AiffEdit, AWriteKeepsEveryChunkAndMakesTheFormSizeAgain)
{
    TempFolder folder;
    constexpr int frames = 2000;
    const auto common = aiffChunk ("COMM", aiffCommonBody (1, frames, 16));
    const auto sound = aiffChunk ("SSND", soundBody (frames));
    const auto odd = aiffChunk ("NAME", text ("Odd"));
    const auto footer = [] (const juce::MemoryBlock& body) {
        return join ({ text ("ID3\x04"), zeros (1), filled (1, 0x10), be32 (0), body, text ("3DI\x04"), zeros (1), filled (1, 0x10), be32 (0) });
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock form;
        juce::String tagAfter;   // the chunk the ID3 chunk follows
    };

    // Tags of either length parity, with and without a footer (which may not be followed by padding).
    const auto title = [] (const char* t) { return id3Frame ("TIT2", join ({ zeros (1), text (t) })); };
    // TagLib reads a tag with a footer short of its last frame (the artist's here), before the
    // write and after it.
    const auto footed = [&] (const char* artist)
    {
        const auto tagFrames = join ({ title ("Footed"), id3Frame ("TPE1", join ({ zeros (1), text (artist) })) });
        auto tag = footer (tagFrames);
        const auto size = syncSafe ((juce::uint32) tagFrames.getSize());
        tag.copyFrom (size.getData(), 6, 4);
        tag.copyFrom (size.getData(), (int) tag.getSize() - 4, 4);
        return tag;
    };

    const Case cases[] {
        { "no ID3 chunk, an odd last chunk without its pad byte",
          [&] { auto f = formFile (join ({ common, sound, odd })); f.setSize (f.getSize() - 1); f.copyFrom (be32 ((juce::uint32) f.getSize() - 8).getData(), 4, 4); return f; }(),
          "NAME" },
        { "an ID3 chunk between the common and sound chunks, an odd chunk after", formFile (join ({ common, aiffChunk ("ID3 ", id3Tag (title ("T"))), sound, odd })), "COMM" },
        { "an ID3 chunk of odd length last", formFile (join ({ common, sound, aiffChunk ("ID3 ", id3Tag (title ("Odd"))) })), "SSND" },
        { "an ID3 chunk of even length last", formFile (join ({ common, sound, aiffChunk ("ID3 ", id3Tag (title ("Even"))) })), "SSND" },
        { "a tag with a footer", formFile (join ({ common, sound, aiffChunk ("ID3 ", footed ("Artist")) })), "SSND" },
        { "a tag with a footer, one byte longer", formFile (join ({ common, sound, aiffChunk ("ID3 ", footed ("Artist2")) })), "SSND" },
        { "an AIFC form", formFile (join ({ aiffChunk ("FVER", be32 (0xa2805140)), common, sound }), "AIFC"), "SSND" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder / "take.aif";
        ASSERT_TRUE (file.replaceWithData (c.form.getData(), c.form.getSize()));
        const auto samples = loaderSamples (file);
        ASSERT_FALSE (samples.empty());

        ASSERT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), grooveLoop(), true), "");

        const auto edited = fileBytes (file);
        EXPECT_EQ (juce::ByteOrder::bigEndianInt (static_cast<const char*> (edited.getData()) + 4), (juce::uint32) edited.getSize() - 8)
            << "the FORM size is the whole file's";
        EXPECT_EQ (std::memcmp (static_cast<const char*> (edited.getData()) + 8, static_cast<const char*> (c.form.getData()) + 8, 4), 0);

        // Every other chunk as it was and in its order; the ID3 chunk where it was, or last.
        std::vector<juce::MemoryBlock> before, after;
        juce::String previous, tagAfter;
        juce::uint32 tagSize = 0;

        for (const auto& chunk : chunksOf (c.form))
            if (chunk.id != "ID3 ")
                before.push_back (chunk.bytes);

        for (const auto& chunk : chunksOf (edited))
        {
            if (chunk.id == "ID3 ")
            {
                tagAfter = previous;
                tagSize = chunk.size;
            }
            else
            {
                // A last odd chunk gets the pad byte it lacked once a chunk follows it.
                after.push_back (chunk.bytes);
            }

            previous = chunk.id;
        }

        if (juce::String (c.what).contains ("without its pad byte"))
            before.back().append ("\0", 1);

        ASSERT_EQ (after.size(), before.size());

        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_TRUE (after[i] == before[i]) << "chunk " << i;

        EXPECT_EQ (tagAfter, c.tagAfter);
        EXPECT_EQ (tagSize % 2, 0u) << "the ID3 chunk is of even length: " << tagSize;

        EXPECT_EQ (loaderSamples (file), samples) << "the sound, sample for sample";
        EXPECT_EQ (loadedName (file), "Groove") << "the loader reads the new description";
        EXPECT_EQ (soxReads (file), 0) << "sox reads the file";

        ASSERT_EQ (MetadataWriter::writeMetadata (file.getFullPathName(), grooveLoop(), true), "");
        EXPECT_TRUE (fileBytes (file) == edited) << "a second write changes nothing";
    }
}

} // namespace aiff_edit_test
