/*
 * Drives the scrollbar and the two list widgets directly, without a window, and checks their
 * geometry and the values they report. Sizes go in first, a size calculation derives thumb and
 * item pitch from them, and selections, wheel moves or mouse events then change an offset that the
 * assertions read back. Theme records are shared state that the tests edit in place, so a record
 * has to be written before a widget sizes itself from it.
 */
#include "ui/widgets/List.h"

#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using velmor::test::mouseAt;

/** A scrollbar of `height` pixels without padding, over content and view of the given sizes. */
struct BarFixture
{
    // The props and the sizes are set before calcSize, which derives the thumb from them. onScroll
    // is connected last, so nothing from the setup lands in reports. It captures this, so a
    // fixture must not be copied or moved.
    BarFixture (float content, float visible, int height = 100)
    {
        auto& p = kv::Themes::getInstance().getCurrent().scrollbars[91][0];
        p.padding = 0.0f;
        bar.props = &p;
        bar.setBounds (0, 0, 8, height);
        bar.contentSize = content;
        bar.visibleSize = visible;
        bar.calcSize();
        bar.onScroll = [this] (float position) { reports.push_back (position); };
    }

    void press (float y)                 { bar.mouseDown (mouseAt (bar, { 4.0f, y })); }
    // Sends only the drag event; fromY travels along as the point of the press. A press on the
    // thumb has to come first, because that is what starts the drag.
    void drag (float fromY, float toY)   { bar.mouseDrag (mouseAt (bar, { 4.0f, toY }, 1, juce::Point<float> (4.0f, fromY))); }

    kv::Scrollbar bar { 91 };
    std::vector<float> reports;
};

TEST (Scrollbar, ThumbIsNeverShorterThanTenPixels)
{
    // In proportion the thumb would be 100 * 100 / 10000 = 1 pixel; the minimum raises it to 10.
    // That leaves 100 - 10 = 90 pixels of travel to cover 10000 - 100 = 9900 of content.
    BarFixture f (10000.0f, 100.0f);
    EXPECT_TRUE (f.bar.scrollable);
    EXPECT_FLOAT_EQ (f.bar.thumbLength, 10.0f);
    EXPECT_FLOAT_EQ (f.bar.thumbTravel, 90.0f);
    EXPECT_FLOAT_EQ (f.bar.maxPosition, 9900.0f);
}

TEST (Scrollbar, ContentThatFitsIgnoresPressesAndFillsTheTrack)
{
    auto& p = kv::Themes::getInstance().getCurrent().scrollbars[92][0];
    p.padding = 2.0f;
    kv::Scrollbar bar (92);
    bar.setBounds (0, 0, 8, 100);
    bar.contentSize = 80.0f;
    bar.visibleSize = 100.0f;
    bar.calcSize();
    int reports = 0;
    bar.onScroll = [&reports] (float) { ++reports; };

    EXPECT_FALSE (bar.scrollable);
    EXPECT_FLOAT_EQ (bar.thumbPosition, 2.0f);
    EXPECT_FLOAT_EQ (bar.thumbLength, 96.0f);

    bar.mouseEnter (mouseAt (bar, { 4.0f, 50.0f }));
    // The press lands on the thumb, which covers 2 to 98, so only the scrollable flag keeps it
    // from starting a drag.
    bar.mouseDown (mouseAt (bar, { 4.0f, 50.0f }));
    bar.mouseDrag (mouseAt (bar, { 4.0f, 90.0f }, 1, juce::Point<float> (4.0f, 50.0f)));
    EXPECT_EQ (reports, 0);
    EXPECT_FALSE (bar.dragging);
    EXPECT_TRUE (bar.over) << "hover is still shown";
}

TEST (Scrollbar, PageClicksStopAtTheEnds)
{
    BarFixture f (1000.0f, 100.0f);   // thumb 10 long
    f.press (5.0f);
    EXPECT_TRUE (f.bar.dragging) << "a press on the thumb starts a drag";
    f.bar.mouseUp (mouseAt (f.bar, { 4.0f, 5.0f }));

    // Above the thumb at the top: nothing to report.
    f.bar.setPosition (0.0f);
    f.bar.thumbPosition = 20.0f;   // a press above a thumb that sits at the top cannot happen; force one
    f.press (10.0f);
    EXPECT_TRUE (f.reports.empty());

    // Position 850 of 900 puts the thumb at 85 to 95, so 99 lies below it. A page is the visible
    // size: 850 + 100 = 950, cut to 900. setPosition itself reports nothing, as the single entry
    // shows.
    f.bar.setPosition (850.0f);
    f.press (99.0f);
    EXPECT_EQ (f.reports, std::vector<float> { 900.0f }) << "the page below stops at maxPosition";
    f.press (99.0f);
    EXPECT_EQ (f.reports.size(), 1u) << "at the end a page click reports nothing";

    f.press (1.0f);
    EXPECT_EQ (f.reports.back(), 800.0f);
}

