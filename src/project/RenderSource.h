#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Rendered audio as the file writer reads it: front to back, one chunk at a time, so a
    long song never has to sit in memory whole. */
class RenderSource
{
public:
    virtual ~RenderSource() = default;

    virtual int getNumChannels() const = 0;
    virtual juce::int64 getLength() const = 0;   // frames
    virtual double getSampleRate() const = 0;

    /** Reads the next numFrames frames (never more than are left) into the start of
        dest, which has getNumChannels() channels. False when the audio cannot be read. */
    virtual bool readNext (juce::AudioBuffer<float>& dest, int numFrames) = 0;
};

/** A RenderSource over a buffer in memory, which it does not own. */
class RenderBufferSource final : public RenderSource
{
public:
    RenderBufferSource (const juce::AudioBuffer<float>& audio, double rate) noexcept : buffer (audio), sampleRate (rate) {}

    int getNumChannels() const override { return buffer.getNumChannels(); }
    juce::int64 getLength() const override { return buffer.getNumSamples(); }
    double getSampleRate() const override { return sampleRate; }

    bool readNext (juce::AudioBuffer<float>& dest, int numFrames) override
    {
        if (numFrames < 0 || position + numFrames > buffer.getNumSamples())
            return false;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            dest.copyFrom (ch, 0, buffer, ch, position, numFrames);

        position += numFrames;
        return true;
    }

private:
    const juce::AudioBuffer<float>& buffer;
    double sampleRate;
    int position = 0;
};
