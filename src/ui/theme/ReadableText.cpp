#include "ui/theme/ReadableText.h"

#include <algorithm>
#include <cmath>

namespace kv
{
namespace
{
    constexpr double reads = 3.0, chosen = 4.5;

    double luminance (juce::Colour c)
    {
        const auto channel = [] (juce::uint8 value)
        {
            const auto v = value / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
        };

        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    }

    double contrastOn (juce::Colour ground, juce::Colour text)
    {
        return contrastRatio (ground.overlaidWith (text), ground);
    }
} // namespace

double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

juce::Colour textColourOn (juce::Colour ground, juce::Colour text)
{
    if (contrastOn (ground, text) >= reads)
        return text;

    const auto black = juce::Colours::black, white = juce::Colours::white;
    return contrastRatio (black, ground) >= contrastRatio (white, ground) ? black : white;
}

juce::Colour fadedTextOn (juce::Colour ground, juce::Colour text, float opacity)
{
    // The given fade where it keeps 4.5:1, else the least fade that does, to a hundredth.
    for (auto o = opacity; o < 1.0f; o += 0.01f)
        if (const auto c = text.withMultipliedAlpha (o); contrastOn (ground, c) >= chosen)
            return c;

    return text;
}
} // namespace kv
