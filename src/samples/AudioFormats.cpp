#include "samples/AudioFormats.h"

#include "samples/DecodeLimits.h"

#include <FLAC/stream_decoder.h>
#include <mpg123.h>

#include <cmath>
#include <cstring>
#include <limits>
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

    /** Zeros `count` floats from `from` on in every destination channel a reader was given. */
    void silenceTheRest (int* const* destChannels, int numDestChannels, int from, int count)
    {
        for (int ch = 0; ch < numDestChannels && count > 0; ++ch)
            if (destChannels[ch] != nullptr)
                std::memset (reinterpret_cast<float*> (destChannels[ch]) + from, 0, sizeof (float) * (size_t) count);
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
        // An ID3v2 tag is skipped unparsed: nothing here reads it, and parsing it costs in
        // proportion to its frames.
        mpg123_param (mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2, 0.0);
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

    class Mpg123Reader : public juce::AudioFormatReader,
                         public DecodeLimits::KnowsItsEnd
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
            silenceTheRest (destChannels, numDestChannels, startOffsetInDestBuffer + written, numSamples - written);

            return true;
        }

        // The full scan at opening found the exact length.
        juce::int64 getKnownEnd() const noexcept override { return lengthInSamples; }

    private:
        static constexpr int chunkFrames = 4096;

        Handle handle;
        juce::int64 position = 0;
        bool ended = false;
        std::vector<float> decoded;
    };

    //==============================================================================
    /** FLAC through libFLAC, decoded frame after frame from the first: a read that goes back
        starts again from the beginning, one that goes ahead decodes up to it, and nothing
        ever asks libFLAC to seek (its seek table and frame numbers come from the file, which
        can make them wild). Samples are floats; past the end of the audio a read gives
        silence, and the reader then knows the real length, whatever STREAMINFO claimed. */
    class FlacReader : public juce::AudioFormatReader,
                       public DecodeLimits::KnowsItsEnd
    {
    public:
        explicit FlacReader (juce::InputStream* stream) : juce::AudioFormatReader (stream, "FLAC file")
        {
            usesFloatingPointData = true;
            decoder = FLAC__stream_decoder_new();

            if (decoder == nullptr)
                return;

            FLAC__stream_decoder_set_md5_checking (decoder, false);

            if (FLAC__stream_decoder_init_stream (decoder, &readCallback, nullptr, nullptr, nullptr, &eofCallback, &writeCallback,
                                                  &metadataCallback, &errorCallback, this)
                != FLAC__STREAM_DECODER_INIT_STATUS_OK)
                return;

            opened = FLAC__stream_decoder_process_until_end_of_metadata (decoder) && sampleRate > 0.0 && numChannels > 0;

            if (opened && lengthInSamples == 0)
            {
                // The length is not stored: it is counted by decoding the file once.
                counting = true;

                while (decodeNext())
                {
                }

                counting = false;
                lengthInSamples = knownEnd;
                opened = rewind();
            }
        }

        ~FlacReader() override
        {
            if (decoder != nullptr)
                FLAC__stream_decoder_delete (decoder);
        }

        bool isOpen() const noexcept { return opened; }

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            if (! opened)
                return false;

            if (startSampleInFile < decodedUpTo - pending.getNumSamples() && ! rewind())
                return false;

            int written = 0;

            while (written < numSamples)
            {
                const auto wanted = startSampleInFile + written;
                const auto pendingStart = decodedUpTo - pending.getNumSamples();

                if (wanted >= pendingStart && wanted < decodedUpTo)
                {
                    const auto count = (int) std::min<juce::int64> (numSamples - written, decodedUpTo - wanted);

                    for (int ch = 0; ch < numDestChannels; ++ch)
                        if (destChannels[ch] != nullptr)
                            std::memcpy (reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer + written,
                                         pending.getReadPointer (std::min (ch, pending.getNumChannels() - 1), (int) (wanted - pendingStart)),
                                         sizeof (float) * (size_t) count);

                    written += count;
                }
                else if (wanted < pendingStart || ! decodeNext())
                {
                    break;
                }
            }

            silenceTheRest (destChannels, numDestChannels, startOffsetInDestBuffer + written, numSamples - written);

            return true;
        }

        juce::int64 getKnownEnd() const noexcept override { return knownEnd; }

    private:
        /** Decodes the next frame into `pending`; false at the end of the audio (or of what
            libFLAC can make of the file), which is then known. */
        bool decodeNext()
        {
            if (knownEnd >= 0 && decodedUpTo >= knownEnd)
                return false;

            const auto before = decodedUpTo;

            while (decodedUpTo == before)
            {
                if (FLAC__stream_decoder_get_state (decoder) >= FLAC__STREAM_DECODER_END_OF_STREAM
                    || ! FLAC__stream_decoder_process_single (decoder))
                {
                    knownEnd = decodedUpTo;
                    pending.setSize (pending.getNumChannels(), 0);
                    return false;
                }
            }

            return true;
        }

        /** Back to the first frame: the stream is read again from its start. */
        bool rewind()
        {
            decodedUpTo = 0;
            pending.setSize (pending.getNumChannels(), 0);
            return input->setPosition (0) && FLAC__stream_decoder_reset (decoder)
                && FLAC__stream_decoder_process_until_end_of_metadata (decoder);
        }

        void takeFrame (const FLAC__Frame& frame, const FLAC__int32* const buffer[])
        {
            const auto frames = (int) frame.header.blocksize;

            if (! counting)
            {
                const auto bits = frame.header.bits_per_sample > 0 ? (int) frame.header.bits_per_sample : (int) bitsPerSample;
                const auto scale = (float) std::ldexp (1.0, -(juce::jlimit (1, 32, bits) - 1));
                const auto channels = (int) numChannels;
                const auto available = (int) frame.header.channels;
                pending.setSize (channels, frames, false, false, true);

                // A frame may hold fewer channels than the stream says: the last one fills in.
                for (int ch = 0; ch < channels && available > 0; ++ch)
                {
                    const auto* source = buffer[std::min (ch, available - 1)];
                    auto* dest = pending.getWritePointer (ch);

                    for (int i = 0; i < frames; ++i)
                        dest[i] = (float) source[i] * scale;
                }
            }

            decodedUpTo += frames;
        }

        static FLAC__StreamDecoderReadStatus readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* me)
        {
            auto& stream = *static_cast<FlacReader*> (me)->input;
            *bytes = (size_t) std::max (0, stream.read (buffer, (int) std::min<size_t> (*bytes, 1 << 20)));
            return *bytes > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }

        static FLAC__bool eofCallback (const FLAC__StreamDecoder*, void* me)
        {
            return static_cast<FlacReader*> (me)->input->isExhausted();
        }

        static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                             const FLAC__int32* const buffer[], void* me)
        {
            static_cast<FlacReader*> (me)->takeFrame (*frame, buffer);
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        static void metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* me)
        {
            auto& reader = *static_cast<FlacReader*> (me);

            if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || reader.sampleRate > 0.0)
                return;

            const auto& info = metadata->data.stream_info;
            reader.sampleRate = (double) info.sample_rate;
            reader.numChannels = info.channels;
            reader.bitsPerSample = info.bits_per_sample;
            reader.lengthInSamples = (juce::int64) std::min<FLAC__uint64> (info.total_samples, (FLAC__uint64) std::numeric_limits<juce::int64>::max());
        }

        // A damaged frame is reported here; libFLAC goes on with the next one it finds.
        static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

        FLAC__StreamDecoder* decoder = nullptr;
        bool opened = false;
        bool counting = false;
        juce::int64 decodedUpTo = 0;        // frames decoded since the first, `pending` the last of them
        juce::int64 knownEnd = -1;
        juce::AudioBuffer<float> pending;
    };
} // namespace

//==============================================================================
void AudioFormats::registerAll (juce::AudioFormatManager& manager)
{
    manager.registerFormat (new juce::WavAudioFormat(), true);
    manager.registerFormat (new juce::AiffAudioFormat(), false);
    manager.registerFormat (new SequentialFlacFormat(), false);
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

//==============================================================================
juce::AudioFormatReader* SequentialFlacFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<FlacReader> (sourceStream);

    if (reader->isOpen())
        return reader.release();

    // The reader owns the stream now; hand it back to the caller's rule.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}
