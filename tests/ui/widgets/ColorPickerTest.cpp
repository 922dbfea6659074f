/*
 * Opens a colour picker inside a stub editor and presses cells of its grid, checking layout,
 * selection and what is reported. A click on the field shows the grid in the editor's overlay; a
 * press on a cell then updates field and grid, closes the overlay and calls onChange. The numbers
 * rest on the current theme's colour grid record, whose values are asserted first in the layout
 * test.
 */
#include "ui/widgets/ColorPicker.h"

#include "ui/resources/GridColors.h"
#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using velmor::test::click;
using velmor::test::mouseAt;

/** The palette positions every pad colour picker offers, in order. */
const int offered[] = { 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13, 14, 22, 16, 17, 19 };

/** An editor with a colour picker at (100, 80) filled with `count` cells (the offered colours
    first, then repeats of them). */
struct ColorPickerFixture
{
    // The editor gets the picker, and the fixture keeps a reference to it.
    explicit ColorPickerFixture (int count = 16)
        : picker (editor.place (std::make_unique<kv::ColorPicker>(), { 100, 80, 150, 24 }))
    {
        for (int i = 0; i < count; ++i)
        {
            // Past 16 cells the colours start over, so 40 cells hold repeated values.
            const auto& row = kv::GridColors::colors[(size_t) offered[i % 16]];
            picker.grid.addItem (offered[i % 16], row.argb, row.name);
        }

        picker.onChange = [this] (int value, juce::Colour colour, juce::String name)
        {
            reports.push_back ({ value, name });
            lastColour = colour;
            // Read during the callback, since afterwards it could not be told whether closing came
            // before or after the report.
            overlayVisibleWhenReported = editor.widgetOverlay.isVisible();
        };
    }

    void pressCell (float x, float y)
    {
        picker.grid.mouseMove (mouseAt (picker.grid, { x, y }));
        picker.grid.mouseDown (mouseAt (picker.grid, { x, y }));
    }

    // Declaration order matters: the editor needs the processor, and the picker reference is made
    // by the editor.
    velmor::test::StubProcessor processor;
    velmor::test::OverlayEditor editor { processor };
    kv::ColorPicker& picker;
    std::vector<std::pair<int, juce::String>> reports;
    juce::Colour lastColour;
    // Starts as true, so a callback that does not run cannot look like a closed overlay.
    bool overlayVisibleWhenReported = true;
};

TEST (ColorGrid, RowsAreRoundedUp)
{
    const auto& record = kv::Themes::getInstance().getCurrent().colorGrids[0];
    ASSERT_EQ (record.columns, 4);
    ASSERT_FLOAT_EQ (record.cellWidth, 25.5f);
    ASSERT_FLOAT_EQ (record.cellHeight, 17.0f);
    ASSERT_FLOAT_EQ (record.gap, 2.55f);
    ASSERT_FLOAT_EQ (record.padding, 3.4f);

    for (const auto& [cells, rows] : { std::pair { 16, 4 }, std::pair { 17, 5 }, std::pair { 1, 1 } })
    {
        ColorPickerFixture f (cells);
        EXPECT_EQ (f.picker.grid.rows, rows) << cells;
        // Two paddings, four cells and three gaps: 6.8 + 102 + 7.65 = 116.45. The width stays the
        // same for a single cell, because columns are counted, not filled ones.
        EXPECT_NEAR (f.picker.grid.contentWidth, 116.45f, 1e-3f) << cells;
    }

    ColorPickerFixture f;
    // Four rows: 6.8 + 4 * 17 + 3 * 2.55 = 82.45.
    EXPECT_NEAR (f.picker.grid.contentHeight, 82.45f, 1e-3f);
}

TEST (ColorPicker, OpensTheGridBelowAndReportsAfterClosing)
{
    ColorPickerFixture f;
    EXPECT_FALSE (f.picker.hasValue) << "only background and arrow before a choice";

    click (f.picker, { 10.0f, 10.0f });
    auto& overlay = f.editor.widgetOverlay;
    ASSERT_TRUE (overlay.isVisible());
    EXPECT_NEAR (overlay.contentBounds.getWidth(), 116.45f, 1e-3f);
    EXPECT_NEAR (overlay.contentBounds.getHeight(), 82.45f, 1e-3f);
    // The grid starts at the field's lower edge, 80 + 24 = 104, and its size loses the fractions
    // of 116.45 and 82.45.
    EXPECT_EQ (f.picker.grid.getBounds(), juce::Rectangle<int> (100, 104, 116, 82));

    // The point is (32.45, 4.4); the second cell spans 31.45 to 56.95 across.
    f.pressCell (3.4f + 25.5f + 2.55f + 1.0f, 3.4f + 1.0f);   // second cell: "Golden Tainoi"
    ASSERT_EQ (f.reports.size(), 1u);
    EXPECT_EQ (f.reports[0], std::make_pair (2, juce::String ("Golden Tainoi")));
    EXPECT_EQ (f.lastColour, juce::Colour (0xffffd363));
    EXPECT_FALSE (f.overlayVisibleWhenReported);
    EXPECT_EQ (f.picker.text, "Golden Tainoi");
    EXPECT_EQ (f.picker.swatchColour, juce::Colour (0xffffd363));

    f.pressCell (3.4f + 25.5f + 2.55f + 1.0f, 3.4f + 1.0f);
    EXPECT_EQ (f.reports.size(), 2u) << "the selected cell reports again";
}

TEST (ColorPicker, GapsAndPaddingAreNoCells)
{
    ColorPickerFixture f;
    // In order: the left padding, the gap between columns (28.9 to 31.45) and the gap between rows
    // (20.4 to 22.95).
    for (const auto& [x, y] : { std::pair { 1.0f, 10.0f }, std::pair { 3.4f + 25.5f + 1.0f, 10.0f },
                                std::pair { 10.0f, 3.4f + 17.0f + 1.0f } })
    {
        f.pressCell (x, y);
        EXPECT_EQ (f.picker.grid.hoveredIndex, -1) << x << ", " << y;
    }

    EXPECT_TRUE (f.reports.empty());
    EXPECT_EQ (f.picker.grid.selectedIndex, -1);
}

TEST (ColorPicker, TallGridIsCutAtTheMaximumHeight)
{
    ColorPickerFixture f (40);
    click (f.picker, { 10.0f, 10.0f });
    // Forty cells make ten rows, 6.8 + 170 + 22.95 = 199.75 high, which is cut to 150.
    EXPECT_EQ (f.picker.grid.getHeight(), 150);
}

TEST (ColorPicker, SelectShowsWithoutReporting)
{
    ColorPickerFixture f;
    f.picker.select (22, false);
    EXPECT_TRUE (f.picker.hasValue);
    EXPECT_EQ (f.picker.text, "Coral Red");
    EXPECT_EQ (f.picker.swatchColour, juce::Colour (0xfff44c2f));
    // 22 is a palette position; the grid index is its place among the offered colours, counted
    // from 0.
    EXPECT_EQ (f.picker.grid.selectedIndex, 12);

    // An unknown value clears the grid's selection but leaves the field's value, text and swatch
    // as they were, so the two can disagree afterwards.
    f.picker.select (4, false);   // not offered
    EXPECT_EQ (f.picker.grid.selectedIndex, -1);
    EXPECT_EQ (f.picker.text, "Coral Red") << "the field keeps what it showed";
    EXPECT_EQ (f.picker.value, 22);
    EXPECT_TRUE (f.reports.empty());
}

} // namespace
