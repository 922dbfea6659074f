/*
 * Measures one-line text and paints the rectangles themed widgets are built from. standardRect
 * picks one of four drawing routes from whether the radius and the border width are above zero,
 * while drawPanelLook turns a theme's panel record into the arguments of draw3DRounderRectangle.
 * Nothing is stored between calls, but the painters leave the Graphics with the last colour or
 * gradient they set.
 */
#include "ui/widgets/KvGraphics.h"

float KvGraphics::getTextWidth (const juce::String& text, const juce::Font& font)
{
    if (text.isEmpty())
        return 0.0f;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}

void KvGraphics::standardRect (juce::Graphics& g, float x, float y, float w, float h, float bw,
                               float radius, juce::Colour fill, juce::Colour border)
{
    const auto half = bw / 2.0f;

    if (radius > 0.0f && bw > 0.0f)
    {
        g.setColour (fill);
        g.fillRoundedRectangle (x + half, y + half, w - bw, h - bw, radius);
        g.setColour (border);
        g.drawRoundedRectangle (x + half, y + half, w - bw - 0.5f, h - bw - 0.5f, radius, bw);
    }
    else if (radius > 0.0f)
    {
        g.setColour (fill);
        g.fillRoundedRectangle (x, y, w, h, radius);
    }
    else if (bw > 0.0f)
    {
        // The path runs half a border inside the edge, so the stroke's outer side lands on the
        // rectangle: with x 0, w 100 and bw 2 it runs at 1 and 99 and covers 0-2 and 98-100.
        // Mitred joints keep the corners square.
        juce::Path path;
        path.startNewSubPath (x + half, y + half);
        path.lineTo (x + w - half, y + half);
        path.lineTo (x + w - half, y + h - half);
        path.lineTo (x + half, y + h - half);
        path.closeSubPath();

        g.setColour (fill);
        g.fillPath (path);
        g.setColour (border);
        g.strokePath (path, juce::PathStrokeType (bw, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
    else
    {
        g.setColour (fill);
        g.fillRect (x, y, w, h);
    }
}

void KvGraphics::draw3DRounderRectangle (juce::Graphics& g, float x, float y, float w, float h,
                                         juce::Colour faceTop, juce::Colour faceBottom, float rim,
                                         float radius, juce::Colour rimTop, juce::Colour rimBottom)
{
    if (rim > 0.0f)
    {
        if (rimTop == rimBottom)
            g.setColour (rimTop);
        else
            g.setGradientFill (juce::ColourGradient (rimTop, x, y, rimBottom, x, y + h, false));

        // The rim is a full rectangle, not a ring; the face is painted over it, so a translucent
        // face lets the rim colour show through.
        g.fillRoundedRectangle (x, y, w, h, radius);
    }

    if (faceTop == faceBottom)
        g.setColour (faceTop);
    else
        g.setGradientFill (juce::ColourGradient (faceTop, x + rim, y + rim, faceBottom, x + rim, y + h - rim, false));

    g.fillRoundedRectangle (x + 1.5f * rim, y + rim, w - 3.0f * rim, h - 2.0f * rim, radius);
}

namespace kv
{

void drawPanelLook (juce::Graphics& g, const Theme::PanelProps& p, float x, float y, float w, float h)
{
    // Without a gradient the same colour goes in as top and bottom, which selects the solid fill.
    KvGraphics::draw3DRounderRectangle (g, x, y, w, h,
                                        p.faceGradient ? p.faceGradientTop : p.faceColour,
                                        p.faceGradient ? p.faceGradientBottom : p.faceColour,
                                        p.rimWidth, p.radius,
                                        p.rimGradient ? p.rimGradientTop : p.rimColour,
                                        p.rimGradient ? p.rimGradientBottom : p.rimColour);
}

} // namespace kv
