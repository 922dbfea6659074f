#pragma once

#include "ui/resources/Icons.h"
#include "ui/theme/Themes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

/** Drawing helpers shared by the themed widgets and their look-and-feel. Holds no data; every
    operation can be called without an object. */
class KvGraphics
{
public:
    /** Width of `text` laid out on one line in `font`, whitespace included, rounded up to a whole
        number; 0 for an empty text. */
    static float getTextWidth (const juce::String& text, const juce::Font& font);

    /** A plain or rounded rectangle with an optional border centred on its inset edge. */
    static void standardRect (juce::Graphics& g, float x, float y, float w, float h, float borderWidth,
                              float radius, juce::Colour fill, juce::Colour border);

    /** A rounded face inside a rounded rim, each solid (equal colours) or a vertical gradient. The
        face is inset 1.5 x rim left and right and 1 x rim top and bottom. */
    static void draw3DRounderRectangle (juce::Graphics& g, float x, float y, float w, float h,
                                        juce::Colour faceTop, juce::Colour faceBottom, float rim,
                                        float radius, juce::Colour rimTop, juce::Colour rimBottom);
};

namespace kv
{

/** Nearest whole number, halves away from zero. */
inline int roundHalfAway (float v) noexcept        { return (int) std::lround (v); }
inline int roundHalfAway (double v) noexcept       { return (int) std::lround (v); }

/** Fills the whole of `area` with background level `index` of `theme` (see Theme::background). */
inline void fillThemeBackground (juce::Graphics& g, const Theme& theme, int index,
                                 juce::Rectangle<int> area)
{
    g.setColour (theme.background (index));
    g.fillRect (area);
}

/** The look of a panel record over (x, y, w, h), as kv::Panel paints itself. */
void drawPanelLook (juce::Graphics& g, const Theme::PanelProps& p, float x, float y, float w, float h);

} // namespace kv
