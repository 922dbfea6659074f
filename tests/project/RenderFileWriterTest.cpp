/*
 * Writes generated audio to WAV, AIFF and MP3 through RenderFileWriter and checks the files with
 * sox, lame, a small MP3 header parser and by reading the samples back. The fixture gives each
 * test a temporary folder and a short stereo song; its write() returns the writer's error text,
 * which is empty on success. Several tests force failures with a file size limit, then compare the
 * old file's bytes and look for leftovers in the folder. The last test feeds the writer from a
 * RenderSpool instead of a buffer. The lame program must be on the path.
 */
#include "project/RenderFileWriter.h"
#include "project/RenderSpool.h"
#include "project/RenderTestSupport.h"
#include "state/WholeFileWrite.h"
#include "support/FileSizeLimit.h"
#include "support/WrittenFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <set>
#include <sys/resource.h>

namespace render_file_writer_test
{

namespace
{

using namespace velmor::test;

constexpr double rate = 44100.0;

// The bit rates (kbit/s) of every MPEG-1 Layer III frame of a file, read from the frame headers.
std::set<int> mp3FrameBitrates (const juce::File& file)
{
    // Indexed by the top four bits of a header's third byte: 9 gives 128 and 14 gives 320. The
    // zeros at both ends mark indexes that name no fixed bit rate, and the loop below rejects
    // them.
    static constexpr int kbps[] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
    static constexpr int rates[] = { 44100, 48000, 32000, 0 };

    juce::MemoryBlock data;
    file.loadFileAsData (data);
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    std::set<int> found;

    for (size_t pos = 0; pos + 4 <= data.getSize();)
    {
        // Accepts the second byte as 0xFA or 0xFB, since the lowest bit only tells whether a
        // checksum follows. There is no search for the next sync: anything else at this position,
        // such as a tag, makes the whole result { -1 }.
        const bool mpeg1Layer3 = bytes[pos] == 0xFF && (bytes[pos + 1] & 0xFE) == 0xFA;
        const int bitrate = kbps[bytes[pos + 2] >> 4];
        const int sampleRate = rates[(bytes[pos + 2] >> 2) & 3];

        if (! mpeg1Layer3 || bitrate == 0 || sampleRate == 0)
            return { -1 };   // not a frame where one must start

        found.insert (bitrate);
        // The frame's length in bytes, rounded down, plus one if the padding bit is set. At 128
        // kbit/s and 44100 Hz this is 18432000 / 44100 = 417, or 418 with padding. A wrong length
        // would land the next step inside a frame and end in { -1 }.
        pos += (size_t) (144000 * bitrate / sampleRate + ((bytes[pos + 2] >> 1) & 1));
    }

    return found;
}

class RenderFileWriting : public ::testing::Test
{
protected:
    // Returns the writer's error text, empty when the file was written. The source only serves
    // this one call, so the audio need not outlive it.
    juce::String write (const juce::AudioBuffer<float>& audio, const juce::File& target, int bitrate = 128,
                        double sampleRate = rate)
    {
        RenderBufferSource source (audio, sampleRate);
        return RenderFileWriter::write (source, target, bitrate);
    }

