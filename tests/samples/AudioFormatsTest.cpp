/*
 * Checks how the program's registered formats decode MP3 and FLAC: which class answers for an
 * extension, the exact length, reads that jump about, and headers that claim something untrue. The
 * helpers write a file from the tone, open gives a reader for it as the program would, and the
 * samples read are compared with the tone's formula, with an earlier whole read, or with JUCE's
 * own FLAC reader. Some FLAC tests patch the header between writing and opening, then send the
 * same file through DecodeLimits and the loader.
 */
#include "SampleFixtures.h"

#include "samples/AudioFormats.h"
#include "samples/DecodeLimits.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <lame/lame.h>

#include <cmath>
#include <vector>

using namespace velmor::test;

namespace audio_formats_test
{

namespace
{

constexpr double rate = 44100.0;

// A pure function of channel and frame, so a test can work out the expected sample at any position
// again. The two channels differ in level, which makes swapped channels show up as an error.
float tone (int ch, int i)
{
    return (ch == 0 ? 0.5f : 0.25f) * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate);
}

/** `frames` frames of the tone as a constant-rate stereo MP3 with LAME's info frame at its
    start, which gives the decoder the encoder's delay and padding. */
juce::File encodeMp3 (const juce::File& file, int frames)
{
    auto* lame = lame_init();
    // LAME takes its settings before lame_init_params; the info frame has to be asked for here
    // too, so that room for it is kept at the start of the stream.
    lame_set_in_samplerate (lame, (int) rate);
    lame_set_num_channels (lame, 2);
    lame_set_brate (lame, 192);
    lame_set_bWriteVbrTag (lame, 1);
    // EXPECT and not ASSERT, because a googletest ASSERT can stand only in a function that returns
    // void.
    EXPECT_GE (lame_init_params (lame), 0);

    std::vector<float> left ((size_t) frames), right ((size_t) frames);

    for (int i = 0; i < frames; ++i)
    {
        left[(size_t) i] = tone (0, i);
        right[(size_t) i] = tone (1, i);
    }

    // Two bytes per frame cover the encoded sound, with 7200 spare bytes for the encode call and
    // 7200 more for the flush. For 4410 frames that is 8820 + 14400 = 23220 bytes.
    std::vector<unsigned char> bytes ((size_t) frames * 2 + 7200 + 7200);
    // This call expects samples between -1 and 1, the range tone stays in.
    int size = lame_encode_buffer_ieee_float (lame, left.data(), right.data(), frames, bytes.data(), (int) bytes.size());
    // The flush writes behind the bytes already there and has to come before the info frame is
    // fetched, since it adds the last frames that the info frame counts.
    size += lame_encode_flush (lame, bytes.data() + size, (int) bytes.size() - size);

    // The info frame is the first frame of the stream; LAME fills it once everything is known.
    unsigned char tag[2880];
    const auto tagSize = lame_get_lametag_frame (lame, tag, sizeof (tag));
    std::copy (tag, tag + tagSize, bytes.begin());
    lame_close (lame);

    EXPECT_TRUE (file.replaceWithData (bytes.data(), (size_t) size));
    return file;
}

// Gives null when no format takes the file. The manager goes away on return, so the reader has to
// work without the format object that made it.
std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file)
{
    juce::AudioFormatManager formats;
    AudioFormats::registerAll (formats);
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

} // namespace

TEST (Mpg123AudioFormat, EveryFormatManagerOfTheProgramReadsMp3ThroughLibmpg123)
{
    juce::AudioFormatManager formats;
    AudioFormats::registerAll (formats);
    // The lookup returns the first registered format that takes the extension, so the cast also
    // fails if another MP3 format was registered ahead of this one.
    EXPECT_NE (dynamic_cast<Mpg123AudioFormat*> (formats.findFormatForFileExtension ("mp3")), nullptr);
    EXPECT_EQ (formats.getDefaultFormat()->getFormatName(), "WAV file");

    // The loader has a format manager of its own, so its registration is checked separately.
    LoaderRig rig;
    EXPECT_NE (dynamic_cast<Mpg123AudioFormat*> (rig.loader.formatManager.findFormatForFileExtension ("mp3")), nullptr);

    for (const auto* extension : { "wav", "aiff", "flac", "ogg" })
        EXPECT_NE (formats.findFormatForFileExtension (extension), nullptr) << extension;
}

