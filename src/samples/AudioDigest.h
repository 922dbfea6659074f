#pragma once

#include "samples/FileStamp.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <optional>

/** What a file's audio is, as the loader decodes it: its channels, rate, frames and a SHA-256
    of every sample. A file whose tags were written again, or whose mode, links or times
    changed, keeps it; another take does not. Also what the loader reads beside the audio: the
    file's stamp and the time the loader's keys name, and its tags. */
struct AudioDigest
{
    bool ok = false;              // read whole, and the file stayed as it was while it was read
    FileStamp file;               // the file as it was read
    juce::int64 keyTime = 0;      // its modification time as the loader's keys name it
    int channels = 0;
    double sampleRate = 0.0;
    int frames = 0;
    juce::MemoryBlock hash;
    juce::StringPairArray tags;

    /** True when both were read whole and hold the same audio. */
    bool sameAudio (const AudioDigest& other) const;

    /** Reads the file at `path` whole; `stop` is asked between blocks (not ok when it said stop). */
    static AudioDigest of (const juce::String& path, juce::AudioFormatManager& formats, const std::function<bool()>& stop);
};

/**
    Digests of files made on a thread of their own (low priority), one at a time: a request
    replaces the one before it, which is given up at its next block. The message thread asks
    and takes; the thread is stopped and joined by the destructor.
*/
class AudioDigestThread : private juce::Thread
{
public:
    AudioDigestThread();
    ~AudioDigestThread() override;

    /** Digests the file at `path` soon; the result of any request before is dropped. False
        when the thread could not be started: no digest will come. */
    bool request (const juce::String& path);

    /** The digest of the last request, once made; then nothing until the next request. */
    std::optional<AudioDigest> take();

    /** True from a request until its digest is taken. */
    bool isWaiting() const;

private:
    void run() override;

    juce::AudioFormatManager formats;   // read on the thread only
    mutable juce::CriticalSection lock;
    juce::String path;                  // under lock: the last request
    int requested = 0, started = 0;     // under lock: request numbers
    bool pending = false;               // under lock: the last request's digest is not taken yet
    std::optional<AudioDigest> result;  // under lock: for request `requested`
    juce::WaitableEvent wake;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDigestThread)
};
