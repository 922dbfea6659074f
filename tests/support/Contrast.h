#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace velmor::test
{

/** The contrast ratio of two opaque colours as WCAG 2 defines it: 1 (none) to 21 (black on white).
    Text reads at 4.5 or more. */
inline double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c)
    {
        const auto channel = [] (juce::uint8 value)
        {
            const auto v = value / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
        };

        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    };

    const auto la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

/** Text as drawn into `area` of an image: the ground is the colour most of the area has, the
    text its pixel of the strongest contrast with the ground. */
struct DrawnText
{
    juce::Colour ground, strongest;
    double ratio = 1.0;
};

inline DrawnText measureDrawnText (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    std::map<juce::uint32, int> counts;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    DrawnText text;

    if (counts.empty())
        return text;

    text.ground = juce::Colour (std::max_element (counts.begin(), counts.end(),
                                                  [] (auto& a, auto& b) { return a.second < b.second; })->first);
    text.strongest = text.ground;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);

            if (const auto ratio = contrastRatio (pixel, text.ground); ratio > text.ratio)
            {
                text.ratio = ratio;
                text.strongest = pixel;
            }
        }
    }

    return text;
}

} // namespace velmor::test
