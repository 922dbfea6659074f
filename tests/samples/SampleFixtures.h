#pragma once

#include "samples/SampleLoader.h"
#include "state/Context.h"
#include "support/MessagePump.h"
#include "support/TestHome.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

namespace velmor::test
{

/** Sample value of channel ch at frame i. */
using Signal = std::function<float (int ch, int i)>;

inline Signal sine (double frequency, double rate, float level = 0.5f)
{
    return [=] (int, int i) { return level * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate); };
}

/** A decoded buffer of `frames` frames at `rate` filled from signal. */
inline SampleBuffer makeBuffer (int channels, double rate, int frames, const Signal& signal)
{
    SampleBuffer b;
    b.audio.setSize (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            b.audio.setSample (ch, i, signal (ch, i));
    b.sampleRate = rate;
    b.length = frames;
    b.numChannels = channels;
    b.path = "/x.wav";
    return b;
}

/** Writes an audio file (the format follows the extension) and returns it. */
inline juce::File writeAudio (const juce::File& file, int channels, double rate, int frames, const Signal& signal,
                              const juce::StringPairArray& tags = {}, int bits = 24)
{
    juce::AudioBuffer<float> audio (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            audio.setSample (ch, i, signal (ch, i));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    const int quality = file.hasFileExtension ("ogg") ? 8 : 0;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) channels, bits, tags, quality));
    if (writer == nullptr)
        return {};
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, frames);
    return file;
}

/** Runs posted message-thread calls until done() holds or the time runs out. The time only
    guards against a hang: the loader's threads run below normal priority, so on a machine busy
    with other tests a conversion can wait much longer than it takes alone. */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 180000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }

    return true;
}

/** Holds a loader's thread at its first voice stop (a load into a slot that already plays),
    or the one after `passFirst` others, until the test has done something on its own thread;
    then the thread goes on. The hook stays in the loader (it shares its state), so a thread
    that is still running when this goes away is let go and touches nothing freed. */
class PauseAtFirstVoiceStop
{
public:
    explicit PauseAtFirstVoiceStop (SampleLoader& l, int passFirst = 0) : loader (l)
    {
        state->passed = -passFirst;

        loader.stopVoice = [shared = state, next = loader.stopVoice] (int slotId)
        {
            if (shared->passed++ == 0)
            {
                shared->reached.signal();
                shared->resume.wait (20000);
            }

            if (next)
                next (slotId);
        };
    }

    ~PauseAtFirstVoiceStop()
    {
        state->resume.signal();
        loader.stopTask();
    }

    /** Waits for the pause, runs `action` and lets the thread go on; false when no pause came. */
    bool during (const std::function<void()>& action)
    {
        if (! state->reached.wait (20000))
            return false;

        action();
        state->resume.signal();
        return true;
    }

private:
    struct State
    {
        std::atomic<int> passed { 0 };
        juce::WaitableEvent reached, resume;
    };

    SampleLoader& loader;
    std::shared_ptr<State> state = std::make_shared<State>();
};

/** A Context with a loader whose cache folder is a folder of the test's own. */
struct LoaderRig
{
    LoaderRig()
    {
        context.config.cacheFolder = cache.get();
    }

    TempFolder files, cache;
    Context context;
    SampleLoader loader { context };

    const SampleBuffer* bufferOf (int slotId)
    {
        const auto& slot = context.getSample (slotId);
        return SampleBufferPool::contains (context.sampleBuffers, slot.bufferIndex)
                 ? &context.sampleBuffers[(size_t) slot.bufferIndex] : nullptr;
    }

    juce::Array<juce::File> cacheFiles() const
    {
        return cache.get().findChildFiles (juce::File::findFiles, false);
    }
};

inline juce::var properties (std::initializer_list<std::pair<const char*, juce::var>> values)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [key, value] : values)
        object->setProperty (key, value);
    return juce::var (object);
}

/** A loop box with every field that tags carry, none at its default. */
inline juce::var grooveLoop()
{
    return properties ({ { "name", "Groove" }, { "icon", 42 }, { "color", 7 }, { "group", 3 }, { "length", 2 },
                         { "obpm", 95 }, { "loop", true }, { "instrument", 12 }, { "key", 34 } });
}

} // namespace velmor::test