TEST (Scrollbar, DraggingPastTheEndsPinsTheThumbAndReportsOnce)
{
    BarFixture f (1000.0f, 100.0f);
    // The press takes hold 3 pixels into the thumb, and the drag keeps that distance: a pointer at
    // 50 puts the thumb at 47, which is 900 * 47 / 90 = 470 in content units.
    f.press (3.0f);
    f.drag (3.0f, 50.0f);
    ASSERT_EQ (f.reports.size(), 1u);
    EXPECT_FLOAT_EQ (f.bar.thumbPosition, 47.0f);
    EXPECT_NEAR (f.reports[0], 900.0f * 47.0f / 90.0f, 1e-3f);

    // A pointer at 500 asks for 497, held at 90. The second drag leaves the position unchanged,
    // and only a changed position is reported.
    f.drag (3.0f, 500.0f);
    f.drag (3.0f, 600.0f);
    EXPECT_FLOAT_EQ (f.bar.thumbPosition, f.bar.thumbMax);
    EXPECT_EQ (f.reports.size(), 2u) << "pinned at the bottom: one report";
    EXPECT_FLOAT_EQ (f.reports.back(), 900.0f);

    f.drag (3.0f, -300.0f);
    f.drag (3.0f, -400.0f);
    EXPECT_FLOAT_EQ (f.bar.thumbPosition, f.bar.thumbMin);
    EXPECT_EQ (f.reports.size(), 3u);
    EXPECT_FLOAT_EQ (f.reports.back(), 0.0f);
}

TEST (Scrollbar, ShortTrackWithoutTravelIgnoresDrags)
{
    // A 10-pixel track holds only the 10-pixel thumb: there is no travel to map onto the content.
    BarFixture f (1000.0f, 100.0f, 10);
    EXPECT_TRUE (f.bar.scrollable);
    EXPECT_FLOAT_EQ (f.bar.thumbTravel, 0.0f);

    f.press (5.0f);
    f.drag (5.0f, 8.0f);
    EXPECT_TRUE (f.reports.empty());
    // Turning thumb pixels into a position divides by the travel, here 0; without a guard the
    // result would be infinite or NaN and would stay in the position.
    EXPECT_FALSE (std::isnan (f.bar.position));
    EXPECT_FLOAT_EQ (f.bar.position, 0.0f);
}

/** Records with round numbers: item pitch 20, no padding, no gap, no check icon. */
void addRoundRecords (kv::Theme& theme)
{
    for (int state = 0; state <= 4; ++state)
    {
        auto& b = theme.buttons[90][state];
        b.height = 20.0f;
        b.marginY = 0.0f;
    }

    auto& list = theme.lists[90];
    list.itemVariant = 90;
    list.padding = 0.0f;
    list.checkIcon = false;

    auto& scrollable = theme.scrollableLists[90];
    scrollable.listVariant = 90;
    scrollable.padding = 0.0f;
    scrollable.scrollbarGap = 0.0f;
}

/** A scrollable list of `count` items (values 100 + i) with the round records, `viewHeight` high. */
struct RoundListFixture
{
    // The order matters: the records are written before the paint that takes them, and the items
    // come after it, so that they are built with the inner list's variant. onChange follows last,
    // which keeps the filling out of reports.
    RoundListFixture (int count, int viewHeight)
    {
        addRoundRecords (kv::Themes::getInstance().getCurrent());
        list.setBounds (0, 0, 150, viewHeight);
        velmor::test::paintToImage (list);   // takes its record and the inner list's variant

        for (int i = 0; i < count; ++i)
        {
            list.list.addItem ("Item " + juce::String (i), 100 + i);
            list.calcSizes();
        }

        list.onChange = [this] (int value, juce::String label) { reports.push_back ({ value, label }); };
    }

    kv::ListScrollable list { 90 };
    std::vector<std::pair<int, juce::String>> reports;
};

TEST (List, ItemPitchIsTheButtonHeightWithItsMargins)
{
    auto& theme = kv::Themes::getInstance().getCurrent();
    auto& record = theme.lists[93];
    record.itemVariant = 0;
    record.padding = 1.7f;
    const auto& bp = theme.buttons[0][0];
    ASSERT_FLOAT_EQ (bp.height, 21.25f);
    ASSERT_FLOAT_EQ (bp.marginY, 2.55f);

    kv::List list (93);
    int value = 1;

    for (const auto* label : { "Kick", "Snare", "Hi-Hat Closed", "Hi-Hat Open", "Crash" })
        list.addItem (label, value++);

    // 21.25 + 2 * 2.55 = 26.35 for an item; five of them make 131.75, and the padding of 1.7 at
    // both ends adds 3.4 to give 135.15.
    EXPECT_NEAR (list.itemHeight, 26.35f, 1e-4f);
    EXPECT_NEAR (list.contentHeight, 135.15f, 1e-4f);
    EXPECT_FLOAT_EQ (list.contentWidth, list.items[2]->getComponentWidth() + 3.4f) << "the widest item plus the padding";
}

