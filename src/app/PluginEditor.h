#pragma once

#include "app/PluginProcessor.h"
#include "project/ProjectFileHandler.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The top-level editor of the Velmor window. */
class ZBAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit ZBAudioProcessorEditor (ZBAudioProcessor&);
    ~ZBAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    ZBAudioProcessor& processor;
    ProjectFileHandler projectFiles { processor }; // carries out the file commands; never shown

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZBAudioProcessorEditor)
};
