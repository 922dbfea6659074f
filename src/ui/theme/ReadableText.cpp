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
        return contrastRatio (drawnOn (ground, text), ground);
    }

    // JUCE strengthens the antialiased edges of glyphs drawn in a light colour; those of a dark
    // colour stay as they are, and the thin strokes of small text then cover some 90 % of a pixel
    // at most (93 % for the waveform's 10-pixel italic digits). A faded text is small text.
    double strokesOn (juce::Colour ground, juce::Colour text)
    {
        return contrastOn (ground, text.getBrightness() > 0.5f ? text : text.withMultipliedAlpha (0.9f));
    }

    juce::Colour blackOrWhiteOn (juce::Colour ground)
    {
        const auto black = juce::Colours::black, white = juce::Colours::white;
        return contrastRatio (black, ground) >= contrastRatio (white, ground) ? black : white;
    }
} // namespace

juce::Colour drawnOn (juce::Colour ground, juce::Colour text)
{
    const auto alpha = (juce::uint32) text.getAlpha();

    if (alpha == 0xff)
        return text;

    // Premultiplied, then laid over the ground, each step rounding down as the renderer's does.
    const auto channel = [alpha] (juce::uint8 over, juce::uint8 under)
    {
        const auto premultiplied = alpha == 0 ? 0u : (over * alpha + 0x7f) >> 8;
        return (juce::uint8) std::min (0xffu, premultiplied + ((under * (0x100 - alpha)) >> 8));
    };

    return juce::Colour (channel (text.getRed(), ground.getRed()), channel (text.getGreen(), ground.getGreen()),
                         channel (text.getBlue(), ground.getBlue()));
}

double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

juce::Colour textColourOn (juce::Colour ground, juce::Colour text)
{
    return contrastOn (ground, text) >= reads ? text : blackOrWhiteOn (ground);
}

juce::Colour fadedTextOn (juce::Colour ground, juce::Colour text, float opacity)
{
    if (const auto faded = text.withMultipliedAlpha (opacity); strokesOn (ground, faded) >= reads)
        return faded;

    // The least fade that keeps 4.5:1, to a hundredth.
    for (auto o = opacity + 0.01f; o < 1.0f; o += 0.01f)
        if (const auto c = text.withMultipliedAlpha (o); strokesOn (ground, c) >= chosen)
            return c;

    return strokesOn (ground, text) >= chosen ? text : blackOrWhiteOn (ground);
}
} // namespace kv
