/*
 * Checks the icon grid, the searchable popup around it and the picker field that opens the popup.
 * Icons are added by their number in the icon table, the search narrows them, and the grid holds
 * the cells that remain; a press on a cell travels back through the picker, which closes the
 * overlay and then calls onChange. Searches go through the real text editor, so messages must be
 * pumped before the result is read. Mouse events are passed straight to the components, with a
 * move ahead of a press on the grid.
 */
#include "ui/widgets/IconPicker.h"

#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using velmor::test::click;
using velmor::test::mouseAt;

// Reads the cells in grid order, so comparing the result checks the order as well as the
// selection.
std::vector<int> shownIcons (const kv::IconGridFilter& popup)
{
    std::vector<int> values;

    for (const auto& cell : popup.grid.items)
        values.push_back (cell.value);

    return values;
}

std::vector<int> wholeTable()
{
    std::vector<int> rows (kv::allIconsData.size());
    // An icon's value is its row in the table, so the full list is simply 0 up to size - 1.
    std::iota (rows.begin(), rows.end(), 0);
    return rows;
}

/** A popup of 240 x 187 with the given icons added. */
struct PopupFixture
{
    explicit PopupFixture (std::vector<int> icons)
    {
        for (auto i : icons)
            popup.addItem (i);

        popup.setBounds (0, 0, 240, 187);
    }

    void search (const juce::String& text)
    {
        // The change notification arrives as a message; without the pump the grid would still hold
        // the previous result.
        popup.searchField.editor.setText (text, true);
        velmor::test::pumpMessages();
    }

    kv::IconGridFilter popup { 0 };
};

TEST (IconGridFilter, SearchMatchesNamesAndKeywordsInListOrder)
{
    struct Case { const char* query; std::vector<int> shown; };
    // Matches keep the order in which the icons were added, not numeric order: from 314, 3, 2, 48,
    // 49, 1, 200 the query "save" drops the others and leaves 314, 2, 1. The reversed word pair
    // finds nothing, so a query is matched as one phrase.
    const Case cases[] = {
        { "save", { 314, 2, 1 } },
        { "  SAVE  ", { 314, 2, 1 } },          // trimmed, any letter case
        { "file document", { 3, 2 } },          // the two words next to each other in the keywords
        { "document file", {} },
        { "kick", { 48, 49 } },
        { "", { 314, 3, 2, 48, 49, 1, 200 } },
    };

    for (const auto& c : cases)
    {
        PopupFixture f ({ 314, 3, 2, 48, 49, 1, 200 });
        f.search (c.query);
        EXPECT_EQ (shownIcons (f.popup), c.shown) << "\"" << c.query << "\"";
        // The clear button follows the trimmed text: shown for "  SAVE  ", hidden for the empty
        // query.
        EXPECT_EQ (f.popup.clearButton.isVisible(), juce::String (c.query).trim().isNotEmpty()) << c.query;
    }

    PopupFixture f ({ 314, 3, 2 });
    f.search ("save");
    f.search ({});
    EXPECT_EQ (shownIcons (f.popup), (std::vector<int> { 314, 3, 2 })) << "emptying shows the whole list again";
    EXPECT_FALSE (f.popup.clearButton.isVisible());
}

TEST (IconGridFilter, WithoutAddedIconsTheWholeTableIsShown)
{
    PopupFixture f ({});
    EXPECT_EQ (shownIcons (f.popup), wholeTable());
    f.search ("kick");
    // The search covers the table itself here, so it also finds 50 and 51, which the list in the
    // previous test did not include.
    EXPECT_EQ (shownIcons (f.popup), (std::vector<int> { 48, 49, 50, 51 }));
    f.search ("");
    EXPECT_EQ (shownIcons (f.popup), wholeTable());
}

TEST (IconGridFilter, RefusesNumbersOutsideTheIconTable)
{
    kv::IconGridFilter popup (0);
    EXPECT_FALSE (popup.addItem (-1));
    // Valid numbers run from 0 to size - 1, so the size itself is the first one refused at the
    // upper end.
    EXPECT_FALSE (popup.addItem ((int) kv::allIconsData.size()));
    EXPECT_EQ (shownIcons (popup), wholeTable()) << "a refused number does not replace the table";
    // The grid checks the number itself, even when the popup's filter is bypassed.
    EXPECT_FALSE (popup.grid.addItem (5000));
    // The first accepted icon switches the popup from the whole table to the added icons alone.
    EXPECT_TRUE (popup.addItem (7));
    EXPECT_EQ (shownIcons (popup), std::vector<int> { 7 });
}

