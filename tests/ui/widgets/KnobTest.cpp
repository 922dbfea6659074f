/*
 * Checks a knob's geometry, its mapping between values and positions, its value text and its mouse
 * handling. Positions run from -255 to 255: setValue turns a value into a position without
 * reporting, while a drag changes the position, derives the value from it and calls onChange. The
 * fixture collects those calls, so a test can tell a user's change from one made in code. Fields
 * that affect the layout are assigned first and calcSizes() is called after them.
 */
#include "ui/widgets/Knob.h"

#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using velmor::test::mouseAt;

/** A knob of the default record (a variant no theme fills), 62 x 75. */
struct KnobFixture
{
    KnobFixture (int minValue, int maxValue, int defaultValue, bool logarithmic = false)
    {
        knob.minValue = minValue;
        knob.maxValue = maxValue;
        knob.defaultValue = defaultValue;
        knob.logarithmic = logarithmic;
        knob.calcSizes();
        knob.setBounds (0, 0, 62, 75);
        knob.onChange = [this] (int v) { reports.push_back (v); };
    }

    // Close to the knob's centre at (30.75, 33.75), so a press here takes hold of the knob.
    juce::Point<float> inZone() const { return { 30.0f, 33.0f }; }

    void dragBy (float dx, float dy, juce::Point<float> from)
    {
        // Sends the move first so that the knob knows which zone the pointer is in before the
        // press. The whole distance then arrives in a single drag event, which is why a drag gives
        // one report at most in these tests.
        knob.mouseMove (mouseAt (knob, from));
        knob.mouseDown (mouseAt (knob, from));
        knob.mouseDrag (mouseAt (knob, from + juce::Point<float> (dx, dy), 1, from));
        knob.mouseUp (mouseAt (knob, from + juce::Point<float> (dx, dy), 1, from));
    }

    kv::Knob knob { 95 };
    std::vector<int> reports;
};

TEST (Knob, GeometryOfTheDefaultRecord)
{
    KnobFixture f (0, 200, 100);
    ASSERT_EQ (*f.knob.props, kv::Theme::KnobProps());
    EXPECT_NEAR (f.knob.outlineThickness, 0.541875f, 1e-6f);
    EXPECT_FLOAT_EQ (f.knob.margin, 18.0f);
    EXPECT_FLOAT_EQ (f.knob.topSpace, 3.0f);
    EXPECT_NEAR (f.knob.valueFontHeight, 8.128f, 1e-3f);
    EXPECT_NEAR (f.knob.labelFontHeight, 9.483f, 1e-3f);
    EXPECT_NEAR (f.knob.labelTop, 2.1675f, 1e-5f);
    EXPECT_FLOAT_EQ (f.knob.labelWidth, 62.0f);
    EXPECT_EQ (f.knob.shadow.radius, 1);
    EXPECT_EQ (f.knob.shadow.offset, juce::Point<int> (1, 1));
    EXPECT_EQ (f.knob.dashes.size(), 25);

    // The dashes span the position range: the first and last sit at -255 and +255 around (30.75, 33.75).
    const auto first = f.knob.dashes.getFirst().getBounds().getCentre();
    const auto last = f.knob.dashes.getLast().getBounds().getCentre();
    EXPECT_NEAR (first.y, last.y, 0.05f);
    EXPECT_NEAR ((first.x + last.x) / 2.0f, 30.75f, 0.05f);
    EXPECT_GT (first.y, 33.75f) << "both ends below the centre";
}

TEST (Knob, ScaleNeedsTwoDashes)
{
    // A scale needs both ends, so 1, 0 and negative counts give no dashes at all. Painting
    // afterwards exercises the empty list.
    for (const auto& [count, dashes] : { std::pair { 17, 17 }, std::pair { 2, 2 }, std::pair { 1, 0 }, std::pair { 0, 0 }, std::pair { -3, 0 } })
    {
        KnobFixture f (0, 200, 100);
        f.knob.dashCount = count;
        f.knob.calcSizes();
        EXPECT_EQ (f.knob.dashes.size(), dashes) << count;
        velmor::test::paintToImage (f.knob);
    }
}

