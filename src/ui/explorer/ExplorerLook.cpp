/*
 * Turns record values and widget measurements into what the explorer's panes draw: colours, icons,
 * pixel sizes, shortened names, and the image and description of a file drag. The functions keep
 * no state of their own and take the theme and icons from shared instances. dragImage combines
 * several of the others, so a change to padColour, boxIcon or textWidth also shows in dragged
 * labels.
 */
#include "ui/explorer/ExplorerLook.h"

#include "ui/resources/GridColors.h"
#include "ui/resources/IconTable.h"

#include <cmath>

namespace ExplorerLook
{

// Looked up at each call, so a caller that asks again while painting follows a theme change.
kv::Theme& theme()
{
    return kv::Themes::getInstance().getCurrent();
}

int naturalWidth (kv::Button& button)
{
    return kv::roundHalfAway (button.getComponentWidth());
}

// A button without style properties counts as 0 high. A height of 20 with a vertical margin of 2
// gives 24.
int naturalHeight (const kv::Button& button)
{
    return button.props != nullptr ? kv::roundHalfAway (button.props->height + 2.0f * button.props->marginY) : 0;
}

juce::Colour padColour (int colourIndex)
{
    constexpr int fallback = 17;
    return kv::GridColors::rowOrOff (kv::GridColors::isColourIndex (colourIndex) ? colourIndex : fallback).argb;
}

kv::Icon boxIcon (int iconIndex)
{
    constexpr int fallback = 17;
    // The index comes from a record and may not fit the table, so it is checked before the cast to
    // an icon.
    const bool known = iconIndex >= 0 && iconIndex < (int) kv::allIconsData.size();
    return static_cast<kv::Icon> (known ? iconIndex : fallback);
}

// Rounding up leaves room for the last fraction of a pixel: 40.2 becomes 41.
int textWidth (const juce::String& text, const juce::Font& font)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}

juce::String shortenedName (const juce::String& name, const juce::Font& font, int maxWidth)
{
    // "kick.wav" is tried as "...ick.wav", then "...ck.wav", down to its last character. The full
    // name is not tried, so a caller has to test that first; a name of one character gives an
    // empty result.
    for (int k = 1; k < name.length(); ++k)
        if (auto candidate = "..." + name.substring (k); textWidth (candidate, font) <= maxWidth)
            return candidate;

    return {};
}

void paintIcon (juce::Graphics& g, kv::Icon icon, juce::Rectangle<float> box, juce::Colour colour)
{
    g.setColour (colour);
    kv::Icons::getInstance().paintIcon (g, icon, box.getX(), box.getY(), box.getWidth(), box.getHeight());
}

juce::Image dragImage (int count, const MediaExplorerFileData& record)
{
    const auto label = juce::String (count) + (count == 1 ? " file" : " files");
    const auto font = theme().fontRegular.withHeight (12.0f);
    const int w = textWidth (label, font);

    // The last argument clears the image, so the corners outside the rounded label stay
    // transparent.
    juce::Image image (juce::Image::ARGB, w + 46, 30, true);
    juce::Graphics g (image);

    g.setColour (juce::Colour (0xdd222222));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) image.getWidth(), 30.0f, 4.0f);
    g.setColour (juce::Colour (0x44ffffff));
    // The half-pixel offset centres the one pixel outline on whole pixels; it runs from 0.5 to w +
    // 45.5 in an image w + 46 wide.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) w + 45.0f, 29.0f, 4.0f, 1.0f);

    const juce::Rectangle<float> iconBox (8.0f, 8.0f, 14.0f, 14.0f);

    if (record.parsed)
    {
        g.setColour (padColour (record.color));
        g.fillRect (2.0f, 2.0f, 26.0f, 26.0f);
        paintIcon (g, boxIcon (record.icon), iconBox, juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    }
    else
    {
        paintIcon (g, kv::Icon::sample, iconBox, juce::Colour (0xffbbbbbb));
    }

    g.setColour (juce::Colour (0xffeeeeee));
    g.setFont (font);
    // The text area ends at w + 42, inside the image, and is 8 pixels wider than the measured
    // text, so the label is not cut.
    g.drawText (label, 34, 0, w + 8, 30, juce::Justification::centredLeft, true);
    return image;
}

juce::var dragDescription (const std::vector<juce::File>& files)
{
    juce::Array<juce::var> paths;

    for (const auto& f : files)
        paths.add (f.getFullPathName());

    return paths;
}

} // namespace ExplorerLook
