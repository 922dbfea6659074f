/*
 * Builds the base theme in a fixed order, plain fields before the tooltip and style maps, and
 * supplies the colour lists that themes derive from the pad palette and from their named colours.
 */
#include "ui/theme/Theme.h"

#include "ui/resources/GridColors.h"

namespace kv
{

Theme::Theme()
{
    setOwnFields();
    fillTooltip();
    fillStyles (*this);
}

juce::Colour Theme::background (int index) const noexcept
{
    if (backgrounds.isEmpty())
        return juce::Colours::transparentBlack;

    return juce::isPositiveAndBelow (index, backgrounds.size()) ? backgrounds.getReference (index)
                                                                : backgrounds.getReference (0);
}

juce::Array<juce::Colour> Theme::paletteColours (juce::Colour offColour)
{
    juce::Array<juce::Colour> colours;
    colours.ensureStorageAllocated ((int) GridColors::colors.size());

    for (const auto& row : GridColors::colors)
        colours.add (row.argb);

    // Replaces only the "off" entry, so positions still match palette row numbers.
    colours.set (0, offColour);
    return colours;
}

juce::Array<juce::Colour> Theme::backgroundsFromNamedColours() const
{
    // Copies the values, so changing a named colour later leaves an earlier result as it was.
    return { panelBackgroundColour, background1Colour, background2Colour, background3Colour,
             windowBackgroundColour, background5Colour, background6Colour, background7Colour };
}

} // namespace kv
