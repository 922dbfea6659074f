/*
 * Pins the palette of 53 colour rows that the rest of the program addresses by row number. Chosen
 * rows are compared field by field, a loop over the whole table holds each row to common limits,
 * and the named shades are matched to rows through a position formula. The last test covers the
 * lookup functions, which turn an index outside the table into row 0, where direct access with
 * at() throws instead. The tests only read the shared table, so none depends on another having run
 * first.
 */
#include "ui/resources/GridColors.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <stdexcept>

namespace
{

// The name alone would not identify a row, since rows 1 and 27 are both called Orange, so these
// four fields have to agree together.
bool sameRow (const kv::GridColor& a, const kv::GridColor& b)
{
    return a.launchpadIndex == b.launchpadIndex && a.argb == b.argb && a.rgb == b.rgb && a.name == b.name;
}

TEST (GridColors, spotRowsKeepTheirStoredValues)
{
    struct Row
    {
        const char* shows;
        int index;
        int launchpadIndex;
        juce::uint32 argb;
        std::vector<int> rgb;
        std::string name;
    };

    // Row 26 shows why argb and rgb are pinned separately: 0xB65E38 reads as 182, 94, 56, while
    // the stored triple is 186, 95, 58. Computing one from the other would change the stored
    // values.
    const std::vector<Row> rows {
        { "row 0 is the unlit off colour", 0, 0, 0xFF444444u, { 68, 68, 68 }, "off" },
        { "the last row closes the turquoise family", 52, 33, 0xFF10E9BAu, { 16, 233, 186 }, "Light Turquoise" },
        { "the rgb triple is stored, not derived from argb", 26, 11, 0xFFB65E38u, { 186, 95, 58 }, "Burnt Orange" },
        { "another row whose triple differs from argb", 46, 41, 0xFF2BD9DCu, { 45, 185, 220 }, "Turquoise" },
        { "first of the two rows named Orange", 1, 9, 0xFFFF8800u, { 255, 136, 0 }, "Orange" },
        { "second Orange differs in colour and controller index", 27, 10, 0xFFEA793Au, { 234, 121, 58 }, "Orange" },
        { "name keeps its lower-case y", 4, 100, 0xFFD6BE3Eu, { 214, 190, 62 }, "Pale yellow" },
        { "highest controller index of the palette", 2, 109, 0xFFFFD363u, { 255, 211, 99 }, "Golden Tainoi" },
    };

    // A different row count ends the test here, before the lookups below reach up to row 52.
    ASSERT_EQ (kv::GridColors::colors.size(), 53u);

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.shows);
        const auto& c = kv::GridColors::colors.at (static_cast<size_t> (r.index));
        EXPECT_EQ (c.launchpadIndex, r.launchpadIndex);
        EXPECT_EQ (c.argb.getARGB(), r.argb);
        EXPECT_EQ (c.rgb, r.rgb);
        EXPECT_EQ (c.name, r.name);
    }
}

TEST (GridColors, everyRowIsOpaqueAndFitsTheController)
{
    for (const auto& c : kv::GridColors::colors)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.argb.getAlpha(), 0xFF);
        EXPECT_GE (c.launchpadIndex, 0);
        EXPECT_LT (c.launchpadIndex, 128);
        EXPECT_EQ (c.rgb.size(), 3u);
        EXPECT_LE (c.name.size(), 16u);
    }
}

TEST (GridColors, namedShadesFollowTheFamilyRule)
{
    using namespace kv::GridColors;

    // Families in their fixed order; shade n of family f is row 17 + 3f + (n - 1).
    const std::array<std::array<const kv::GridColor*, 3>, 12> families { {
        { &white1, &white2, &white3 },
        { &red1, &red2, &red3 },
        { &purple1, &purple2, &purple3 },
        { &orange1, &orange2, &orange3 },
        { &blue1, &blue2, &blue3 },
        { &yellow1, &yellow2, &yellow3 },
        { &green1, &green2, &green3 },
        { &pink1, &pink2, &pink3 },
        { &cyan1, &cyan2, &cyan3 },
        { &lightBlue1, &lightBlue2, &lightBlue3 },
        { &violet1, &violet2, &violet3 },
        { &turquise1, &turquise2, &turquise3 },
    } };

    EXPECT_TRUE (sameRow (off, colors.at (0)));

    for (size_t f = 0; f < families.size(); ++f)
        for (size_t n = 0; n < 3; ++n)
        {
            SCOPED_TRACE ("family " + std::to_string (f) + " shade " + std::to_string (n + 1));
            // Here n counts from 0, so the formula's n - 1 becomes n. The last shade of the last
            // family, f = 11 and n = 2, is row 17 + 33 + 2 = 52, the end of the table.
            EXPECT_TRUE (sameRow (*families[f][n], colors.at (17 + 3 * f + n)));
        }

    // The stop box colours the LED output relies on.
    EXPECT_EQ (red1.launchpadIndex, 7);
    // Red is family 1, so red1 is row 20 and red3 is row 22.
    EXPECT_EQ (red3.launchpadIndex, 5);
    EXPECT_EQ (white1.argb.getARGB(), 0xFF999999u);
    EXPECT_EQ (white1.rgb, (std::vector<int> { 187, 187, 187 }));
}

TEST (GridColors, indexesOutsideThePaletteReadAsOff)
{
    struct Case
    {
        const char* shows;
        int index;
        bool inPalette;
        int launchpadIndex;
    };

    const std::vector<Case> cases {
        { "first row", 0, true, 0 },
        { "last row", 52, true, 33 },
        { "one past the end, as from a damaged project", 53, false, 0 },
        { "the unset colour -1", -1, false, 0 },
        { "a huge stored value", 1 << 30, false, 0 },
        { "the most negative value", std::numeric_limits<int>::min(), false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        EXPECT_EQ (kv::GridColors::isColourIndex (c.index), c.inPalette);
        // Row 0 and an index outside the palette both give 0 here; the isColourIndex result above
        // is what tells them apart.
        EXPECT_EQ (kv::GridColors::launchpadIndexOf (c.index), c.launchpadIndex);
        if (! c.inPalette)
        {
            // Comparing addresses requires a reference to the table's own row 0, not a copy with
            // equal values.
            EXPECT_EQ (&kv::GridColors::rowOrOff (c.index), &kv::GridColors::colors[0]);
            // The cast turns -1 into the largest size_t value, so at() rejects negative indexes by
            // the same upper bound as those that are too large.
            EXPECT_THROW ((void) kv::GridColors::colors.at (static_cast<size_t> (c.index)), std::out_of_range);
        }
    }
}

} // namespace
