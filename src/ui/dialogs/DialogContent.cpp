/*
 * Gives dialogs a shared background, label drawing and control heights. paintBackground leaves the
 * text colour and font set in the graphics context, and drawLabel relies on that, so the
 * background has to be painted first.
 */
#include "ui/dialogs/DialogContent.h"

namespace DialogContent
{
int buttonHeight (const kv::Button& button)
{
    return button.props != nullptr ? juce::roundToInt (button.props->height + 2.0f * button.props->marginY) : 0;
}

int selectHeight (const kv::Select& select)
{
    return juce::roundToInt (select.getComponentHeight());
}

void paintBackground (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto& theme = kv::Themes::getInstance().getCurrent();
    g.setColour (theme.windowBackgroundColour);
    g.fillRect (area);
    g.setFont (theme.fontRegular.withHeight (theme.fontSize));
    g.setColour (theme.textColour);
}

void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    g.drawText (text, area, juce::Justification::centredLeft, true);
}
} // namespace DialogContent
