#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/**
    The audio formats Velmor reads. Every format manager of the program is filled here, so
    that all of them read the same formats with the same decoders.
*/
namespace AudioFormats
{
    /** Registers WAV (the default), AIFF, FLAC, Ogg Vorbis and MP3: FLAC read by
        SequentialFlacFormat and MP3 by libmpg123 (Mpg123AudioFormat), in place of JUCE's own
        readers. */
    void registerAll (juce::AudioFormatManager& manager);
}

/**
    MP3 reading through libmpg123 behind JUCE's AudioFormat interface. Lengths are exact
    (encoder delay and padding taken off where a LAME or Xing header gives them), samples
    are floats, and a position is reached by libmpg123's own seek. Writing is not offered:
    rendered MP3 files are encoded with LAME.
*/
class Mpg123AudioFormat : public juce::AudioFormat
{
public:
    Mpg123AudioFormat();
    ~Mpg123AudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

    using juce::AudioFormat::createWriterFor;
};

/**
    FLAC read through libFLAC by a reader of the program's own, which decodes frame after frame
    and never seeks (JUCE's reader seeks by the file's own seek table and frame numbers, which a
    damaged file makes wild, also while reading in order), and which finds the real length of
    the audio as it reaches its end. Writing is JUCE's.
*/
class SequentialFlacFormat : public juce::FlacAudioFormat
{
public:
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    using juce::FlacAudioFormat::createReaderFor;
};
