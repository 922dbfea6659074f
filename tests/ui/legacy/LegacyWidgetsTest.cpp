/*
 * Checks the geometry, state changes, callbacks and painting of the old widgets without opening a
 * window. Mouse events are built by hand and passed straight to the handlers, and painting goes
 * into images whose pixels are then compared. Most widgets here take their style from a ThemesOld
 * object, and their sizes and items are set before the layout is read. Steps within a test build
 * on the state left by the earlier ones, so their order matters. One test runs the message loop,
 * because the focus guard it checks ends on a timer.
 */
#include "ui/legacy/LegacyLookAndFeels.h"
#include "ui/legacy/MyButtons.h"
#include "ui/legacy/MyColourPicker.h"
#include "ui/legacy/MyCombos.h"
#include "ui/legacy/MyIconPicker.h"
#include "ui/legacy/MyModal.h"
#include "ui/legacy/SpinnerWheel.h"
#include "ui/resources/Fonts.h"
#include "ui/resources/Mui.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// The down argument is the point where the press began, from which a drag distance is measured: y
// 60 with down at y 50 is a drag of 10. Left out, it is (0, 0), which is enough for handlers that
// look at the position alone.
juce::MouseEvent mouseAt (juce::Component& c, float x, float y, juce::Point<float> down = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), { x, y }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
             now, down, now, 1, false };
}

juce::MouseWheelDetails wheel (float deltaY)
{
    return { 0.0f, deltaY, false, false, false };
}

// Counts exact matches only, so pixels blended by antialiasing at an edge are left out. The right
// and bottom limits of the area are exclusive.
int countColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y) == colour ? 1 : 0;
    return n;
}

TEST (ThemesOld, spotValuesAndCompositesAreCopies)
{
    ThemesOld a, b;

    EXPECT_FLOAT_EQ (a.modalButton.fontSize, 15.4f);
    EXPECT_EQ (a.modalButton.height, 24);
    EXPECT_EQ (a.modalButton.normal.fill, juce::Colour (0xff323e44u));
    EXPECT_EQ (a.list.itemHeight, 28);
    EXPECT_EQ (a.list3.itemHeight, 32);
    EXPECT_EQ (a.scrollbar.width, 12);
    EXPECT_EQ (a.scrollbar.minThumbLength, 30);
    EXPECT_EQ (a.colourPicker.width, 49);
    EXPECT_EQ (a.colourPicker.height, 24);
    EXPECT_EQ (a.colourGrid.itemHeight, 22);
    EXPECT_EQ (a.combo.normal.border, juce::Colour (0x00000000u)) << "transparent, not missing";
    EXPECT_EQ (a.list.checkGlyph, juce::String (kv::Mui::_check));
    EXPECT_EQ (a.combo2.arrowGlyph, juce::String (kv::Mui::_arrow_drop_down));
    // Compares typeface pointers, so the font must use the shared typeface object and not an equal
    // one loaded again.
    EXPECT_EQ (a.combo.font.getTypefacePtr(), kv::Fonts::typefaceRobotoMonoSemiBold.get());
    // The typeface reports a family name that differs from the name of the variable holding it.
    EXPECT_EQ (a.combo.font.getTypefaceName(), "JetBrains Mono");

    // Composites hold copies of the members they are made from.
    EXPECT_EQ (a.combo.list.itemHeight, a.list.itemHeight);
    EXPECT_EQ (a.combo.list.itemSelected, a.list.itemSelected);
    // combo2 takes its rows from list3, 32 high, while combo takes them from list, 28 high.
    EXPECT_EQ (a.combo2.list.itemHeight, a.list3.itemHeight);
    EXPECT_EQ (a.comboGrid.grid.backgroundColour, a.gridList.backgroundColour);
    EXPECT_EQ (a.comboGrid2.grid.backgroundColour, a.gridList2.backgroundColour);
    // The first list is the scrollable list and the second is the plain list inside it, whose
    // colours come from list2.
    EXPECT_EQ (a.scrollableCombo.list.list.itemNormal, a.list2.itemNormal);
    EXPECT_EQ (a.iconPicker.grid.grid.itemSelected, a.iconGrid2.itemSelected);
    EXPECT_EQ (a.iconPicker.grid.scrollbar.normal, a.scrollbar.normal);
    EXPECT_EQ (a.colourPicker.grid.itemHeight, a.colourGrid.itemHeight);
    EXPECT_EQ (a.scrollableCombo.normal, a.combo.normal);
    EXPECT_EQ (a.colourCombo.disabled, a.combo2.disabled);

    // Two holders always hold the same values.
    EXPECT_EQ (a.iconButton.active, b.iconButton.active);
    EXPECT_EQ (a.scrollbar2.dragging, b.scrollbar2.dragging);
}

