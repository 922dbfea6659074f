#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    What decoded audio may be before any of it is read into memory, the same for every load
    of a box, an import, a preview, a tag rewrite and the media explorer's analysis. A header
    can claim anything: a length of hours or a rate of 1 Hz in a file of a few hundred bytes.
*/
namespace DecodeLimits
{
    /** Rates outside this range are not audio anyone records. */
    constexpr double minSampleRate = 8000.0;
    constexpr double maxSampleRate = 768000.0;

    /** The longest audio a box holds at any stage of its load: far more than a sound the
        import lets in (32 s) needs, even slowed down by a tempo conversion. */
    constexpr double maxSeconds = 600.0;

    /** The most memory one decoded sound may take as floats, all channels together. */
    constexpr juce::int64 maxBytes = (juce::int64) 1 << 30;

    bool isPlausibleRate (double sampleRate) noexcept;

    /** True when `frames` frames of `channels` channels at `sampleRate` stay within the
        bounds above (and within the int range that buffers count frames in). */
    bool fits (double frames, int channels, double sampleRate) noexcept;

    /** A frame count computed in floating point as an int; 0 when it is not finite, below 1
        or beyond the int range, so that the caller ends up with no audio rather than with an
        overflow. */
    int frameCount (double frames) noexcept;

    /** Sets every NaN or infinite sample among the first `numSamples` of each channel to 0.
        Returns how many there were. */
    int zeroNonFinite (juce::AudioBuffer<float>& audio, int numSamples) noexcept;
}