TEST (Mpg123AudioFormat, DecodesTheExactLengthAndTheSignal)
{
    TempFolder folder;
    const int frames = 44100;
    const auto reader = open (encodeMp3 (folder / "tone.mp3", frames));
    ASSERT_NE (reader, nullptr);

    EXPECT_EQ (reader->sampleRate, rate);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, frames) << "the encoder's delay and padding are taken off";

    juce::AudioBuffer<float> audio (2, frames);
    ASSERT_TRUE (reader->read (&audio, 0, frames, 0, true, true));

    // Aligned with the source: the error stays far below the signal.
    for (int ch = 0; ch < 2; ++ch)
    {
        // Compares the energy of the error with that of the signal, leaving out 1000 frames at
        // either end, where the tone starts and stops abruptly. The limit of 0.01 is 20 dB below
        // the signal; a shift of two frames at 440 Hz would already give about 0.016 and fail.
        double error = 0.0, signal = 0.0;

        for (int i = 1000; i < frames - 1000; ++i)
        {
            const auto expected = tone (ch, i);
            error += std::pow (audio.getSample (ch, i) - expected, 2.0);
            signal += std::pow (expected, 2.0);
        }

        EXPECT_LT (error / signal, 0.01) << "channel " << ch;
    }
}

TEST (Mpg123AudioFormat, AReadAnywhereGivesWhatTheWholeReadGave)
{
    TempFolder folder;
    const int frames = 30000;
    const auto reader = open (encodeMp3 (folder / "seek.mp3", frames));
    ASSERT_NE (reader, nullptr);

    juce::AudioBuffer<float> whole (2, frames);
    ASSERT_TRUE (reader->read (&whole, 0, frames, 0, true, true));

    struct Case { int start, count; };

    // The whole read ended at frame 30000, so the first three cases jump back (to 20000, 1234 and
    // 0) and the last jumps ahead from 100 to 29950, ending exactly at the end.
    for (const auto c : { Case { 20000, 500 }, Case { 1234, 3000 }, Case { 0, 100 }, Case { frames - 50, 50 } })
    {
        SCOPED_TRACE (c.start);
        juce::AudioBuffer<float> part (2, c.count);
        ASSERT_TRUE (reader->read (&part, 0, c.count, c.start, true, true));

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.count; ++i)
                ASSERT_NEAR (part.getSample (ch, i), whole.getSample (ch, c.start + i), 1e-4f) << "frame " << c.start + i;
    }

    // Past the end there is silence.
    juce::AudioBuffer<float> after (2, 100);
    after.applyGain (0.0f);
    ASSERT_TRUE (reader->read (&after, 0, 100, frames + 10, true, true));
    EXPECT_EQ (after.getMagnitude (0, 100), 0.0f);
}

TEST (Mpg123AudioFormat, WhatIsNoMp3GivesNoReader)
{
    TempFolder folder;

    const std::vector<std::pair<const char*, std::function<void (const juce::File&)>>> cases {
        { "an empty file", [] (const juce::File& f) { f.create(); } },
        { "text", [] (const juce::File& f) { f.replaceWithText ("not audio at all"); } },
        { "4 KB of zero bytes", [] (const juce::File& f) { juce::MemoryBlock zeros (4096, true); f.replaceWithData (zeros.getData(), zeros.getSize()); } },
    };

    for (const auto& [what, make] : cases)
    {
        SCOPED_TRACE (what);
        const auto file = folder / "x.mp3";
        // The cases share one file name, and create() leaves the contents of an existing file
        // alone, so the file is removed first.
        file.deleteFile();
        make (file);
        const auto reader = open (file);
        // Refusing the file and opening it with no frames are both accepted, as neither yields
        // sound.
        EXPECT_TRUE (reader == nullptr || reader->lengthInSamples == 0);
    }
}

