/*
 * Paints a themed rounded frame with the component's name centred in it, so a panel needs nothing
 * but the name given at construction.
 */
#include "ui/main/StandInPanels.h"

#include "ui/theme/Themes.h"

StandInPanel::StandInPanel (juce::String name)
{
    setName (name);
}

void StandInPanel::paint (juce::Graphics& g)
{
    const auto& t = kv::Themes::getInstance().getCurrent();
    // Half a pixel in on each side, so the one-pixel outline stays inside the bounds.
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (t.sectionFillColour);
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (t.sectionBorderColour);
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
    g.setColour (t.textColour.withAlpha (0.6f));
    g.setFont (t.fontRegular.withHeight (t.fontSize));
    g.drawText (getName(), getLocalBounds(), juce::Justification::centred, true);
}
