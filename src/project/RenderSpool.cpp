/*
 * Streams a render through a temporary 32-bit float WAV file. The constructor opens the stream and
 * its writer, append adds blocks, finish closes the writer before the file, and createSource
 * reopens the result for reading in chunks. The flag `ok` carries a failure on: once an append has
 * failed, later appends and finish return false.
 */
#include "project/RenderSpool.h"

#include "state/WholeFileWrite.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
    // Only the target name: juce::TemporaryFile derives a name of its own beside it, which is the
    // file written and read here.
    juce::File spoolName (const juce::File& folder)
    {
        const auto base = folder == juce::File() ? juce::File::getSpecialLocation (juce::File::tempDirectory) : folder;
        return base.getChildFile ("velmor-render.wav");
    }

    class SpoolSource final : public RenderSource
    {
    public:
        explicit SpoolSource (std::unique_ptr<juce::AudioFormatReader> r) : reader (std::move (r)) {}

        int getNumChannels() const override { return (int) reader->numChannels; }
        juce::int64 getLength() const override { return reader->lengthInSamples; }
        double getSampleRate() const override { return reader->sampleRate; }

        bool readNext (juce::AudioBuffer<float>& dest, int numFrames) override
        {
            if (numFrames < 0 || position + numFrames > reader->lengthInSamples
                || ! reader->read (&dest, 0, numFrames, position, true, true))
                return false;

            position += numFrames;
            return true;
        }

    private:
        std::unique_ptr<juce::AudioFormatReader> reader;
        juce::int64 position = 0;
    };
}

RenderSpool::RenderSpool (double rate, int channels, const juce::File& folder)
    : sampleRate (rate),
      numChannels (channels),
      temporary (spoolName (folder)),
      file (std::make_unique<WholeFileWrite> (temporary.getTargetFile(), temporary.getFile()))
{
    auto stream = file->createStream();

    if (stream == nullptr)
    {
        problem = file->finish().getErrorMessage();
        return;
    }

    juce::WavAudioFormat wav;
    // The writer takes the stream only on success, so the unique_ptr keeps it until then and frees
    // it if no writer could be made.
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, 32, {}, 0));

    if (writer != nullptr)
    {
        juce::ignoreUnused (stream.release()); // the writer owns it now
        ok = true;
    }
}

RenderSpool::~RenderSpool()
{
    writer.reset();
}

bool RenderSpool::append (const juce::AudioBuffer<float>& block, int numFrames)
{
    // Unusable arguments fail the spool for good, as a failed write does, since the render would
    // lack frames.
    if (! ok || writer == nullptr || numFrames < 0 || numFrames > block.getNumSamples()
        || block.getNumChannels() < numChannels)
        return ok = false;

    if (numFrames == 0)
        return true;

    if (! writer->writeFromAudioSampleBuffer (block, 0, numFrames))
        return ok = false;

    length += numFrames;
    return true;
}

bool RenderSpool::finish()
{
    // A repeated call returns the first outcome.
    if (writer == nullptr)
        return ok;

    // Destroying the writer completes the header, so it must precede file->finish(); createSource
    // also refuses while a writer exists.
    writer.reset();

    // Every byte on the disk, the header the writer wrote last included; then read back.
    if (const auto written = file->finish(); written.failed())
    {
        problem = written.getErrorMessage();
        return ok = false;
    }

    const auto source = ok ? createSource() : nullptr;
    // Three appended blocks of 512 frames must read back as 1536.
    return ok = source != nullptr && source->getLength() == length;
}

std::unique_ptr<RenderSource> RenderSpool::createSource() const
{
    if (writer != nullptr)
        return nullptr;

    auto stream = temporary.getFile().createInputStream();

    if (stream == nullptr)
        return nullptr;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

    if (reader == nullptr || (int) reader->numChannels != numChannels)
        return nullptr;

    return std::make_unique<SpoolSource> (std::move (reader));
}
