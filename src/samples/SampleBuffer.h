#pragma once

#include "samples/FileStamp.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** One decoded audio file of the buffer pool, as the engine plays it.

    A plain value: copying copies every field and gives the copy its own samples,
    moving hands the sample memory over. An empty path marks a free pool entry.
*/
struct SampleBuffer
{
    SampleBuffer() = default;
    SampleBuffer (const SampleBuffer& other);
    SampleBuffer (SampleBuffer&& other) noexcept = default;
    SampleBuffer& operator= (const SampleBuffer& other);
    SampleBuffer& operator= (SampleBuffer&& other) noexcept = default;
    ~SampleBuffer() = default;

    juce::AudioBuffer<float> audio;   // one channel per channel of the file, length frames
    double sampleRate = 44100.0;
    int length = 0;                   // frames in audio
    double duration = 0.0;            // length / the loader's output rate, in seconds
    juce::String path;                // source file, forward slashes; empty = free entry
    int acidTempo = 0;
    int acidNumerator = 0;
    int acidDenominator = 0;
    int acidBeats = 0;
    int acidRootNote = 0;
    int numChannels = 0;              // channel count of the file that was read
    juce::String dspHash;             // 64 lowercase hex digits: source, time and processing
    juce::String cacheFile;           // conversion cache file of this load, or empty
    bool fromCache = false;           // audio came from the conversion cache
    bool cutShort = false;            // the file held less audio than its header claims
    FileStamp cutFile;                // the file as it was read, when cutShort
    juce::String embeddedData;        // box description found in the file's tags (JSON)
    juce::String keySignature;        // key-signature text from the tags, trimmed

    /** True when the entry is free for the next buffer (its path is empty). */
    bool isFree() const noexcept { return path.isEmpty(); }

    /** True when the entry may be shared by another load: it has a path, a length and frames. */
    bool isLive() const noexcept   { return path.isNotEmpty() && length != 0 && audio.getNumSamples() > 0; }
};

/** The entry discipline of the buffer pool (the Context's vector of SampleBuffer).

    Entries are never erased and never change places, so a slot's bufferIndex stays
    valid; freed entries are refilled, first fit, before the pool grows. None of these
    functions locks: callers hold the Context sample lock.
*/
namespace SampleBufferPool
{
    /** True when index names an entry of the pool. */
    inline bool contains (const std::vector<SampleBuffer>& pool, int index) noexcept
    {
        return index >= 0 && (size_t) index < pool.size();
    }

    /** Stores buffer in the first free entry (swapping it in, so buffer is left with that
        entry's former contents) or appends it; returns the entry's index. A buffer without
        a path would look free and be overwritten while in use, so it is refused with -1.
    */
    int store (std::vector<SampleBuffer>& pool, SampleBuffer& buffer);

    /** Index of the first live entry whose dspHash equals hash, or -1. Free entries never match. */
    int findLive (const std::vector<SampleBuffer>& pool, const juce::String& hash);

    /** Frees an entry in place: no audio, empty path and hash, numbers 0, fromCache false.
        The cache file, embedded data and key-signature texts are kept. Returns the entry's
        audio, so that a caller holding the sample lock can let it go after the lock.
    */
    juce::AudioBuffer<float> release (SampleBuffer& entry);
}
