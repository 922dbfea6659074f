#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace velmor::bench
{

/** Writes a drum-like stereo loop as 24-bit WAV: decaying noise bursts (from `seed`) on every
    beat at 120 bpm over a tone of `toneHz`. Returns the file. */
inline juce::File writeDrumLoop (const juce::File& file, double sampleRate, double seconds, int seed, double toneHz)
{
    const int frames = (int) (sampleRate * seconds);
    juce::AudioBuffer<float> audio (2, frames);
    juce::Random random (seed);

    for (int i = 0; i < frames; ++i)
    {
        const int sinceBeat = i % (int) (sampleRate / 2);
        const float hit = (float) std::exp (-sinceBeat / 2000.0) * (random.nextFloat() * 2.0f - 1.0f);
        const float tone = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * i / sampleRate);
        audio.setSample (0, i, 0.5f * hit + tone);
        audio.setSample (1, i, 0.4f * hit + tone);
    }

    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, frames);
    return file;
}

} // namespace velmor::bench
