#include "samples/DecodeLimits.h"

#include <climits>
#include <cmath>

bool DecodeLimits::isPlausibleRate (double sampleRate) noexcept
{
    return sampleRate >= minSampleRate && sampleRate <= maxSampleRate;
}

bool DecodeLimits::fits (double frames, int channels, double sampleRate) noexcept
{
    if (! std::isfinite (frames) || frames < 0.0 || channels < 1 || ! isPlausibleRate (sampleRate))
        return false;

    return frames <= (double) INT_MAX && frames / sampleRate <= maxSeconds
        && frames * channels * (double) sizeof (float) <= (double) maxBytes;
}

int DecodeLimits::frameCount (double frames) noexcept
{
    return std::isfinite (frames) && frames >= 1.0 && frames <= (double) INT_MAX ? (int) frames : 0;
}

int DecodeLimits::zeroNonFinite (juce::AudioBuffer<float>& audio, int numSamples) noexcept
{
    int replaced = 0;
    const int length = std::min (numSamples, audio.getNumSamples());

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        auto* data = audio.getWritePointer (ch);

        for (int i = 0; i < length; ++i)
        {
            if (! std::isfinite (data[i]))
            {
                data[i] = 0.0f;
                ++replaced;
            }
        }
    }

    return replaced;
}
