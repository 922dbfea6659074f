#pragma once

#include "ui/theme/ReadableText.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace velmor::test
{

/** The contrast ratio of two opaque colours as WCAG 2 defines it: 1 (none) to 21 (black on white).
    Text reads at 4.5 or more. */
using kv::contrastRatio;

/** The colour most of `area` of the image has. */
inline juce::Colour mostCommonColour (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    std::map<juce::uint32, int> counts;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    if (counts.empty())
        return {};

    return juce::Colour (std::max_element (counts.begin(), counts.end(),
                                           [] (auto& a, auto& b) { return a.second < b.second; })->first);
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
    DrawnText text;

    if (area.isEmpty())
        return text;

    text.ground = mostCommonColour (image, area);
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