TEST (Shapes, roundedCornersAreQuadraticsAndBordersStayInside)
{
    // A corner of radius 10: the curve's midpoint lies 2.5 in from the corner on both axes.
    const auto path = Shapes::customRoundedPath (0, 0, 100, 50, 10, false, true, false, false);
    int quadratics = 0;

    for (juce::Path::Iterator it (path); it.next();)
    {
        if (it.elementType != juce::Path::Iterator::quadraticTo)
            continue;

        ++quadratics;
        // The iterator gives a curve's control and end points but not its start, so the start is
        // written out: the top edge stops 10 short of the corner at x 100. At the halfway point a
        // quadratic weighs start, control and end by 1/4, 1/2 and 1/4, so x is 22.5 + 50 + 25 =
        // 97.5 and y is 0 + 0 + 2.5.
        const juce::Point<float> start (90, 0), control (it.x1, it.y1), end (it.x2, it.y2);
        const auto mid = start * 0.25f + control * 0.5f + end * 0.25f;
        EXPECT_FLOAT_EQ (mid.x, 97.5f);
        EXPECT_FLOAT_EQ (mid.y, 2.5f);
    }
    EXPECT_EQ (quadratics, 1) << "only the flagged corner is curved";

    juce::Image image (juce::Image::ARGB, 40, 30, true);
    {
        juce::Graphics g (image);
        // The rectangle covers columns 10 to 29. An outline centred on the edge would spill half a
        // pixel to either side and blend the colours, so the checks want pure red at 10 and 29 and
        // nothing at 9 and 30. Row 15 is halfway down, clear of the rounded corners.
        Shapes::standardRect (g, 10, 10, 20, 10, 1.0f, 3.0f, juce::Colours::blue, juce::Colours::red);
    }
    EXPECT_EQ (image.getPixelAt (10, 15), juce::Colours::red) << "the outline's outer edge lies on the rectangle";
    EXPECT_EQ (image.getPixelAt (9, 15).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (29, 15), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (30, 15).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 15), juce::Colours::blue);
}

TEST (LegacyButtons, pressDragAndReleaseAndTheLookTheyGive)
{
    ThemesOld old;
    MyButton button (old.button, "Go", 5, 6, 80);
    // The caller gives only the position and the width; the height of 26 comes from the style.
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (5, 6, 80, 26));

    int clicks = 0, downs = 0;
    button.onClick = [&] { ++clicks; };
    button.onMouseDown = [&] { ++downs; };

    struct Step
    {
        const char* shows;
        // A plain function pointer, so the lambdas in the table cannot capture and must work
        // through the button they are given.
        void (*act) (MyButton&, juce::MouseEvent);
        // clicks and downs are running totals since the start of the table, not counts for one
        // step.
        int clicks, downs, look; // look: 0 normal, 1 hover, 2 active, 3 disabled
    };

    // The rows run in order on one button. The exit in the third row clears the hover while the
    // press holds the active look, which is why the release in the fourth gives the normal look
    // and not hover.
    const std::vector<Step> steps {
        { "enter shows hover", [] (MyButton& b, juce::MouseEvent e) { b.mouseEnter (e); }, 0, 0, 1 },
        { "press shows active", [] (MyButton& b, juce::MouseEvent e) { b.mouseDown (e); }, 0, 1, 2 },
        { "dragging off leaves it pressed", [] (MyButton& b, juce::MouseEvent e) { b.mouseExit (e); }, 0, 1, 2 },
        { "release off the button still clicks", [] (MyButton& b, juce::MouseEvent e) { b.mouseUp (e); }, 1, 1, 0 },
        { "selected shows active without the mouse", [] (MyButton& b, juce::MouseEvent) { b.selected = true; }, 1, 1, 2 },
        { "disabled wins over selected", [] (MyButton& b, juce::MouseEvent) { b.setDisabled (true); }, 1, 1, 3 },
        { "disabled ignores enter", [] (MyButton& b, juce::MouseEvent e) { b.mouseEnter (e); }, 1, 1, 3 },
        { "disabled ignores press", [] (MyButton& b, juce::MouseEvent e) { b.mouseDown (e); }, 1, 1, 3 },
        { "disabled ignores release", [] (MyButton& b, juce::MouseEvent e) { b.mouseUp (e); }, 1, 1, 3 },
        { "enabled again, not hovered until the pointer enters",
          [] (MyButton& b, juce::MouseEvent) { b.setDisabled (false); b.selected = false; }, 1, 1, 0 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.shows);
        // The same event serves each step. Its x of 120 lies beyond the button's width of 80,
        // which makes the release in the table one that happens off the button.
        step.act (button, mouseAt (button, 120.0f, 3.0f));
        EXPECT_EQ (clicks, step.clicks);
        EXPECT_EQ (downs, step.downs);
        EXPECT_EQ (button.lookIndex(), step.look);
    }

    MyIconButton narrow (old.iconButton, kv::Mui::_play_arrow, "Play", 0, 0, 10);
    juce::Image image (juce::Image::ARGB, 10, 24, true);
    juce::Graphics g (image);
    narrow.paint (g); // a label rectangle of width 0 draws nothing and does not fail
}

