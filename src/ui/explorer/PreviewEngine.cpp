/*
 * Forwards the preview's requests to the sample player under one voice slot, and reads transport
 * and tempo from the loop player and the settings. A file enters the slot directly through `load`
 * or by way of the stretch loader's thread, and `play` then starts it. A running conversion is
 * ended before a new one starts and before the object goes away.
 */
#include "ui/explorer/PreviewEngine.h"

#include "app/PluginProcessor.h"
#include "state/Ids.h"
#include "state/SafeJson.h"

#include <cmath>

ProcessorPreviewEngine::ProcessorPreviewEngine (ZBAudioProcessor& p) : processor (p) {}

ProcessorPreviewEngine::~ProcessorPreviewEngine()
{
    stopConverting();
}

bool ProcessorPreviewEngine::load (const juce::String& path)
{
    auto& loader = processor.samplePlayer.sampleLoader;
    const bool ok = loader.loadFileFromDisk (path, previewSlotId, {}, false);
    loader.setTitle ({});
    loader.setMessage ({});
    return ok;
}

void ProcessorPreviewEngine::loadConverted (const juce::String& path, const juce::var& properties, int generation,
                                            std::function<void (bool, int)> done)
{
    // The loader's own restart would end a load that does not stop in time: ask and wait first.
    stopConverting();

    // If the load cannot start, `done` is called right here, before this method returns, so the
    // caller must be ready for an immediate answer.
    if (! previewStretchLoader.startLoad (processor.samplePlayer, path, previewSlotId, properties, generation, done))
        done (false, generation);
}

void ProcessorPreviewEngine::stopConverting()
{
    // The wait has no time limit, so the calling thread blocks until the loader has ended.
    previewStretchLoader.signalThreadShouldExit();
    previewStretchLoader.waitForThreadToExit (-1);
}

bool ProcessorPreviewEngine::play (juce::uint32 start, bool loop)
{
    return processor.samplePlayer.playSample (previewSlotId, 127, start, 0, 0, loop);
}

void ProcessorPreviewEngine::silence()
{
    processor.samplePlayer.stopNow (previewSlotId);
}

void ProcessorPreviewEngine::remove()
{
    processor.samplePlayer.removeVoice (previewSlotId);
    processor.context.removeUnusedBuffers();
}

PreviewVoice ProcessorPreviewEngine::voice()
{
    const auto info = processor.samplePlayer.voiceInfo (previewSlotId);
    return { info.exists, info.sounding, info.position, info.length };
}

void ProcessorPreviewEngine::setGain (float gain)
{
    processor.samplePlayer.setVoiceGain (previewSlotId, gain);
}

bool ProcessorPreviewEngine::transportRunning()
{
    const auto t = processor.loopPlayer.getTransport();
    return t.running || t.hostPlaying;
}

double ProcessorPreviewEngine::currentBar()
{
    const auto t = processor.loopPlayer.getTransport();
    // Counts from 0: position 9.5 with 4 beats per bar gives floor (2.375) = 2. The test avoids
    // dividing by a bar length of 0.
    return t.beatsPerBar > 0.0 ? std::floor (t.playPosition / t.beatsPerBar) : 0.0;
}

int ProcessorPreviewEngine::projectTempo()
{
    const auto& settings = processor.context.settings;
    return settings.hasProperty (id_bpm) ? SafeJson::toInt (settings.getProperty (id_bpm)) : 100;
}
