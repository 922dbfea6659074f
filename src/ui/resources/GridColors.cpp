/*
 * Holds the pad palette as one table and gives out its rows by number. The table is built at
 * start-up, and the named constants below it copy row 0 and rows 17 to 52; rows 1 to 16 are
 * reached by number alone. A lookup by number passes one range check, falls back to row 0 when it
 * fails, and reads the controller index from the row that results. The data is const once built,
 * so readers take no lock.
 */
#include "ui/resources/GridColors.h"

namespace kv
{
namespace GridColors
{

// Row order is part of the stored formats: a box's "color" is the row number.
const std::vector<GridColor> colors {
    {   0, juce::Colour (0xFF444444u), {  68,  68,  68 }, "off" },
    {   9, juce::Colour (0xFFFF8800u), { 255, 136,   0 }, "Orange" },
    { 109, juce::Colour (0xFFFFD363u), { 255, 211,  99 }, "Golden Tainoi" },
    {  13, juce::Colour (0xFFFFEE00u), { 255, 238,   0 }, "Canary" },
    { 100, juce::Colour (0xFFD6BE3Eu), { 214, 190,  62 }, "Pale yellow" },
    {  17, juce::Colour (0xFF94E729u), { 148, 231,  41 }, "Inch Worm" },
    {  21, juce::Colour (0xFF00C415u), {   0, 196,  21 }, "Green" },
    {  28, juce::Colour (0xFF9DFFB6u), { 157, 255, 182 }, "Mint Green" },
    {  33, juce::Colour (0xFF00FAB2u), {   0, 250, 178 }, "Spring Green" },
    {  37, juce::Colour (0xFF78E2FFu), { 120, 226, 255 }, "Bright Turquoise" },
    {  45, juce::Colour (0xFF71ACFFu), { 113, 172, 255 }, "Blue" },
    {  48, juce::Colour (0xFFC391FFu), { 195, 145, 255 }, "Melrose" },
    {  80, juce::Colour (0xFF8C6AFFu), { 140, 106, 255 }, "Violet" },
    {  49, juce::Colour (0xFFB061FFu), { 176,  97, 255 }, "Indigo" },
    {  53, juce::Colour (0xFFE74BFFu), { 231,  75, 255 }, "Light Violet" },
    {  57, juce::Colour (0xFFFF40B3u), { 255,  64, 179 }, "Rose" },
    {  56, juce::Colour (0xFFFFA4E2u), { 255, 164, 226 }, "Dusty Pink" },
    {   1, juce::Colour (0xFF999999u), { 187, 187, 187 }, "Light Gray" },
    {   2, juce::Colour (0xFFBBBBBBu), { 221, 221, 221 }, "Silver" },
    {   3, juce::Colour (0xFFDDDDDDu), { 255, 255, 255 }, "White Smoke" },
    {   7, juce::Colour (0xFF891E28u), { 137,  30,  40 }, "Dark Red" },
    {   6, juce::Colour (0xFFB82834u), { 184,  40,  52 }, "Crimson" },
    {   5, juce::Colour (0xFFF44C2Fu), { 244,  76,  47 }, "Coral Red" },
    {  59, juce::Colour (0xFFB40A57u), { 180,  10,  87 }, "Deep Magenta" },
    {  58, juce::Colour (0xFFD40B78u), { 212,  11, 120 }, "Fuchsia" },
    {  57, juce::Colour (0xFFEF1AB0u), { 239,  26, 176 }, "Hot Pink" },
    {  11, juce::Colour (0xFFB65E38u), { 186,  95,  58 }, "Burnt Orange" },
    {  10, juce::Colour (0xFFEA793Au), { 234, 121,  58 }, "Orange" },
    {   9, juce::Colour (0xFFF39650u), { 243, 150,  80 }, "Light Orange" },
    {  47, juce::Colour (0xFF2115F8u), {  33,  21, 248 }, "Royal Blue" },
    {  46, juce::Colour (0xFF214AF9u), {  33,  74, 249 }, "Azure Blue" },
    {  45, juce::Colour (0xFF33BFFAu), {  51, 191, 250 }, "Sky Blue" },
    {  15, juce::Colour (0xFFD3EA45u), { 211, 234,  69 }, "Lime" },
    {  14, juce::Colour (0xFFE3FC62u), { 227, 252,  98 }, "Lemon" },
    {  13, juce::Colour (0xFFF9FEBDu), { 249, 254, 198 }, "Light Yellow" },
    {  23, juce::Colour (0xFF0ED018u), {  14, 208,  24 }, "Emerald" },
    {  22, juce::Colour (0xFF1AFB2Fu), {  26, 251,  47 }, "Spring Green" },
    {  21, juce::Colour (0xFF2FFE80u), {  47, 254, 128 }, "Mint" },
    {  55, juce::Colour (0xFFC525F4u), { 197,  37, 244 }, "Vivid Magenta" },
    {  54, juce::Colour (0xFFE83AF4u), { 232,  58, 244 }, "Orchid" },
    {  53, juce::Colour (0xFFF672E0u), { 246, 114, 224 }, "Light Pink" },
    {  39, juce::Colour (0xFF1BAEDCu), {  27, 174, 220 }, "Cyan" },
    {  38, juce::Colour (0xFF1AA6B2u), {  26, 166, 178 }, "Teal" },
    {  37, juce::Colour (0xFF1AEEFAu), {  26, 238, 250 }, "Aqua" },
    {  43, juce::Colour (0xFF288ECDu), {  40, 142, 205 }, "Cerulean" },
    {  42, juce::Colour (0xFF257F9Bu), {  37, 127, 155 }, "Steel Blue" },
    {  41, juce::Colour (0xFF2BD9DCu), {  45, 185, 220 }, "Turquoise" },
    {  51, juce::Colour (0xFF6637D5u), { 102,  55, 213 }, "Indigo" },
    {  50, juce::Colour (0xFF743ADAu), { 116,  58, 218 }, "Purple" },
    {  49, juce::Colour (0xFF7D4BDAu), { 125,  75, 218 }, "Lavender" },
    {  35, juce::Colour (0xFF128267u), {  18, 130, 103 }, "Deep Turquoise" },
    {  34, juce::Colour (0xFF18AB97u), {  24, 171, 151 }, "Medium Turquoise" },
    {  33, juce::Colour (0xFF10E9BAu), {  16, 233, 186 }, "Light Turquoise" },
};

// Named rows are copies, built after `colors` in this file. Family f, shade n is row 17 + 3f + n - 1.
const GridColor off        = colors.at (0);
// Family 0, so shade 1 is row 17 + 0 + 1 - 1 = 17. The controller index rises with the shade here
// (1, 2, 3); in the families below it falls by one per shade.
const GridColor white1     = colors.at (17);
const GridColor white2     = colors.at (18);
const GridColor white3     = colors.at (19);
// Family 1 starts at 17 + 3 = 20. at() checks the row: a table cut too short would throw during
// static initialisation and end the program instead of copying from past the end.
const GridColor red1       = colors.at (20);
const GridColor red2       = colors.at (21);
const GridColor red3       = colors.at (22);
const GridColor purple1    = colors.at (23);
const GridColor purple2    = colors.at (24);
const GridColor purple3    = colors.at (25);
// orange3 (row 28) has controller index 9, as row 1 does, though their screen colours differ. An
// index therefore can't be turned back into a row number.
const GridColor orange1    = colors.at (26);
const GridColor orange2    = colors.at (27);
const GridColor orange3    = colors.at (28);
const GridColor blue1      = colors.at (29);
const GridColor blue2      = colors.at (30);
const GridColor blue3      = colors.at (31);
const GridColor yellow1    = colors.at (32);
const GridColor yellow2    = colors.at (33);
const GridColor yellow3    = colors.at (34);
// green2 is named "Spring Green", and so is row 8: display names repeat and can't serve as keys
// either.
const GridColor green1     = colors.at (35);
const GridColor green2     = colors.at (36);
const GridColor green3     = colors.at (37);
const GridColor pink1      = colors.at (38);
const GridColor pink2      = colors.at (39);
const GridColor pink3      = colors.at (40);
const GridColor cyan1      = colors.at (41);
const GridColor cyan2      = colors.at (42);
const GridColor cyan3      = colors.at (43);
// Family 9: shade 1 is row 17 + 27 + 1 - 1 = 44.
const GridColor lightBlue1 = colors.at (44);
const GridColor lightBlue2 = colors.at (45);
const GridColor lightBlue3 = colors.at (46);
const GridColor violet1    = colors.at (47);
const GridColor violet2    = colors.at (48);
const GridColor violet3    = colors.at (49);
// Family 11, the last: shade 3 is row 17 + 33 + 3 - 1 = 52, the table's final row. New rows belong
// after it, since inserting one earlier would shift these numbers and the ones stored in projects.
const GridColor turquise1  = colors.at (50);
const GridColor turquise2  = colors.at (51);
const GridColor turquise3  = colors.at (52);

// With 53 rows, 0 to 52 pass, while -1 and 53 fail.
bool isColourIndex (int colourIndex) noexcept
{
    // The sign is tested first, so the cast to an unsigned type only sees values it can hold.
    return colourIndex >= 0 && static_cast<size_t> (colourIndex) < colors.size();
}

const GridColor& rowOrOff (int colourIndex) noexcept
{
    // The index is settled before the access because operator[] checks nothing: 20 gives row 20,
    // while -1 and 53 both give row 0. The reference points into the table itself, so it stays
    // valid until the program's statics are destroyed.
    return colors[isColourIndex (colourIndex) ? static_cast<size_t> (colourIndex) : 0];
}

int launchpadIndexOf (int colourIndex) noexcept
{
    // Row 28 gives 9; row 99 doesn't exist, so it becomes row 0 and gives 0.
    return rowOrOff (colourIndex).launchpadIndex;
}

} // namespace GridColors
} // namespace kv