TEST (LegacyModal, buttonPlacementAndTitle)
{
    // A lone Close starts at 225 - 55 = 170. With an action, Close starts at 225 + 5 = 230 and the
    // action button at 225 - 5 - 110 = 110. Both sit at y 400 + 3 = 403.
    struct Case
    {
        const char* shows;
        bool hasAction;
        juce::Rectangle<int> close, action;
    };

    // Panel (0, 0, 450, 400): centreX 225, buttons 3 below the panel, 110 wide, 24 high.
    for (const auto& c : { Case { "a lone Close is centred", false, { 170, 403, 110, 24 }, {} },
                           Case { "with an action, 10 apart around the centre", true, { 230, 403, 110, 24 }, { 110, 403, 110, 24 } } })
    {
        SCOPED_TRACE (c.shows);
        MyModal modal;
        // Set before initAction, which reads it to place Close and to decide whether the action
        // button is added to the panel.
        modal.hasAction = c.hasAction;
        modal.initAction();

        EXPECT_EQ (modal.closeButton.getBounds(), c.close);
        EXPECT_TRUE (modal.closeButton.isVisible());
        EXPECT_EQ (modal.actionButton.getParentComponent() != nullptr, c.hasAction);
        if (c.hasAction)
        {
            EXPECT_EQ (modal.actionButton.getBounds(), c.action);
        }
    }

    // Counts calls to the overridden close, to show that the handler set up by initAction goes
    // through the virtual method.
    struct Dialog : MyModal
    {
        int closes = 0;
        void close() override { ++closes; }
    } dialog;
    dialog.initAction();
    dialog.closeButton.mouseDown (mouseAt (dialog.closeButton, 1, 1));
    dialog.closeButton.mouseUp (mouseAt (dialog.closeButton, 1, 1));
    EXPECT_EQ (dialog.closes, 1) << "Close calls the dialog's own close";

    // Paints a modal with the given title and returns the strip of 22 rows from y 6 to 27, just
    // above the panel's top at 30 and as wide as the panel. The title is drawn in this strip.
    auto titleArea = [] (const juce::String& title) {
        MyModal modal;
        modal.panelX = 10;
        modal.panelY = 30;
        modal.panelWidth = 200;
        modal.panelHeight = 60;
        modal.areaWidth = 230;
        modal.areaHeight = 130;
        modal.title = title;
        juce::Image image (juce::Image::ARGB, 230, 130, true);
        juce::Graphics g (image);
        modal.paintModal (g);
        return image.getClippedImage ({ 10, 6, 200, 22 }).createCopy();
    };

    const auto empty = titleArea ({});
    EXPECT_EQ (countColour (empty, empty.getBounds(), juce::Colour (0xff5c666bu)), 200 * 22) << "no title, only the frame";

    const auto titled = titleArea ("Load Beat");
    // Glyph edges are blended, so the number of pure title pixels depends on how the font is
    // rendered; the check asks for more than 20 and not for an exact count.
    EXPECT_GT (countColour (titled, titled.getBounds(), juce::Colour (0xff1c2326u)), 20) << "title in its colour";
    EXPECT_LT (countColour (titled, titled.getBounds(), juce::Colour (0xff5c666bu)), 200 * 22);
}

