/*
 * Decodes a drum kit from memory into a sampler on the first request and returns that same sampler
 * from then on.
 */
#include "engine/VirtualDrummerProcessor.h"

#include "samples/AudioFormats.h"

#include <memory>

VirtualDrummerProcessor::VirtualDrummerProcessor (const SamplePack* packToPlay)
    : pack (packToPlay)
{
}

juce::Synthesiser& VirtualDrummerProcessor::getSynth()
{
    if (! decoded)
        loadKit();

    return synth;
}

void VirtualDrummerProcessor::loadKit()
{
    // Set before the work, so a load that ends early below is not tried again.
    decoded = true;
    AudioFormats::registerAll (formatManager);
    synth.clearSounds();

    for (int v = 0; v < numVoices; ++v)
        synth.addVoice (new juce::SamplerVoice());

    auto* ogg = formatManager.findFormatForFileExtension ("ogg");

    if (ogg == nullptr)
        return;

    const auto& kit = pack != nullptr ? *pack : SamplePacksNS::defaultSamplePack();

    for (const auto& sample : kit.samples)
    {
        // The reader owns its stream; the stream reads its own copy of the file.
        auto stream = std::make_unique<juce::MemoryInputStream> (sample.audio, true);
        std::unique_ptr<juce::AudioFormatReader> reader (ogg->createReaderFor (stream.release(), true));

        // A sample that does not decode is skipped and the others still load.
        if (reader == nullptr)
            continue;

        juce::BigInteger notes;
        notes.setBit (sample.note);
        // The sample's note is also its root, so it plays at its original pitch; at most 10
        // seconds are loaded.
        synth.addSound (new juce::SamplerSound (sample.name, *reader, notes, sample.note, 0.1, 0.1, 10.0));
    }
}
