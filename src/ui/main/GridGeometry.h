#pragma once

#include <juce_graphics/juce_graphics.h>

/** The fixed layout of the pad grid: 60-pixel cells 3 pixels apart, a group row on top and a
    page column on the right. The inclusive pixel ranges below decide what a point hits; the
    gaps between cells belong to no cell. */
namespace GridGeometry
{
constexpr float cellSize = 60.0f;
constexpr float cellGap = 3.0f;
constexpr float cornerRadius = 2.0f;
constexpr float textInset = 3.0f;
constexpr float margin = 8.0f;
constexpr float sideGap = 6.0f;
constexpr float panelRadius = 6.0f;
constexpr int pitch = 63;
constexpr int gridTop = 74;
constexpr int gridWidth = 583, gridHeight = 583;
constexpr int padLeft = 8, padRight = 509, padBottom = 575;
constexpr int groupTop = 8, groupBottom = 68;
constexpr int pageLeft = 515, pageRight = 575;

/** Column 0..7 whose range 8 + 63c .. 68 + 63c holds x, or -1. */
constexpr int columnAt (int x) noexcept
{
    for (int c = 0; c < 8; ++c)
        if (x >= padLeft + pitch * c && x <= padLeft + 60 + pitch * c)
            return c;
    return -1;
}

/** Pad or page row 0..7 whose range 74 + 63r .. 134 + 63r holds y, or -1. */
constexpr int rowAt (int y) noexcept
{
    for (int r = 0; r < 8; ++r)
        if (y >= gridTop + pitch * r && y <= gridTop + 60 + pitch * r)
            return r;
    return -1;
}

/** Pad index row * 8 + column under the point, or -1. */
constexpr int padAt (int x, int y) noexcept
{
    const int c = columnAt (x), r = rowAt (y);
    return (c < 0 || r < 0) ? -1 : r * 8 + c;
}

constexpr bool isPad (int pad) noexcept { return pad >= 0 && pad < 64; }

/** Top-left corner of pad `pad`'s cell. */
inline juce::Point<int> cellOrigin (int pad) noexcept
{
    return { padLeft + pitch * (pad % 8), gridTop + pitch * (pad / 8) };
}

/** The group buttons' strip, repainted when the group row may change. */
inline juce::Rectangle<int> groupRowArea (int width, int height) noexcept
{
    return juce::Rectangle<int>::leftTopRightBottom (6, 6, juce::jmin (width, 511), juce::jmin (height, 72));
}
} // namespace GridGeometry