TEST (LegacyLists, pagesRowsScrollRangeAndWheel)
{
    ThemesOld old;

    MyScrollbar bar (old.scrollbar, 0, 0, 0);
    bar.setSize (0, 0, 100);
    // The ratio gives 100 / 400 of the bar's 100 pixels, which is 25 and is raised to the minimum
    // of 30. That leaves the thumb 100 - 30 = 70 to travel.
    bar.setContentHeight (400);
    EXPECT_EQ (bar.thumbLength, 30) << "25 by ratio, held at the minimum";
    EXPECT_EQ (bar.thumbTravel, 70);
    // The thumb now covers y 40 to 69, so the presses at 10, 90 and 50 fall above it, below it and
    // on it. A page is the bar's height, 100.
    bar.thumbPosition = 40;
    std::vector<int> steps;
    bar.onScroll = [&] (int step) { steps.push_back (step); };
    bar.mouseDown (mouseAt (bar, 5, 10));
    bar.mouseDown (mouseAt (bar, 5, 90));
    bar.mouseDown (mouseAt (bar, 5, 50));
    EXPECT_EQ (steps, (std::vector<int> { -100, 100 })) << "page up, page down, then the thumb";
    EXPECT_TRUE (bar.dragging);
    // The drag is scaled by content over bar height, 10 x 400 / 100 = 40. Scaling by the hidden
    // content over the thumb's travel, 300 / 70, would give about 43.
    bar.mouseDrag (mouseAt (bar, 5, 60, { 5, 50 }));
    EXPECT_EQ (steps.back(), 40) << "10 pixels of thumb are 40 of content";
    // y 120 is past the bar's height of 100. No step is reported, and lastDragDistance keeps the
    // 10 of the last accepted drag.
    bar.mouseDrag (mouseAt (bar, 5, 120, { 5, 50 }));
    EXPECT_EQ (steps.size(), 3u) << "a pointer outside the bar is ignored";
    EXPECT_EQ (bar.lastDragDistance, 10);

    MyList list (old.list);
    list.setSize (0, 0, 120);
    int reported = -1;
    list.onChange = [&] (int value) { reported = value; };
    EXPECT_EQ (list.rowAt (5), -1) << "an empty list hovers nothing";
    list.mouseDown (mouseAt (list, 5, 5));
    EXPECT_EQ (reported, -1);
    for (int i = 0; i < 3; ++i)
        list.addItem ("Row " + juce::String (i), 10 + i);
    // With rows of 28, y 500 would be row 17, which is held at the last index, 2.
    list.mouseMove (mouseAt (list, 5, 500));
    EXPECT_EQ (list.hoveredIndex, 2) << "below the last row hovers the last row";
    list.mouseDown (mouseAt (list, 5, 0)); // the row comes from the last move
    EXPECT_EQ (list.selectedIndex, 2);
    // The callback receives the item's value, 10 + 2, and not its index.
    EXPECT_EQ (reported, 12);
    reported = -1;
    list.mouseDown (mouseAt (list, 5, 0));
    EXPECT_EQ (reported, 12) << "clicking the selected row reports again";

    // P = 1, E = 1, rows of 28: 20 rows in a list 130 high.
    MyScrollableList scrolling (old.scrollableList);
    for (int i = 0; i < 20; ++i)
        scrolling.addItem (juce::String (i), i);
    scrolling.setSize (0, 0, 150, 130);
    // The visible height is 130 - 2 = 128 and the rows take 20 x 28 = 560, so the range runs from
    // 128 - 563 = -435 up to -1. The top of the list is offset -1, not 0.
    const auto L = 130 - 2, C = 20 * 28;
    EXPECT_TRUE (scrolling.needsScrollbar);
    EXPECT_EQ (scrolling.scrollRange(), juce::Range<float> ((float) (L - (C + 1 + 2)), -1.0f));

    scrolling.scrollTo (-1.0f);
    // The step is 0.25 x 3 x 28 x 16 = 336, which takes the offset from -1 to -337, still inside
    // the range. The rows then sit at 1 - 337 = -336, so rowOffset is 0 when the list is at its
    // top.
    scrolling.mouseWheelMove (mouseAt (scrolling, 5, 5), wheel (-0.25f));
    EXPECT_EQ (scrolling.scrollOffset, -1 - (int) (0.25f * 3 * 28 * 16)) << "deltaY x 3 x itemHeight x 16";
    EXPECT_EQ (scrolling.list.rowOffset, 1 + scrolling.scrollOffset);
    // This step would be 13440 pixels, far past the end, so the offset stops at -435 and the thumb
    // at the end of its travel.
    scrolling.mouseWheelMove (mouseAt (scrolling, 5, 5), wheel (-10.0f));
    EXPECT_EQ (scrolling.scrollOffset, L - (C + 3)) << "held at the bottom of the range";
    EXPECT_EQ (scrolling.scrollbar.thumbPosition, scrolling.scrollbar.thumbTravel);

    // A wheel over an empty list stays at 0 and leaves the thumb alone.
    MyScrollableList empty (old.scrollableList);
    empty.setSize (0, 0, 150, 130);
    empty.mouseWheelMove (mouseAt (empty, 5, 5), wheel (1.0f));
    EXPECT_EQ (empty.scrollOffset, 0);
    EXPECT_EQ (empty.scrollbar.thumbPosition, 0);
    EXPECT_FALSE (empty.needsScrollbar);

    MyGridList grid (old.gridList);
    grid.setSize (0, 0, 90, 0);
    EXPECT_EQ (grid.columns, 1) << "a column count of 0 lays out one column";
}

