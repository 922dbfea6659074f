/*
 * Checks that replacing a file through WholeFileWrite leaves either the complete new content or
 * what stood there before, with no temporary left behind. The usual path is createStream, writing,
 * letting the stream go and then commit, whose result reports a failure from the earlier steps.
 * FileSizeLimit makes writes fail at a chosen size. One test uses finish, takeModeOf and
 * moveOverTarget in place of commit, to act on the temporary before it replaces the target.
 */
#include "state/WholeFileWrite.h"
#include "support/FileSizeLimit.h"
#include "support/TestHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using velmor::test::FileSizeLimit;
using velmor::test::ScopedTempFolder;

// The same size and seed give the same letters, so a failing run can be repeated; different seeds
// tell old content from new.
juce::MemoryBlock lettersOf (size_t size, int seed)
{
    juce::Random random (seed);
    juce::MemoryBlock bytes (size);

    for (size_t i = 0; i < size; ++i)
        bytes[i] = (char) ('a' + random.nextInt (26));

    return bytes;
}

juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Folders and hidden entries are listed too, so a leftover of either kind shows. Sorting is needed
// because the search promises no order.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (child.getFileName());

    names.sort (false);
    return names;
}
} // namespace

// The disk fills at every point of the last buffered bytes, where a stream that drops a short
// write's result took the file as whole.
TEST (WholeFileWrite, AWriteCutShortAnywhereKeepsTheOldFileAndSaysSo)
{
    ScopedTempFolder folder;
    const auto target = folder / "song.vlm";
    const auto old = lettersOf (5000, 1);
    ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));

    constexpr size_t bufferSize = 32768;
    const auto bytes = lettersOf (3 * bufferSize + 1234, 2);

    // The content is 3 * 32768 + 1234 = 99538 bytes. The limits fall at zero, inside the first
    // buffer, at its end, at 98304 and one byte to either side, and at 99537, where just the last
    // byte has no room.
    for (const rlim_t limit : { (rlim_t) 0, (rlim_t) 4096, (rlim_t) bufferSize, (rlim_t) (3 * bufferSize - 1),
                                (rlim_t) (3 * bufferSize), (rlim_t) (3 * bufferSize + 1), (rlim_t) (bytes.getSize() - 1) })
    {
        SCOPED_TRACE (juce::String ((juce::int64) limit).toStdString());
        juce::Result result = juce::Result::ok();
        {
            FileSizeLimit full (limit);
            ASSERT_TRUE (full.active);

            WholeFileWrite write (target);

            // The stream goes at the end of this if, so its buffered bytes are written out before
            // commit judges the write. The results of the single writes are not looked at, so
            // commit must report the failure.
            if (auto stream = write.createStream (bufferSize))
                for (size_t at = 0; at < bytes.getSize(); at += 1000)
                    stream->write (static_cast<const char*> (bytes.getData()) + at, std::min<size_t> (1000, bytes.getSize() - at));

            result = write.commit();
        }

        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), "The file is larger than the system allows");
        EXPECT_TRUE (contentOf (target) == old) << "the old file stays";
        EXPECT_EQ (namesIn (folder.get()), juce::StringArray ("song.vlm")) << "no temporary is left";
    }

    // With room, the same write replaces the file whole.
    WholeFileWrite write (target);
    ASSERT_TRUE (write.writeAndCommit (bytes.getData(), bytes.getSize()).wasOk());
    EXPECT_TRUE (contentOf (target) == bytes);
    EXPECT_EQ (namesIn (folder.get()), juce::StringArray ("song.vlm"));
}

// A WAV writer owns its stream, deletes it when it goes and writes the header's sizes then,
// after a seek back to the start: its last bytes are checked as well.
TEST (WholeFileWrite, AStreamHandedToAnAudioWriterIsCheckedToItsLastByte)
{
    ScopedTempFolder folder;
    const auto target = folder / "loop.wav";
    juce::AudioBuffer<float> audio (2, 20000);

    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            audio.setSample (ch, i, 0.5f * (float) std::sin (0.01 * i + ch));

    const auto writeWav = [&] {
        WholeFileWrite write (target);

        if (auto stream = write.createStream (8192))
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 24, {}, 0));

            if (writer != nullptr)
            {
                // The writer owns the stream only when it could be created, so the pointer is
                // given up just in that case. Either way the stream is gone before commit runs.
                stream.release();
                writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
            }
        }

        return write.commit();
    };

    // A run without a limit gives the full size from which the limits below are derived. Deleting
    // its file lets the loop show that a failed write creates no target.
    ASSERT_TRUE (writeWav().wasOk());
    const auto wholeSize = target.getSize();
    ASSERT_TRUE (target.deleteFile());

    for (const rlim_t limit : { (rlim_t) 100, (rlim_t) (wholeSize - 8192), (rlim_t) (wholeSize - 1) })
    {
        juce::Result result = juce::Result::ok();
        {
            FileSizeLimit full (limit);
            result = writeWav();
        }
        EXPECT_TRUE (result.failed()) << (juce::int64) limit;
        EXPECT_FALSE (target.exists());
        EXPECT_TRUE (namesIn (folder.get()).isEmpty());
    }

    ASSERT_TRUE (writeWav().wasOk());
    EXPECT_EQ (target.getSize(), wholeSize);
    EXPECT_TRUE (namesIn (folder.get()) == juce::StringArray ("loop.wav"));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (target.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 20000);
}

TEST (WholeFileWrite, AFolderThatCannotTakeTheFileIsNamedAndNothingIsMade)
{
    ScopedTempFolder folder;
    const auto missing = (folder / "gone").getChildFile ("song.vlm");

    WholeFileWrite write (missing);
    EXPECT_EQ (write.createStream(), nullptr);
    // commit may be called after createStream has failed, and then gives the reason.
    const auto result = write.commit();
    EXPECT_EQ (result.getErrorMessage(), "No such file or directory");
    EXPECT_TRUE (namesIn (folder.get()).isEmpty());

    EXPECT_EQ (WholeFileWrite::describeError (ENOSPC), "The disk is full");
}

TEST (WholeFileWrite, TheTemporaryCanTakeTheOriginalsMode)
{
    ScopedTempFolder folder;
    const auto target = folder / "kick.wav";
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0640), 0);

    WholeFileWrite write (target);
    // The stream is a temporary object destroyed at the end of this statement, so the text is
    // written out before finish runs.
    write.createStream()->writeText ("new", false, false, nullptr);
    ASSERT_TRUE (write.finish().wasOk());
    // The mode has to be copied before the move, which replaces the very file it is read from.
    ASSERT_TRUE (write.takeModeOf (target).wasOk());
    ASSERT_TRUE (write.moveOverTarget().wasOk());

    struct stat info {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0640u);
    EXPECT_EQ (target.loadFileAsString(), "new");
}

// What stands at the temporary's name and cannot be replaced is not this write's to delete.
TEST (WholeFileWrite, AFolderAtTheTemporarysNameIsLeftAsItWas)
{
    ScopedTempFolder folder;
    const auto target = folder / "mediadb.bin";
    const auto inTheWay = folder / "mediadb.bin.tmp";
    // A plain delete can remove an empty folder, so a cleanup that deleted whatever stands at the
    // temporary's path would be noticed here.
    ASSERT_TRUE (inTheWay.createDirectory().wasOk());

    WholeFileWrite write (target, inTheWay);
    EXPECT_EQ (write.createStream(), nullptr);
    EXPECT_EQ (write.commit().getErrorMessage(), "File exists");
    EXPECT_TRUE (inTheWay.isDirectory());
    EXPECT_FALSE (target.exists());
}