    // Everything in the folder apart from the files named.
    juce::StringArray strayFiles (const juce::StringArray& expected) const
    {
        juce::StringArray stray;

        // The flags do not exclude hidden files, so a leftover temporary file whose name starts
        // with a dot is found too.
        for (const auto& f : folder.get().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            if (! expected.contains (f.getFileName()))
                stray.add (f.getFileName());

        return stray;
    }

    TempFolder folder;
    // The right channel has twice the left one's frequency, so a writer that swapped or merged the
    // channels would fail the sample comparisons.
    juce::AudioBuffer<float> song = makeAudio (2, 50000, [] (int ch, int i)
    {
        return 0.5f * (float) std::sin (0.03 * i * (ch + 1));
    });
};

TEST_F (RenderFileWriting, EachFormatReadsBackWithSoxAtItsRateBitsAndLength)
{
    struct Case
    {
        const char* what;
        const char* name;
        int bitrate;
        double sampleRate;
        int channels;
        int frames;
        const char* soxRate;      // what the file's rate must be
        const char* soxBits;      // "" for MP3, which has no sample size
        int kbps;                 // every MP3 frame's bit rate; 0 for PCM
    };

    // The short case has 1152 * 3 + 17 = 3473 frames: three full MP3 frames and 17 samples that
    // must still be written. In the 96 kHz case the expected rate differs from the source rate, so
    // only the duration can be compared, not the frame count.
    const Case cases[] = {
        { "WAV at 24 bits",                          "song.wav",  128, 44100.0, 2, 50000, "44100", "24", 0 },
        { "AIFF at 24 bits, long extension",         "song.aiff", 128, 48000.0, 2, 50000, "48000", "24", 0 },
        { "AIFF at 24 bits, short extension",        "song.aif",  128, 44100.0, 2, 50000, "44100", "24", 0 },
        { "MP3 at the default bit rate",             "song.mp3",  128, 44100.0, 2, 50000, "44100", "",   128 },
        { "MP3 at 320 kbit/s",                       "song.mp3",  320, 48000.0, 2, 50000, "48000", "",   320 },
        { "capital extension is still MP3",          "SONG.MP3",  192, 44100.0, 2, 50000, "44100", "",   192 },
        { "a last chunk shorter than an MP3 frame",  "short.mp3", 128, 44100.0, 2, 1152 * 3 + 17, "44100", "", 128 },
        { "one channel gives a mono MP3",            "mono.mp3",  128, 44100.0, 1, 50000, "44100", "",   128 },
        { "96 kHz: LAME picks the rate it can write", "hi.mp3",   256, 96000.0, 2, 96000, "48000", "",   256 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto target = folder / c.name;
        const auto audio = makeAudio (c.channels, c.frames, [] (int, int i) { return 0.4f * (float) std::sin (0.05 * i); });

        ASSERT_EQ (write (audio, target, c.bitrate, c.sampleRate), "");

        EXPECT_EQ (soxi (target, "-r"), c.soxRate);
        EXPECT_EQ (soxi (target, "-c"), juce::String (c.channels));

        const double seconds = soxi (target, "-D").getDoubleValue();

        if (juce::String (c.soxBits).isNotEmpty())
        {
            EXPECT_EQ (soxi (target, "-b"), c.soxBits);
            EXPECT_EQ (soxi (target, "-s"), juce::String (c.frames)) << "PCM keeps every frame";
        }
        else
        {
            EXPECT_EQ (mp3FrameBitrates (target), std::set<int> { c.kbps }) << "constant bit rate";
            // The decoder adds LAME's delay and the last frame's padding: a few frames at most.
            const double outRate = soxi (target, "-r").getDoubleValue();
            EXPECT_GE (seconds, c.frames / c.sampleRate - 0.001);
            // For 50000 frames at 44100 Hz the file may last from about 1.133 s to 1.238 s. The
            // margin uses the file's own rate, because the 96 kHz source comes out at 48000 Hz,
            // where four frames take 0.096 s.
            EXPECT_LE (seconds, c.frames / c.sampleRate + 4 * 1152 / outRate);
        }

        // Two cases share the name song.mp3; deleting the file makes each case start without one.
        target.deleteFile();
    }
}

TEST_F (RenderFileWriting, PcmHoldsTheRenderedSamplesAndMp3SoundsLikeThem)
{
    const auto wav = folder / "song.wav";
    ASSERT_EQ (write (song, wav), "");

    int bits = 0;
    const auto back = readAudio (wav, nullptr, &bits);
    ASSERT_EQ (back.getNumSamples(), song.getNumSamples());
    EXPECT_EQ (bits, 24);

    // The tolerance is two steps of a 24-bit sample (one step is 1 / 2^23), which leaves room for
    // rounding but not for a lower bit depth. ASSERT stops at the first bad sample instead of
    // reporting thousands.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < song.getNumSamples(); i += 97)
            ASSERT_NEAR (back.getSample (ch, i), song.getSample (ch, i), 1.0 / (1 << 22)) << ch << " " << i;

    // MP3: the same level, decoded by sox.
    const auto mp3 = folder / "song.mp3";
    ASSERT_EQ (write (song, mp3, 320), "");
    const auto decoded = readAudio (soxDecode (mp3));
    ASSERT_GT (decoded.getNumSamples(), song.getNumSamples());
    // Lossy coding rules out a comparison sample by sample, so only the level is compared. A sine
    // with a peak of 0.5 has an RMS of about 0.354, and the silence the decoder adds lowers it
    // slightly.
    EXPECT_NEAR (decoded.getRMSLevel (0, 0, decoded.getNumSamples()), song.getRMSLevel (0, 0, song.getNumSamples()), 0.03);
}

TEST_F (RenderFileWriting, WhatARenderCutShortLeftIsGoneAfterTheNextOne)
{
    for (const char* name : { "cut.wav", "cut.mp3" })
    {
        SCOPED_TRACE (name);
        const auto target = folder / name;
        // Plants the hidden temporary file that an interrupted render of this target leaves, for
        // example .cut.wav.tmp. The next write has to succeed in spite of it and leave nothing of
        // it behind.
        ASSERT_TRUE ((folder / ("." + juce::String (name) + ".tmp")).replaceWithText ("half a file"));

        ASSERT_EQ (write (song, target), "");
        EXPECT_TRUE (strayFiles ({ "cut.wav", "cut.mp3" }).isEmpty()) << strayFiles ({}).joinIntoString (", ");
    }
}

TEST_F (RenderFileWriting, AnMp3StartsAtItsFirstFrameAfterDecoding)
{
    // A click at frame 0 of a 3 s render: LAME's info frame tells the decoder to trim the
    // encoder delay and padding, so the click is heard at once and the length is kept.
    const auto click = makeAudio (2, 132300, [] (int, int i) { return i < 32 ? 0.9f : 0.0f; });
    const auto mp3 = folder / "click.mp3";
    ASSERT_EQ (write (click, mp3, 320), "");

    const auto wav = folder / "click-lame.wav";
    juce::ChildProcess lame;
    ASSERT_TRUE (lame.start (juce::StringArray { "lame", "--quiet", "--decode", mp3.getFullPathName(), wav.getFullPathName() }));
    ASSERT_TRUE (lame.waitForProcessToFinish (60000));
    ASSERT_EQ (lame.getExitCode(), 0u);

    const auto decoded = readAudio (wav);
    ASSERT_GT (decoded.getNumSamples(), 0);
    int onset = -1;

    // The click's level of 0.9 is well above the 0.3 threshold, while faint noise that the encoder
    // spreads around it is not taken for the start. If nothing is loud enough, onset stays -1 and
    // fails the first check below.
    for (int i = 0; i < decoded.getNumSamples() && onset < 0; ++i)
        if (std::abs (decoded.getSample (0, i)) > 0.3f)
            onset = i;

    EXPECT_GE (onset, 0);
    EXPECT_LE (onset, 8) << "frames of silence before the click";
    EXPECT_NEAR (decoded.getNumSamples(), click.getNumSamples(), 8) << "3.00 s reads as 3.00 s";
}

TEST_F (RenderFileWriting, SavingOverAFileReplacesItWhole)
{
    for (const char* name : { "old.wav", "old.mp3" })
    {
        SCOPED_TRACE (name);
        const auto target = folder / name;
        // Four times as long as song, so the replacement must be smaller; a writer that only
        // overwrote the start of the file would leave the old size.
        const auto longer = makeAudio (2, 200000, [] (int, int) { return 0.25f; });
        ASSERT_EQ (write (longer, target), "");
        const auto oldSize = target.getSize();

        ASSERT_EQ (write (song, target), "");
        EXPECT_LT (target.getSize(), oldSize) << "nothing of the old file is left";
        EXPECT_TRUE (strayFiles ({ "old.wav", "old.mp3" }).isEmpty()) << strayFiles ({}).joinIntoString (", ");
    }

    const auto back = readAudio (folder / "old.wav");
    EXPECT_EQ (back.getNumSamples(), song.getNumSamples());
}

TEST_F (RenderFileWriting, FailuresGiveTheirTextAndLeaveTheOldFileAlone)
{
    const auto existing = folder / "keep.wav";
    ASSERT_TRUE (existing.replaceWithText ("the user's old render"));

    const juce::AudioBuffer<float> empty (2, 0);

    // Each case is used twice: first with no file at the target, to see that none is made, then
    // for two of them with an old file there, to see that it survives.
    struct Case
    {
        const char* what;
        juce::File target;
        const juce::AudioBuffer<float>* audio;
        double sampleRate;
        juce::String error;
    };

    const Case cases[] = {
        { "an extension no format knows",       folder / "keep.xyz",            &song,  rate,  "Unknown audio format." },
        { "a folder that does not exist",       (folder / "missing").getChildFile ("a.wav"),   &song,  rate,  "Could not open file for writing." },
        { "nothing rendered, MP3",              folder / "keep.mp3",            &empty, rate,  "Buffer is empty" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (write (*c.audio, c.target, 128, c.sampleRate), c.error);
        EXPECT_FALSE (c.target.exists() && c.target != existing) << "no file is made";
    }

    for (const char* name : { "keep.xyz", "keep.mp3" })
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE ((folder / name).replaceWithText ("the user's old render"));
        // Finds the case by its target, so the second round expects exactly the same error as the
        // first.
        const auto c = std::find_if (std::begin (cases), std::end (cases), [&] (const Case& x) { return x.target == folder / name; });
        ASSERT_NE (c, std::end (cases));
        EXPECT_EQ (write (*c->audio, c->target, 128, c->sampleRate), c->error);
        EXPECT_EQ ((folder / name).loadFileAsString(), "the user's old render");
    }

    EXPECT_TRUE (strayFiles ({ "keep.wav", "keep.xyz", "keep.mp3" }).isEmpty())
        << strayFiles ({}).joinIntoString (", ");
}

TEST_F (RenderFileWriting, AWriteThatFailsHalfWayKeepsTheExistingFile)
{
    // Long enough to pass the 60000 byte limit in each format: as 24-bit stereo it takes 400000 *
    // 6 = 2400000 bytes, and as MP3 at 320 kbit/s about 9 s * 40000 = 360000.
    const auto big = makeAudio (2, 400000, [] (int, int i) { return 0.3f * (float) std::sin (0.01 * i); });

    for (const char* name : { "song.wav", "song.aiff", "song.mp3" })
    {
        SCOPED_TRACE (name);
        const auto target = folder / name;
        ASSERT_EQ (write (song, target), "");
        juce::MemoryBlock before;
        target.loadFileAsData (before);
        juce::String error;

        {
            // The block keeps the limit to this one write; the next round has to write song in
            // full again.
            FileSizeLimit limit (60000);
            ASSERT_TRUE (limit.active);
            error = write (big, target, 320);
        }

        EXPECT_EQ (error, "Could not write the file: " + target.getFullPathName() + "\n" + WholeFileWrite::describeError (EFBIG));
        juce::MemoryBlock after;
        target.loadFileAsData (after);
        EXPECT_TRUE (after == before) << "the old file is untouched";
        EXPECT_TRUE (strayFiles ({ "song.wav", "song.aiff", "song.mp3" }).isEmpty()) << strayFiles ({}).joinIntoString (", ");
    }
}

// The encoders' last bytes wait in the stream's buffer until the file is closed (the WAV and
// AIFF headers' sizes are written after them, the MP3's info frame at its start): a disk that
// filled in them used to give a cut file in the old one's place, reported as saved.
TEST_F (RenderFileWriting, ARenderTheDiskCutsShortInItsLastBytesKeepsTheOldFile)
{
    // As long as song but with other content, so a WAV or AIFF of either has the same size and
    // only a comparison of the bytes shows which one is in place.
    const auto other = makeAudio (2, 50000, [] (int ch, int i) { return 0.4f * (float) std::sin (0.02 * i + ch); });

    for (const char* name : { "song.wav", "song.aiff", "song.mp3" })
    {
        SCOPED_TRACE (name);
        const auto target = folder / name;
        // A trial write without a limit gives the exact size that the limits below are taken from.
        // The file must be gone before strayFiles runs, as it is not among the expected names.
        const auto measured = folder / ("measured" + target.getFileExtension());
        ASSERT_EQ (write (other, measured, 320), "");
        const auto size = (rlim_t) measured.getSize();
        ASSERT_TRUE (measured.deleteFile());

        ASSERT_EQ (write (song, target, 320), "");
        const auto before = fileBytes (target);

        // The first limit lets all but the last byte through, the others cut earlier in the tail.
        // rlim_t is unsigned, so each file must be larger than 20000 bytes: the smallest, the MP3,
        // has about 1.13 s * 40000 = 45000.
        for (const auto limit : { size - 1, size - 4096, size - 20000 })
        {
            SCOPED_TRACE ((juce::int64) limit);
            juce::String error;
            {
                FileSizeLimit full (limit);
                ASSERT_TRUE (full.active);
                error = write (other, target, 320);
            }

            EXPECT_EQ (error, "Could not write the file: " + target.getFullPathName() + "\n" + WholeFileWrite::describeError (EFBIG));
            EXPECT_TRUE (fileBytes (target) == before) << "the old file is kept byte for byte";
            EXPECT_TRUE (strayFiles ({ "song.wav", "song.aiff", "song.mp3" }).isEmpty()) << strayFiles ({}).joinIntoString (", ");
        }

        // Without the limit the same render goes through at the measured size, which shows that
        // the limit alone caused the failures and that it really fell inside the file.
        ASSERT_EQ (write (other, target, 320), "");
        EXPECT_EQ ((rlim_t) target.getSize(), size);
    }
}

TEST_F (RenderFileWriting, TheSpoolHandsOnEveryFrameInChunks)
{
    RenderSpool spool (rate, 2, folder.get());
    ASSERT_TRUE (spool.isOk());
    EXPECT_TRUE (spool.getFile().isAChildOf (folder.get()));

    juce::AudioBuffer<float> block (2, 512);

    for (int start = 0; start < song.getNumSamples(); start += 512)
    {
        // 50000 frames make 97 blocks of 512 and a last one of 336. The buffer keeps its size of
        // 512, so append must take only the first n frames; the rest still holds the previous
        // block.
        const int n = std::min (512, song.getNumSamples() - start);

        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, song, ch, start, n);

        ASSERT_TRUE (spool.append (block, n));
    }

    // Appending ends here, and the spool is read back only afterwards. The length must be the sum
    // of the frames appended, not a whole number of blocks.
    ASSERT_TRUE (spool.finish());
    EXPECT_EQ (spool.getLength(), song.getNumSamples());
    EXPECT_FALSE (spool.append (block, 10)) << "a finished spool takes nothing more";

    auto source = spool.createSource();
    ASSERT_NE (source, nullptr);
    const auto target = folder / "from-spool.wav";
    ASSERT_EQ (RenderFileWriter::write (*source, target, 128), "");

    const auto back = readAudio (target);
    ASSERT_EQ (back.getNumSamples(), song.getNumSamples());

    for (int i = 0; i < song.getNumSamples(); i += 101)
        ASSERT_NEAR (back.getSample (1, i), song.getSample (1, i), 1.0 / (1 << 22)) << i;

    const auto spoolFile = spool.getFile();
    {
        // Made in the same folder while the first spool still exists, so a fixed file name would
        // collide. The inner block destroys it before the files are counted.
        RenderSpool gone (rate, 2, folder.get());
        EXPECT_TRUE (gone.getFile().existsAsFile());
        EXPECT_NE (gone.getFile(), spoolFile) << "each spool has a file of its own";
    }
    // The two files left are from-spool.wav and the file of the first spool, which is still in
    // scope.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 2) << "a spool's file goes with it";
}

} // namespace

} // namespace render_file_writer_test
