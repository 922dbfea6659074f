/*
 * Pins the values of a freshly built Theme and the behaviour of the keyed maps that hold its
 * component records. Spot rows and size checks cover the base values, and field-by-field
 * comparison shows where a variant departs from variant 0. Lookups with square brackets insert a
 * default record for a missing key, while find does not, so the tests that count records do so on
 * a theme of their own. The remaining tests cover the report of a lookup made off the message
 * thread and the rounding of derived colours.
 */
#include "ui/theme/ThemeTestSupport.h"

#include "ui/resources/GridColors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using kv::Theme;
using C = juce::Colour;
using velmor::test::themeValue;

namespace
{

TEST (Theme, BaseValuesSpotRows)
{
    Theme theme;
    const velmor::test::ThemeRow rows[] = {
        // Panels: derived from the named colours as the entry is filled, copied into every variant.
        THEME_ROW (panels[0].faceGradientTop, C (0xfff3f2f1)),
        THEME_ROW (panels[0].faceGradientBottom, C (0xffe5e4e3)),
        THEME_ROW (panels[7].faceGradientTop, C (0xfff3f2f1)),
        THEME_ROW (panels[0].radius, 5.1f),
        THEME_ROW (panels[1].radius, 0.0f),
        THEME_ROW (panels[5].faceColour, C (0x00000000)),
        THEME_ROW (panels[4].rimWidth, 0.0f),
        THEME_ROW (panels[5].rimWidth, 0.0f),
        THEME_ROW (panels[8].rimColour, C (0xffbbbbbb)),
        THEME_ROW (spinners[0].boxColour, C (0xaa000000)),
        THEME_ROW (dialogs[0].alertWidth, 297.5f),
        THEME_ROW (dialogs[0].overlayColour, C (0x40000000)),
        THEME_ROW (lists[3].itemVariant, 8),
        THEME_ROW (lists[4].drawPanel, true),
        THEME_ROW (scrollableLists[2].panelVariant, 5),
        THEME_ROW (scrollableLists[3].listVariant, 1),
        THEME_ROW (iconGrids[1].drawPanel, false),
        THEME_ROW (scrollableIconGrids[1].padding, 0.0f),
        THEME_ROW (tooltip.shadowRadius, 1.27f),
        // Two-level maps.
        THEME_ROW (scrollbars[2][2].thumbColour, C (0xff2289ba)),
        THEME_ROW (scrollbars[1][1].thumbColour, C (0xffbbbbbb)),
        THEME_ROW (scrollbars[2][0].thumbCornerRadius, 2.55f),
        THEME_ROW (selects[0][1].fillTopColour, C (0xffffffff)),
        THEME_ROW (selects[0][2].fillColour, C (0xffeeeeee)),
        THEME_ROW (selects[0][2].fillGradient, false),
        THEME_ROW (selects[0][1].borderColour, C (0xff888888)),
        THEME_ROW (searchableSelects[0][1].borderColour, C (0xffafafaf)),
        THEME_ROW (textFields[0][0].fontHorizontalScale, 0.85f),
        THEME_ROW (textFields[2][1].height, 16.49f),
        THEME_ROW (textFields[3][0].fontSize, 18.7f),
        THEME_ROW (textFields[1][1].textColour, C (0xff999999)),
        THEME_ROW (colorPickers[0][2].fillTopColour, C (0xff555555)),
        THEME_ROW (colorPickers[0][1].swatchBorderColour, C (0xff2289ba)),
        THEME_ROW (iconPickers[0][0].popupHeight, 187.0f),
        THEME_ROW (knobs[0][1].drawShadow, false),
        THEME_ROW (knobs[1][0].bodyColour, C (0xff777777)),
        THEME_ROW (knobs[1][1].bodyColour, C (0xffbbbbbb)),
        THEME_ROW (knobs[2][1].size, 20.4f),
        THEME_ROW (knobs[3][0].drawArc, true),
        THEME_ROW (knobs[3][1].knobStyle, "RoundedDash"),
        // Plain fields.
        THEME_ROW (name, ""),
        THEME_ROW (themeId, 0),
        THEME_ROW (titleFontSize, 22.1f),
        THEME_ROW (accentColour, C (0xff2289ba)),
        THEME_ROW (pageBoxTextColour, C (0xff8f979b)),
        THEME_ROW (waveformColour, C (0xff3f6d83)),
        THEME_ROW (waveformLineColour, C (0xff5b879c)),
        THEME_ROW (groupButtonActiveColour, C (0xfff14848)),
        THEME_ROW (grays[5], C (0xff555555)),
    };

    // Each row brings its own reader, which is applied to the theme only here. One loop can
    // therefore compare colours, numbers, flags and text alike.
    for (const auto& row : rows)
        EXPECT_EQ (row.read (theme), row.expected) << row.what;
}

TEST (Theme, BaseColourListsAndMapSizes)
{
    Theme theme;

    const juce::Array<juce::Colour> backgrounds { C (0xffd9d9da), C (0xfff1f0ef), C (0xffedeceb), C (0xffe5e4e3),
                                                  C (0xffececec), C (0xff0000ff), C (0xff66aa66), C (0xffaa80aa) };
    // The order matters as well as the colours, because background() picks a level by its position
    // in this list.
    EXPECT_EQ (theme.backgrounds, backgrounds);
    EXPECT_EQ (theme.background (3), C (0xffe5e4e3));
    EXPECT_EQ (theme.background (8), C (0xffd9d9da)) << "out of range gives the first level";
    EXPECT_EQ (theme.background (-1), C (0xffd9d9da));

    ASSERT_EQ (theme.padColours.size(), 53);
    EXPECT_EQ (theme.padColours[0], C (0xffbbbbbb));
    // Starts at 1 because entry 0 is the theme's own 0xffbbbbbb, not the palette's off colour
    // 0xFF444444. From there on, the pad colours follow the palette row by row.
    for (int i = 1; i < 53; ++i)
        EXPECT_EQ (theme.padColours[i], kv::GridColors::colors[(size_t) i].argb) << i;

    // Multiplying by 0x111111 repeats one hex digit in all three channels: 5 gives 0x555555 and 15
    // gives white.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (theme.grays[i].getARGB(), 0xff000000u + (juce::uint32) i * 0x111111u) << i;

    // The sizes are needed beside the spot rows, since reading a missing key inserts a default
    // that may happen to match: the rim colour expected of panel 8 is also the default one. They
    // are taken before the button lookup at the end, so that reading cannot add to the counts.
    EXPECT_EQ (theme.panels.size(), 9u);
    EXPECT_EQ (theme.lists.size(), 5u);
    EXPECT_EQ (theme.scrollableLists.size(), 4u);
    EXPECT_EQ (velmor::test::countRecords (theme.scrollbars), 9);
    EXPECT_EQ (velmor::test::countRecords (theme.selects), 3);
    EXPECT_EQ (velmor::test::countRecords (theme.searchableSelects), 3);
    EXPECT_EQ (velmor::test::countRecords (theme.textFields), 8);
    EXPECT_EQ (velmor::test::countRecords (theme.colorPickers), 3);
    EXPECT_EQ (velmor::test::countRecords (theme.iconPickers), 3);
    EXPECT_EQ (velmor::test::countRecords (theme.knobs), 8);
    EXPECT_EQ (velmor::test::countRecords (theme.buttons), 29 * 5);
    EXPECT_EQ (theme.buttons[0][0], Theme::ButtonProps());
}

// Copies made after variant 0 is complete: a variant shows variant 0's final values but where its
// own table differs.
TEST (Theme, VariantsAreCopiesOfVariantZero)
{
    Theme theme;
    using velmor::test::differingFields;

    // An empty list means that no field differs. The other comparisons name the exact fields in
    // order, so a field added to or dropped from a variant's own table has to be changed here too.
    EXPECT_EQ (differingFields (theme.knobs[1][1], theme.knobs[0][1]), juce::StringArray())
        << "knob variant 1 when off equals variant 0 when off";
    EXPECT_EQ (differingFields (theme.scrollbars[1][2], theme.scrollbars[0][2]),
               juce::StringArray ({ "width", "drawTrack" }));
    EXPECT_EQ (differingFields (theme.textFields[3][0], theme.textFields[0][0]),
               juce::StringArray ({ "font", "height", "paddingX", "fontSize", "drawBackground", "radius" }));
    // Only the two gradient fields differ; the colours of the gradients are still those copied
    // from panel 0.
    EXPECT_EQ (differingFields (theme.panels[2], theme.panels[0]),
               juce::StringArray ({ "faceGradient", "rimGradient" }));
}

// Lookups find or insert, and the inserted default stays; the drop-down fields' field records are
// found without inserting.
TEST (Theme, LookupsInsertDefaultsExceptTheFieldRecordFinds)
{
    Theme theme;

    struct Lookup { const char* what; std::function<bool (Theme&)> check; };
    // The checks run in this order on one theme, and what they insert stays. Within a check, &&
    // works from left to right, so a lookup comes before the size it is meant to change: panel 9
    // takes the count from 9 to 10, and button (29, 3) adds a thirtieth variant holding a single
    // record.
    const Lookup lookups[] = {
        { "panel 4 exists, not a default",   [] (Theme& t) { return t.panels[4].rimWidth == 0.0f; } },
        { "panel 9 is inserted as default",  [] (Theme& t) { return t.panels[9] == Theme::PanelProps()
                                                                     && t.panels[9].rimColour == C (0xffbbbbbb)
                                                                     && t.panels.size() == 10; } },
        { "button (29, 3) is a default",      [] (Theme& t) { return t.buttons[29][3] == Theme::ButtonProps()
                                                                     && t.buttons.size() == 30
                                                                     && t.buttons[29].size() == 1; } },
        { "knob (0, 5) is a default",         [] (Theme& t) { return t.knobs[0][5].size == 25.5f
                                                                     && t.knobs[0].size() == 3; } },
        { "scrollbar 7 is a default",         [] (Theme& t) { return t.scrollbars[7][0].thumbColour == C (0xffcccccc)
                                                                     && t.scrollbars[7][0].padding == 0.0f; } },
        { "select (0, 3) is not inserted",    [] (Theme& t) { return t.selects.find (0, 3) == nullptr
                                                                     && t.selects[0].size() == 3; } },
        { "colour picker (1, 0) is not inserted", [] (Theme& t) { return t.colorPickers.find (1, 0) == nullptr
                                                                         && t.colorPickers.size() == 1; } },
        { "icon picker (0, 2) is found",      [] (Theme& t) { auto* r = t.iconPickers.find (0, 2);
                                                              // Besides being found, the record must be the same
                                                              // object that square brackets give, not a copy of
                                                              // it.
                                                              return r == &t.iconPickers[0][2]
                                                                     && r->fillColour == C (0xff555555); } },
        { "searchable select (0, 1) is found", [] (Theme& t) { auto* r = t.searchableSelects.find (0, 1);
                                                               // The null test comes first so that a failed find is
                                                               // reported as a failed check and is not
                                                               // dereferenced.
                                                               return r != nullptr && r->kind == "SearchableSelect"; } },
    };

    for (const auto& lookup : lookups)
        EXPECT_TRUE (lookup.check (theme)) << lookup.what;

    // Records never move: the address of a record survives later insertions.
    auto* record = &theme.buttons[5][4];
    // Variants 30 to 59 are new at this point, the table above having added only 29, so this makes
    // 30 further insertions. Storage that moved its records when growing would change the address
    // taken before.
    for (int v = 30; v < 60; ++v)
        theme.buttons[v][0].height = (float) v;
    EXPECT_EQ (record, &theme.buttons[5][4]);
}

// Atomic because the handler adds to it on the other thread while the test reads it on the main
// one. At namespace scope the handler can reach it without a capture.
std::atomic<int> offThreadLookups { 0 };

TEST (Theme, LookupOffTheMessageThreadIsReported)
{
    Theme theme;
    // The counter outlives a single run of the test, so it is set back before the handler is
    // installed.
    offThreadLookups = 0;
    // The earlier handler is kept and put back at the end, so that reports from later tests do not
    // go to this counter.
    auto previous = kv::ThemeThreadCheck::setHandler ([] { ++offThreadLookups; });

    theme.buttons[0][0].height = 1.0f;
    EXPECT_EQ (offThreadLookups.load(), 0) << "the test's main thread is the message thread";

    // A find that inserts nothing must be reported as well. Joining before the count is read makes
    // sure the report has arrived, and that the thread is done with the theme it holds by
    // reference.
    std::thread other ([&theme] { (void) theme.panels.find (0); });
    other.join();
    EXPECT_EQ (offThreadLookups.load(), 1);

    kv::ThemeThreadCheck::setHandler (previous);
}

// juce::Colour computes brighter and darker in single precision; the derived table colours rely
// on that (in double precision the blue of accent darker by 0.2 would be 0x9a).
TEST (Theme, DerivedColoursInSinglePrecision)
{
    const C accent (0xff2289ba);
    // Darkening by 0.2 divides each channel by 1.2 and cuts off the fraction: 34, 137 and 186
    // become 28, 114 and 155, which is 0x1c729b.
    const auto d = accent.darker (0.2f);

    EXPECT_EQ (themeValue (d), themeValue (C (0xff1c729b)));
    // Brightening by 2 leaves a third of each channel's distance to 255. For red, 28 is 227 away,
    // a third of that is 75.7, and 255 - 75.7 is cut to 179, or 0xb3.
    EXPECT_EQ (themeValue (d.brighter (2.0f)), themeValue (C (0xffb3d0dd)));
    EXPECT_EQ (themeValue (d.darker (1.0f)), themeValue (C (0xff0e394d)));
    EXPECT_EQ (themeValue (d.brighter (0.15f)), themeValue (C (0xff3984a8)));
    EXPECT_EQ (themeValue (d.darker (0.15f)), themeValue (C (0xff186386)));
    // The channels are cut to whole numbers after each step, so two steps cannot be merged into
    // one factor. Red goes from 34 to 70 and then to 202, or 0xca.
    EXPECT_EQ (themeValue (accent.brighter (0.2f).brighter (2.5f)), themeValue (C (0xffcae2ee)));
    // The float factor lies just below 1 / 1.2. In double precision the product stays under 155
    // and is cut to 154, while in single precision it rounds to 155 before the cut.
    EXPECT_EQ ((int) (186.0 * (double) (1.0f / 1.2f)), 0x9a) << "the product in double precision";

    // In the base theme the derivations read the theme's own fields.
    Theme theme;
    EXPECT_EQ (theme.buttons[0][4].borderColour, d);
    // This is the accent brightened in two steps, the same result as in the chained check above.
    EXPECT_EQ (theme.buttons[8][4].fillColour, C (0xffcae2ee));
    // Gray 15 is white, and brightening leaves white as it is, so the fill stays white.
    EXPECT_EQ (theme.selects[0][1].fillColour, theme.grays[15].brighter (0.5f));
}

} // namespace
