/*
 * Drives the drop-down widgets through their own handlers: the filter list alone first, then the
 * plain and searchable selects inside an editor stacked with overlays. The field tests share a
 * fixture that places the field, logs what it reports and samples the overlay at that moment.
 * Clicks are direct calls to the mouse handlers, so no window is needed. Typed searches reach the
 * list through the message queue and are checked only after it has been pumped.
 */
#include "ui/widgets/Select.h"

#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using velmor::test::click;
using velmor::test::mouseAt;

// The last two labels differ in case and share "hat", so a search can tell case folding from exact
// matching. Order matters too: tests that number items 10 + i expect 11 for "Snare" and 12 for
// "Hi-Hat Closed".
const char* const drumLabels[] = { "Kick", "Snare", "Hi-Hat Closed", "hi-hat open" };

juce::StringArray shownLabels (const kv::ListScrollable& list)
{
    juce::StringArray labels;

    // Reads the rows that exist now, not the full set of items, so the result shows what the
    // filter left, in display order.
    for (const auto& item : list.list.items)
        labels.add (item->text);

    return labels;
}

/** An editor with the three overlays and one field of type F at `bounds`. */
template <typename F>
struct FieldFixture
{
    explicit FieldFixture (juce::Rectangle<int> bounds = { 100, 80, 160, 22 })
        : field (editor.place (std::make_unique<F>(), bounds))
    {
        field.onChange = [this] (int value, juce::String label)
        {
            reports.push_back ({ value, label });
            // Sampled inside the callback, because once the click has returned the overlay is
            // closed in either order and the difference is lost.
            overlayVisibleWhenReported = editor.widgetOverlay.isVisible();
        };
    }

    // Declaration order matters: the editor is built on the processor, and the field reference is
    // bound by a call on the editor, so both must be constructed first.
    velmor::test::StubProcessor processor;
    velmor::test::OverlayEditor editor { processor };
    // Only a reference: the editor's content layer holds the field and deletes it in the editor's
    // destructor.
    F& field;
    std::vector<std::pair<int, juce::String>> reports;
    // Starts as true so that a test expecting false also fails when no report arrives.
    bool overlayVisibleWhenReported = true;
};

TEST (ListFilter, FilterIsLowerCaseSubstringWithoutTrimming)
{
    struct Case { const char* search; juce::StringArray shown; };
    // The spaces carry the trimming check: "hat c" matches across the inner space, while " kick"
    // and "kick " match nothing because no label has a space there. "n" finds "Snare" and the end
    // of "hi-hat open".
    const Case cases[] = {
        { "", { "Kick", "Snare", "Hi-Hat Closed", "hi-hat open" } },
        { "HAT", { "Hi-Hat Closed", "hi-hat open" } },
        { "hat c", { "Hi-Hat Closed" } },
        { " kick", {} },
        { "kick ", {} },
        { "n", { "Snare", "hi-hat open" } },
    };

    for (const auto& c : cases)
    {
        kv::ListFilter filter;
        filter.setBounds (0, 0, 200, 160);

        for (const auto* label : drumLabels)
            filter.addItem (label, filter.items.size() + 1);

        filter.rebuildList (c.search);
        EXPECT_EQ (shownLabels (filter.list), c.shown) << "\"" << c.search << "\"";
        // The button follows the search text, not the result: " kick" leaves no rows but still
        // shows it.
        EXPECT_EQ (filter.clearButton.isVisible(), juce::String (c.search).isNotEmpty()) << c.search;
    }
}

TEST (ListFilter, TypingFiltersAndTheClearButtonRestores)
{
    kv::ListFilter filter;
    filter.setBounds (0, 0, 200, 160);

    for (int i = 0; i < 4; ++i)
        filter.addItem (drumLabels[i], i + 1);

    int reports = 0;
    filter.onChange = [&reports] (int, juce::String) { ++reports; };
    filter.list.list.items[2]->onClick();   // choose "Hi-Hat Closed"
    EXPECT_EQ (filter.selectedValue, 3);
    EXPECT_EQ (reports, 1);

    // Each key carries its character as well as its code, since the editor inserts the character.
    for (auto c : juce::String ("zz"))
        filter.searchField.editor.keyPressed (juce::KeyPress ((int) c, 0, c));

    // The editor announces text changes by a posted message, so without this the list would still
    // hold its four rows.
    velmor::test::pumpMessages();
    EXPECT_TRUE (filter.list.list.items.empty()) << "no match";
    EXPECT_FALSE (filter.list.scrollbar.isVisible());
    EXPECT_TRUE (filter.clearButton.isVisible());
    EXPECT_EQ (filter.selectedValue, 3) << "the choice survives being filtered out";

    click (filter.clearButton, { 3.0f, 3.0f });
    // There is no pump after the click, so the list has to be full again by the time the button's
    // handler returns.
    EXPECT_EQ (shownLabels (filter.list).size(), 4);
    EXPECT_FALSE (filter.clearButton.isVisible());
    // The rows were gone in between, so the highlight has to be derived again from the selected
    // value: 3 is the row at index 2.
    EXPECT_TRUE (filter.list.list.items[2]->on) << "the chosen item is highlighted again";
    EXPECT_EQ (reports, 1) << "rebuilding reports nothing";
}

