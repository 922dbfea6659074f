/*
 * Gives a decoded buffer its deep copy and reuses the places of a pool of them. release() empties
 * an entry's path, the mark by which store() later finds it to refill, while findLive() matches
 * loaded audio by hash.
 */
#include "samples/SampleBuffer.h"

#include <utility>

namespace
{
    // A fresh buffer that owns its memory, even when the source refers to outside data.
    juce::AudioBuffer<float> ownedCopyOf (const juce::AudioBuffer<float>& source)
    {
        juce::AudioBuffer<float> copy;
        // Copy-constructing the AudioBuffer instead would keep pointing at outside data.
        copy.makeCopyOf (source);
        return copy;
    }
}

SampleBuffer::SampleBuffer (const SampleBuffer& other)
    : audio (ownedCopyOf (other.audio)),
      sampleRate (other.sampleRate),
      length (other.length),
      duration (other.duration),
      path (other.path),
      acidTempo (other.acidTempo),
      acidNumerator (other.acidNumerator),
      acidDenominator (other.acidDenominator),
      acidBeats (other.acidBeats),
      acidRootNote (other.acidRootNote),
      numChannels (other.numChannels),
      dspHash (other.dspHash),
      cacheFile (other.cacheFile),
      fromCache (other.fromCache),
      cutShort (other.cutShort),
      cutFile (other.cutFile),
      embeddedData (other.embeddedData),
      keySignature (other.keySignature)
{
}

SampleBuffer& SampleBuffer::operator= (const SampleBuffer& other)
{
    if (this != &other)
    {
        // Copied before anything is replaced: if the allocation throws, this buffer still holds
        // its old samples.
        SampleBuffer copy (other);
        *this = std::move (copy);
    }

    return *this;
}

namespace SampleBufferPool
{
    int store (std::vector<SampleBuffer>& pool, SampleBuffer& buffer)
    {
        if (buffer.path.isEmpty())
            return -1;

        for (size_t i = 0; i < pool.size(); ++i)
        {
            if (pool[i].isFree())
            {
                // The texts release() kept leave with the caller's buffer and don't mix with the
                // new entry's.
                std::swap (pool[i], buffer);
                return (int) i;
            }
        }

        // With three entries in use this returns 3; growth may move the vector's memory, so hold
        // indices, not references.
        pool.push_back (std::move (buffer));
        return (int) pool.size() - 1;
    }

    int findLive (const std::vector<SampleBuffer>& pool, const juce::String& hash)
    {
        // Without isLive(), an empty hash would match a freed entry.
        for (size_t i = 0; i < pool.size(); ++i)
            if (pool[i].isLive() && pool[i].dspHash == hash)
                return (int) i;

        return -1;
    }

    juce::AudioBuffer<float> release (SampleBuffer& entry)
    {
        // Taken out first, since the assignment below would free the samples here.
        auto audio = std::move (entry.audio);
        SampleBuffer freed;
        // The default is 44100, not 0.
        freed.sampleRate = 0.0;
        freed.cacheFile = std::move (entry.cacheFile);
        freed.embeddedData = std::move (entry.embeddedData);
        freed.keySignature = std::move (entry.keySignature);
        entry = std::move (freed);
        return audio;
    }
}
