#pragma once

#include "ui/legacy/Shapes.h"
#include "ui/legacy/ThemesOld.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** A vertical scrollbar that reports scroll steps (content pixels, positive = down) through
    `onScroll`; its owner scrolls and then sets `thumbPosition`. */
class MyScrollbar : public juce::Component, public Shapes
{
public:
    MyScrollbar (MyScrollbarTheme& theme, int, int, int);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    /** Stores each argument that is not -1, applies the bounds and recomputes the thumb. */
    void setSize (int x, int y, int height);
    void setContentHeight (int height);

    /** Moves the thumb to match a scroll offset (0 or negative) of content in a view. */
    void followScrollOffset (int scrollOffset);

    bool hover = false;
    bool dragging = false;
    int x = 0, y = 0, width = 0, height = 0;
    int thumbLength = 0;
    int thumbTravel = 0;
    int contentHeight = 0;
    int thumbPosition = 0;
    float ratio = 1.0f;
    int lastDragDistance = 0;
    MyScrollbarTheme& theme;
    std::function<void (int)> onScroll;

private:
    void updateThumb();
    int mouseDownY = 0;
};

/** A column of text rows with hover, selection and a change callback. */
class MyList : public juce::Component, public Shapes
{
public:
    struct Item
    {
        juce::String label;
        int value = 0;
    };

    explicit MyList (ListTheme& theme);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    void addItem (juce::String label, int value);
    void setSize (int x, int y, int width);
    void clear();

    /** The row at a y inside the component, clamped to the last row; -1 for an empty list. */
    int rowAt (int y) const noexcept;

    std::vector<Item> items;
    int itemCount = 0;
    ListTheme& theme;
    int hoveredIndex = -1, pressedIndex = -1, selectedIndex = -1;
    std::function<void (int)> onChange;
    int mouseY = 0, mouseX = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int rowOffset = 0;
};

/** A MyList in a framed, clipped view with a MyScrollbar. */
class MyScrollableList : public juce::Component, public Shapes
{
public:
    explicit MyScrollableList (ScrollableList& theme);

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    void addItem (juce::String label, int value);
    void onChange (std::function<void (int)> callback);
    void recalcSize();
    void setSize (int x, int y, int width, int height);

    /** The scroll range: lowest and highest position of the rows. */
    juce::Range<float> scrollRange() const noexcept;

    /** Moves the rows to `position` (clamped to the range) and the thumb with them. */
    void scrollTo (float position);

    /** Sets the scroll state only (clamped); the rows follow at the next layout or scroll. */
    void setScrollState (float position);

    ScrollableList& theme;
    int x = 0, y = 0;
    int scrollOffset = 0;
    float scrollPosition = 0.0f;
    int width = 0, height = 0;
    int requestedHeight = 0;
    int contentHeight = 0;
    int visibleHeight = 0;
    bool needsScrollbar = false;
    bool fixedHeight = false;
    MyList list;
    MyScrollbar scrollbar;
};

/** Mouse handling shared by the legacy cell grids: hover follows the pointer, a press picks
    the cell under the last move, and only a newly selected cell is reported. */
class LegacyCellGrid : public juce::Component, public Shapes
{
public:
    LegacyCellGrid();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override {}

    /** The cell at a position inside the component; -1 past the last cell. */
    virtual int cellAt (int px, int py) const noexcept = 0;

    int hoveredIndex = -1, pressedIndex = -1, selectedIndex = -1;
    int mouseY = 0, mouseX = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int columns = 1, rows = 1;

protected:
    /** A cell other than the selected one was clicked and is now selected. */
    virtual void cellChosen (int index) = 0;
};

/** Text cells laid out as a grid: the popup of MyGridCombo. */
class MyGridList : public LegacyCellGrid
{
public:
    using Item = MyList::Item;

    explicit MyGridList (GridListTheme& theme);

    void paint (juce::Graphics&) override;

    void addItem (juce::String label, int value);
    void setSize (int x, int y, int width, int columns);
    void clear();

    int cellAt (int px, int py) const noexcept override;

    std::vector<Item> items;
    int itemCount = 0;
    GridListTheme& theme;
    std::function<void (int)> onChange;
    int cellWidth = 0;

protected:
    void cellChosen (int index) override;
};

/** Rounded corners of grid cells: only at the grid's outer corners. */
struct GridCorners
{
    bool topLeft, topRight, bottomRight, bottomLeft;

    static GridCorners of (int index, int columns, int rows) noexcept
    {
        const auto total = rows * columns;
        return { index == 0, index == columns - 1, index == total - 1, index == total - columns };
    }
};

/** Clamps a scroll position into `range` and keeps the whole-pixel offset in step with it. */
void setLegacyScroll (float position, juce::Range<float> range, float& scrollPosition, int& scrollOffset) noexcept;

/** The grid's cell at (px, py), shared by the text, icon and colour grids. */
int legacyGridHit (int px, int py, int border, int rowHeight, int rows, int columns, int width, int count) noexcept;

/** Paints one grid cell with the legacy rules (rounded outer corners when the radius is > 0). */
void paintLegacyGridCell (juce::Graphics& g, juce::Rectangle<int> cell, float radius, float lineWidth,
                          GridCorners corners, juce::Colour fill, juce::Colour border);
