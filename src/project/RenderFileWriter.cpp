/*
 * Writes a RenderSource to a file whose extension picks the encoder: LAME for .mp3, otherwise a
 * registered JUCE format at 24 bits. Both encoders pull the audio in chunks, so memory use does
 * not grow with the length of the render, and both write to a stream that write() opened on a
 * WholeFileWrite. They return an empty string for success and an error text otherwise. write()
 * commits the file only on an empty text, after the stream has been closed.
 */
#include "project/RenderFileWriter.h"

#include "samples/AudioFormats.h"
#include "state/WholeFileWrite.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <lame/lame.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
    constexpr int streamBufferBytes = 32768;
    // LAME's stated worst case is 1.25 bytes per frame plus 7200, so this holds up to 14259 frames
    // per encode call. Raising mp3ChunkFrames beyond that needs a larger buffer.
    constexpr int mp3OutputBytes = 25024;
    constexpr int readChunkFrames = RenderFileWriter::mp3ChunkFrames * 32;

    const juce::String couldNotOpen ("Could not open file for writing.");
    const juce::String unknownFormat ("Unknown audio format.");

    // The text doubles as a marker: write() compares an encoder's error with it to tell a failed
    // write from other errors. Encoders must return it unaltered, without added detail.
    juce::String couldNotWrite (const juce::File& target)
    {
        return "Could not write the file: " + target.getFullPathName();
    }

    /** Hands a format writer the file stream without giving it away: the stream goes only
        once the writer has finished its header and gone. */
    class BorrowedStream final : public juce::OutputStream
    {
    public:
        // A JUCE format writer deletes its stream when destroyed. It deletes this wrapper instead,
        // and the caller's stream stays open. Seeking is passed through because writers go back to
        // fill in the header.
        explicit BorrowedStream (juce::OutputStream& s) noexcept : stream (s) {}

        void flush() override { stream.flush(); }
        bool setPosition (juce::int64 position) override { return stream.setPosition (position); }
        juce::int64 getPosition() override { return stream.getPosition(); }
        bool write (const void* data, size_t numBytes) override { return stream.write (data, numBytes); }

    private:
        juce::OutputStream& stream;
    };

    // Rates that MP3 itself can carry. For these the output rate is set equal to the input, since
    // LAME left to itself may choose a lower one at low bit rates. 44100 stays 44100, while 96000
    // is not listed and has to be converted.
    bool isLameOutputRate (int rate)
    {
        for (const int r : { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 })
            if (r == rate)
                return true;

        return false;
    }

    struct LameCloser
    {
        void operator() (lame_global_flags* flags) const noexcept { lame_close (flags); }
    };

    juce::String encodeMp3 (RenderSource& source, juce::OutputStream& out, const juce::File& target, int bitrate)
    {
        const juce::int64 length = source.getLength();

        // An empty source is an error here, whereas writeWithFormat() skips its loop and leaves a
        // file with no audio frames.
        if (length <= 0)
            return "Buffer is empty";

        std::unique_ptr<lame_global_flags, LameCloser> lame (lame_init());

        if (lame == nullptr)
            return "Failed to initialise LAME encoder";

        const int rate = (int) source.getSampleRate();
        // Only the first two channels of a wider source are encoded.
        const bool stereo = source.getNumChannels() >= 2;

        lame_set_in_samplerate (lame.get(), rate);

        // Other rates are left to LAME, which picks the nearest one it can write.
        if (isLameOutputRate (rate))
            lame_set_out_samplerate (lame.get(), rate);

        lame_set_num_channels (lame.get(), stereo ? 2 : 1);
        lame_set_mode (lame.get(), stereo ? JOINT_STEREO : MONO);
        // Without VBR the bit rate set next is constant over the file.
        lame_set_VBR (lame.get(), vbr_off);
        lame_set_brate (lame.get(), bitrate);
        lame_set_quality (lame.get(), 2);

        // Has to follow all the setters and precede the first encode call, as LAME works out its
        // internal settings here.
        if (lame_init_params (lame.get()) < 0)
            return "LAME parameter initialisation failed";

        std::vector<unsigned char> encoded ((size_t) mp3OutputBytes, 0);
        juce::AudioBuffer<float> chunk (std::max (1, source.getNumChannels()), readChunkFrames);

        // LAME leaves its first frame blank for the info frame written below.
        const auto firstFrameAt = out.getPosition();

        for (juce::int64 done = 0; done < length;)
        {
            const int n = (int) std::min<juce::int64> (readChunkFrames, length - done);

            if (! source.readNext (chunk, n))
                return "Could not read the rendered audio.";

            // Splits each read into encoder-sized pieces. A source of 33 pieces plus 10 frames is
            // read as 32 pieces, then 1 piece plus 10 frames; the second read is encoded as one
            // full piece and one of 10 frames.
            for (int offset = 0; offset < n; offset += RenderFileWriter::mp3ChunkFrames)
            {
                const int frames = std::min (RenderFileWriter::mp3ChunkFrames, n - offset);
                const float* left = chunk.getReadPointer (0, offset);
                const float* right = stereo ? chunk.getReadPointer (1, offset) : left;

                const int result = lame_encode_buffer_ieee_float (lame.get(), left, right, frames,
                                                                  encoded.data(), mp3OutputBytes);

                if (result < 0)
                    return "LAME encoding error (code " + juce::String (result) + ")";

                // Zero is normal: LAME holds input back until it has enough for a frame.
                if (result > 0 && ! out.write (encoded.data(), (size_t) result))
                    return couldNotWrite (target);
            }

            done += n;
        }

        // Fetches the frames LAME still holds; without this the end of the render would be lost.
        // It also has to come before the info frame, which describes the whole stream.
        const int tail = lame_encode_flush (lame.get(), encoded.data(), mp3OutputBytes);

        if (tail > 0 && ! out.write (encoded.data(), (size_t) tail))
            return couldNotWrite (target);

        // The info frame tells decoders the encoder delay and the padding, so they trim them
        // and the render starts at its first frame.
        const auto tagBytes = lame_get_lametag_frame (lame.get(), encoded.data(), encoded.size());

        // LAME returns the size it needs when the buffer is too small, so a larger value means
        // nothing was filled in. Zero means there is no info frame.
        if (tagBytes > 0 && tagBytes <= encoded.size())
        {
            const auto end = out.getPosition();

            // Overwrites the blank first frame in place, then returns to the end so the position
            // is again behind the last audio byte.
            if (! out.setPosition (firstFrameAt) || ! out.write (encoded.data(), tagBytes) || ! out.setPosition (end))
                return couldNotWrite (target);
        }

        return {};
    }

    juce::String writeWithFormat (juce::AudioFormat& format, RenderSource& source, juce::OutputStream& out,
                                  const juce::File& target)
    {
        const int channels = source.getNumChannels();
        // Held by the unique_ptr until a writer exists, because createWriterFor() does not take
        // the stream when it returns null.
        auto stream = std::make_unique<BorrowedStream> (out);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), source.getSampleRate(), (unsigned int) channels, 24, {}, 0));

        if (writer == nullptr)
            return "This audio format cannot be written at 24 bits.";

        juce::ignoreUnused (stream.release()); // the writer owns it now

        juce::AudioBuffer<float> chunk (std::max (1, channels), readChunkFrames);
        const juce::int64 length = source.getLength();

        for (juce::int64 done = 0; done < length;)
        {
            const int n = (int) std::min<juce::int64> (readChunkFrames, length - done);

            if (! source.readNext (chunk, n))
                return "Could not read the rendered audio.";

            if (! writer->writeFromAudioSampleBuffer (chunk, 0, n))
                return couldNotWrite (target);

            done += n;
        }

        // The writer completes the header as it goes.
        writer.reset();
        return {};
    }
}

