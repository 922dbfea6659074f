/*
 * Drives a button by calling its mouse handlers and timer callback directly, with a fake clock in
 * place of real time, so that clicks and repeats can be checked to the millisecond. The base tests
 * follow state, press and hover flags through enter, press, drag and release. The later ones paint
 * into an image or read the layout to check style records, body size, label, natural width and
 * icon choice. Button styles come from the current theme in the shared registry, so records added
 * there outlive the test.
 */
#include "ui/widgets/Button.h"

#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using velmor::test::mouseAt;

// One clock value for all fixtures in the process. A test that checks click times has to set it
// before the press.
juce::uint32 fakeNow = 0;
juce::uint32 fakeClock() { return fakeNow; }

/** A 100 x 30 button that counts its clicks and runs on the fake clock. */
struct ClickFixture
{
    // The click handler captures this, so a fixture must stay where it was built and not be copied
    // or moved.
    ClickFixture()
    {
        button.setBounds (0, 0, 100, 30);
        button.clock = &fakeClock;
        button.onClick = [this] { clickTimes.push_back (fakeNow); };
    }

    void enter()                   { button.mouseEnter (mouseAt (button, inside)); }
    void press()                   { button.mouseDown (mouseAt (button, inside)); }
    void dragTo (juce::Point<float> p) { button.mouseDrag (mouseAt (button, p, 1, inside)); }
    void release (juce::Point<float> p) { button.mouseUp (mouseAt (button, p, 1, inside)); }

    /** Runs the 50 ms repeat ticks from `from` up to and including `to`. */
    void tickUntil (juce::uint32 from, juce::uint32 to)
    {
        // Offsets from the start are compared, not the times, so the loop survives a counter wrap.
        // From 0xffffff32 to 0x2e8 the span is 950 ms, which gives 20 ticks; a plain t <= to would
        // be false at once.
        for (auto t = from; t - from <= to - from; t += 50)
        {
            // The time moves before the callback, because both the button and the click handler
            // read it during the call.
            fakeNow = t;
            button.timerCallback();
        }
    }

    const juce::Point<float> inside { 50.0f, 15.0f };
    const juce::Point<float> outside { 150.0f, 15.0f };
    kv::Button button { 0 };
    std::vector<juce::uint32> clickTimes;
};

TEST (ButtonBase, ClicksFollowPressAndReleaseInside)
{
    struct Case
    {
        const char* shows;
        bool fireOnMouseDown;
        std::vector<juce::Point<float>> dragPath;
        bool releaseInside;
        int clicksAfterPress;
        int clicksAfterRelease;
        // States as the tests below show them: 0 idle, 1 mouse over, 2 pressed, 3 disabled, 4 on.
        int stateAfterRelease;
    };

    const juce::Point<float> in { 50.0f, 15.0f }, out { 150.0f, 15.0f };
    // Both click columns are totals since the start of the case, so "1, 1" means that the release
    // added nothing.
    const Case cases[] = {
        { "press and release inside: one click on release", false, {}, true, 0, 1, 1 },
        { "release outside: no click", false, { out }, false, 0, 0, 0 },
        { "leave and come back before release: one click", false, { out, in }, true, 0, 1, 1 },
        { "fire on press: click on press, none on release inside", true, {}, true, 1, 1, 1 },
        { "fire on press: none on release outside either", true, { out }, false, 1, 1, 0 },
    };

    for (const auto& c : cases)
    {
        // A new fixture for each case, so no click, flag or state carries over.
        ClickFixture f;
        f.button.setFireOnMouseDown (c.fireOnMouseDown);
        f.enter();
        f.press();
        EXPECT_EQ (f.button.state, 2) << c.shows;
        EXPECT_EQ ((int) f.clickTimes.size(), c.clicksAfterPress) << c.shows;

        for (auto p : c.dragPath)
            f.dragTo (p);

        f.release (c.releaseInside ? in : out);
        EXPECT_EQ ((int) f.clickTimes.size(), c.clicksAfterRelease) << c.shows;
        EXPECT_EQ (f.button.state, c.stateAfterRelease) << c.shows;
        EXPECT_FALSE (f.button.isDown) << c.shows;
    }
}

