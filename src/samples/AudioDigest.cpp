/*
 * Decodes a file into floats and boils them down to one SHA-256, together with the stamp and tags
 * read on the way. The thread class runs this in the background: request numbers each path under
 * the lock and wakes run, which digests the newest one and stores the result for take. A digest
 * whose number is no longer the newest is dropped.
 */
#include "samples/AudioDigest.h"

#include "samples/AudioFormats.h"
#include "samples/DecodeLimits.h"
#include "samples/MetadataWriter.h"
#include "samples/SampleLoader.h"

#include <juce_cryptography/juce_cryptography.h>

#include <utility>

bool AudioDigest::sameAudio (const AudioDigest& other) const
{
    // Two digests that are not ok do not match, not even each other. Stamp, key time and tags take
    // no part.
    return ok && other.ok && channels == other.channels && sampleRate == other.sampleRate && frames == other.frames
        && hash == other.hash;
}

AudioDigest AudioDigest::of (const juce::String& path, juce::AudioFormatManager& formats, const std::function<bool()>& stop)
{
    AudioDigest digest;
    const auto before = FileStamp::of (path);

    if (! before.exists)
        return digest;

    const juce::File file (path);
    digest.file = before;
    digest.keyTime = SampleLoader::keyTimeOf (file);

    try
    {
        auto reader = DecodeLimits::openReader (formats, file);

        if (reader == nullptr)
            return digest;

        digest.tags = reader->metadataValues;
        MetadataWriter::readExtraTags (file, digest.tags);

        juce::AudioBuffer<float> audio;
        digest.frames = DecodeLimits::readWhole (*reader, before.size, audio, stop);
        digest.channels = (int) reader->numChannels;
        digest.sampleRate = reader->sampleRate;

        if (digest.frames <= 0)
            return digest;

        // Each channel's bytes, then the shape and those digests.
        juce::MemoryOutputStream all;
        // For stereo this makes 4 + 8 + 4 bytes of shape and two 32-byte channel digests: 80
        // bytes, hashed once more into one.
        all.writeInt (digest.channels);
        all.writeDouble (digest.sampleRate);
        all.writeInt (digest.frames);

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            all << juce::SHA256 (audio.getReadPointer (ch), sizeof (float) * (size_t) digest.frames).getRawData();

        digest.hash = juce::SHA256 (all.getData(), all.getDataSize()).getRawData();
    }
    catch (const std::exception&)
    {
        // Fields filled so far stay in the digest, but ok is still false.
        return digest;
    }

    // A file written while it was read holds neither take for sure.
    digest.ok = (stop == nullptr || ! stop()) && FileStamp::of (path) == before;
    return digest;
}

//==============================================================================
AudioDigestThread::AudioDigestThread() : juce::Thread ("AudioDigest")
{
    AudioFormats::registerAll (formats);
}

AudioDigestThread::~AudioDigestThread()
{
    // The flag is set before the signal, so a thread woken from its wait sees it and leaves the
    // loop. The join has no time limit because run uses the members.
    signalThreadShouldExit();
    wake.signal();
    waitForThreadToExit (-1);
}

bool AudioDigestThread::request (const juce::String& newPath)
{
    {
        const juce::ScopedLock sl (lock);
        path = newPath;
        ++requested;
        pending = true;
        result.reset();
    }

    // The thread starts with the first request. The lock is released by now, as run takes it too.
    if (! isThreadRunning() && ! startThread (juce::Thread::Priority::low))
    {
        const juce::ScopedLock sl (lock);
        pending = false;
        return false;
    }

    wake.signal();
    return true;
}

std::optional<AudioDigest> AudioDigestThread::take()
{
    const juce::ScopedLock sl (lock);

    // A digest that is not ok also ends the waiting; with no result yet, pending stays true.
    if (result.has_value())
        pending = false;

    return std::exchange (result, std::nullopt);
}

bool AudioDigestThread::isWaiting() const
{
    const juce::ScopedLock sl (lock);
    return pending;
}

void AudioDigestThread::run()
{
    while (! threadShouldExit())
    {
        juce::String next;
        int number = 0;
        {
            const juce::ScopedLock sl (lock);

            if (started != requested)
            {
                // Requests in between are skipped: if 2 and 3 come while 1 is being read, 1 is
                // given up and 3 is next. Numbers start at 1, so 0 means nothing new.
                next = path;
                number = started = requested;
            }
        }

        if (number == 0)
        {
            // The event keeps a signal that comes between the check above and this wait, so no
            // request is slept through.
            wake.wait (-1);
            continue;
        }

        // Given up as soon as another request comes.
        auto digest = AudioDigest::of (next, formats, [this, number]
        {
            const juce::ScopedLock sl (lock);
            return threadShouldExit() || requested != number;
        });

        const juce::ScopedLock sl (lock);

        // A request may have come after the last stop check; its number differs, and the old
        // digest must not pass for its result.
        if (requested == number)
            result = std::move (digest);
    }
}
