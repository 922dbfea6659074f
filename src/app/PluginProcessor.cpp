#include "app/PluginProcessor.h"
#include "app/PluginEditor.h"
#include "diagnostics/TestLoops.h"
#include "diagnostics/ToolsTest.h"

namespace
{
// The built-in diagnostics live in the static library, whose linker keeps only what the app
// names: naming them here keeps the note-name test registered and the reference rows in the app.
[[gnu::used]] const void* const builtInDiagnostics[] {
    reinterpret_cast<const void*> (&ToolsTest::getRegisteredInstance),
    reinterpret_cast<const void*> (&TestLoops::getInstance)
};
}

ZBAudioProcessor::BusesProperties ZBAudioProcessor::makeBuses()
{
    BusesProperties buses;

    for (int i = 1; i <= numOutputPairs; ++i)
        buses = buses.withOutput ("Output " + juce::String (i), juce::AudioChannelSet::stereo(), true);

    return buses;
}

ZBAudioProcessor::ZBAudioProcessor()
    : AudioProcessor (makeBuses())
{
}

ZBAudioProcessor::~ZBAudioProcessor() = default;

void ZBAudioProcessor::prepareToPlay (double, int)
{
}

void ZBAudioProcessor::releaseResources()
{
}

bool ZBAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (! layouts.inputBuses.isEmpty())
        return false;

    for (const auto& bus : layouts.outputBuses)
        if (bus != juce::AudioChannelSet::stereo() && ! bus.isDisabled())
            return false;

    return true;
}

void ZBAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    midi.clear();
}

juce::AudioProcessorEditor* ZBAudioProcessor::createEditor()
{
    return new ZBAudioProcessorEditor (*this);
}

void ZBAudioProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void ZBAudioProcessor::setStateInformation (const void*, int)
{
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZBAudioProcessor();
}
