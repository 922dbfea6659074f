#pragma once

#include "project/RenderSource.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace juce
{
class AudioFormatWriter;
}

class WholeFileWrite;

/**
    The rendered audio on its way from the offline pass to the file writer: a 32-bit float
    WAV file under a name of its own in a folder for temporary files, appended to block by
    block and read back in chunks. Only one block is ever in memory. Every write is
    checked (WholeFileWrite): a disk that fills part-way fails the spool instead of leaving
    frames out of the render. The file goes with the spool.
*/
class RenderSpool
{
public:
    /** Makes the file in folder (the system's temporary folder when it is the default). */
    explicit RenderSpool (double sampleRate, int numChannels = 2, const juce::File& folder = {});
    ~RenderSpool();

    /** False when the file could not be made, or a write failed. */
    bool isOk() const noexcept { return ok; }

    /** Appends the first numFrames frames of block. False when the write failed. */
    bool append (const juce::AudioBuffer<float>& block, int numFrames);

    /** Completes the file; nothing can be appended afterwards. False when it is not intact. */
    bool finish();

    /** Why the file could not be made or completed ("The disk is full", ...), when known. */
    const juce::String& getProblem() const noexcept { return problem; }

    juce::int64 getLength() const noexcept { return length; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    const juce::File& getFile() const noexcept { return temporary.getFile(); }

    /** A reader from the first frame of the finished file; nullptr when it cannot be read. */
    std::unique_ptr<RenderSource> createSource() const;

private:
    double sampleRate;
    int numChannels;
    juce::TemporaryFile temporary;
    std::unique_ptr<WholeFileWrite> file;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::String problem;
    juce::int64 length = 0;
    bool ok = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderSpool)
};