TEST (Select, PickClosesThePopupThenReports)
{
    FieldFixture<kv::Select> f;
    // Values start at 10 so that they never equal a row index; reporting index 1 in place of value
    // 11 would fail.
    for (int i = 0; i < 4; ++i)
        f.field.addItem (drumLabels[i], 10 + i);

    click (f.field, { 20.0f, 10.0f });
    auto& overlay = f.editor.widgetOverlay;
    ASSERT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.content, &f.field.list);
    // The overlay fills the editor from its origin, so the field's coordinates carry over: x stays
    // 100 and y is 80 + 22 = 102.
    EXPECT_EQ (f.field.list.getPosition(), juce::Point<int> (100, 80 + 22)) << "directly below, left-aligned";
    EXPECT_GE (f.field.list.getWidth(), 160) << "at least as wide as the field";

    click (*f.field.list.list.items[1], { 5.0f, 5.0f });
    ASSERT_EQ (f.reports.size(), 1u);
    EXPECT_EQ (f.reports[0], std::make_pair (11, juce::String ("Snare")));
    EXPECT_FALSE (f.overlayVisibleWhenReported) << "closed before the report";
    // Closing detaches the list from the overlay but does not destroy it; the field opens the same
    // list again below.
    EXPECT_EQ (f.field.list.getParentComponent(), nullptr);
    EXPECT_EQ (f.field.text, "Snare");
    EXPECT_EQ (f.field.selectedValue, 11);

    // A click outside the popup closes it without a report.
    click (f.field, { 20.0f, 10.0f });
    overlay.mouseDown (mouseAt (overlay, { 700.0f, 500.0f }));
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (f.reports.size(), 1u);
    EXPECT_EQ (f.field.selectedValue, 11);
}

TEST (Select, SelectingKeepsTheLabelOfAnUnknownValue)
{
    FieldFixture<kv::Select> f;
    for (int i = 0; i < 4; ++i)
        f.field.addItem (drumLabels[i], 10 + i);

    f.field.selectItem (12, false);
    EXPECT_EQ (f.field.text, "Hi-Hat Closed");
    EXPECT_TRUE (f.reports.empty());

    // No item has value 99. The value is taken anyway, and the text stays at the label of 12, the
    // last one found.
    f.field.selectItem (99, false);
    EXPECT_EQ (f.field.selectedValue, 99);
    EXPECT_EQ (f.field.text, "Hi-Hat Closed");

    f.field.selectItem (13, true);
    ASSERT_EQ (f.reports.size(), 1u) << "with notification the choice is reported";
    EXPECT_EQ (f.reports[0].second, "hi-hat open");

    // -1 stands for no selection. The report count stays at 1, so clearing is silent.
    f.field.clearSelection();
    EXPECT_EQ (f.field.selectedValue, -1);
    EXPECT_TRUE (f.field.text.isEmpty());
    EXPECT_EQ (f.reports.size(), 1u);
}

TEST (Select, ReportingFromCodeLeavesAnotherFieldsPopupOpen)
{
    FieldFixture<kv::Select> f;
    auto& other = f.editor.place (std::make_unique<kv::Select>(), { 300, 80, 160, 22 });
    f.field.addItem ("Kick", 1);
    other.addItem ("Snare", 2);
    click (f.field, { 20.0f, 10.0f });   // knows the overlay from now on
    // Opening and closing once leaves the field holding a pointer to an overlay that will next
    // show the other field's list.
    f.editor.widgetOverlay.close();

    click (other, { 20.0f, 10.0f });
    // Choosing an item closes the popup only if the overlay's content is this field's own list;
    // here it is the other's.
    f.field.selectItem (1, true);
    EXPECT_EQ (f.reports.size(), 1u);
    EXPECT_TRUE (f.editor.widgetOverlay.isVisible());
    EXPECT_EQ (f.editor.widgetOverlay.content, &other.list);
}