TEST (Knob, LinearAndLogarithmicPositions)
{
    KnobFixture linear (0, 200, 100);
    // 100 is half of 0 to 200, and half of the 510 steps above -255 is 0.
    EXPECT_EQ (linear.knob.positionOf (100), 0) << "the middle points straight up";
    EXPECT_EQ (linear.knob.positionOf (0), -255);
    EXPECT_EQ (linear.knob.positionOf (200), 255);

    KnobFixture filter (20, 20000, 1000, true);
    filter.knob.setValue (1000);
    // ln (1000 / 20) / ln (20000 / 20) is about 0.566; times 510, less 255, gives 33.8, which
    // rounds to 34.
    EXPECT_EQ (filter.knob.position, 34);
    EXPECT_TRUE (filter.knob.showValue);
    EXPECT_TRUE (filter.reports.empty()) << "setValue does not report";

    // Going back is not exact: position 34 gives 1002 although 1000 led to it, because
    // neighbouring positions lie about 14 apart here.
    for (const auto& [position, value] : { std::pair { 33, 989 }, std::pair { 34, 1002 }, std::pair { 35, 1016 },
                                            std::pair { -255, 20 }, std::pair { 255, 20000 } })
        EXPECT_EQ (filter.knob.valueOf (position), value) << "position " << position;
}

TEST (Knob, RangesTheMappingCannotUseShowPositionZero)
{
    struct Case { const char* shows; int min, max; bool log; };
    // A logarithmic range needs a minimum above zero, and either kind needs its maximum above its
    // minimum. Otherwise the position stays 0 and valueOf returns the minimum whatever position it
    // is given.
    const Case cases[] = { { "log from 0", 0, 100, true }, { "log from below 0", -10, 100, true },
                           { "log upside down", 200, 20, true }, { "linear empty", 5, 5, false },
                           { "linear upside down", 10, -10, false } };

    for (const auto& c : cases)
    {
        KnobFixture f (c.min, c.max, 0, c.log);
        EXPECT_FALSE (f.knob.hasValidRange()) << c.shows;
        f.knob.setValue (50);
        EXPECT_EQ (f.knob.position, 0) << c.shows;
        EXPECT_EQ (f.knob.valueOf (100), c.min) << c.shows;
        velmor::test::paintToImage (f.knob);
    }

    KnobFixture f (20, 20000, 1000, true);
    // The range itself is valid here; 0 has no logarithm and lies under the minimum, so it takes
    // the lowest position.
    f.knob.setValue (0);
    EXPECT_EQ (f.knob.position, -255) << "0 on a logarithmic knob sits at the bottom of its scale";
}

TEST (Knob, ValueTexts)
{
    KnobFixture f (20, 200000, 1000, true);
    f.knob.kiloFormat = true;
    f.knob.suffix = "Hz";

    // From 1000 up, the text keeps three significant digits, so the decimals shrink as the number
    // grows: 1.50, 12.5, 150. 999 is still written in full.
    for (const auto& [v, text] : { std::pair { 1000, "1.00kHz" }, std::pair { 1500, "1.50kHz" }, std::pair { 12500, "12.5kHz" },
                                   std::pair { 150000, "150kHz" }, std::pair { 440, "440Hz" }, std::pair { 999, "999Hz" } })
        EXPECT_EQ (f.knob.valueText (v), juce::String (text)) << v;

    KnobFixture gain (-12, 12, 0);
    gain.knob.showPlus = true;
    EXPECT_EQ (gain.knob.valueText (12), "+12");
    EXPECT_EQ (gain.knob.valueText (-3), "-3");
    // The plus sign is for values above zero; zero gets no sign.
    EXPECT_EQ (gain.knob.valueText (0), "0");

    // A custom converter replaces the built-in text entirely, including the plus sign that is
    // still switched on.
    gain.knob.valueToText = [] (int v) { return "L" + juce::String (v); };
    EXPECT_EQ (gain.knob.valueText (7), "L7");
}

