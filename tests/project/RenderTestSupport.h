#pragma once

#include "samples/AudioFormats.h"
#include "samples/SampleFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

namespace velmor::test
{

/** What sox reports about an audio file (soxi -r, -b, -c, -s, -D, -B); empty on failure. */
inline juce::String soxi (const juce::File& file, const char* flag)
{
    juce::ChildProcess process;

    if (! process.start (juce::StringArray { "soxi", flag, file.getFullPathName() }, juce::ChildProcess::wantStdOut))
        return {};

    const auto text = process.readAllProcessOutput().trim();
    return process.waitForProcessToFinish (20000) && process.getExitCode() == 0 ? text : juce::String();
}

/** Decodes an audio file with sox into a 32-bit float WAV beside it and returns that. */
inline juce::File soxDecode (const juce::File& file)
{
    const auto out = file.getSiblingFile (file.getFileNameWithoutExtension() + "-decoded.wav");
    juce::ChildProcess process;

    if (! process.start (juce::StringArray { "sox", file.getFullPathName(), "-e", "floating-point", "-b", "32",
                                             out.getFullPathName() }, juce::ChildProcess::wantStdErr)
        || ! process.waitForProcessToFinish (60000) || process.getExitCode() != 0)
        return {};

    return out;
}

/** The whole of an audio file, read with the program's readers; empty when unreadable. */
inline juce::AudioBuffer<float> readAudio (const juce::File& file, double* rate = nullptr, int* bits = nullptr)
{
    juce::AudioFormatManager formats;
    AudioFormats::registerAll (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

    if (rate != nullptr)
        *rate = reader->sampleRate;

    if (bits != nullptr)
        *bits = (int) reader->bitsPerSample;

    return audio;
}

/** A buffer of `channels` x `frames` filled from signal. */
inline juce::AudioBuffer<float> makeAudio (int channels, int frames, const Signal& signal)
{
    juce::AudioBuffer<float> audio (channels, frames);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            audio.setSample (ch, i, signal (ch, i));

    return audio;
}

/** Frames where the level first reaches `threshold` after at least `gap` quieter frames. */
inline std::vector<int> onsets (const std::vector<float>& audio, float threshold, int gap)
{
    std::vector<int> found;
    int quiet = gap;

    for (int i = 0; i < (int) audio.size(); ++i)
    {
        if (std::abs (audio[(size_t) i]) >= threshold)
        {
            if (quiet >= gap)
                found.push_back (i);

            quiet = 0;
        }
        else
        {
            ++quiet;
        }
    }

    return found;
}

} // namespace velmor::test
