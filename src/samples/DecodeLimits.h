#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

/**
    What a user's audio file must be before a reader reads a sample of it, and what decoded
    audio may be before any of it is read into memory, the same for every load of a box, an
    import, a preview, a thumbnail, a tag rewrite and the media explorer's analysis. A header
    can claim anything: a length of hours or a rate of 1 Hz in a file of a few hundred bytes,
    or a frame wider than JUCE's WAV and AIFF readers can step over (they loop for ever).
*/
namespace DecodeLimits
{
    /** Rates outside this range are not audio anyone records. */
    constexpr double minSampleRate = 8000.0;
    constexpr double maxSampleRate = 768000.0;

    /** The longest audio a box holds at any stage of its load: far more than a sound the
        import lets in (32 s) needs, even slowed down by a tempo conversion. */
    constexpr double maxSeconds = 600.0;

    /** The most memory one decoded sound may take as floats, all channels together; a
        conversion that builds its output beside its input keeps both within it. */
    constexpr juce::int64 maxBytes = (juce::int64) 1 << 30;

    /** The most text of a WAV file's LIST/INFO chunks that JUCE's reader may take into memory;
        real ones take a few KB. */
    constexpr juce::int64 maxMetadataChunkBytes = 4 << 20;

    /** The most of a file that TagLib may read for its tags (TaggedFile): real ones take a few KB, a
        few hundred with a cover picture, and TagLib spends some four allocations on each byte
        of ID3 frames. */
    constexpr juce::int64 maxTagBytes = 1 << 20;

    /** Files with more channels than this are refused. */
    constexpr int maxChannels = 64;

    bool isPlausibleRate (double sampleRate) noexcept;

    /** True for a WAV or AIFF reader, whose length the file's size can be weighed against. */
    bool isUncompressed (const juce::AudioFormatReader& reader);

    /** True when `frames` frames of `channels` channels at `sampleRate` stay within the
        bounds above (and within the int range that buffers count frames in). */
    bool fits (double frames, int channels, double sampleRate) noexcept;

    /** True when a load's stages stay within the bounds: `frames` decoded frames of `channels`
        channels at `fileRate`, converted by `ratio`, stretched by `speed` and resampled to
        `outputRate`, each stage's output within the bounds and, as each builds its output
        beside its input, each stage's input and output together within maxBytes. */
    bool stagesFit (juce::int64 frames, int channels, double fileRate, double ratio, double speed, double outputRate) noexcept;

    /** A frame count computed in floating point as an int; 0 when it is not finite, below 1
        or beyond the int range, so that the caller ends up with no audio rather than with an
        overflow. */
    int frameCount (double frames) noexcept;

    /** The largest magnitude a loaded sample keeps: far above the peaks of any real recording
        (a float file's overs reach a few times full scale), and far enough below the float
        maximum that no stage of a load (resampling, tempo conversion, stretch, filters) nor a
        voice's gains and the mix leave the float range. */
    constexpr float maxSampleMagnitude = 65536.0f;

    /** Sets every NaN or infinite sample of frames `start` to `start + numSamples` of each
        channel to 0 and holds every other within +-maxSampleMagnitude. */
    void holdSamples (juce::AudioBuffer<float>& audio, int start, int numSamples) noexcept;

    //==============================================================================
    /** True for a regular file (or a link to one); false for folders, FIFOs, sockets and
        devices, whose opening could block for ever. */
    bool isRegularFile (const juce::File& file);

    /** Implemented by the program's own readers of compressed files, which learn where the
        audio ends only by decoding it, whatever their header claimed. */
    class KnowsItsEnd
    {
    public:
        virtual ~KnowsItsEnd() = default;

        /** The number of frames the file really holds, once a read has reached its end;
            -1 before. */
        virtual juce::int64 getKnownEnd() const noexcept = 0;
    };

    /** True when the reader's header makes sense: 1..maxChannels channels and, for WAV and
        AIFF, 8, 16, 24 or 32 bits per sample. */
    bool hasSaneHeader (const juce::AudioFormatReader& reader);

    /** A reader for `file`, or nullptr when it is not a regular file, no format for its
        extension reads it, or its header is not sane. A file of an audio extension whose first
        bytes name a WAV or AIFF form is read as one first, whatever the extension. JUCE's WAV
        and AIFF readers read the file's AudioFileView, never the file: a file whose view is
        refused is not read. */
    std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file);

    /** The frames worth loading from a file of `fileSize` bytes: the header's length, held
        to what the file can hold for WAV and AIFF (a truncated file loads what it has, as
        other readers do). 0 when the audio does not fit the bounds above. */
    int framesToLoad (const juce::AudioFormatReader& reader, juce::int64 fileSize);

    /** Asks the system to back a freshly sized buffer of several MiB with large pages, so that
        its first writes take a few page faults instead of thousands. Does nothing elsewhere. */
    void adviseLargePages (juce::AudioBuffer<float>& buffer) noexcept;

    /** Reads `frames` frames from the start into `buffer` (sized by the caller) in blocks,
        asking `stop` between them. False when a read failed or a stop was asked. */
    bool readInBlocks (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, int frames,
                       const std::function<bool()>& stop);

    /** Reads a whole file of `fileSize` bytes from its first frame into `buffer`, which it
        sizes. A WAV or AIFF file takes framesToLoad() frames. A compressed one is decoded in
        blocks into a buffer that grows with what it really holds, never sized from its
        header's claim: to the end a KnowsItsEnd reader finds (another reader's length ends it
        too). Returns the frames read: 0 when there are none or they go beyond the bounds,
        -1 when a read failed or a stop was asked. */
    int readWhole (juce::AudioFormatReader& reader, juce::int64 fileSize, juce::AudioBuffer<float>& buffer,
                   const std::function<bool()>& stop);

    /** True when the file that readWhole read `framesRead` frames of held less audio than its
        header claims: a WAV or AIFF whose sizes claim more than the file holds, or a compressed
        file whose audio ended before the length its header gave (FLAC). A file cut short, or
        one still being written. */
    bool isCutShort (const juce::AudioFormatReader& reader, juce::int64 framesRead);
}
