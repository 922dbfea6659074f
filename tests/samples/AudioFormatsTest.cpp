#include "SampleFixtures.h"

#include "samples/AudioFormats.h"

#include <gtest/gtest.h>
#include <lame/lame.h>

#include <cmath>
#include <vector>

using namespace velmor::test;

namespace
{

constexpr double rate = 44100.0;

float tone (int ch, int i)
{
    return (ch == 0 ? 0.5f : 0.25f) * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate);
}

/** `frames` frames of the tone as a constant-rate stereo MP3 with LAME's info frame at its
    start, which gives the decoder the encoder's delay and padding. */
juce::File encodeMp3 (const juce::File& file, int frames)
{
    auto* lame = lame_init();
    lame_set_in_samplerate (lame, (int) rate);
    lame_set_num_channels (lame, 2);
    lame_set_brate (lame, 192);
    lame_set_bWriteVbrTag (lame, 1);
    EXPECT_GE (lame_init_params (lame), 0);

    std::vector<float> left ((size_t) frames), right ((size_t) frames);

    for (int i = 0; i < frames; ++i)
    {
        left[(size_t) i] = tone (0, i);
        right[(size_t) i] = tone (1, i);
    }

    std::vector<unsigned char> bytes ((size_t) frames * 2 + 7200 + 7200);
    int size = lame_encode_buffer_ieee_float (lame, left.data(), right.data(), frames, bytes.data(), (int) bytes.size());
    size += lame_encode_flush (lame, bytes.data() + size, (int) bytes.size() - size);

    // The info frame is the first frame of the stream; LAME fills it once everything is known.
    unsigned char tag[2880];
    const auto tagSize = lame_get_lametag_frame (lame, tag, sizeof (tag));
    std::copy (tag, tag + tagSize, bytes.begin());
    lame_close (lame);

    EXPECT_TRUE (file.replaceWithData (bytes.data(), (size_t) size));
    return file;
}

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
    EXPECT_NE (dynamic_cast<Mpg123AudioFormat*> (formats.findFormatForFileExtension ("mp3")), nullptr);
    EXPECT_EQ (formats.getDefaultFormat()->getFormatName(), "WAV file");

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
        file.deleteFile();
        make (file);
        const auto reader = open (file);
        EXPECT_TRUE (reader == nullptr || reader->lengthInSamples == 0);
    }
}