TEST (IconGrid, SevenIconsInSixColumns)
{
    const auto& record = kv::Themes::getInstance().getCurrent().iconGrids[94];   // defaults
    // The sizes below hold for the default record only, so stop here if the theme fills this
    // variant.
    ASSERT_EQ (record, kv::Theme::IconGridProps());

    kv::IconGrid grid (94);
    for (int i = 1; i <= 7; ++i)
        grid.addItem (i);

    EXPECT_EQ (grid.rows, 2);
    // Two paddings of 6.8, six cells of 27.2 and five gaps of 5.1 make 202.3. In height, two
    // paddings, two cells and one gap make 73.1.
    EXPECT_NEAR (grid.contentWidth, 202.3f, 1e-3f);
    EXPECT_NEAR (grid.contentHeight, 73.1f, 1e-3f);
    EXPECT_EQ (grid.panel.getBounds(), juce::Rectangle<int> (0, 0, 202, 73));
}

TEST (IconGrid, ClicksHitCellsAndNotTheGaps)
{
    kv::IconGrid grid (94);
    grid.setBounds (0, 0, 210, 80);
    for (int i = 1; i <= 7; ++i)
        grid.addItem (i);

    std::vector<int> picks;
    grid.onSelect = [&picks] (int value, juce::Path, juce::String label)
    {
        picks.push_back (value);
        EXPECT_EQ (label, kv::allIconsData[(size_t) value].name);
    };

    const auto pressAt = [&grid] (float x, float y)
    {
        // The move updates the hovered cell before the press, as it would with a real pointer.
        grid.mouseMove (mouseAt (grid, { x, y }));
        grid.mouseDown (mouseAt (grid, { x, y }));
    };

    // x = 42.1, just inside the second cell, which starts at 39.1. Its index is 1 while its value
    // is 2, because the icons added start at 1.
    pressAt (6.8f + 27.2f + 5.1f + 3.0f, 10.0f);   // second cell
    EXPECT_EQ (grid.selectedIndex, 1);
    EXPECT_EQ (picks, std::vector<int> { 2 });

    // x = 36.0 lies between the first cell's end at 34.0 and the second cell's start at 39.1.
    pressAt (6.8f + 27.2f + 2.0f, 10.0f);   // the gap after the first cell
    EXPECT_EQ (grid.hoveredIndex, -1);
    EXPECT_EQ (grid.selectedIndex, -1) << "a click in the gap clears the selection";
    EXPECT_EQ (picks.size(), 1u) << "and picks nothing";

    // y = 40.1 is past the second row's start at 39.1, so this is the seventh icon.
    pressAt (10.0f, 6.8f + 27.2f + 5.1f + 1.0f);   // first cell of the second row
    EXPECT_EQ (picks.back(), 7);
}

/** An editor with an icon picker at `bounds` holding icons 1 to 60. */
struct IconPickerFixture
{
    explicit IconPickerFixture (juce::Rectangle<int> bounds = { 100, 80, 180, 24 })
        : picker (editor.place (std::make_unique<kv::IconPicker>(), bounds))
    {
        for (int i = 1; i <= 60; ++i)
            picker.popup.addItem (i);

        picker.onChange = [this] (int value, juce::Path, juce::String label)
        {
            reports.push_back ({ value, label });
            // Captured inside the callback, because the order of closing and reporting cannot be
            // seen afterwards.
            overlayVisibleWhenReported = editor.widgetOverlay.isVisible();
        };
    }

    // Members are initialised in this order, so the editor already exists when the picker is
    // placed in it. The picker is a reference because the editor owns it.
    velmor::test::StubProcessor processor;
    velmor::test::OverlayEditor editor { processor };
    kv::IconPicker& picker;
    std::vector<std::pair<int, juce::String>> reports;
    // Starts as true, so a callback that never runs cannot pass for one that ran after closing.
    bool overlayVisibleWhenReported = true;
};

TEST (IconPicker, PickClosesThenReports)
{
    IconPickerFixture f;
    click (f.picker, { 10.0f, 10.0f });
    auto& overlay = f.editor.widgetOverlay;
    ASSERT_TRUE (overlay.isVisible());
    const auto& record = *f.picker.props;
    // The field sits at y = 80 and is 24 high, which puts the popup's top at 104.
    EXPECT_EQ (f.picker.popup.getBounds().getPosition(), juce::Point<int> (100, 104)) << "below, left edges aligned";
    EXPECT_EQ (f.picker.popup.getHeight(), kv::roundHalfAway (record.popupHeight));

    auto& grid = f.picker.popup.grid;
    grid.mouseMove (mouseAt (grid, { 12.0f, 12.0f }));
    grid.mouseDown (mouseAt (grid, { 12.0f, 12.0f }));
    ASSERT_EQ (f.reports.size(), 1u);
    EXPECT_EQ (f.reports[0], std::make_pair (1, juce::String ("Save")));
    EXPECT_FALSE (f.overlayVisibleWhenReported);
    EXPECT_TRUE (f.picker.hasValue);
    EXPECT_EQ (f.picker.text, "Save");
    EXPECT_FALSE (f.picker.selectedPath.isEmpty());
}

