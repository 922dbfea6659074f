/*
 * Decides how much decoded audio may be held in memory, and opens and reads files within those
 * bounds. The size checks go through fits, which works in double so that a huge claim is refused
 * rather than overflowing first. openReader picks a format by extension and first bytes. readWhole
 * then takes one of two paths: an uncompressed reader fills a buffer sized by framesToLoad, while
 * another reader is decoded into separate blocks until its end is known and then copied together.
 * The stop callback is asked between blocks, and isCutShort takes the frame count that readWhole
 * returned.
 */
#include "samples/DecodeLimits.h"

#include "samples/AudioFileView.h"

#include <sys/stat.h>

#if JUCE_LINUX
 #include <sys/mman.h>
 #include <unistd.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <vector>

namespace
{
    constexpr int readBlockFrames = 1 << 16;

    double bytesOf (double frames, int channels) noexcept
    {
        return frames * channels * (double) sizeof (float);
    }
}

bool DecodeLimits::isPlausibleRate (double sampleRate) noexcept
{
    // NaN is refused too, as both comparisons are false for it.
    return sampleRate >= minSampleRate && sampleRate <= maxSampleRate;
}

bool DecodeLimits::isUncompressed (const juce::AudioFormatReader& reader)
{
    const auto format = reader.getFormatName();
    return format.startsWith ("WAV") || format.startsWith ("AIFF");
}

bool DecodeLimits::fits (double frames, int channels, double sampleRate) noexcept
{
    if (! std::isfinite (frames) || frames < 0.0 || channels < 1 || ! isPlausibleRate (sampleRate))
        return false;

    // Which bound is met first depends on the format: at 48 kHz the time bound allows 28,800,000
    // frames, but with 64 channels the byte bound ends at 4,194,304.
    return frames <= (double) INT_MAX && frames / sampleRate <= maxSeconds
        && frames * channels * (double) sizeof (float) <= (double) maxBytes;
}

bool DecodeLimits::stagesFit (juce::int64 frames, int channels, double fileRate, double ratio, double speed,
                              double outputRate) noexcept
{
    const auto decoded = (double) frames;
    const auto converted = decoded * ratio;
    const auto stretched = converted / speed;
    const bool resampled = outputRate != fileRate;
    // Rounded up so that a partial last frame is counted: 1000 frames from 44.1 to 48 kHz give
    // 1088.4, so 1089.
    const auto output = resampled ? std::ceil (stretched * outputRate / fileRate) : stretched;

    // This must come before the peak is computed: a speed of 0 makes the stretched length infinite
    // or NaN, which fits refuses, so std::max below compares finite numbers.
    if (! fits (decoded, channels, fileRate) || ! fits (converted, channels, fileRate) || ! fits (stretched, channels, fileRate)
        || (resampled && ! fits (output, channels, outputRate)))
        return false;

    // A stage that changes the length holds its input and its output at once.
    const auto peak = std::max ({ ratio != 1.0 ? bytesOf (decoded + converted, channels) : 0.0,
                                  speed != 1.0 ? bytesOf (converted + stretched, channels) : 0.0,
                                  resampled ? bytesOf (stretched + output, channels) : 0.0 });
    // Stages can pass one by one and still fail as a pair: 100,000,000 stereo frames at 192 kHz
    // take 800 MB, and a ratio of 0.5 puts 400 MB of output beside them, beyond 1 GiB.
    return peak <= (double) maxBytes;
}

int DecodeLimits::frameCount (double frames) noexcept
{
    // The range is tested before the cast, since converting an out-of-range double to int is
    // undefined. Fractions are dropped: 1.9 gives 1.
    return std::isfinite (frames) && frames >= 1.0 && frames <= (double) INT_MAX ? (int) frames : 0;
}

