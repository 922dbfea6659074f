#include "SampleFixtures.h"

#include "samples/DecodeLimits.h"
#include "samples/MetadataWriter.h"
#include "samples/SampleThumbnails.h"
#include "state/Ids.h"
#include "support/HostileHeaders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <sys/stat.h>

using namespace velmor::test;

namespace
{

// Runs `work` on a thread of its own; false when it has not returned within the time. A
// call that hangs is left behind (with what it uses), so the test fails instead of hanging.
// A call that returns drops what it holds before it says so: the test, not the detached
// thread, destroys the last of it (a Context must go on the message thread).
bool returnsWithin (std::function<void()> work, int timeoutMs = 20000)
{
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::thread ([work = std::move (work), done]() mutable
    {
        work();
        work = nullptr;
        done->set_value();
    }).detach();
    return finished.wait_for (std::chrono::milliseconds (timeoutMs)) == std::future_status::ready;
}

juce::File writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

struct HostileFile
{
    const char* what;
    const char* name;
    juce::MemoryBlock bytes;
};

// Headers that JUCE's readers would hang on or read nothing useful from, and one that claims
// far more than the file holds.
std::vector<HostileFile> hostileFiles()
{
    return {
        { "an AIFF claiming 23,312 bits per sample", "wide.aif", aiffBytes (2, 23312, 100, 4000) },
        { "an AIFF claiming 12 bits per sample", "odd.aif", aiffBytes (1, 12, 100, 400) },
        { "a WAV claiming 2,000 channels", "channels.wav", wavBytes (2000, 32, 4, 32000) },
        { "a WAV of 300 channels (more than the tag writer lays out)", "many.wav", wavBytes (300, 16, 10, 6000) },
        { "a WAV claiming 12 bits per sample", "odd.wav", wavBytes (1, 12, 100, 200) },
        { "a WAV claiming a gigabyte in a few kilobytes", "claim.wav", wavBytes (2, 16, 250000000, 10000) },
    };
}

} // namespace