TEST (Knob, DraggingTurnsOnePositionPerPixel)
{
    KnobFixture f (20, 20000, 1000, true);
    f.knob.setValue (20);
    ASSERT_EQ (f.knob.position, -255);
    // 600 pixels exceed the 510 positions between the two ends.
    f.dragBy (600.0f, 0.0f, f.inZone());
    EXPECT_EQ (f.knob.position, 255) << "stops at the end";
    EXPECT_EQ (f.reports, std::vector<int> { 20000 });

    f.reports.clear();
    f.knob.setValue (20);
    // 140 to the right plus 148 up makes 288, and -255 + 288 = 33, which maps to 989.
    f.dragBy (140.0f, -148.0f, f.inZone());   // right and up both turn clockwise: +288
    EXPECT_EQ (f.knob.position, 33);
    EXPECT_EQ (f.reports, std::vector<int> { 989 });

    f.reports.clear();
    const auto start = f.knob.value;
    f.dragBy (0.0f, 40.0f, { 30.0f, 70.0f });   // starts on the value text, outside the knob zone
    EXPECT_TRUE (f.reports.empty());
    EXPECT_EQ (f.knob.value, start);
}

TEST (Knob, DoubleClickRestoresTheDefault)
{
    KnobFixture f (0, 200, 100);
    EXPECT_FALSE (f.knob.showValue) << "no value text before the first setValue";
    f.knob.setValue (30);
    // The last argument is the click count; the reset happens on the press itself, with no release
    // needed.
    f.knob.mouseDown (mouseAt (f.knob, f.inZone(), 2));
    EXPECT_EQ (f.knob.value, 100);
    // The default of 100 is the middle of 0 to 200, hence position 0.
    EXPECT_EQ (f.knob.position, 0);
    EXPECT_EQ (f.reports, std::vector<int> { 100 });

    f.knob.mouseDown (mouseAt (f.knob, f.inZone(), 3));
    EXPECT_EQ (f.reports.size(), 1u) << "the third click of a triple-click does not reset again";
}

TEST (Knob, SwitchedOffKnobIgnoresTheMouseUntilItsLabelRowIsClicked)
{
    KnobFixture f (20, 20000, 1000, true);
    f.knob.hasSwitch = true;
    f.knob.calcSizes();
    f.knob.setValue (1000);
    int switches = 0;
    f.knob.onSwitch = [&switches] { ++switches; };
    auto& theme = kv::Themes::getInstance().getCurrent();

    f.knob.setOff (true);
    EXPECT_EQ (switches, 0) << "setOff does not report";
    // Compares addresses: the knob points at the theme's second record while off and returns to
    // the first when switched on.
    EXPECT_EQ (f.knob.props, &theme.knobs[95][1]);

    // Tries both ways of changing the value, a drag and a double-click; neither may get through
    // while the knob is off.
    f.dragBy (50.0f, 0.0f, f.inZone());
    f.knob.mouseDown (mouseAt (f.knob, f.inZone(), 2));
    EXPECT_TRUE (f.reports.empty());
    EXPECT_EQ (f.knob.value, 1000);

    const juce::Point<float> labelRow { 20.0f, 4.0f };
    // The move must come before the press, since it sets overSwitch for the label row.
    f.knob.mouseMove (mouseAt (f.knob, labelRow));
    EXPECT_TRUE (f.knob.overSwitch);
    f.knob.mouseDown (mouseAt (f.knob, labelRow));
    EXPECT_FALSE (f.knob.off);
    // A click reports the switch once, unlike the setOff call above.
    EXPECT_EQ (switches, 1);
    EXPECT_EQ (f.knob.props, &theme.knobs[95][0]);
}

} // namespace