TEST (LegacyDropDowns, placementVectors)
{
    ThemesOld old;

    MyGridCombo combo (old.comboGrid);
    for (int i = 1; i <= 16; ++i)
        combo.grid.addItem (juce::String (i), i);
    // The popup is 90 wide under a field of 60, and centring moves it left by (90 - 60) / 2 = 15.
    combo.setSize (345, 10, 60, 90, 3, alignCentred);

    MyIconPicker icons (old.iconPicker);
    icons.setSize (140, 85, 186, 5, alignCentred);
    // These items are added after setSize, and the content height and thumb expected below include
    // them, so adding an item must refresh the layout.
    for (int i = 0; i < 156; ++i)
        icons.grid.addItem (i);

    MyColourPicker colours (old.colourPicker);
    colours.setSize (85, 85, 100, 4, alignCentred);
    for (int position : { 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13, 14, 22, 16, 17, 19 })
        colours.grid.addItem (position);

    struct Row
    {
        const char* shows;
        int actual, expected;
    };

    // The icon picker's numbers follow from one another. 156 icons in 5 columns need 32 rows, and
    // 32 x 33 = 1056. The scrollbar is 230 - 2 = 228 high, its thumb is 228 x 228 / 1056 = 49
    // after rounding down, and 228 - 49 = 179 is left to travel. For the colour picker, 16 cells
    // in 4 columns are 4 rows of 22, which is 88, and each cell is 100 / 4 = 25 wide.
    const std::vector<Row> rows {
        { "grid combo: cell width", combo.grid.cellWidth, 29 },
        { "grid combo: grid width", combo.grid.width, 89 },
        { "grid combo: popup offset", combo.popupOffset, 15 },
        { "icon picker: popup offset", icons.popupOffset, 68 },
        { "icon picker: popup width", icons.grid.getWidth(), 186 },
        { "icon picker: popup height", icons.grid.getHeight(), 230 },
        { "icon picker: popup y", icons.grid.getY(), 24 },
        { "icon picker: scrollbar x", icons.grid.scrollbar.getX(), 173 },
        { "icon picker: scrollbar height", icons.grid.scrollbar.getHeight(), 228 },
        { "icon picker: grid width", icons.grid.grid.width, 169 },
        { "icon picker: cell size", icons.grid.grid.cellSize, 33 },
        { "icon picker: content height", icons.grid.grid.height, 1056 },
        { "icon picker: thumb length", icons.grid.scrollbar.thumbLength, 49 },
        { "icon picker: thumb travel", icons.grid.scrollbar.thumbTravel, 179 },
        { "colour picker: popup offset", colours.popupOffset, 25 },
        { "colour picker: cell width", colours.grid.cellWidth, 25 },
        { "colour picker: grid width", colours.grid.getWidth(), 100 },
        { "colour picker: grid height", colours.grid.getHeight(), 88 },
    };

    for (const auto& row : rows)
        EXPECT_EQ (row.actual, row.expected) << row.shows;

    // The lower end is the visible height less the content and 2 more pixels: 228 - 1058 = -830.
    EXPECT_EQ (icons.grid.scrollRange(), juce::Range<float> (-830.0f, -1.0f));

    // Opening a drop-down enlarges the component itself to take in the popup. The icon picker
    // moves from x 140 to 140 - 68 = 72 and becomes 24 + 230 = 254 high.
    combo.openPopup();
    icons.activate();
    colours.openPopup();
    EXPECT_EQ (combo.getBounds(), juce::Rectangle<int> (330, 10, 149, 24 + combo.grid.height)) << "15 further left, 60 + 89 wide";
    EXPECT_EQ (icons.getBounds(), juce::Rectangle<int> (72, 85, 235, 254));
    EXPECT_EQ (colours.getBounds(), juce::Rectangle<int> (60, 85, 149, 112));

    icons.select (0, false);
    EXPECT_EQ (icons.grid.scrollOffset, -1) << "icon 0's row at the top of the range";
    EXPECT_FALSE (icons.open);

    const auto corners = [] (int i) { const auto c = GridCorners::of (i, 4, 4); return c.topLeft || c.topRight || c.bottomRight || c.bottomLeft; };
    std::vector<int> rounded;
    for (int i = 0; i < 16; ++i)
        if (corners (i))
            rounded.push_back (i);
    // Of the 16 cells in a 4 by 4 grid, only the four at its outer corners get a rounded corner.
    EXPECT_EQ (rounded, (std::vector<int> { 0, 3, 12, 15 }));
}