TEST (ButtonBase, DragStatesWhilePressed)
{
    ClickFixture f;
    f.enter();
    EXPECT_EQ (f.button.state, 1);
    f.press();
    f.dragTo (f.outside);
    EXPECT_EQ (f.button.state, 0) << "dragged out while pressed";
    f.dragTo (f.inside);
    EXPECT_EQ (f.button.state, 2) << "back in while pressed";

    // Turned on in the middle of a press: leaving the button now gives 4, where the same drag gave
    // 0 before.
    f.button.setOn (true);
    f.dragTo (f.outside);
    EXPECT_EQ (f.button.state, 4) << "an on button keeps state 4";
}

TEST (ButtonBase, AutoRepeatTimesOnUnsignedMilliseconds)
{
    // The counter wraps in the middle of the second run.
    for (const juce::uint32 start : { 1000u, 0xffffff00u })
    {
        // The second start lies 256 ms before the wrap, so its first repeat, at start + 500, is
        // due at 244 on the wrapped counter.
        ClickFixture f;
        f.button.setAutoRepeat (true, 500, 100);
        fakeNow = start;
        f.enter();
        f.press();
        // Ticks come every 50 ms but repeats every 100, so the ticks at 550, 650 and so on must
        // pass without a click.
        f.tickUntil (start + 50, start + 1000);

        const std::vector<juce::uint32> expected { start + 500, start + 600, start + 700, start + 800, start + 900,
                                                   start + 1000 };
        EXPECT_EQ (f.clickTimes, expected) << "first repeat at 500 ms, then every 100 ms; start " << start;

        f.release (f.inside);
        EXPECT_EQ (f.clickTimes.size(), expected.size() + 1) << "the release inside adds one click";
    }
}

TEST (ButtonBase, DraggingOutStopsRepeatsUntilTheMouseComesBack)
{
    ClickFixture f;
    f.button.setAutoRepeat (true, 500, 100);
    fakeNow = 0;
    f.enter();
    f.press();
    f.tickUntil (50, 300);
    f.dragTo (f.outside);
    // These ticks pass the 500 ms mark with the mouse outside.
    f.tickUntil (350, 800);
    EXPECT_TRUE (f.clickTimes.empty()) << "no repeats while the mouse is outside";

    // The clock stands at 800 here. The delay still counts from the press at 0; had coming back
    // restarted it, the first repeat would be due at 1300.
    f.dragTo (f.inside);
    f.tickUntil (850, 850);
    EXPECT_EQ (f.clickTimes, std::vector<juce::uint32> { 850 }) << "more than 500 ms since the press: fires at the next tick";
}

TEST (ButtonBase, DisabledIgnoresTheMouse)
{
    ClickFixture f;
    f.button.setDisabled (true);
    EXPECT_EQ (f.button.state, 3);

    f.enter();
    f.press();
    f.dragTo (f.outside);
    f.release (f.inside);
    f.button.mouseExit (mouseAt (f.button, f.outside));
    EXPECT_TRUE (f.clickTimes.empty());
    EXPECT_EQ (f.button.state, 3);
    // Entering a disabled button must not set the flags, or enabling it later would bring back a
    // stale hover or press.
    EXPECT_FALSE (f.button.isOver);
    EXPECT_FALSE (f.button.isDown);

    // Turning on and off is not symmetric here: on leaves the disabled state 3 in place, off
    // replaces it with 0. Enabling then gives 0, since no hover was recorded.
    f.button.setOn (true);
    EXPECT_EQ (f.button.state, 3) << "on while disabled";
    f.button.setOn (false);
    EXPECT_EQ (f.button.state, 0) << "off sets state 0 even while disabled";

    f.button.setDisabled (false);
    EXPECT_EQ (f.button.state, 0);
    f.enter();
    EXPECT_EQ (f.button.state, 1);
}

TEST (ButtonBase, ToggleFollowsTheMouse)
{
    ClickFixture f;
    f.button.toggle();
    EXPECT_TRUE (f.button.on);
    EXPECT_EQ (f.button.state, 4);
    // The button stays at 4, but the hover is still recorded, and the next toggle needs it to
    // choose 1 instead of 0.
    f.enter();
    EXPECT_EQ (f.button.state, 4);
    f.button.toggle();
    EXPECT_EQ (f.button.state, 1) << "off with the mouse over it";
}

