#include "samples/DecodeLimits.h"

#include <sys/stat.h>

#if JUCE_LINUX
 #include <sys/mman.h>
 #include <unistd.h>
#endif

#include <climits>
#include <cstdint>
#include <cmath>

namespace
{
    // A WAV or AIFF file may be cut short; one whose sample data would be more than this
    // many times its size (beyond a small allowance) is not a file that was merely cut.
    constexpr juce::int64 truncationFactor = 2;
    constexpr juce::int64 truncationAllowance = 64 * 1024;

    constexpr int readBlockFrames = 1 << 16;

    bool isUncompressed (const juce::AudioFormatReader& reader)
    {
        const auto format = reader.getFormatName();
        return format.startsWith ("WAV") || format.startsWith ("AIFF");
    }
}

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

//==============================================================================
bool DecodeLimits::isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
        && S_ISREG (info.st_mode);
}

bool DecodeLimits::hasSaneHeader (const juce::AudioFormatReader& reader)
{
    if (reader.numChannels < 1 || reader.numChannels > (unsigned int) maxChannels)
        return false;

    if (isUncompressed (reader))
    {
        const auto bits = reader.bitsPerSample;
        return bits == 8 || bits == 16 || bits == 24 || bits == 32;
    }

    return true;
}

std::unique_ptr<juce::AudioFormatReader> DecodeLimits::openReader (juce::AudioFormatManager& formats,
                                                                   const juce::File& file)
{
    if (! isRegularFile (file))
        return {};

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr || ! hasSaneHeader (*reader))
        return {};

    return reader;
}

int DecodeLimits::framesToLoad (const juce::AudioFormatReader& reader, juce::int64 fileSize)
{
    const auto claimed = reader.lengthInSamples;
    const auto channels = (int) reader.numChannels;

    if (claimed <= 0 || channels < 1 || channels > maxChannels)
        return 0;

    auto frames = claimed;

    if (isUncompressed (reader))
    {
        const auto bytesPerFrame = (juce::int64) channels * std::max (1u, reader.bitsPerSample / 8);
        const auto size = std::max<juce::int64> (0, fileSize);

        if (claimed > (truncationFactor * size + truncationAllowance) / bytesPerFrame)
            return 0;

        // The frames the file's bytes can hold (its header counted as audio: a few frames of
        // zeros at most).
        frames = std::min (claimed, (size + bytesPerFrame - 1) / bytesPerFrame);
    }

    return fits ((double) frames, channels, reader.sampleRate) ? frameCount ((double) frames) : 0;
}

void DecodeLimits::adviseLargePages (juce::AudioBuffer<float>& buffer) noexcept
{
   #if JUCE_LINUX
    constexpr std::uintptr_t largePage = (std::uintptr_t) 2 << 20;
    const int channels = buffer.getNumChannels();

    if (channels == 0 || buffer.getNumSamples() == 0)
        return;

    // The channels lie one after the other in a single block.
    const auto first = reinterpret_cast<std::uintptr_t> (buffer.getReadPointer (0));
    const auto end = reinterpret_cast<std::uintptr_t> (buffer.getReadPointer (channels - 1) + buffer.getNumSamples());
    const auto page = (std::uintptr_t) sysconf (_SC_PAGESIZE);

    if (end - first < 2 * largePage || page == 0)
        return;

    const auto from = (first + page - 1) / page * page;
    const auto to = end / page * page;
    madvise (reinterpret_cast<void*> (from), to - from, MADV_HUGEPAGE);
   #else
    juce::ignoreUnused (buffer);
   #endif
}

bool DecodeLimits::readInBlocks (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, int frames,
                                 const std::function<bool()>& stop)
{
    for (int position = 0; position < frames; position += readBlockFrames)
    {
        if (stop != nullptr && stop())
            return false;

        const int count = std::min (readBlockFrames, frames - position);

        if (! reader.read (&buffer, position, count, position, true, true))
            return false;
    }

    return stop == nullptr || ! stop();
}
