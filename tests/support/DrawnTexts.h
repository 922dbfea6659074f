#pragma once

#include "support/Contrast.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

namespace velmor::test
{

/** One glyph as a component drew it: where it lies in the image, the colour it was drawn in (its
    alpha multiplied by the opacities in force), the ground it was drawn on (the colour most of
    its area had just before) and the character it shows. */
struct DrawnGlyph
{
    juce::Rectangle<int> area;
    juce::Colour colour, ground;
    juce::juce_wchar character = 0;
};

/**
    A graphics context that paints into an image as JUCE's software renderer does and notes every
    glyph drawn through it with the ground it is drawn on. With `withGlyphs` false the glyphs are
    noted but left out of the image, so a text's ground never holds another text.
*/
class GlyphRecorder : public juce::LowLevelGraphicsContext
{
public:
    GlyphRecorder (const juce::Image& target, bool withGlyphs) : image (target), inner (target), drawsGlyphs (withGlyphs)
    {
        states.push_back ({});
    }

    std::vector<DrawnGlyph> glyphs;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> o) override
    {
        state().transform = juce::AffineTransform::translation ((float) o.x, (float) o.y).followedBy (state().transform);
        inner.setOrigin (o);
    }
    void addTransform (const juce::AffineTransform& t) override
    {
        state().transform = t.followedBy (state().transform);
        inner.addTransform (t);
    }
    float getPhysicalPixelScaleFactor() override { return inner.getPhysicalPixelScaleFactor(); }
    bool clipToRectangle (const juce::Rectangle<int>& r) override { return inner.clipToRectangle (r); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return inner.clipToRectangleList (r); }
    void excludeClipRectangle (const juce::Rectangle<int>& r) override { inner.excludeClipRectangle (r); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.clipToPath (p, t); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { inner.clipToImageAlpha (i, t); }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return inner.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return inner.getClipBounds(); }
    bool isClipEmpty() const override { return inner.isClipEmpty(); }

    void saveState() override
    {
        states.push_back (state());
        inner.saveState();
    }
    void restoreState() override
    {
        if (states.size() > 1)
            states.pop_back();
        inner.restoreState();
    }
    void beginTransparencyLayer (float opacity) override
    {
        states.push_back (state());
        state().layerOpacity *= opacity;
        inner.beginTransparencyLayer (opacity);
    }
    void endTransparencyLayer() override
    {
        if (states.size() > 1)
            states.pop_back();
        inner.endTransparencyLayer();
    }

    void setFill (const juce::FillType& f) override
    {
        state().fill = f;
        inner.setFill (f);
    }
    void setOpacity (float o) override
    {
        state().opacity = o;
        inner.setOpacity (o);
    }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { inner.setInterpolationQuality (q); }

    void fillRect (const juce::Rectangle<int>& r, bool replace) override { inner.fillRect (r, replace); }
    void fillRect (const juce::Rectangle<float>& r) override { inner.fillRect (r); }
    void fillRectList (const juce::RectangleList<float>& r) override { inner.fillRectList (r); }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.fillPath (p, t); }
    void drawImage (const juce::Image& i, const juce::AffineTransform& t) override { inner.drawImage (i, t); }
    void drawLine (const juce::Line<float>& l) override { inner.drawLine (l); }

    void setFont (const juce::Font& f) override { inner.setFont (f); }
    const juce::Font& getFont() override { return inner.getFont(); }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        note (glyphNumber, t);

        if (drawsGlyphs)
            inner.drawGlyph (glyphNumber, t);
    }

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::FillType fill { juce::Colours::black };
        float opacity = 1.0f, layerOpacity = 1.0f;
    };

    State& state() { return states.back(); }

    void note (int glyphNumber, const juce::AffineTransform& t)
    {
        const auto& font = inner.getFont();
        auto typeface = font.getTypefacePtr();
        juce::Path outline;

        if (typeface == nullptr || ! typeface->getOutlineForGlyph (glyphNumber, outline) || outline.isEmpty())
            return;

        const auto height = font.getHeight();
        const auto toImage = juce::AffineTransform::scale (height * font.getHorizontalScale(), height)
                                 .followedBy (t)
                                 .followedBy (state().transform);
        const auto clip = inner.getClipBounds().toFloat().transformedBy (state().transform);
        const auto area = outline.getBoundsTransformed (toImage).getIntersection (clip).getSmallestIntegerContainer();

        if (area.isEmpty())
            return;

        // A colour fill holds its own alpha; a gradient's opacity is kept in the fill's colour.
        const auto& fill = state().fill;
        const auto colour = fill.isColour()   ? fill.colour
                          : fill.isGradient() ? fill.gradient->getColourAtPosition (0.5).withMultipliedAlpha (fill.getOpacity())
                                              : juce::Colours::transparentBlack;
        glyphs.push_back ({ area, colour.withMultipliedAlpha (state().opacity * state().layerOpacity),
                            mostCommonColour (image, area), characterOf (*typeface, glyphNumber) });
    }

    /** The character a glyph of the typeface shows, from the printable Latin-1 range; '?' when
        none of those maps to it. */
    static juce::juce_wchar characterOf (juce::Typeface& typeface, int glyphNumber)
    {
        static std::map<juce::Typeface*, std::map<int, juce::juce_wchar>> characters;
        auto& map = characters[&typeface];

        if (map.empty())
        {
            for (juce::juce_wchar c = 0x21; c < 0x100; ++c)
            {
                juce::Array<int> numbers;
                juce::Array<float> offsets;
                typeface.getGlyphPositions (juce::String::charToString (c), numbers, offsets);

                if (numbers.size() == 1)
                    map.emplace (numbers[0], c);
            }
        }

        const auto found = map.find (glyphNumber);
        return found != map.end() ? found->second : juce::juce_wchar ('?');
    }

    juce::Image image;
    juce::LowLevelGraphicsSoftwareRenderer inner;
    bool drawsGlyphs;
    std::vector<State> states;
};