void DecodeLimits::holdSamples (juce::AudioBuffer<float>& audio, int start, int numSamples) noexcept
{
    // The count is held to what remains after the start, so the end cannot overflow or pass the
    // buffer: in 100 frames, a start of 90 with 20 samples ends at 100.
    const int from = juce::jlimit (0, audio.getNumSamples(), start);
    const int end = from + juce::jlimit (0, audio.getNumSamples() - from, numSamples);

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        auto* data = audio.getWritePointer (ch);

        // The finite test is needed beside the limit, because jlimit lets NaN through.
        for (int i = from; i < end; ++i)
            data[i] = std::isfinite (data[i]) ? juce::jlimit (-maxSampleMagnitude, maxSampleMagnitude, data[i]) : 0.0f;
    }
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

    // Whole-byte depths keep the bytes per frame computed in framesToLoad exact.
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

    // The formats for the file's extension, in turn, as JUCE's manager tries them. A WAV or
    // AIFF form is recognised by its first bytes under any audio extension (an AIFF file named
    // .wav): its format comes first. JUCE's WAV and AIFF readers get the file's view, never the
    // file.
    std::vector<juce::AudioFormat*> candidates;

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        if (formats.getKnownFormat (i)->canHandleFile (file))
            candidates.push_back (formats.getKnownFormat (i));

    // First bytes are looked at only when some format accepts the extension; with no candidate the
    // file is refused whatever it holds.
    if (! candidates.empty())
    {
        juce::FileInputStream probe (file);
        const auto kind = probe.openedOk() ? AudioFileView::kindOf (probe) : AudioFileView::Kind::other;

        for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        {
            auto* format = formats.getKnownFormat (i);

            if ((kind == AudioFileView::Kind::wav && dynamic_cast<juce::WavAudioFormat*> (format) != nullptr)
                || (kind == AudioFileView::Kind::aiff && dynamic_cast<juce::AiffAudioFormat*> (format) != nullptr))
            {
                // Erased before it is inserted, so the format is tried once: for AIFF data named
                // .wav the list goes from WAV to AIFF, WAV.
                candidates.erase (std::remove (candidates.begin(), candidates.end(), format), candidates.end());
                candidates.insert (candidates.begin(), format);
                break;
            }
        }
    }

    for (auto* format : candidates)
    {
        // A new stream for each candidate, as the attempt before has consumed its own.
        std::unique_ptr<juce::InputStream> stream = std::make_unique<juce::FileInputStream> (file);

        if (! static_cast<juce::FileInputStream&> (*stream).openedOk())
            return {};

        if (dynamic_cast<juce::WavAudioFormat*> (format) != nullptr || dynamic_cast<juce::AiffAudioFormat*> (format) != nullptr)
            if ((stream = AudioFileView::open (std::move (stream))) == nullptr)
                continue;

        // With true, JUCE deletes the stream itself when no reader results, so the release does
        // not leak. The first reader made settles the matter: if its header is not sane, no
        // further format is tried.
        if (std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true)); reader != nullptr)
            return hasSaneHeader (*reader) ? std::move (reader) : nullptr;
    }

    return {};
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
        // No more frames than the file's bytes can hold, whatever the header claims: a file cut
        // short or streamed with its sizes never filled in loads what it has, and a tiny file
        // claiming hours costs no more than its bytes. (JUCE's readers read the file's view,
        // whose sizes are already held to the file.)
        const auto bytesPerFrame = (juce::int64) channels * std::max (1u, reader.bitsPerSample / 8);
        const auto size = std::max<juce::int64> (0, fileSize);
        // Rounded up, so a partial last frame counts: 16-bit stereo has 4 bytes per frame, and a
        // 1001-byte file gives at most 251 frames.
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

    // Rounded inwards to whole pages, since madvise needs an aligned start and memory outside the
    // buffer must stay unaffected. The result is ignored because the advice is only a hint.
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

        // The last block is shorter: 150,000 frames are read as 65,536, 65,536 and 18,928.
        const int count = std::min (readBlockFrames, frames - position);

        if (! reader.read (&buffer, position, count, position, true, true))
            return false;
    }

    // Asked once more so that a stop during the last block also counts.
    return stop == nullptr || ! stop();
}

int DecodeLimits::readWhole (juce::AudioFormatReader& reader, juce::int64 fileSize, juce::AudioBuffer<float>& buffer,
                             const std::function<bool()>& stop)
{
    const int channels = (int) reader.numChannels;

    if (isUncompressed (reader))
    {
        const int frames = framesToLoad (reader, fileSize);

        if (frames <= 0)
            return 0;

        buffer.setSize (channels, frames);
        adviseLargePages (buffer);
        // On -1 the buffer is already sized and may be partly filled, so its length says nothing
        // about the audio read.
        return readInBlocks (reader, buffer, frames, stop) ? frames : -1;
    }

    if (channels < 1 || channels > maxChannels)
        return 0;

    // Decoded block by block, each block kept until the end is known; then moved into a
    // buffer of the exact length, each block let go once copied.
    const auto* ownReader = dynamic_cast<const KnowsItsEnd*> (&reader);
    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> blocks;
    juce::int64 frames = 0;

    for (;;)
    {
        if (stop != nullptr && stop())
            return -1;

        auto end = ownReader != nullptr ? ownReader->getKnownEnd() : reader.lengthInSamples;

        if (end >= 0 && frames >= end)
            break;

        // Room for one more frame is required before decoding on, which ends a stream whose end
        // never comes. Mono at 48 kHz is given up after 440 blocks, or 28,835,840 frames.
        if (! fits ((double) frames + 1.0, channels, reader.sampleRate))
            return 0;

        auto block = std::make_unique<juce::AudioBuffer<float>> (channels, readBlockFrames);

        if (! reader.read (block.get(), 0, readBlockFrames, frames, true, true))
            return -1;

        // Asked again because the read may just have found the end. For 100,000 frames the second
        // block keeps 34,464; if the end falls exactly on a block boundary the count is 0 and the
        // block is dropped.
        end = ownReader != nullptr ? ownReader->getKnownEnd() : reader.lengthInSamples;
        const auto count = end >= 0 ? std::min<juce::int64> (readBlockFrames, end - frames) : (juce::int64) readBlockFrames;

        if (count > 0)
        {
            blocks.push_back (std::move (block));
            frames += count;
        }
    }

    // The last block may have crossed a bound after the check in the loop. Passing here also makes
    // the casts to int below valid.
    if (frames == 0 || ! fits ((double) frames, channels, reader.sampleRate))
        return 0;

    buffer.setSize (channels, (int) frames);
    adviseLargePages (buffer);

    for (size_t b = 0; b < blocks.size(); ++b)
    {
        // Only the last block kept can be partial, so block b starts at b times the block size.
        const auto first = (int) b * readBlockFrames;
        const int count = std::min (readBlockFrames, (int) frames - first);

        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, first, *blocks[b], ch, 0, count);

        blocks[b].reset();
    }

    return (int) frames;
}

bool DecodeLimits::isCutShort (const juce::AudioFormatReader& reader, juce::int64 framesRead)
{
    if (const auto* view = dynamic_cast<const AudioFileView*> (reader.input))
        return view->isCutShort();

    // The program's own readers keep the header's length; their decode finds the real end.
    if (const auto* ownReader = dynamic_cast<const KnowsItsEnd*> (&reader))
        return ownReader->getKnownEnd() >= 0 && framesRead < reader.lengthInSamples;

    // Other readers offer no second length to weigh the header's against.
    return false;
}