namespace RenderFileWriter
{
    bool isMp3 (const juce::File& target)
    {
        return target.getFileExtension().equalsIgnoreCase (".mp3");
    }

    juce::String write (RenderSource& source, const juce::File& target, int mp3Bitrate)
    {
        const bool mp3 = isMp3 (target);
        juce::AudioFormatManager formats;
        juce::AudioFormat* format = nullptr;

        if (! mp3)
        {
            AudioFormats::registerAll (formats);

            // The format belongs to `formats`, which therefore has to outlive the encoding. An
            // unknown extension returns here, before any file is created.
            if ((format = formats.findFormatForFileExtension (target.getFileExtension())) == nullptr)
                return unknownFormat;
        }

        // The whole file is made under a name of its own beside the target; the target is
        // only touched by the final rename, once every byte is on the disk.
        WholeFileWrite file (target);
        juce::String error;

        {
            // The inner scope destroys the stream, and so closes the file, before commit() or
            // finish() runs.
            auto out = file.createStream (streamBufferBytes);

            if (out == nullptr)
                return couldNotOpen;

            error = mp3 ? encodeMp3 (source, *out, target, mp3Bitrate)
                        : writeWithFormat (*format, source, *out, target);
        }

        // A write that failed says why; any other error leaves the temporary to go unused.
        if (error.isEmpty() || error == couldNotWrite (target))
            if (const auto result = error.isEmpty() ? file.commit() : file.finish(); result.failed())
                error = couldNotWrite (target) + "\n" + result.getErrorMessage();

        return error;
    }
}