/** A run of text as drawn: neighbouring glyphs of one colour on one line. */
struct DrawnRun
{
    juce::String text;
    juce::Rectangle<int> area;
    juce::Colour colour, ground, seen;   // seen: the colour over its ground
    double ratio = 21.0;                 // of its weakest glyph
};

/** Every text `component` draws with all its children, in the current look, each measured against
    the ground it is drawn on. */
inline std::vector<DrawnRun> drawnTexts (juce::Component& component)
{
    const auto w = std::max (1, component.getWidth()), h = std::max (1, component.getHeight());
    juce::Image grounds (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    GlyphRecorder recorder (grounds, false);
    {
        juce::Graphics g (recorder);
        component.paintEntireComponent (g, true);
    }

    std::vector<DrawnRun> runs;

    for (const auto& glyph : recorder.glyphs)
    {
        const auto ground = glyph.ground;
        const auto seen = kv::drawnOn (ground, glyph.colour);
        const auto ratio = contrastRatio (seen, ground);

        // A glyph of the same colour that starts at most a space after the last one, on its line,
        // goes on its run.
        if (! runs.empty())
        {
            auto& last = runs.back();
            const auto gap = glyph.area.getX() - last.area.getRight();
            const auto sameLine = glyph.area.getY() < last.area.getBottom() && last.area.getY() < glyph.area.getBottom();

            if (glyph.colour == last.colour && sameLine && gap >= -2 && gap <= glyph.area.getHeight() / 2 + 2)
            {
                last.text << (gap > 2 ? " " : "") << juce::String::charToString (glyph.character);
                last.area = last.area.getUnion (glyph.area);

                if (ratio < last.ratio)
                {
                    last.ratio = ratio;
                    last.ground = ground;
                    last.seen = seen;
                }

                continue;
            }
        }

        runs.push_back ({ juce::String::charToString (glyph.character), glyph.area, glyph.colour, ground, seen, ratio });
    }

    return runs;
}

/** The innermost visible component at `point` (in `root`'s coordinates), topmost first, whether
    or not it takes mouse clicks: the one that drew what lies there. */
inline juce::Component& componentAt (juce::Component& root, juce::Point<int> point)
{
    auto& children = root.getChildren();

    for (auto i = children.size(); --i >= 0;)
    {
        auto& child = *children.getUnchecked (i);

        if (child.isVisible() && child.getBounds().contains (point))
            return componentAt (child, point - child.getPosition());
    }

    return root;
}

inline juce::String describe (const DrawnRun& run)
{
    const auto hex = [] (juce::Colour c) { return "#" + c.toDisplayString (false); };
    return "\"" + run.text + "\" at " + run.area.toString() + ": " + hex (run.seen) + " on " + hex (run.ground)
         + " (drawn in #" + run.colour.toDisplayString (true) + "), "
         + juce::String (run.ratio, 2) + ":1";
}

} // namespace velmor::test
