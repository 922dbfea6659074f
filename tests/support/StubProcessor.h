/*
 * Gives each method it overrides an empty body or a fixed answer, so the class can be instantiated
 * with no audio, state or editor behind it. The answers agree with one another: no editor and no
 * MIDI in either direction, and one program whose index is 0. A test that derives from it and
 * changes one answer should keep its partner in step.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmor::test
{

/** The least processor: an editor can belong to it, and a test overrides what it watches. */
struct StubProcessor : juce::AudioProcessor
{
    StubProcessor() = default;
    // Lets a test choose the bus layout; the default constructor leaves it to the base class.
    explicit StubProcessor (const BusesProperties& buses) : juce::AudioProcessor (buses) {}

    const juce::String getName() const override                           { return "Stub"; }
    void prepareToPlay (double, int) override                              {}
    void releaseResources() override                                       {}
    // Leaves the buffer as it came, so samples already in it remain there.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override                           { return 0.0; }
    bool acceptsMidi() const override                                      { return false; }
    bool producesMidi() const override                                     { return false; }
    // Null matches hasEditor returning false; override the two together.
    juce::AudioProcessorEditor* createEditor() override                    { return nullptr; }
    bool hasEditor() const override                                        { return false; }
    int getNumPrograms() override                                          { return 1; }
    int getCurrentProgram() override                                       { return 0; }
    void setCurrentProgram (int) override                                  {}
    const juce::String getProgramName (int) override                       { return {}; }
    void changeProgramName (int, const juce::String&) override             {}
    void getStateInformation (juce::MemoryBlock&) override                 {}
    void setStateInformation (const void*, int) override                   {}
};

} // namespace velmor::test
