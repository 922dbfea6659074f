#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    What JUCE's WAV and AIFF readers are given of a user's file: the file rebuilt from the
    chunks the program reads, each checked first, with every other chunk left unread. JUCE's
    readers take each chunk they know on trust (a size to allocate, a count to loop over, a
    rate to divide by, XML to parse, a text to read one byte past), so they see only

      - WAV (RIFF or RF64): the format chunk, rebuilt from its channels, bits and rate once
        they are decodable (its byte rate and a block size of 0 are written anew), the RF64
        sizes, the INFO texts rebuilt as one list of the entries JUCE's reader takes (leaving
        out texts it would make empty), and the acid chunk, then the audio;
      - AIFF (FORM AIFF or AIFC): the common chunk, rebuilt the same way, then the sound data.

    A file of more than 10,000 chunks is refused. In a WAV the format comes before the audio (a
    format after the audio, or two of either, is refused: JUCE's reader takes such files for
    empty or garbled); an AIFF's common chunk may come anywhere, as its chunks may, and comes
    first in the view. Tags found after the audio come before it in the view; texts beyond
    DecodeLimits::maxMetadataChunkBytes in all, and what a file cut short no longer holds of
    its tags, are left out. The audio is read from the file where it lies, everything before
    it is held in memory. Sizes are held to what the file holds: a file cut short, or streamed
    with sizes never filled in (0 for a form or an AIFF's sound data or frame count, or sizes
    beyond the file), reads as the frames it has. What the readers report (rate, channels,
    bits, the INFO texts and acid values) is what they reported for the file itself.
*/
class AudioFileView : public juce::InputStream
{
public:
    /** The view of a WAV or AIFF file, or nullptr when `source` is not one or a chunk the view
        would hold fails its check. */
    static std::unique_ptr<AudioFileView> open (std::unique_ptr<juce::InputStream> source);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

    enum class Kind { other, wav, aiff };

    /** The kind of file the first 12 bytes name: RIFF or RF64 with WAVE, FORM with AIFF or AIFC. */
    static Kind kindOf (juce::InputStream& source);

    /** True when the file's header claims more audio than the file holds: a WAV's data chunk
        beyond the file's end, an AIFF's sound data or frame count beyond it (a file cut short,
        or one still being written). Sizes never filled in claim nothing. */
    bool isCutShort() const noexcept { return cutShort; }

private:
    AudioFileView (std::unique_ptr<juce::InputStream> source, juce::MemoryBlock head, juce::int64 audioStart,
                   juce::int64 audioBytes, bool cutShort);

    std::unique_ptr<juce::InputStream> source;
    juce::MemoryBlock head;
    juce::int64 audioStart = 0, audioBytes = 0, position = 0;
    bool cutShort = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFileView)
};
