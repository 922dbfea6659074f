#include "SampleFixtures.h"

#include "samples/DecodeLimits.h"
#include "samples/MetadataWriter.h"
#include "samples/SampleThumbnails.h"
#include "state/Ids.h"
#include "support/HostileHeaders.h"

#include <gtest/gtest.h>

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