TEST (ButtonBase, FirstPaintRestylesAndStateChangesTakeTheirRecord)
{
    auto& theme = kv::Themes::getInstance().getCurrent();
    kv::Button button (0);
    button.setBounds (0, 0, 80, 30);
    // The themes have the ids 1 and 2, so 0 differs from both and the first paint has to restyle.
    EXPECT_EQ (button.lastThemeId, 0);

    velmor::test::paintToImage (button);
    EXPECT_EQ (button.lastThemeId, theme.themeId);
    // Pointers are compared: the button refers to the theme's own record and holds no copy, so the
    // theme must outlive it.
    EXPECT_EQ (button.props, &theme.buttons[0][0]);

    button.mouseEnter (mouseAt (button, { 5.0f, 5.0f }));
    EXPECT_EQ (button.props, &theme.buttons[0][1]);

    // The hover state 1 carries over the switch; only the theme it is looked up in changes.
    velmor::test::ScopedTheme light ("Light");
    velmor::test::paintToImage (button);
    EXPECT_EQ (button.props, &light.theme.buttons[0][1]) << "a theme switch restyles at the next paint";
}

TEST (ButtonBase, MissingVariantPaintsWithRecordDefaults)
{
    auto& theme = kv::Themes::getInstance().getCurrent();
    // Looked up with find because indexing with [] could add the record that has to be absent.
    ASSERT_EQ (theme.buttons.find (77), nullptr);

    kv::Button button (77);
    button.setBounds (0, 0, 80, 30);
    velmor::test::paintToImage (button);
    EXPECT_EQ (*button.props, kv::Theme::ButtonProps());
}

// A variant of our own without shadow, so an empty image means nothing was painted.
kv::Theme::ButtonProps& plainRecord (kv::Theme& theme)
{
    // Indexing adds variant 78 to the current theme, where it stays after the test.
    auto& p = theme.buttons[78][0];
    p.shadow = false;
    return p;
}

TEST (Button, BodyIsTheSizeLessTheMarginsAndNeedsOnePixel)
{
    auto& p = plainRecord (kv::Themes::getInstance().getCurrent());

    struct Case { int width, height; bool paintsBody; };
    // The widest and highest whole sizes whose body stays under one pixel.
    const int narrow = (int) std::ceil (2.0f * p.marginX + 1.0f) - 1;
    // With a margin of 1.5, ceil (4.0) - 1 = 3 leaves a body of 0 pixels, and one more leaves
    // exactly 1. With 1.2, ceil (3.4) - 1 = 3 leaves 0.6, still too little.
    const int low = (int) std::ceil (2.0f * p.marginY + 1.0f) - 1;
    const Case cases[] = { { 60, 30, true }, { narrow, 30, false }, { 60, low, false }, { narrow + 1, 30, true } };

    for (const auto& c : cases)
    {
        kv::Button button (78);
        button.setText ("OK");
        button.setBounds (0, 0, c.width, c.height);
        // Checked before any paint, so the body size has to follow from setBounds alone.
        EXPECT_FLOAT_EQ (button.bodyWidth, (float) button.getWidth() - 2.0f * p.marginX);
        EXPECT_FLOAT_EQ (button.bodyHeight, (float) button.getHeight() - 2.0f * p.marginY);

        // The button has a label, so an empty image also shows that the text is left out when the
        // body is too small.
        const auto image = velmor::test::paintToImage (button);
        bool anyPixel = false;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                anyPixel |= image.getPixelAt (x, y).getAlpha() != 0;

        EXPECT_EQ (anyPixel, c.paintsBody) << c.width << " x " << c.height;
    }
}

TEST (Button, LabelFollowsTheSizeAlsoWhenTheStyleWasReadFirst)
{
    // A parent reads the style for its layout before it sets the bounds.
    kv::Button early (21), late (21);
    early.setText ("Apply");
    late.setText ("Apply");
    // After this call the style is up to date, so a later paint has no reason to restyle;
    // setBounds has to place the label itself.
    early.updateThemeIfNeeded();
    early.setBounds (0, 0, 60, 22);
    late.setBounds (0, 0, 60, 22);
    velmor::test::paintToImage (late);

    EXPECT_EQ (early.textBounds, late.textBounds);
    // Two empty rectangles would be equal too, so the label must have a width.
    EXPECT_GT (early.textBounds.getWidth(), 0);

    early.setBounds (0, 0, 90, 22);
    late.setBounds (0, 0, 90, 22);
    EXPECT_EQ (early.textBounds, late.textBounds) << "a later resize moves the label too";
}