TEST (LegacyDropDowns, selectionReportsAndClosing)
{
    ThemesOld old;
    MyScrollableCombo combo (old.scrollableCombo, 0);
    combo.setSize (10, 20, 120, 100);
    for (int i = 0; i < 10; ++i)
        combo.list.addItem ("Note " + juce::String (i), 36 + i);

    std::vector<int> reports;
    combo.onChange = [&] (int value) { reports.push_back (value); };

    // select looks for an item's value, not its index: 40 is 36 + 4, so entry 4 is chosen.
    combo.select (40, false);
    EXPECT_EQ (combo.label, "Note 4");
    EXPECT_TRUE (reports.empty()) << "no report without notify";

    combo.select (99, true);
    EXPECT_EQ (combo.list.list.selectedIndex, 0);
    EXPECT_EQ (combo.label, "Note 0") << "an unknown value shows entry 0";
    // The selection falls back while the callback still gets 99, so a listener can receive a value
    // that no entry has.
    EXPECT_EQ (reports, (std::vector<int> { 99 })) << "and reports the value asked for";

    MyGridCombo grid (old.comboGrid);
    grid.grid.addItem ("1", 1);
    grid.onChange = [&] (int value) { reports.push_back (value); };
    grid.select (1, false);
    EXPECT_EQ (reports.back(), 1) << "the grid drop-down always reports";

    MyColourPicker picker (old.colourPicker);
    picker.setSize (85, 85, 100, 4, alignCentred);
    picker.grid.addItem (-1);
    picker.grid.addItem (53);
    EXPECT_EQ (picker.grid.itemCount, 0) << "positions outside the palette are refused";
    picker.grid.addItem (1);
    picker.grid.addItem (2);
    picker.onChange = [&] (int value) { reports.push_back (value); };
    picker.select (2, false);
    picker.openPopup();
    // Taken after select and openPopup, so anything those two report is not held against the click
    // that follows.
    const auto before = reports.size();
    // The cells are 100 / 4 = 25 wide, so x 40 is cell 1 and x 5 is cell 0. Cell 0 holds position
    // 1, which is the value reported when it is chosen.
    picker.grid.mouseMove (mouseAt (picker.grid, 40, 5)); // cell 1, the selected one
    picker.grid.mouseDown (mouseAt (picker.grid, 40, 5));
    EXPECT_EQ (reports.size(), before) << "clicking the selected cell fires nothing";
    EXPECT_TRUE (picker.open);
    picker.grid.mouseMove (mouseAt (picker.grid, 5, 5));
    picker.grid.mouseDown (mouseAt (picker.grid, 5, 5));
    EXPECT_EQ (reports.back(), 1);
    EXPECT_FALSE (picker.open);
}