TEST (List, SelectionReportsOnlyKnownValues)
{
    RoundListFixture f (5, 200);
    auto& inner = f.list.list;
    f.list.selectItem (102, true);
    EXPECT_EQ (inner.selectedValue, 102);
    EXPECT_EQ (inner.selectedLabel, "Item 2");
    EXPECT_TRUE (inner.items[2]->on);
    ASSERT_EQ (f.reports.size(), 1u);

    f.list.selectItem (555, true);
    EXPECT_EQ (inner.selectedValue, 102) << "an unknown value keeps the previous selection";
    EXPECT_EQ (inner.selectedLabel, "Item 2");
    EXPECT_EQ (f.reports.size(), 1u) << "and reports nothing";
    EXPECT_FALSE (inner.items[2]->on) << "no item is highlighted";

    // A click on an item always selects and reports, also when it was selected already.
    velmor::test::click (*inner.items[3], { 5.0f, 5.0f });
    velmor::test::click (*inner.items[3], { 5.0f, 5.0f });
    EXPECT_EQ (f.reports.size(), 3u);
    EXPECT_EQ (f.reports.back(), std::make_pair (103, juce::String ("Item 3")));
}

TEST (ListScrollable, SelectingScrollsTheItemToTheMiddle)
{
    // Twenty items of 20 make 400 pixels in a view of 100, so offsets run from 0 to 300. Item 107
    // ends at 8 * 20 = 160, and 160 - 50 = 110. Item 119 would need 400 - 50 = 350 and item 100
    // would need 20 - 50 = -30; both are clamped.
    RoundListFixture f (20, 100);
    EXPECT_TRUE (f.list.scrollable);
    f.list.selectItem (107, false);
    EXPECT_FLOAT_EQ (f.list.list.scrollOffset, 110.0f) << "the eighth item's bottom edge at y = 50";
    EXPECT_FLOAT_EQ (f.list.offset, 110.0f);
    EXPECT_EQ (f.list.list.items[7]->getBottom(), 50);

    f.list.selectItem (119, false);
    EXPECT_FLOAT_EQ (f.list.list.scrollOffset, 300.0f) << "clamped at the end";
    f.list.selectItem (100, false);
    EXPECT_FLOAT_EQ (f.list.list.scrollOffset, 0.0f) << "clamped at the top";
}

TEST (ListScrollable, ScrollbarNeedsMoreThanOnePixelOfOverflow)
{
    // The content is 5 * 20 = 100 high: a view of 99 hides one pixel and gets no scrollbar, a view
    // of 98 hides two and gets one.
    for (const auto& [viewHeight, shown] : { std::pair { 99, false }, std::pair { 98, true } })
    {
        RoundListFixture f (5, viewHeight);   // content 100
        EXPECT_EQ (f.list.scrollable, shown) << viewHeight;
        EXPECT_EQ (f.list.scrollbar.isVisible(), shown) << viewHeight;
    }
}

TEST (ListScrollable, WheelScrollsFortyPixelsPerUnit)
{
    RoundListFixture f (20, 100);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -1.0f;
    f.list.mouseWheelMove (mouseAt (f.list, { 10.0f, 10.0f }), wheel);
    EXPECT_FLOAT_EQ (f.list.list.scrollOffset, 40.0f);
    EXPECT_FLOAT_EQ (f.list.scrollbar.position, 40.0f);

    wheel.deltaY = -20.0f;
    f.list.mouseWheelMove (mouseAt (f.list, { 10.0f, 10.0f }), wheel);
    EXPECT_FLOAT_EQ (f.list.list.scrollOffset, 300.0f) << "never below the last row";

    wheel.deltaY = 50.0f;
    f.list.mouseWheelMove (mouseAt (f.list, { 10.0f, 10.0f }), wheel);
    EXPECT_FLOAT_EQ (f.list.list.scrollOffset, 0.0f);
}

TEST (ListScrollable, ClearingKeepsTheInnerSelection)
{
    RoundListFixture f (20, 100);
    // Selecting first moves the offset to 110, so the zeros below prove a reset and not just the
    // initial state.
    f.list.selectItem (107, false);
    f.list.clearItems();
    EXPECT_TRUE (f.list.list.items.empty());
    EXPECT_FALSE (f.list.scrollbar.isVisible());
    EXPECT_FLOAT_EQ (f.list.offset, 0.0f);
    EXPECT_FLOAT_EQ (f.list.scrollbar.position, 0.0f);
    EXPECT_EQ (f.list.list.selectedValue, 107);
}

TEST (ListScrollable, ThemeSwitchTakesTheNewRecordButKeepsTheScrollbarWidth)
{
    kv::ListScrollable list (1);
    list.setBounds (0, 0, 120, 60);
    velmor::test::paintToImage (list);
    const auto width = list.scrollbarWidth;

    velmor::test::ScopedTheme light ("Light");
    // Makes the width differ from the one already taken, so that reading it again on the second
    // paint would show. The props pointer does follow the theme.
    light.theme.scrollbars[2][0].width = width + 5.0f;
    velmor::test::paintToImage (list);
    EXPECT_EQ (list.props, &light.theme.scrollableLists[1]);
    EXPECT_FLOAT_EQ (list.scrollbarWidth, width);
    light.theme.scrollbars[2][0].width = width;
}

} // namespace
