#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    What JUCE's WAV and AIFF readers are given of a user's file: the file rebuilt from the
    chunks the program reads, each checked first, with every other chunk left unread. JUCE's
    readers take each chunk they know on trust (a size to allocate, a count to loop over, a
    rate to divide by, XML to parse), so they see only

      - WAV (RIFF or RF64): the format chunk, rebuilt from its values once they are consistent
        and decodable, the RF64 sizes, the LIST/INFO texts and the acid chunk, then the audio;
      - AIFF (FORM AIFF or AIFC): the common chunk, rebuilt the same way, then the sound data.

    A file of more than 10,000 chunks is refused. The format chunk and the audio keep their order (a format after the audio, or two of
    either, is refused: JUCE's readers take such files for empty or garbled); tags found after
    the audio come before it in the view. The audio is read from the file where it lies,
    everything before it is held in memory (at most DecodeLimits::maxMetadataChunkBytes of
    texts). What the readers report (rate, channels, bits, length, the INFO texts and acid
    values) is what they reported for the file itself.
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

private:
    enum class Kind { other, wav, aiff };

    /** The kind of file the first 12 bytes name: RIFF or RF64 with WAVE, FORM with AIFF or AIFC. */
    static Kind kindOf (juce::InputStream& source);

    AudioFileView (std::unique_ptr<juce::InputStream> source, juce::MemoryBlock head, juce::int64 audioStart,
                   juce::int64 audioBytes);

    std::unique_ptr<juce::InputStream> source;
    juce::MemoryBlock head;
    juce::int64 audioStart = 0, audioBytes = 0, position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFileView)
};