TEST (LegacyDropDowns, anUnselectedColourPickerPaintsNoSwatch)
{
    ThemesOld old;
    MyColourPicker picker (old.colourPicker);
    picker.setSize (0, 0, 100, 4, alignCentred);
    picker.grid.addItem (1);

    juce::Image image (juce::Image::ARGB, picker.getWidth(), picker.getHeight(), true);
    {
        juce::Graphics g (image);
        picker.paint (g);
    }
    // The swatch area is 16 x 16, so 256 matching pixels mean it is completely filled and 0 means
    // that none of it was drawn.
    EXPECT_EQ (countColour (image, { 4, 4, 16, 16 }, juce::Colour (0xffff8800u)), 0);
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colour (0xff323e44u)) << "the field's fill";

    picker.select (1, false);
    {
        juce::Graphics g (image);
        picker.paint (g);
    }
    EXPECT_EQ (countColour (image, { 4, 4, 16, 16 }, juce::Colour (0xffff8800u)), 256) << "the palette's own orange";
}

// The 10 ms focus guard and Escape, with the message loop running (no display needed: the
// focus calls are made directly). The loop runs once per process, so this is the only test
// that runs it.
TEST (LegacyDropDowns, focusGuardAndEscapeWithARunningMessageLoop)
{
    ThemesOld old;
    MyCombo combo (old.combo);
    combo.list.addItem ("A", 1);
    // The field and its list are placed by hand: the closed component covers just the field, and
    // the list starts directly below it.
    combo.x = 0;
    combo.width = 80;
    combo.setBounds (combo.fieldBounds());
    combo.list.setSize (0, combo.height, combo.width);

    // Results are gathered as text, since most of the checks run inside a timer callback, and are
    // turned into test failures after the loop has returned.
    std::vector<std::string> failures;
    auto expect = [&] (bool ok, const char* what) { if (! ok) failures.push_back (what); };

    // No real pointer is over the field, so the hover state that focusGained looks at is set
    // directly.
    combo.hover = true;
    // The guard's timer needs the message loop to fire. The loop is not running yet, so the checks
    // up to runDispatchLoop happen inside the guard however slowly the test runs.
    combo.focusGained (juce::Component::focusChangedByMouseClick);
    expect (combo.open, "focus with the pointer over the field opens");
    expect (combo.isTimerRunning() && combo.getTimerInterval() == 10, "a 10 ms guard starts");
    combo.mouseDown (mouseAt (combo, 5, 5));
    expect (combo.open, "the click that gave the focus does not close it again");
    combo.focusLost (juce::Component::focusChangedDirectly);
    expect (combo.open, "a focus loss inside the guard is ignored");

    struct Later : juce::Timer
    {
        std::function<void()> run;
        // The timer is stopped before run is called, so the callback happens once per start.
        void timerCallback() override { stopTimer(); run(); }
    } checks, deadline;

    // The loop has been running long enough for the guard to end by now. From here a click toggles
    // the popup, so the clicks that follow close it and open it again.
    checks.run = [&] {
        expect (! combo.focusGuard, "the guard ends after 10 ms");
        combo.mouseDown (mouseAt (combo, 5, 5));
        expect (! combo.open, "a second click closes");
        combo.mouseDown (mouseAt (combo, 5, 5));
        expect (combo.open, "and a third opens");
        expect (combo.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), &combo), "Escape is consumed");
        expect (! combo.open, "Escape closes");
        expect (combo.keyPressed (juce::KeyPress ('a'), &combo), "every key is consumed");
        // Escape left the popup closed, so this click opens it again to give the focus loss
        // something to close.
        combo.mouseDown (mouseAt (combo, 5, 5));
        combo.focusLost (juce::Component::focusChangedDirectly);
        expect (! combo.open, "a focus loss outside the guard closes");
        juce::MessageManager::getInstance()->stopDispatchLoop();
    };
    // Ends the loop if the checks have not done so within 5 seconds. Without it runDispatchLoop
    // would not return and the test would hang.
    deadline.run = [&] {
        failures.push_back ("the checks never ran");
        juce::MessageManager::getInstance()->stopDispatchLoop();
    };
    checks.startTimer (60);
    deadline.startTimer (5000);
    juce::MessageManager::getInstance()->runDispatchLoop();
    // Whichever timer ended the loop, the other may still be running, and both callbacks use local
    // variables of this test.
    checks.stopTimer();
    deadline.stopTimer();

    for (const auto& f : failures)
        ADD_FAILURE() << f;
    EXPECT_FALSE (combo.focusGuard);
}