TEST (Select, WideFieldAndLongListSizeThePopup)
{
    // The field ends at y = 500 + 22 = 522 in a 600 high editor, and 40 rows are enough to reach
    // the height limit and need scrolling.
    FieldFixture<kv::Select> f ({ 50, 500, 300, 22 });
    for (int i = 0; i < 40; ++i)
        f.field.addItem ("Pad " + juce::String (i), i);

    click (f.field, { 20.0f, 10.0f });
    EXPECT_GE (f.field.list.getWidth(), 300);
    EXPECT_EQ (f.field.list.getHeight(), (int) f.field.maxPopupHeight);
    EXPECT_TRUE (f.field.list.scrollable);
    EXPECT_EQ (f.field.list.getY(), 522) << "opens below even where it leaves the editor";
    EXPECT_GT (f.field.list.getBottom(), f.editor.getHeight());
}

TEST (Select, WithoutTheWidgetOverlayNothingOpens)
{
    velmor::test::StubProcessor processor;
    velmor::test::OverlayEditor editor (processor);
    // The field finds its overlay by component ID, so renaming it hides it from the search
    // although it is still a child of the editor.
    editor.widgetOverlay.setComponentID ("SomethingElse");
    auto& field = editor.place (std::make_unique<kv::Select>(), { 10, 10, 120, 22 });
    field.addItem ("Kick", 1);
    click (field, { 20.0f, 10.0f });
    EXPECT_EQ (field.overlay, nullptr);
    EXPECT_FALSE (editor.widgetOverlay.isVisible());
    EXPECT_EQ (field.list.getParentComponent(), nullptr);

    kv::Select loose;   // no editor at all
    loose.setBounds (0, 0, 100, 22);
    click (loose, { 20.0f, 10.0f });
    EXPECT_EQ (loose.overlay, nullptr);
}

TEST (Select, DisabledFieldUsesFieldStateTwo)
{
    FieldFixture<kv::Select> f;
    auto& theme = kv::Themes::getInstance().getCurrent();
    velmor::test::paintToImage (f.field);
    EXPECT_EQ (f.field.fieldProps, theme.selects.find (0, 0));

    f.field.mouseEnter (mouseAt (f.field, { 5.0f, 5.0f }));
    EXPECT_EQ (f.field.fieldState, 1);

    // No mouse exit is sent first, so the field is disabled while still hovered and state 2 has to
    // win over state 1.
    f.field.setDisabled (true);
    velmor::test::paintToImage (f.field);
    EXPECT_EQ (f.field.fieldState, 2);
    ASSERT_NE (theme.selects.find (0, 2), nullptr);
    EXPECT_EQ (f.field.fieldProps, theme.selects.find (0, 2));
    EXPECT_EQ (theme.selects.find (0, 3), nullptr) << "field records are looked up without inserting";
}

TEST (SearchableSelect, ShowsFilteredOutChoicesAndClearsTheSearchOnOpening)
{
    FieldFixture<kv::SearchableSelect> f;
    for (int i = 0; i < 4; ++i)
        f.field.addItem (drumLabels[i], 10 + i);

    click (f.field, { 20.0f, 10.0f });
    auto& filter = f.field.filter;
    ASSERT_TRUE (f.editor.widgetOverlay.isVisible());
    filter.searchField.editor.setText ("snare", true);
    velmor::test::pumpMessages();
    EXPECT_EQ (shownLabels (filter.list), juce::StringArray ({ "Snare" }));

    // After filtering, row 0 is "Snare" with value 11, so the choice must come from the row's item
    // and not from its position.
    click (*filter.list.list.items[0], { 5.0f, 5.0f });
    ASSERT_EQ (f.reports.size(), 1u);
    EXPECT_EQ (f.reports[0], std::make_pair (11, juce::String ("Snare")));
    EXPECT_FALSE (f.overlayVisibleWhenReported);

    // The search is still "snare", so the label for 12 has to come from the full set of items.
    // Unlike the plain select, passing true here does not cause a report.
    f.field.selectItem (12, true);
    EXPECT_EQ (f.field.text, "Hi-Hat Closed") << "the label of an item that is filtered out";
    EXPECT_EQ (f.reports.size(), 1u) << "selectItem never reports";

    click (f.field, { 20.0f, 10.0f });
    EXPECT_TRUE (filter.searchField.editor.getText().isEmpty());
    EXPECT_EQ (shownLabels (filter.list).size(), 4) << "opening shows every item again";
    EXPECT_TRUE (filter.list.list.items[2]->on);
    EXPECT_GE (filter.getHeight(), (int) (filter.searchField.props->height));
}

} // namespace
