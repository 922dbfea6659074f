#include "app/PluginEditor.h"

ZBAudioProcessorEditor::ZBAudioProcessorEditor (ZBAudioProcessor& p)
    : AudioProcessorEditor (p), processor (p)
{
    addChildComponent (projectFiles);
    setSize (1100, 720);
}

ZBAudioProcessorEditor::~ZBAudioProcessorEditor() = default;

void ZBAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1e1f24));

    // The pad grid: 8 x 8 empty pads of the current page.
    auto area = getLocalBounds().reduced (40).withSizeKeepingCentre (560, 560).toFloat();
    const float cell = area.getWidth() / 8.0f;

    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
        {
            auto pad = juce::Rectangle<float> (area.getX() + (float) col * cell, area.getY() + (float) row * cell, cell, cell).reduced (4.0f);
            g.setColour (juce::Colour (0xff2d2f36));
            g.fillRoundedRectangle (pad, 6.0f);
        }

    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.setFont (22.0f);
    g.drawText ("Velmor", getLocalBounds().removeFromTop (40), juce::Justification::centred);
}

void ZBAudioProcessorEditor::resized()
{
}
