#include "samples/DecodeLimits.h"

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
    // A WAV or AIFF file may be cut short; one whose sample data would be more than this
    // many times its size (beyond a small allowance) is not a file that was merely cut.
    constexpr juce::int64 truncationFactor = 2;
    constexpr juce::int64 truncationAllowance = 64 * 1024;

    constexpr int readBlockFrames = 1 << 16;

    double bytesOf (double frames, int channels) noexcept
    {
        return frames * channels * (double) sizeof (float);
    }

    //==============================================================================
    // The chunk list of a RIFF or FORM file, walked before JUCE's readers see it.

    juce::uint32 fourCC (const char* id) noexcept
    {
        return juce::ByteOrder::littleEndianInt (id);
    }

    bool isOneOf (juce::uint32 id, std::initializer_list<const char*> ids) noexcept
    {
        for (const auto* other : ids)
            if (id == fourCC (other))
                return true;

        return false;
    }

    // As JUCE's AIFF reader tells a tag of a category chunk.
    bool isCategoryTag (const char* d) noexcept
    {
        using juce::CharacterFunctions;
        return CharacterFunctions::isLetterOrDigit (d[0]) && CharacterFunctions::isUpperCase (static_cast<juce::juce_wchar> (d[0]))
            && CharacterFunctions::isLetterOrDigit (d[1]) && CharacterFunctions::isLowerCase (static_cast<juce::juce_wchar> (d[1]))
            && CharacterFunctions::isLetterOrDigit (d[2]) && CharacterFunctions::isLowerCase (static_cast<juce::juce_wchar> (d[2]));
    }

    // JUCE's reader steps through a category chunk's tags 50 bytes at a time (118 after a
    // genre) and looks at three bytes wherever it lands, also when fewer are left. Every place
    // it can land, taking either step after a tag, must leave three bytes.
    bool categoryTagsStayInside (const juce::MemoryBlock& payload)
    {
        const auto* d = static_cast<const char*> (payload.getData());
        const auto n = payload.getSize();
        std::vector<bool> seen (n, false);
        std::vector<size_t> todo { 0 };

        while (! todo.empty())
        {
            const auto at = todo.back();
            todo.pop_back();

            if (at >= n || seen[at])
                continue;

            seen[at] = true;

            if (n - at < 3)
                return false;

            for (const size_t step : { (size_t) 50, (size_t) 118 })
            {
                if (step == 118 && ! isCategoryTag (d + at))
                    continue;

                auto next = at + step;

                if (next < n && d[next] == 0)
                {
                    if (next + 52 < n && isCategoryTag (d + next + 50))        next += 50;
                    else if (next + 120 < n && isCategoryTag (d + next + 118)) next += 118;
                    else if (next + 170 < n && isCategoryTag (d + next + 168)) next += 168;
                }

                todo.push_back (next);
            }
        }

        return true;
    }

    bool chunksAreSane (juce::InputStream& input, bool riff)
    {
        const auto fileSize = input.getTotalLength();
        const auto readSize = [&input, riff]
        {
            return (juce::int64) (juce::uint32) (riff ? input.readInt() : input.readIntBigEndian());
        };

        input.setPosition (4);
        const auto declared = readSize();
        input.skipNextBytes (4);

        // RF64 keeps its real sizes elsewhere: its chunks are walked to the end of the file.
        auto end = fileSize;

        if (declared != 0xffffffff)
            end = std::min (end, 8 + declared);

        const auto audio = fourCC (riff ? "data" : "SSND");

        // As JUCE's readers go: a header that begins before the end is read (beyond the
        // file's end it reads as zeros, which ends their walk).
        for (juce::int64 at = 12; at < end && at + 8 <= fileSize;)
        {
            input.setPosition (at);
            const auto id = (juce::uint32) input.readInt();
            const auto length = readSize();
            const auto body = at + 8;
            at = body + length + (length & 1);

            // The audio may be cut short: the readers read what is there.
            if (id == audio)
                continue;

            if (body + length > fileSize)
                return false;

            const bool readIntoMemory = riff ? isOneOf (id, { "fmt ", "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn" })
                                             : isOneOf (id, { "COMM", "FVER", "MARK", "COMT", "INST", "basc", "cate" });

            if (readIntoMemory && length > DecodeLimits::maxMetadataChunkBytes)
                return false;

            if (id == fourCC (riff ? "fmt " : "COMM"))
            {
                // JUCE's WAV reader lays out a channel for each before any check.
                input.setPosition (body + (riff ? 2 : 0));
                const int channels = riff ? (int) (juce::uint16) input.readShort() : (int) (juce::uint16) input.readShortBigEndian();

                if (length < 2 || channels < 1 || channels > DecodeLimits::maxChannels)
                    return false;
            }
            else if (! riff && id == fourCC ("cate"))
            {
                // JUCE reads the tags after 4 bytes, and all the rest of the file from a
                // shorter chunk.
                if (length < 4)
                    return false;

                juce::MemoryBlock payload;
                input.setPosition (body + 4);

                if (input.readIntoMemoryBlock (payload, (ssize_t) length - 4) != (size_t) length - 4
                    || ! categoryTagsStayInside (payload))
                    return false;
            }
        }

        return true;
    }
}