TEST (Button, InactiveLabelAndIconUseHalfAlpha)
{
    kv::Button button (0);
    button.setBounds (0, 0, 80, 30);
    velmor::test::paintToImage (button);
    const auto recordColour = button.props->textColour;
    EXPECT_EQ (button.currentTextColour, recordColour);

    button.setActive (false);
    // The alpha is replaced by 0x80, not scaled, and returning to active takes the record's colour
    // again.
    EXPECT_EQ (button.currentTextColour, recordColour.withAlpha ((juce::uint8) 0x80));
    button.setActive (true);
    EXPECT_EQ (button.currentTextColour, recordColour);
}

TEST (Button, NaturalWidthIsLabelPaddingsMarginsAndIcon)
{
    kv::Button button (0);
    // The record is available straight after construction, without a paint.
    const auto& p = *button.props;
    auto& theme = kv::Themes::getInstance().getCurrent();
    const auto font = theme.fontRegular.withHeight (p.fontSize);
    const auto around = p.paddingLeft + p.paddingRight + 2.0f * p.marginX;

    // Without content the width is plain 0; paddings and margins count once there is a label or an
    // icon.
    EXPECT_EQ (button.getComponentWidth(), 0.0f) << "no label, no icon";

    button.setText ("Render");
    const auto label = KvGraphics::getTextWidth ("Render", font);
    // Text widths come as whole pixels, so the sum needs no further rounding for the label.
    EXPECT_EQ (label, std::ceil (label));
    EXPECT_FLOAT_EQ (button.getComponentWidth(), label + around);

    button.setIcon (kv::Icon::save);
    EXPECT_FLOAT_EQ (button.getComponentWidth(), label + around + p.iconSize + p.iconGap);

    // A size set on the button replaces the record's iconSize; the gap still comes from the
    // record.
    button.setIconSize (20.0f);
    EXPECT_FLOAT_EQ (button.getComponentWidth(), label + around + 20.0f + p.iconGap);

    // The gap stays in the sum even with no label beside the icon.
    button.setText ({});
    EXPECT_FLOAT_EQ (button.getComponentWidth(), around + 20.0f + p.iconGap) << "icon without label";
}

TEST (Button, StateIconsFollowTheOnState)
{
    struct Case { const char* shows; kv::Icon icon, onIcon, offIcon; bool on; int painted; };   // 0 icon, 1 on, 2 off, -1 none
    const Case cases[] = {
        { "on with both state icons",     kv::Icon::save, kv::Icon::check, kv::Icon::edit,  true,  1 },
        { "off with both state icons",    kv::Icon::save, kv::Icon::check, kv::Icon::edit,  false, 2 },
        { "only the plain icon, on",      kv::Icon::save, kv::Icon::blank, kv::Icon::blank, true,  0 },
        { "on icon only, off: plain icon", kv::Icon::save, kv::Icon::check, kv::Icon::blank, false, 0 },
        { "no shapes at all",             kv::Icon::blank, kv::Icon::blank, kv::Icon::blank, true, -1 },
    };

    for (const auto& c : cases)
    {
        kv::Button button (0);
        button.setBounds (0, 0, 100, 30);
        button.setIcon (c.icon);
        button.setOnIcon (c.onIcon);
        button.setOffIcon (c.offIcon);
        button.setOn (c.on);
        // Indexed by the painted column. Comparing addresses shows which of the three members was
        // chosen, even if two shapes were equal. The on or off icon wins if it has a shape, then
        // the plain icon, then nothing.
        const juce::Path* paths[] = { &button.iconPath, &button.onIconPath, &button.offIconPath };
        EXPECT_EQ (button.iconToPaint(), c.painted < 0 ? nullptr : paths[c.painted]) << c.shows;
    }
}

} // namespace