TEST (DecodeLimits, HostileHeadersAreRefusedByEveryReaderWithoutHanging)
{
    auto rig = std::make_shared<LoaderRig>();

    for (const auto& hostile : hostileFiles())
    {
        SCOPED_TRACE (hostile.what);
        const auto file = writeBytes (rig->files / hostile.name, hostile.bytes);
        const auto path = file.getFullPathName();
        const auto before = file.loadFileAsString();

        bool loaded = true, imported = true;
        juce::String tagged;

        ASSERT_TRUE (returnsWithin ([&, rig]
        {
            loaded = rig->loader.loadFileFromDisk (path, 5, {}, false);
            imported = ! rig->loader.parseSampleFile (file, 6).error;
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

    EXPECT_TRUE (rig->context.sampleBuffers.empty());
}

TEST (DecodeLimits, ATruncatedWavLoadsWhatItHolds)
{
    LoaderRig rig;
    const auto whole = writeAudio (rig.files / "whole.wav", 2, 44100.0, 44100, sine (440.0, 44100.0), {}, 16);
    const auto size = whole.getSize();

    // One second of 16-bit stereo, its last 1,000 bytes cut off.
    juce::MemoryBlock bytes;
    whole.loadFileAsData (bytes);
    bytes.setSize ((size_t) size - 1000);
    const auto cut = writeBytes (rig.files / "cut.wav", bytes);

    ASSERT_TRUE (rig.loader.loadFileFromDisk (cut.getFullPathName(), 3, {}, false));
    const auto* buffer = rig.bufferOf (3);
    ASSERT_NE (buffer, nullptr);

    const int held = (int) ((size - 1000 - 44) / 4);
    EXPECT_GE (buffer->length, held);
    EXPECT_LE (buffer->length, held + 16) << "at most the header's bytes in zeros past the end";
    EXPECT_NEAR (buffer->audio.getSample (0, 1000), 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * 1000 / 44100.0), 1e-3f);

    const auto record = rig.loader.parseSampleFile (cut, 4);
    EXPECT_FALSE (record.error) << record.errorText;
}

TEST (DecodeLimits, OnlyRegularFilesAreOpened)
{
    auto rig = std::make_shared<LoaderRig>();
    const auto fifo = rig->files / "pipe.wav";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_FALSE (DecodeLimits::isRegularFile (fifo));
    EXPECT_FALSE (DecodeLimits::isRegularFile (rig->files.get()));
    EXPECT_FALSE (DecodeLimits::isRegularFile (juce::File ("/dev/zero")));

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
// Formats that count the files handed to them and read none.
template <typename Format>
struct CountingFormat : Format
{
    explicit CountingFormat (int& count) : seen (count) {}

    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        ++seen;

        if (deleteStreamIfOpeningFails)
            delete stream;

        return nullptr;
    }

    using Format::createReaderFor;
    int& seen;
};

juce::MemoryBlock bytesOf (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock all;

    for (const auto& part : parts)
        all.append (part.getData(), part.getSize());

    return all;
}

juce::MemoryBlock text (const char* chars) { return { chars, std::strlen (chars) }; }

juce::MemoryBlock le32 (juce::uint32 v) { const auto x = juce::ByteOrder::swapIfBigEndian (v); return { &x, 4 }; }
juce::MemoryBlock be32 (juce::uint32 v) { const auto x = juce::ByteOrder::swapIfLittleEndian (v); return { &x, 4 }; }
juce::MemoryBlock le16 (juce::uint16 v) { const auto x = juce::ByteOrder::swapIfBigEndian (v); return { &x, 2 }; }
juce::MemoryBlock be16 (juce::uint16 v) { const auto x = juce::ByteOrder::swapIfLittleEndian (v); return { &x, 2 }; }
juce::MemoryBlock zeros (size_t n) { juce::MemoryBlock b (n, true); return b; }

// A 16-bit mono WAV fmt chunk and an AIFF COMM chunk of 44.1 kHz with the given channels.
juce::MemoryBlock wavFormat (juce::uint16 channels)
{
    return bytesOf ({ text ("fmt "), le32 (16), le16 (1), le16 (channels), le32 (44100), le32 (88200u * channels),
                      le16 ((juce::uint16) (2 * channels)), le16 (16) });
}

juce::MemoryBlock aiffCommon()
{
    const unsigned char rate44100[10] { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    return bytesOf ({ text ("COMM"), be32 (18), be16 (1), be32 (100), be16 (16), { rate44100, 10 } });
}

juce::MemoryBlock riff (juce::MemoryBlock chunks)
{
    return bytesOf ({ text ("RIFF"), le32 ((juce::uint32) chunks.getSize() + 4), text ("WAVE"), chunks });
}

juce::MemoryBlock form (juce::MemoryBlock chunks)
{
    return bytesOf ({ text ("FORM"), be32 ((juce::uint32) chunks.getSize() + 4), text ("AIFF"), chunks });
}

// A category chunk as Apple's loops carry it: four bytes, then 50 bytes per tag.
juce::MemoryBlock category (std::initializer_list<const char*> tags)
{
    juce::MemoryBlock payload = zeros (4);

    for (const auto* tag : tags)
    {
        auto field = zeros (50);
        std::memcpy (field.getData(), tag, std::strlen (tag));
        payload.append (field.getData(), field.getSize());
    }

    return bytesOf ({ text ("cate"), be32 ((juce::uint32) payload.getSize()), payload });
}
} // namespace

TEST (DecodeLimits, JucesReadersNeverSeeAChunkThatLiesAboutItsSize)
{
    struct Row { const char* shows; const char* name; juce::MemoryBlock bytes; bool handedOver; };

    const auto wavData = bytesOf ({ text ("data"), le32 (400), zeros (400) });
    const auto aiffSound = bytesOf ({ text ("SSND"), be32 (208), zeros (208) });

    const std::vector<Row> rows {
        { "a plain WAV", "plain.wav", riff (bytesOf ({ wavFormat (1), wavData })), true },
        { "a WAV with a list of texts and a cue list", "tags.wav",
          riff (bytesOf ({ wavFormat (2), text ("LIST"), le32 (12), text ("INFOINAM"), le32 (0), text ("cue "), le32 (4), le32 (0), wavData })), true },
        { "a WAV whose audio is cut short", "cut.wav", riff (bytesOf ({ wavFormat (1), text ("data"), le32 (100000), zeros (400) })), true },
        { "a 20-byte WAV whose cue list claims 4 GB", "cue.wav", riff (bytesOf ({ text ("cue "), le32 (0xffffffff) })), false },
        { "a WAV whose broadcast chunk claims more than the file", "bext.wav", riff (bytesOf ({ wavFormat (1), text ("bext"), le32 (5000), zeros (100), wavData })), false },
        { "a WAV whose list chunk holds 5 MB of text", "list.wav", riff (bytesOf ({ wavFormat (1), text ("LIST"), le32 (5 << 20), zeros (5 << 20), wavData })), false },
        { "a large chunk JUCE skips is no metadata", "junk.wav", riff (bytesOf ({ wavFormat (1), text ("JUNK"), le32 (5 << 20), zeros (5 << 20), wavData })), true },
        { "a 24-byte WAV whose format chunk claims 40 bytes", "mask.wav", riff (bytesOf ({ text ("fmt "), le32 (40), le16 (0xfffe), le16 (300) })), false },
        { "a WAV format chunk of 65,535 channels", "wide.wav", riff (bytesOf ({ wavFormat (0xffff), wavData })), false },
        { "a WAV format chunk of no channel", "none.wav", riff (bytesOf ({ wavFormat (0), wavData })), false },
        { "a plain AIFF", "plain.aif", form (bytesOf ({ aiffCommon(), aiffSound })), true },
        { "an AIFF with two category tags", "loop.aif", form (bytesOf ({ aiffCommon(), category ({ "Drums", "Loops" }), aiffSound })), true },
        { "a 57-byte AIFF whose instrument chunk claims 1.1 GB", "inst.aif", form (bytesOf ({ aiffCommon(), text ("INST"), be32 (0x43000000), zeros (11) })), false },
        { "an AIFF whose category chunk ends two bytes into a tag", "cate.aif", form (bytesOf ({ aiffCommon(), text ("cate"), be32 (6), zeros (6), aiffSound })), false },
        { "an AIFF whose category chunk is shorter than its count", "short.aif", form (bytesOf ({ aiffCommon(), text ("cate"), be32 (2), zeros (2), aiffSound })), false },
        { "an AIFF whose comments claim more than the file", "comt.aif", form (bytesOf ({ aiffCommon(), text ("COMT"), be32 (900), zeros (10), aiffSound })), false },
    };

    TempFolder folder;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.shows);
        const auto file = writeBytes (folder / row.name, row.bytes);

        int seen = 0;
        juce::AudioFormatManager formats;
        formats.registerFormat (new CountingFormat<juce::WavAudioFormat> (seen), true);
        formats.registerFormat (new CountingFormat<juce::AiffAudioFormat> (seen), false);

        juce::FileInputStream stream (file);
        EXPECT_EQ (DecodeLimits::hasSaneChunks (stream), row.handedOver);
        EXPECT_EQ (DecodeLimits::openReader (formats, file), nullptr);
        EXPECT_EQ (seen > 0, row.handedOver);
    }
}

TEST (DecodeLimits, EveryStageOfALoadHoldsItsInputAndOutputWithinTheBound)
{
    struct Row { const char* shows; juce::int64 frames; int channels; double fileRate, ratio, speed, outputRate; bool fits; };

    // 2^25 stereo frames take 256 MiB as floats.
    constexpr juce::int64 quarter = (juce::int64) 1 << 25;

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