// libmpg123 would parse an ID3v2 tag whole as the file opens, though nothing of it is read: a tag
// of 16 MiB in the smallest frames is skipped unparsed, and the sound after it decodes whole.
TEST (Mpg123AudioFormat, AnId3TagIsSkippedUnparsed)
{
    TempFolder folder;
    const int frames = 4410;
    juce::MemoryBlock sound;
    encodeMp3 (folder / "sound.mp3", frames).loadFileAsData (sound);

    // Version 2.2 frames of 7 bytes: a 6-byte header and a title of no text.
    constexpr int tagBytes = 16 << 20;
    juce::MemoryOutputStream tagged;
    // An ID3v2 size is stored with seven bits per byte and leaves out the ten header bytes. 16 MiB
    // is 2 to the power 24, so the four size bytes come out as 8, 0, 0, 0.
    const juce::uint8 header[] { 'I', 'D', '3', 2, 0, 0, (juce::uint8) (tagBytes >> 21 & 0x7f), (juce::uint8) (tagBytes >> 14 & 0x7f),
                                 (juce::uint8) (tagBytes >> 7 & 0x7f), (juce::uint8) (tagBytes & 0x7f) };
    tagged.write (header, sizeof (header));
    const juce::uint8 frame[] { 'T', 'T', '2', 0, 0, 1, 0 };

    for (int i = 0; i < tagBytes / 7; ++i)
        tagged.write (frame, sizeof (frame));

    // 16777216 is 7 times 2396745 plus 1, so one zero byte fills the tag up to its claimed size.
    // Without it the sound would start inside the tag.
    tagged.writeRepeatedByte (0, (size_t) (tagBytes % 7));
    tagged << sound;

    const auto file = folder / "tagged.mp3";
    ASSERT_TRUE (file.replaceWithData (tagged.getData(), tagged.getDataSize()));

    juce::AudioFormatManager formats;
    AudioFormats::registerAll (formats);
    std::unique_ptr<juce::AudioFormatReader> reader;
    const auto opening = [&] { reader.reset (formats.createReaderFor (file)); };
    const auto bytes = bytesAllocatedDuring (opening);

    // A negative count means this build cannot count allocations; opening is then called here so
    // that the length is still checked.
    if (bytes < 0)
        opening();

    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, frames);

    // Counted where the build can count allocations: a parse holds the whole tag.
    if (bytes >= 0)
    {
        // The limit is 1 MiB, a sixteenth of the tag, which leaves room for what a decoder needs
        // to open.
        EXPECT_LT (bytes, tagBytes / 16) << "the tag is not parsed";
    }
}

namespace
{
/** A stereo 16-bit FLAC of `frames` frames of the tone, written by JUCE's writer. */
juce::File writeFlac (const juce::File& file, int frames)
{
    return writeAudio (file, 2, rate, frames, [] (int ch, int i) { return tone (ch, i); }, {}, 16);
}

/** Sets the total length that a FLAC file's STREAMINFO claims (36 bits from byte 21 on). */
void claimLength (const juce::File& file, juce::uint64 frames)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    ASSERT_EQ (juce::String ((const char*) b, 4), "fLaC");

    // The upper four bits of byte 21 belong to the sample size and must be kept; the lower four
    // are the top of the length. A claim of 200000 (0x30D40) leaves them 0 and puts 00 03 0D 40
    // into bytes 22 to 25.
    b[21] = (juce::uint8) ((b[21] & 0xf0) | ((frames >> 32) & 0x0f));

    for (int i = 0; i < 4; ++i)
        b[22 + i] = (juce::uint8) ((frames >> (24 - 8 * i)) & 0xff);

    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

std::unique_ptr<juce::AudioFormatReader> openWithJuce (const juce::File& file)
{
    juce::FlacAudioFormat flac;
    // The reader owns the stream once it opens; the true flag has the stream deleted if opening
    // fails.
    return std::unique_ptr<juce::AudioFormatReader> (flac.createReaderFor (new juce::FileInputStream (file), true));
}
} // namespace

TEST (SequentialFlacFormat, EveryFormatManagerOfTheProgramReadsFlacThroughIt)
{
    juce::AudioFormatManager formats;
    AudioFormats::registerAll (formats);
    EXPECT_NE (dynamic_cast<SequentialFlacFormat*> (formats.findFormatForFileExtension ("flac")), nullptr);

    LoaderRig rig;
    EXPECT_NE (dynamic_cast<SequentialFlacFormat*> (rig.loader.formatManager.findFormatForFileExtension ("flac")), nullptr);
}

