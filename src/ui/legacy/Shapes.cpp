/*
 * Draws filled and bordered rectangles whose corners are square, rounded or a mix of both. A JUCE
 * stroke is centred on its path, so a shape with a border is first inset by half the line width,
 * which keeps the border inside the requested rectangle. The custom shapes get their outline from
 * one path builder and differ only in whether they fill it, stroke it or do both. Nothing is kept
 * between calls except the colour left set in the Graphics context.
 */
#include "ui/legacy/Shapes.h"

namespace
{
juce::PathStrokeType mitredStroke (float lineWidth)
{
    return { lineWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}
} // namespace

// Radius and line width choose the branch; zero or a negative value counts as not having that
// feature.
void Shapes::standardRect (juce::Graphics& g, float x, float y, float w, float h, float lineWidth, float radius,
                           juce::Colour fill, juce::Colour border)
{
    if (radius > 0.0f && lineWidth > 0.0f)
    {
        // With x = 10, w = 100 and lineWidth = 4 the inner rectangle runs from 12 to 108, and the
        // stroke adds 2 on both sides, so the border covers 10 to 110.
        const juce::Rectangle<float> inner (x + lineWidth / 2, y + lineWidth / 2, w - lineWidth, h - lineWidth);
        g.setColour (fill);
        g.fillRoundedRectangle (inner, radius);
        g.setColour (border);
        g.drawRoundedRectangle (inner, radius, lineWidth);
    }
    else if (radius > 0.0f)
    {
        g.setColour (fill);
        // Without a border there is no stroke to make room for, so the fill takes the full
        // rectangle.
        g.fillRoundedRectangle (x, y, w, h, radius);
    }
    else if (lineWidth > 0.0f)
    {
        drawFillRectangle (g, x, y, w, h, lineWidth, fill, border);
    }
    else
    {
        g.setColour (fill);
        g.fillRect (x, y, w, h);
    }
}

void Shapes::drawFillRectangle (juce::Graphics& g, float x, float y, float w, float h, float lineWidth,
                                juce::Colour fill, juce::Colour border)
{
    const auto h2 = lineWidth / 2;
    juce::Path p;
    p.startNewSubPath (x + h2, y + h2);
    p.lineTo (x + w - h2, y + h2);
    p.lineTo (x + w - h2, y + h - h2);
    p.lineTo (x + h2, y + h - h2);
    // Closing turns the last corner into a join, so it is mitred like the other three instead of
    // ending in two butt ends.
    p.closeSubPath();

    g.setColour (fill);
    g.fillPath (p);
    g.setColour (border);
    // The border comes last because the fill reaches the middle of the stroke and would cover its
    // inner half.
    g.strokePath (p, mitredStroke (lineWidth));
}

// Runs clockwise from the top edge. The radius is not limited here: a side with two rounded
// corners must be at least 2 * radius long, or its straight part runs backwards.
juce::Path Shapes::customRoundedPath (float x, float y, float w, float h, float radius, bool topLeft, bool topRight,
                                      bool bottomRight, bool bottomLeft)
{
    const auto r = x + w, b = y + h;
    juce::Path p;
    p.startNewSubPath (topLeft ? x + radius : x, y);

    // With x = 0, w = 100 and radius = 10 the top edge stops at 90 and the curve meets the right
    // side 10 below the corner.
    if (topRight) { p.lineTo (r - radius, y); p.quadraticTo (r, y, r, y + radius); }
    else          { p.lineTo (r, y); }

    if (bottomRight) { p.lineTo (r, b - radius); p.quadraticTo (r, b, r - radius, b); }
    else             { p.lineTo (r, b); }

    if (bottomLeft) { p.lineTo (x + radius, b); p.quadraticTo (x, b, x, b - radius); }
    else            { p.lineTo (x, b); }

    // The path began at x + radius in this case, so the curve lands exactly on the start point.
    if (topLeft) { p.lineTo (x, y + radius); p.quadraticTo (x, y, x + radius, y); }
    else         { p.lineTo (x, y); }

    return p;
}

void Shapes::fillCustomRoundedRectangle (juce::Graphics& g, float x, float y, float w, float h, float radius,
                                         bool topLeft, bool topRight, bool bottomRight, bool bottomLeft)
{
    g.fillPath (customRoundedPath (x, y, w, h, radius, topLeft, topRight, bottomRight, bottomLeft));
}

void Shapes::drawCustomRoundedRectangle (juce::Graphics& g, float x, float y, float w, float h, float radius,
                                         float lineWidth, bool topLeft, bool topRight, bool bottomRight,
                                         bool bottomLeft)
{
    const auto h2 = lineWidth / 2;
    g.strokePath (customRoundedPath (x + h2, y + h2, w - lineWidth, h - lineWidth, radius, topLeft, topRight,
                                     bottomRight, bottomLeft),
                  mitredStroke (lineWidth));
}

void Shapes::drawFillCustomRoundedRectangle (juce::Graphics& g, float x, float y, float w, float h, float radius,
                                             float lineWidth, bool topLeft, bool topRight, bool bottomRight,
                                             bool bottomLeft, juce::Colour fill, juce::Colour border)
{
    const auto h2 = lineWidth / 2;
    // Fill and stroke use the same path, so the border follows the filled edge at rounded and
    // square corners alike.
    const auto path = customRoundedPath (x + h2, y + h2, w - lineWidth, h - lineWidth, radius, topLeft, topRight,
                                         bottomRight, bottomLeft);
    g.setColour (fill);
    g.fillPath (path);
    g.setColour (border);
    g.strokePath (path, mitredStroke (lineWidth));
}
