#pragma once

#include <juce_graphics/juce_graphics.h>

/** The rectangle drawing rules of the legacy widgets and of several older editors. No data;
    every operation draws at once from its arguments. */
class Shapes
{
public:
    /** A rectangle with optional rounded corners and border: with a border, the fill and the
        outline share the rectangle inset by half the line width, so the outline's outer edge
        lies on (x, y, w, h). */
    static void standardRect (juce::Graphics& g, float x, float y, float w, float h, float lineWidth, float radius,
                              juce::Colour fill, juce::Colour border);

    /** A square-cornered rectangle inset by half the line width, filled, then stroked (mitred). */
    static void drawFillRectangle (juce::Graphics& g, float x, float y, float w, float h, float lineWidth,
                                   juce::Colour fill, juce::Colour border);

    /** Fills (x, y, w, h) in the current colour with only the flagged corners rounded; a rounded
        corner is a quadratic curve with the corner as its control point. */
    static void fillCustomRoundedRectangle (juce::Graphics& g, float x, float y, float w, float h, float radius,
                                            bool topLeft, bool topRight, bool bottomRight, bool bottomLeft);

    /** Strokes the same outline, inset by half the line width, in the current colour. */
    static void drawCustomRoundedRectangle (juce::Graphics& g, float x, float y, float w, float h, float radius,
                                            float lineWidth, bool topLeft, bool topRight, bool bottomRight,
                                            bool bottomLeft);

    /** The inset outline filled in `fill`, then stroked in `border`. */
    static void drawFillCustomRoundedRectangle (juce::Graphics& g, float x, float y, float w, float h, float radius,
                                                float lineWidth, bool topLeft, bool topRight, bool bottomRight,
                                                bool bottomLeft, juce::Colour fill, juce::Colour border);

    /** The outline used by the custom rounded rectangles (open: it ends at its start point). */
    static juce::Path customRoundedPath (float x, float y, float w, float h, float radius, bool topLeft,
                                         bool topRight, bool bottomRight, bool bottomLeft);
};