TEST (SequentialFlacFormat, DecodesWhatJucesReaderDecodesWhereverAReadStarts)
{
    TempFolder folder;
    const int frames = 20000;
    const auto file = writeFlac (folder / "tone.flac", frames);
    const auto reader = open (file);
    const auto juces = openWithJuce (file);
    ASSERT_NE (reader, nullptr);
    ASSERT_NE (juces, nullptr);

    EXPECT_EQ (reader->sampleRate, rate);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ (reader->lengthInSamples, frames);

    juce::AudioBuffer<float> expected (2, frames);
    // JUCE's reader, read once from start to end, is the reference. FLAC is lossless, so the
    // samples below must be equal, with no tolerance as for MP3.
    ASSERT_TRUE (juces->read (&expected, 0, frames, 0, true, true));

    struct Case { int start, count; };

    // In order, back to the start, ahead, back again, and across the end.
    for (const auto c : { Case { 0, frames }, Case { 0, 100 }, Case { 15000, 3000 }, Case { 1234, 5000 }, Case { frames - 50, 50 } })
    {
        SCOPED_TRACE (c.start);
        juce::AudioBuffer<float> part (2, c.count);
        ASSERT_TRUE (reader->read (&part, 0, c.count, c.start, true, true));

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.count; ++i)
                ASSERT_EQ (part.getSample (ch, i), expected.getSample (ch, c.start + i)) << "frame " << c.start + i;
    }

    // A new AudioBuffer holds undefined samples and is not cleared here, so the silence has to
    // come from the read itself.
    juce::AudioBuffer<float> after (2, 100);
    ASSERT_TRUE (reader->read (&after, 0, 100, frames + 10, true, true));
    EXPECT_EQ (after.getMagnitude (0, 100), 0.0f) << "past the end there is silence";
}

TEST (SequentialFlacFormat, WhatIsDecodedIsWhatTheFileHoldsWhateverItsHeaderClaims)
{
    struct Row { const char* shows; juce::uint64 claimed; };
    const int frames = 20000;

    const Row rows[] {
        { "the true length", (juce::uint64) frames },
        { "ten times the length", (juce::uint64) frames * 10 },
        { "half the length", (juce::uint64) frames / 2 },
        { "no length (counted at opening)", 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.shows);
        LoaderRig rig;
        const auto file = writeFlac (rig.files / "claim.flac", frames);
        claimLength (file, row.claimed);

        const auto reader = open (file);
        ASSERT_NE (reader, nullptr);
        // The reader passes on the header's claim, true or not; a claim of 0 stands for an unknown
        // length, and then the frames are counted.
        EXPECT_EQ (reader->lengthInSamples, row.claimed == 0 ? frames : (juce::int64) row.claimed);

        juce::AudioBuffer<float> audio;
        // The result must be the 20000 frames held in the file: fewer than a claim of 200000, more
        // than a claim of 10000.
        EXPECT_EQ (DecodeLimits::readWhole (*reader, file.getSize(), audio, nullptr), frames);
        EXPECT_EQ (audio.getNumSamples(), frames);
        EXPECT_NEAR (audio.getSample (0, frames - 1), tone (0, frames - 1), 1e-3f);

        ASSERT_TRUE (rig.loader.loadFileFromDisk (file.getFullPathName(), 3, {}, false));
        ASSERT_NE (rig.bufferOf (3), nullptr);
        EXPECT_EQ (rig.bufferOf (3)->length, frames);
    }
}

TEST (SequentialFlacFormat, AHeaderClaimingMinutesOfAudioWithoutAnyLoadsNothing)
{
    // STREAMINFO alone: 30 s of 8 channels claimed, not one frame held.
    LoaderRig rig;
    const auto file = writeFlac (rig.files / "empty.flac", 1000);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // 42 bytes are the 4-byte marker, the 4-byte block header and the 34 bytes of STREAMINFO, so
    // the file ends before its first audio frame.
    bytes.setSize (42);
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    b[4] = 0x80; // the last metadata block
    // Bits 1 to 3 of this byte hold the channel count less one, so 7 means 8 channels. The mask
    // keeps the neighbouring bits of the sample rate and the sample size.
    b[20] = (juce::uint8) ((b[20] & 0xf1) | (7 << 1));
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    claimLength (file, 30 * 44100);

    // The header is well formed, so a reader still opens; that there is no sound shows when the
    // loader decodes, which must fail and leave no buffer behind.
    const auto reader = open (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 8u);

    EXPECT_FALSE (rig.loader.loadFileFromDisk (file.getFullPathName(), 3, {}, false));
    EXPECT_TRUE (rig.context.sampleBuffers.empty());
}

} // namespace audio_formats_test
