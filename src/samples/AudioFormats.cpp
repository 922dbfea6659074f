#include "samples/AudioFormats.h"

#include <mpg123.h>

#include <cstring>
#include <vector>

namespace
{
    // libmpg123 reads through these, from the stream the reader owns.
    mpg123_ssize_t readStream (void* handle, void* buffer, size_t bytes)
    {
        auto* stream = static_cast<juce::InputStream*> (handle);
        return (mpg123_ssize_t) stream->read (buffer, (int) std::min<size_t> (bytes, 1 << 30));
    }

    off_t seekStream (void* handle, off_t offset, int whence)
    {
        auto* stream = static_cast<juce::InputStream*> (handle);
        juce::int64 target = offset;

        if (whence == SEEK_CUR)
            target += stream->getPosition();
        else if (whence == SEEK_END)
        {
            const auto length = stream->getTotalLength();

            if (length < 0)
                return -1;

            target += length;
        }

        if (target < 0 || ! stream->setPosition (target))
            return -1;

        return (off_t) stream->getPosition();
    }

    struct HandleDeleter
    {
        void operator() (mpg123_handle* handle) const noexcept
        {
            mpg123_close (handle);
            mpg123_delete (handle);
        }
    };

    using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

    /** A handle reading `stream`, set up for float output at the stream's first format; null
        when the stream is not MP3. */
    Handle openHandle (juce::InputStream& stream, long& rate, int& channels)
    {
        static const bool initialised = mpg123_init() == MPG123_OK;

        if (! initialised)
            return {};

        int error = MPG123_OK;
        Handle handle (mpg123_new (nullptr, &error));

        if (handle == nullptr)
            return {};

        auto* mh = handle.get();
        mpg123_param (mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
        mpg123_param (mh, MPG123_RESYNC_LIMIT, 16384, 0.0);

        // Float output only, at any rate and channel count the decoder meets.
        mpg123_format_none (mh);
        const long* rates = nullptr;
        size_t numRates = 0;
        mpg123_rates (&rates, &numRates);

        for (size_t i = 0; i < numRates; ++i)
            mpg123_format (mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

        if (mpg123_replace_reader_handle (mh, &readStream, &seekStream, nullptr) != MPG123_OK
            || mpg123_open_handle (mh, &stream) != MPG123_OK)
            return {};

        int encoding = 0;

        if (mpg123_getformat (mh, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32
            || rate <= 0 || channels < 1 || channels > 2)
            return {};

        // The first format holds for the whole file: frames of another one are converted
        // to it rather than changing the reader's layout midway.
        mpg123_format_none (mh);
        mpg123_format (mh, rate, channels, MPG123_ENC_FLOAT_32);
        return handle;
    }

    class Mpg123Reader : public juce::AudioFormatReader
    {
    public:
        Mpg123Reader (juce::InputStream* stream, Handle h, long rate, int channels)
            : juce::AudioFormatReader (stream, "MP3 file"), handle (std::move (h))
        {
            sampleRate = (double) rate;
            numChannels = (unsigned int) channels;
            bitsPerSample = 32;
            usesFloatingPointData = true;

            // A full scan gives the exact length (and makes seeking exact).
            mpg123_scan (handle.get());
            const auto length = mpg123_length (handle.get());
            lengthInSamples = length > 0 ? (juce::int64) length : 0;
        }

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            if (position != startSampleInFile)
            {
                const auto reached = mpg123_seek (handle.get(), (off_t) startSampleInFile, SEEK_SET);
                position = reached >= 0 ? (juce::int64) reached : -1;
                ended = reached < 0;
            }

            const auto channels = (int) numChannels;
            int written = 0;

            while (written < numSamples && ! ended && position == startSampleInFile + written)
            {
                const auto wanted = std::min (numSamples - written, chunkFrames);
                decoded.resize ((size_t) (wanted * channels));
                size_t bytes = 0;
                const auto result = mpg123_read (handle.get(), decoded.data(), decoded.size() * sizeof (float), &bytes);
                const auto frames = (int) (bytes / (sizeof (float) * (size_t) channels));

                for (int ch = 0; ch < numDestChannels; ++ch)
                {
                    if (destChannels[ch] == nullptr)
                        continue;

                    auto* dest = reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer + written;
                    const auto source = std::min (ch, channels - 1);

                    for (int i = 0; i < frames; ++i)
                        dest[i] = decoded[(size_t) (i * channels + source)];
                }

                written += frames;
                position += frames;

                if (result != MPG123_OK && result != MPG123_NEW_FORMAT && frames == 0)
                    ended = true;
            }

            // Past the end, or after a stream that could not be decoded further: silence.
            for (int ch = 0; ch < numDestChannels; ++ch)
                if (destChannels[ch] != nullptr && written < numSamples)
                    std::memset (reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer + written, 0,
                                 sizeof (float) * (size_t) (numSamples - written));

            return true;
        }

    private:
        static constexpr int chunkFrames = 4096;

        Handle handle;
        juce::int64 position = 0;
        bool ended = false;
        std::vector<float> decoded;
    };
} // namespace

//==============================================================================
void AudioFormats::registerAll (juce::AudioFormatManager& manager)
{
    manager.registerFormat (new juce::WavAudioFormat(), true);
    manager.registerFormat (new juce::AiffAudioFormat(), false);
    manager.registerFormat (new juce::FlacAudioFormat(), false);
    manager.registerFormat (new juce::OggVorbisAudioFormat(), false);
    manager.registerFormat (new Mpg123AudioFormat(), false);
}

//==============================================================================
Mpg123AudioFormat::Mpg123AudioFormat() : juce::AudioFormat ("MP3 file", ".mp3") {}

Mpg123AudioFormat::~Mpg123AudioFormat() = default;

juce::Array<int> Mpg123AudioFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
}

juce::Array<int> Mpg123AudioFormat::getPossibleBitDepths()
{
    return { 32 };
}

juce::AudioFormatReader* Mpg123AudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    long rate = 0;
    int channels = 0;

    if (auto handle = openHandle (*sourceStream, rate, channels))
    {
        auto reader = std::make_unique<Mpg123Reader> (sourceStream, std::move (handle), rate, channels);

        if (reader->lengthInSamples > 0)
            return reader.release();

        // The reader owns the stream now; hand it back to the caller's rule.
        if (! deleteStreamIfOpeningFails)
            reader->input = nullptr;

        return nullptr;
    }

    if (deleteStreamIfOpeningFails)
        delete sourceStream;

    return nullptr;
}
