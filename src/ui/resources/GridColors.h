#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

namespace kv
{

/** One pad colour: the controller's palette index, the on-screen colour and its name. */
struct GridColor
{
    int launchpadIndex = 0;   // Note On velocity that lights a controller pad in this colour
    juce::Colour argb;        // colour drawn on screen
    std::vector<int> rgb;     // red, green, blue (stored and copied, not derived from argb)
    std::string name;         // display name
};

/** The pad colour palette. A box's "color" property is a row number of `colors`. */
namespace GridColors
{
    extern const std::vector<GridColor> colors;

    extern const GridColor off;
    extern const GridColor white1, white2, white3;
    extern const GridColor red1, red2, red3;
    extern const GridColor purple1, purple2, purple3;
    extern const GridColor orange1, orange2, orange3;
    extern const GridColor blue1, blue2, blue3;
    extern const GridColor yellow1, yellow2, yellow3;
    extern const GridColor green1, green2, green3;
    extern const GridColor pink1, pink2, pink3;
    extern const GridColor cyan1, cyan2, cyan3;
    extern const GridColor lightBlue1, lightBlue2, lightBlue3;
    extern const GridColor violet1, violet2, violet3;
    extern const GridColor turquise1, turquise2, turquise3;

    /** True when `colourIndex` is a row of `colors`. */
    bool isColourIndex (int colourIndex) noexcept;

    /** The row at `colourIndex`, or row 0 ("off") for an index that is not in the palette
        (a damaged project, for instance). Never throws; safe on any thread. */
    const GridColor& rowOrOff (int colourIndex) noexcept;

    /** The controller palette index of a row; 0 (unlit) for an index outside the palette. */
    int launchpadIndexOf (int colourIndex) noexcept;
}

} // namespace kv