TEST (SpinnerWheel, shrinksForSixtyTwoTicksThenGrows)
{
    SpinnerWheel wheel;
    wheel.setSize (48, 48);
    wheel.updateGeometry();
    EXPECT_FLOAT_EQ (wheel.radius, 21.5f);
    EXPECT_EQ (wheel.centreX, 24);

    for (int i = 0; i < 62; ++i)
        wheel.advance();
    EXPECT_FALSE (wheel.growing);
    // The end angle loses 0.1 per tick from a full turn of about 6.283, so 62 ticks leave about
    // 0.083. The next tick would pass zero; it sets the angle to exactly 0 and switches to growing
    // instead. The tolerances cover the rounding that builds up over 62 additions.
    EXPECT_NEAR (wheel.endAngle, juce::MathConstants<float>::twoPi - 6.2f, 1.0e-4f);
    // The rotation adds 0.2 per tick and is not wrapped at a full turn: it reaches 12.4.
    EXPECT_NEAR (wheel.rotation, 62 * 0.2f, 1.0e-3f);

    wheel.advance();
    EXPECT_TRUE (wheel.growing);
    EXPECT_EQ (wheel.endAngle, 0.0f);
    wheel.advance();
    // While growing, the start angle is the one that moves, by 0.1 per tick.
    EXPECT_FLOAT_EQ (wheel.startAngle, 0.1f);

    juce::Image image (juce::Image::ARGB, 48, 48, true);
    // A wheel that has not advanced still draws the full circle, so the ring is sure to pass
    // through the pixel tested below.
    SpinnerWheel fresh;
    fresh.setSize (48, 48);
    fresh.updateGeometry();
    {
        juce::Graphics g (image);
        fresh.paint (g);
    }
    const auto ring = image.getPixelAt (24, 3); // on the circle, 2.5 + 21.5 from the centre
    // The image stores colours multiplied by alpha, so a half transparent red may come back
    // slightly below 255.
    EXPECT_GE (ring.getRed(), 250);
    EXPECT_EQ (ring.getGreen(), 0);
    EXPECT_EQ (ring.getAlpha(), 128) << "alpha 0.5";
}

TEST (LegacyLookAndFeels, tooltipAndTextEditorColours)
{
    TooltipLookAndFeel tooltips;
    juce::Image image (juce::Image::ARGB, 60, 20, true);
    {
        juce::Graphics g (image);
        // The text is empty, so the pixel in the middle shows the background alone.
        tooltips.drawTooltip (g, "", 60, 20);
    }
    EXPECT_EQ (image.getPixelAt (30, 10), juce::Colour (0xff000000u));

    MyLookAndFeel look;
    juce::TextEditor editor;
    editor.setBounds (0, 0, 60, 20);
    // The editor is disabled to show that its fill stays the same in that state. The image still
    // holds the black tooltip, so the colour checked below must come from this second drawing.
    editor.setEnabled (false);
    {
        juce::Graphics g (image);
        look.fillTextEditorBackground (g, 60, 20, editor);
    }
    EXPECT_EQ (image.getPixelAt (30, 10), juce::Colour (0xff323e44u)) << "the normal fill";
}

} // namespace
