/*
 * Checks the values that the light and dark themes hold once constructed, and how those values
 * relate to the base theme and to each other. Tables of rows read one field at a time through a
 * non-const theme, while the later tests walk whole two-level style maps, variant first and state
 * second, and compare records field by field. Each test builds its own theme objects on the stack,
 * so changed fields and entries added by a lookup end with that test. Map sizes have to be read
 * before unknown keys are looked up, since a lookup can add an entry.
 */
#include "ui/theme/ThemeTestSupport.h"

#include "ui/theme/ThemeDark.h"
#include "ui/theme/ThemeLight.h"
#include "ui/resources/GridColors.h"

#include <gtest/gtest.h>

using kv::Theme;
using C = juce::Colour;
using velmor::test::differingFields;

namespace
{

TEST (ThemeLight, SpotValues)
{
    kv::ThemeLight theme;
    // Both the field and the expected value go through themeValue, so a colour is compared and
    // printed as hex text such as ff1c729b, and a size like 10.2f is widened from float to double
    // on both sides. Write size literals with the f suffix, or the two sides no longer start from
    // the same float.
    const velmor::test::ThemeRow rows[] = {
        THEME_ROW (name, "Light"),
        THEME_ROW (themeId, 1),
        THEME_ROW (padColours[0], C (0xffbbbbbb)),
        THEME_ROW (padColours[52], C (0xff10e9ba)),
        THEME_ROW (textFields[0][0].fontHorizontalScale, 1.0f),
        THEME_ROW (textFields[3][1].fontHorizontalScale, 1.0f),
        THEME_ROW (panels[6].rimColour, C (0xffbbbbbb)),
        THEME_ROW (panels[3].faceColour, C (0xffdddddd)),
        THEME_ROW (knobs[2][0].pointerWidth, 17.0f),
        THEME_ROW (iconGridFilters[0].scrollbarGap, 1.7f),
        // Buttons, derived colours included.
        THEME_ROW (buttons[0][4].borderColour, C (0xff1c729b)),
        THEME_ROW (buttons[0][4].borderTopColour, C (0xffb3d0dd)),
        THEME_ROW (buttons[0][4].borderBottomColour, C (0xff0e394d)),
        THEME_ROW (buttons[1][4].fillColour, C (0xff1c729b)),
        THEME_ROW (buttons[1][4].fillTopColour, C (0xff3984a8)),
        THEME_ROW (buttons[1][4].fillBottomColour, C (0xff186386)),
        THEME_ROW (buttons[1][0].borderTopColour, C (0xffb3d0dd)),
        THEME_ROW (buttons[1][3].borderColour, C (0xffcccccc)),
        THEME_ROW (buttons[19][3].borderBottomColour, C (0xff8b8b8b)),
        THEME_ROW (buttons[19][4].fillBottomColour, C (0xff186386)),
        THEME_ROW (buttons[8][4].fillColour, C (0xffcae2ee)),
        THEME_ROW (buttons[28][4].borderColour, C (0xff1c729b)),
        THEME_ROW (buttons[5][4].spareFlag, true),
        THEME_ROW (buttons[11][2].shadowColour, C (0x28000000)),
        THEME_ROW (buttons[11][0].iconAbove, true),
        THEME_ROW (buttons[12][1].fillColour, C (0xffffffff)),
        THEME_ROW (buttons[15][4].drawBackground, true),
        THEME_ROW (buttons[24][1].textColour, C (0xffe34646)),
        THEME_ROW (buttons[27][0].textColour, C (0xbf494848)),
        THEME_ROW (buttons[28][0].textColour, C (0xb2494848)),
        THEME_ROW (buttons[28][4].height, 10.2f),
        THEME_ROW (buttons[28][2].justification, 36),
        THEME_ROW (buttons[28][2].fillColour, C (0xfff7f7f7)),      // variant 28 keeps variant 0's body fields
        THEME_ROW (buttons[28][3].fillGradient, false),
        THEME_ROW (buttons[28][4].fillTopColour, C (0xff3e98c3)),
        THEME_ROW (buttons[28][4].boldWhenOn, true),
        THEME_ROW (buttons[28][1].marginY, 0.0f),
    };

    // The streamed text is the expression as written in the row, so a failure names the field.
    for (const auto& row : rows)
        EXPECT_EQ (row.read (theme), row.expected) << row.what;

    // Variant 0 in state 0 is the record's own default, so changing a default in ButtonProps
    // changes the light theme's plain button too.
    EXPECT_EQ (theme.buttons[0][0], Theme::ButtonProps());
    // Index 0 is left out because it does not come from the palette; the table above expects
    // 0xffbbbbbb there. From 1 to 52 a pad colour's index is also its palette position.
    for (int i = 1; i < 53; ++i)
        EXPECT_EQ (theme.padColours[i], kv::GridColors::colors[(size_t) i].argb) << i;
}

TEST (ThemeDark, SpotValues)
{
    kv::ThemeDark theme;
    const velmor::test::ThemeRow rows[] = {
        THEME_ROW (name, "Dark"),
        THEME_ROW (themeId, 2),
        THEME_ROW (textColour, C (0xffe0e0e0)),                 // named colour 30
        THEME_ROW (accentColour, C (0xff81cdf4)),               // 34
        THEME_ROW (windowBackgroundColour, C (0xff404144)),     // 44
        THEME_ROW (filterBarColour, C (0xff000000)),            // 84
        THEME_ROW (padColours[0], C (0xff666666)),
        THEME_ROW (padColours[52], C (0xff10e9ba)),
        THEME_ROW (panels[0].faceGradientTop, C (0xff434446)),
        THEME_ROW (panels[8].faceGradientBottom, C (0xff28292b)),
        THEME_ROW (panels[6].faceColour, C (0xff3c3c3c)),
        THEME_ROW (panels[5].faceColour, C (0x00000000)),
        THEME_ROW (panels[1].radius, 0.0f),
        THEME_ROW (dialogs[0].fillColour, C (0xff404144)),
        THEME_ROW (dialogs[0].reserved2, C (0xff404144)),
        THEME_ROW (dialogs[0].titleGradientBottom, C (0xff373737)),
        THEME_ROW (scrollableLists[2].panelVariant, 5),
        THEME_ROW (scrollableLists[3].drawPanel, false),
        THEME_ROW (listFilters[0].searchIconColour, C (0xffefefef)),
        THEME_ROW (iconGridFilters[0].searchBackgroundColour, C (0xff555555)),
        THEME_ROW (colorGrids[0].selectionColour, C (0xffffffff)),
        THEME_ROW (scrollbars[0][2].thumbColour, C (0xff81cdf4)),
        THEME_ROW (scrollbars[2][2].thumbColour, C (0xff81cdf4)),
        THEME_ROW (scrollbars[1][0].trackColour, C (0xff313234)),
        THEME_ROW (selects[0][1].textColour, C (0xffeaeaea)),
        THEME_ROW (searchableSelects[0][2].fillColour, C (0xffeeeeee)),
        THEME_ROW (searchableSelects[0][2].fillTopColour, C (0xff646465)),
        THEME_ROW (textFields[1][1].borderColour, C (0xff888888)),
        THEME_ROW (textFields[0][0].fontHorizontalScale, 1.0f),
        THEME_ROW (textFields[0][0].highlightColour, C (0xff568cbe)),
        THEME_ROW (colorPickers[0][1].swatchBorderColour, C (0xff81cdf4)),
        THEME_ROW (iconPickers[0][2].textColour, C (0xff999999)),
        THEME_ROW (knobs[0][0].bodyInnerColour, C (0xff979798)),
        THEME_ROW (knobs[0][1].bodyColour, C (0xff555555)),
        THEME_ROW (knobs[2][0].pointerWidth, 17.0f),
        THEME_ROW (knobs[1][0].pointerColour, C (0xff444444)),
        // Buttons.
        THEME_ROW (buttons[0][0].fillColour, C (0xff666666)),
        THEME_ROW (buttons[0][0].textColour, C (0xffe0e0e0)),
        THEME_ROW (buttons[0][0].shadowColour, C (0x99000000)),
        THEME_ROW (buttons[0][4].borderTopColour, C (0xffcde2ed)),
        THEME_ROW (buttons[1][2].fillTopColour, C (0xff787878)),
        THEME_ROW (buttons[11][3].borderBottomColour, C (0xff222222)),
        THEME_ROW (buttons[12][0].fillColour, C (0xff404144)),
        THEME_ROW (buttons[12][1].fillColour, C (0xff404144)),
        THEME_ROW (buttons[12][2].fillColour, C (0xff333333)),
        THEME_ROW (buttons[12][4].fillColour, C (0xff404144)),
        THEME_ROW (buttons[15][4].fillColour, C (0xff81cdf4)),
        THEME_ROW (buttons[23][4].fillColour, C (0xff38c071)),
        THEME_ROW (buttons[5][3].textColour, C (0xff888888)),
        THEME_ROW (buttons[8][1].fillColour, C (0xff777777)),
        THEME_ROW (buttons[28][0].textColour, C (0xb2e0e0e0)),
        THEME_ROW (buttons[28][0].drawBackground, false),
        THEME_ROW (buttons[28][4].shadowColour, C (0x99000000)),
    };

    for (const auto& row : rows)
        EXPECT_EQ (row.read (theme), row.expected) << row.what;

    // The comparison covers length and order, so swapping two entries fails even though 0xff404144
    // appears twice.
    const juce::Array<juce::Colour> backgrounds { C (0xff404144), C (0xff313234), C (0xff535455), C (0xff28292b),
                                                  C (0xff404144), C (0xff00ff00), C (0xff66ff66), C (0xff008000) };
    EXPECT_EQ (theme.backgrounds, backgrounds);

    // This visits the records present in the map, whatever their number, so it says nothing about
    // how many knob variants exist.
    for (const auto& knob : theme.knobs)
        for (const auto& state : knob.second)
            EXPECT_EQ (state.second.knobStyle, "RoundedDash");
}

// The dark fills read the theme's own fields as they stand when the tables are built.
TEST (ThemeDark, DerivedValuesFollowTheThemeFields)
{
    // The constructor has already filled the tables once. The fields are changed next and the
    // three fill methods run again, in that order, because a record holds the colour computed at
    // fill time and does not follow a later change of the field.
    kv::ThemeDark theme;
    theme.panelBackgroundColour = C (0xff102030);
    theme.background1Colour = C (0xff808080);
    theme.grays[3] = C (0xff000000);
    theme.initButton();
    theme.fillPanels();
    theme.fillDialogs();

    // With the stock fields, states 0 and 1 of variant 12 both hold 0xff404144, so they look
    // alike. Moving the panel background to 0xff102030 separates them: states 0 and 3 follow the
    // field, states 1 and 2 keep their constants.
    EXPECT_EQ (theme.buttons[12][0].fillColour, C (0xff102030));
    EXPECT_EQ (theme.buttons[12][3].fillColour, C (0xff102030));
    EXPECT_EQ (theme.buttons[12][1].fillColour, C (0xff404144)) << "a constant in the over state";
    EXPECT_EQ (theme.buttons[12][2].fillColour, C (0xff333333));
    // JUCE's brighter divides the distance to white by 1 + amount: for 0x80 that is 255 - 127 /
    // 1.1 = 139.5, cut to 0x8b. Its darker divides the channel itself: 128 / 1.2 = 106.7, cut to
    // 0x6a.
    EXPECT_EQ (theme.panels[0].faceGradientTop, C (0xff808080).brighter (0.1f));
    EXPECT_EQ (theme.panels[3].faceGradientBottom, C (0xff808080).darker (0.2f));
    // The black comes from grays[3], set above: 255 - 255 / 1.05 = 12.1, which is cut to 0x0c in
    // each channel.
    EXPECT_EQ (theme.panels[7].faceColour, C (0xff0c0c0c)) << "black brightened by 0.05";
    EXPECT_EQ (theme.dialogs[0].fillColour, C (0xff102030));
}

TEST (Themes, EveryButtonRecordIsThere)
{
    kv::ThemeLight light;
    kv::ThemeDark dark;

    for (auto* theme : { (Theme*) &light, (Theme*) &dark })
    {
        // The outer size is taken before any indexing, because looking up an absent variant could
        // add it and hide the gap.
        EXPECT_EQ (theme->buttons.size(), 29u);
        for (int v = 0; v < 29; ++v)
        {
            // If the 29 keys were not exactly 0 to 28, some lookup here would meet a variant
            // without its five states and stop the test.
            ASSERT_EQ (theme->buttons[v].size(), 5u) << v;
            for (int s = 0; s < 5; ++s)
                EXPECT_EQ (theme->buttons[v][s].kind, "Button");
        }
    }
}

// A variant starts as variant 0 of the same state; only the fields its table lists differ.
TEST (Themes, UnlistedButtonFieldsEqualVariantZero)
{
    kv::ThemeLight light;
    kv::ThemeDark dark;

    // The expected names must stand in the order in which the record's fields() lists them, since
    // string arrays compare element by element. A field that a variant sets to the same value as
    // variant 0 does not count as different and must not be listed.
    struct Row { Theme* theme; int variant; juce::StringArray fields; };
    const Row rows[] = {
        { &light, 16, { "paddingLeft", "paddingRight", "iconGap" } },
        { &light, 13, { "height", "paddingLeft", "paddingRight", "iconGap", "fontSize", "iconSize",
                        "cornerRadius", "textOffsetY" } },
        { &dark, 13, { "height", "paddingLeft", "paddingRight", "iconGap", "fontSize", "iconSize",
                       "cornerRadius", "textOffsetY" } },
        { &dark, 16, { "paddingLeft", "paddingRight", "iconGap" } },
    };

    for (const auto& row : rows)
        for (int s = 0; s < 5; ++s)
            EXPECT_EQ (differingFields (row.theme->buttons[row.variant][s], row.theme->buttons[0][s]), row.fields)
                << row.theme->name << " variant " << row.variant << " state " << s;

    // Here the exact list is left open: dark variant 1 may differ from variant 0 in any colour
    // except the shadow's, but a changed size, flag or font fails. A state without differences
    // passes as well.
    for (int s = 0; s < 5; ++s)
    {
        const auto changed = differingFields (dark.buttons[1][s], dark.buttons[0][s]);
        for (const auto& field : changed)
            EXPECT_TRUE (field.endsWith ("Colour") && field != "shadowColour") << field;
    }
}

// Walks two style maps side by side, at any depth. A value with size() and begin() is taken for a
// nested map and recursed into; anything else is a record and goes to compare. Both maps are
// non-const because they are indexed with [].
template <typename Map, typename Compare>
void forEachRecordPair (Map& a, Map& b, Compare compare)
{
    // A fatal assertion leaves just this call, not the test that made it. The records skipped that
    // way still show up, as the caller's count then falls short.
    ASSERT_EQ (a.size(), b.size());
    // The keys come from a, so a[key] adds nothing to the map being iterated. If b lacks a key,
    // its lookup yields a default record, and compare then decides on that.
    for (const auto& [key, value] : a)
    {
        if constexpr (requires { value.size(); value.begin(); })
            forEachRecordPair (a[key], b[key], compare);
        else
            compare (value, b[key]);
    }
}

// The light theme carries the base values but for the text fields' horizontal scale.
TEST (ThemeLight, EqualsTheBaseButForTheTextFieldScale)
{
    Theme base;
    kv::ThemeLight light;
    // Counts the record pairs that were really compared, so that empty or shortened maps cannot
    // pass unnoticed.
    int compared = 0;
    auto same = [&compared] (const auto& a, const auto& b) { EXPECT_EQ (a, b); ++compared; };

    forEachRecordPair (base.panels, light.panels, same);
    forEachRecordPair (base.spinners, light.spinners, same);
    forEachRecordPair (base.buttons, light.buttons, same);
    forEachRecordPair (base.scrollbars, light.scrollbars, same);
    forEachRecordPair (base.selects, light.selects, same);
    forEachRecordPair (base.colorGrids, light.colorGrids, same);
    forEachRecordPair (base.colorPickers, light.colorPickers, same);
    forEachRecordPair (base.iconGrids, light.iconGrids, same);
    forEachRecordPair (base.iconGridFilters, light.iconGridFilters, same);
    forEachRecordPair (base.iconPickers, light.iconPickers, same);
    forEachRecordPair (base.knobs, light.knobs, same);
    forEachRecordPair (base.dialogs, light.dialogs, same);
    forEachRecordPair (base.lists, light.lists, same);
    forEachRecordPair (base.scrollableLists, light.scrollableLists, same);
    forEachRecordPair (base.listFilters, light.listFilters, same);
    forEachRecordPair (base.searchableSelects, light.searchableSelects, same);
    forEachRecordPair (base.scrollableIconGrids, light.scrollableIconGrids, same);
    EXPECT_EQ (base.tooltip, light.tooltip);
    // Text fields need their own comparison, since one field is meant to differ. Requiring exactly
    // that name also fails when the scale stops differing or when a second field starts to.
    forEachRecordPair (base.textFields, light.textFields, [&compared] (const auto& a, const auto& b)
    {
        EXPECT_EQ (differingFields (a, b), juce::StringArray ({ "fontHorizontalScale" }));
        EXPECT_EQ (a.fontHorizontalScale, 0.85f);
        EXPECT_EQ (b.fontHorizontalScale, 1.0f);
        ++compared;
    });
    // The terms follow the order of the calls above, with text fields last, and add up to 209. For
    // example, 145 is 29 button variants times 5 states. The tooltip is a single record outside
    // any map and is not counted. Adding a variant or state means changing its term.
    EXPECT_EQ (compared, 9 + 1 + 145 + 9 + 3 + 1 + 3 + 2 + 1 + 3 + 8 + 1 + 5 + 4 + 1 + 3 + 2 + 8);

    EXPECT_EQ (base.padColours, light.padColours);
    EXPECT_EQ (base.backgrounds, light.backgrounds);
    EXPECT_EQ (base.accentColour, light.accentColour);
    EXPECT_EQ (base.sizeScale, light.sizeScale);
}

TEST (Themes, TooltipStaysTheBaseOneAndUndefinedVariantsGiveDefaults)
{
    Theme base;
    kv::ThemeDark dark;
    kv::ThemeLight light;

    EXPECT_EQ (dark.tooltip, base.tooltip);
    EXPECT_EQ (light.tooltip, base.tooltip);
    // Variants here run from 0 to 28, so 29 is the first undefined one. The same holds for panel
    // 9, after 0 to 8.
    EXPECT_EQ (light.buttons[29][2], Theme::ButtonProps());
    EXPECT_EQ (dark.panels[9], Theme::PanelProps());
    EXPECT_EQ (dark.knobs[4][0], Theme::KnobProps());
    // An undefined state of a defined variant gives a default record as well, just like an
    // undefined variant.
    EXPECT_EQ (dark.knobs[0][2], Theme::KnobProps());
    EXPECT_EQ (light.lists[5], Theme::ListProps());
}

} // namespace