bool DecodeLimits::isPlausibleRate (double sampleRate) noexcept
{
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
    const auto output = resampled ? std::ceil (stretched * outputRate / fileRate) : stretched;

    if (! fits (decoded, channels, fileRate) || ! fits (converted, channels, fileRate) || ! fits (stretched, channels, fileRate)
        || (resampled && ! fits (output, channels, outputRate)))
        return false;

    // A stage that changes the length holds its input and its output at once.
    const auto peak = std::max ({ ratio != 1.0 ? bytesOf (decoded + converted, channels) : 0.0,
                                  speed != 1.0 ? bytesOf (converted + stretched, channels) : 0.0,
                                  resampled ? bytesOf (stretched + output, channels) : 0.0 });
    return peak <= (double) maxBytes;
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

bool DecodeLimits::hasSaneChunks (juce::InputStream& input)
{
    char head[12] {};

    if (input.read (head, 12) != 12)
        return true;

    const auto kind = juce::String (head, 4), form = juce::String (head + 8, 4);

    if ((kind == "RIFF" || kind == "RF64") && form == "WAVE")
        return chunksAreSane (input, true);

    if (kind == "FORM" && (form == "AIFF" || form == "AIFC"))
        return chunksAreSane (input, false);

    return true;
}

std::unique_ptr<juce::AudioFormatReader> DecodeLimits::openReader (juce::AudioFormatManager& formats,
                                                                   const juce::File& file)
{
    if (! isRegularFile (file))
        return {};

    if (juce::FileInputStream stream (file); ! stream.openedOk() || ! hasSaneChunks (stream))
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

        if (! fits ((double) frames + 1.0, channels, reader.sampleRate))
            return 0;

        auto block = std::make_unique<juce::AudioBuffer<float>> (channels, readBlockFrames);

        if (! reader.read (block.get(), 0, readBlockFrames, frames, true, true))
            return -1;

        end = ownReader != nullptr ? ownReader->getKnownEnd() : reader.lengthInSamples;
        const auto count = end >= 0 ? std::min<juce::int64> (readBlockFrames, end - frames) : (juce::int64) readBlockFrames;

        if (count > 0)
        {
            blocks.push_back (std::move (block));
            frames += count;
        }
    }

    if (frames == 0 || ! fits ((double) frames, channels, reader.sampleRate))
        return 0;

    buffer.setSize (channels, (int) frames);
    adviseLargePages (buffer);

    for (size_t b = 0; b < blocks.size(); ++b)
    {
        const auto first = (int) b * readBlockFrames;
        const int count = std::min (readBlockFrames, (int) frames - first);

        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, first, *blocks[b], ch, 0, count);

        blocks[b].reset();
    }

    return (int) frames;
}