TEST (IconPicker, SelectShowsWithoutReporting)
{
    IconPickerFixture f;
    f.picker.select (3, false);
    EXPECT_TRUE (f.picker.hasValue);
    EXPECT_EQ (f.picker.text, "New");
    EXPECT_FALSE (f.picker.selectedPath.isEmpty());

    f.picker.select (-1, false);
    EXPECT_FALSE (f.picker.hasValue);
    EXPECT_TRUE (f.picker.text.isEmpty());
    EXPECT_TRUE (f.picker.selectedPath.isEmpty());

    // 250 is within the table but was never added, so the picker has a value with no text or path
    // to show. hasValue alone tells this apart from the cleared state above.
    f.picker.select (250, false);   // not among the added icons
    EXPECT_TRUE (f.picker.hasValue) << "an empty icon box";
    EXPECT_TRUE (f.picker.text.isEmpty());
    EXPECT_TRUE (f.picker.selectedPath.isEmpty());
    EXPECT_TRUE (f.reports.empty());
}

TEST (IconPicker, PopupIsPushedInsideTheEditor)
{
    struct Case { const char* shows; juce::Rectangle<int> field; };
    // The first field ends at y = 584 in an editor 600 high, which leaves 16 pixels below it; the
    // second ends at x = 790 of 800.
    const Case cases[] = { { "near the bottom: still below, pushed up", { 100, 560, 180, 24 } },
                           { "near the right edge: pushed left", { 700, 80, 90, 24 } } };

    for (const auto& c : cases)
    {
        IconPickerFixture f (c.field);
        click (f.picker, { 10.0f, 10.0f });
        const auto popup = f.picker.popup.getBounds();
        EXPECT_TRUE (f.editor.getLocalBounds().contains (popup)) << c.shows;
        EXPECT_LE (popup.getWidth(), 250) << c.shows;
    }
}

TEST (IconPicker, WheelScrollsFortyPixelsAndReopeningKeepsTheSearch)
{
    IconPickerFixture f;
    click (f.picker, { 10.0f, 10.0f });
    auto& popup = f.picker.popup;
    // The wheel checks need content taller than the grid, so there is no point in going on without
    // a scrollbar.
    ASSERT_TRUE (popup.needsScrollbar);
    EXPECT_FLOAT_EQ (popup.scrollPosition, -1.0f) << "nothing selected to centre";

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -1.0f;
    popup.mouseWheelMove (mouseAt (popup, { 50.0f, 100.0f }), wheel);
    EXPECT_FLOAT_EQ (popup.grid.scrollOffset, 40.0f);
    EXPECT_FLOAT_EQ (popup.scrollbar.position, 40.0f);

    // At 40 pixels a unit this asks for 4000 more, so the offset has to stop at the content height
    // less the visible height.
    wheel.deltaY = -100.0f;
    popup.mouseWheelMove (mouseAt (popup, { 50.0f, 100.0f }), wheel);
    EXPECT_FLOAT_EQ (popup.grid.scrollOffset, popup.contentHeight - (float) popup.grid.getHeight()) << "not below the last row";

    popup.searchField.editor.setText ("save", true);
    velmor::test::pumpMessages();
    EXPECT_FLOAT_EQ (popup.grid.scrollOffset, 0.0f) << "a new search starts at the top";
    // A press on the overlay outside the popup closes it.
    f.editor.widgetOverlay.mouseDown (mouseAt (f.editor.widgetOverlay, { 5.0f, 5.0f }));
    EXPECT_FALSE (f.editor.widgetOverlay.isVisible());

    click (f.picker, { 10.0f, 10.0f });
    EXPECT_EQ (popup.searchField.editor.getText(), "save");
    // The filter survives along with the text. 314 matches "save" too, but this picker holds only
    // icons 1 to 60.
    EXPECT_EQ (shownIcons (popup), (std::vector<int> { 1, 2 }));

    popup.resetFilter (false);
    EXPECT_EQ (shownIcons (popup).size(), 60u);
}

TEST (IconPicker, SetInViewWithoutSelectionLeavesTheScrollbar)
{
    IconPickerFixture f;
    click (f.picker, { 10.0f, 10.0f });
    auto& popup = f.picker.popup;
    popup.scrollbar.setPosition (30.0f);
    // -1 means there is no selection to bring into view. calcSizes() must then leave the bar
    // alone, so the 30 set by hand is still there afterwards.
    EXPECT_FLOAT_EQ (popup.grid.setInView (0), -1.0f);
    popup.scrollPosition = -1.0f;
    popup.calcSizes();
    EXPECT_FLOAT_EQ (popup.scrollbar.position, 30.0f);

    // Icon 60 is the last one added, so centring its row needs an offset above zero.
    f.picker.select (60, false);
    EXPECT_GT (popup.scrollPosition, 0.0f) << "the selected row is centred";
}

} // namespace
