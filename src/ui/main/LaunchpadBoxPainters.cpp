/*
 * Draws launchpad pads, one painter per box kind, from a drawing context and the pad's record. A
 * paint picks the fill first, since the text colour is derived from it, then fills the body, adds
 * the name, icon and state marks, and ends with the outlines so that they lie on top. The current
 * colour and font of the Graphics object are shared state: several helpers draw in whatever colour
 * is set, so the order of setColour and draw calls matters. Except for the empty pad, a lifted box
 * is painted inside a DimScope.
 */
#include "ui/main/LaunchpadBoxPainters.h"

#include "ui/resources/Fonts.h"
#include "ui/resources/GridColors.h"
#include "ui/resources/Icons.h"
#include "ui/resources/Mui.h"
#include "ui/theme/ReadableText.h"

namespace
{
// Blends towards inactiveColour by pulseLevel: 0 keeps the pad's colour, 1 gives the translucent
// white, and values between also lower the opacity, so the background shows through during a
// pulse.
juce::Colour animatedFill (juce::Colour colour, bool pulsing, float pulseLevel)
{
    return pulsing ? colour.interpolatedWith (LaunchpadBoxBase::inactiveColour, pulseLevel) : colour;
}
} // namespace

//==============================================================================
juce::Colour LaunchpadBoxBase::BoxDrawContext::palette (int colourIndex) const noexcept
{
    // getUnchecked() does no range check of its own, so every index is tested here first. With 18
    // colours, 17 is the last valid index and 18 gives transparent black.
    if (padColours == nullptr || colourIndex < 0 || colourIndex >= padColours->size())
        return juce::Colours::transparentBlack;

    return padColours->getUnchecked (colourIndex);
}

juce::Path LaunchpadBoxBase::getIconForBox (int icon, float x, float y)
{
    const auto& icons = kv::Icons::getInstance();
    const int count = kv::Icons::getNumIcons();
    // Indices come from box records and may not match the icon table, so anything outside it falls
    // back to 0. The 30-pixel icon is inset by 15 on each side, which centres it in the 60-pixel
    // pad.
    const int index = (icon >= 0 && icon < count) ? icon : 0;
    return icons.getIconBox (index, x + 15.0f, y + 15.0f, 30.0f, 30.0f);
}

void LaunchpadBoxBase::drawError (float x, float y, juce::Graphics& g)
{
    kv::Icons::getInstance().paintIcon (g, kv::Icon::warning2, x + 42.0f, y + 2.0f, 15.0f, 15.0f);
}

juce::String LaunchpadBoxBase::groupLabel (int group)
{
    return group == 0 ? juce::String ("All") : juce::String (group);
}

float LaunchpadBoxBase::nameFontSize (const juce::String& name) noexcept
{
    const int length = name.length();

    if (length > 9)
        return 12.0f;
    if (length >= 8)
        return 14.0f;
    if (length >= 6)
        return 16.0f;
    return 18.0f;
}

juce::Rectangle<int> LaunchpadBoxBase::area (const BoxDrawContext& c, int x, int y, int w, int h) noexcept
{
    // The origin is truncated to whole pixels, while the body and outlines keep the fractional
    // one. With c.x at 10.7, an offset of 3 gives 13, not 13.7.
    return { (int) c.x + x, (int) c.y + y, w, h };
}

void LaunchpadBoxBase::fillBody (const BoxDrawContext& c, juce::Colour fill)
{
    c.graphics.setColour (fill);
    c.graphics.fillRoundedRectangle (c.x, c.y, padSize, padSize, corner);
}

void LaunchpadBoxBase::drawOutlines (const BoxDrawContext& c)
{
    auto& g = c.graphics;

    if (c.pressed)
    {
        g.setColour (c.ready ? heldOutlineColour : silentOutlineColour);
        // A stroke is centred on its path, so 3 pixels around a square inset by 1.5 cover exactly
        // the outer 3 pixels of the pad and nothing beyond its 60.
        g.drawRoundedRectangle (c.x + 1.5f, c.y + 1.5f, 57.0f, 57.0f, corner, 3.0f);
    }

    // Uses the same rectangle as the held outline and an opaque colour, so on a pad that is both
    // held and selected only the selection colour shows.
    if (c.selected)
    {
        g.setColour (selectionOutlineColour);
        g.drawRoundedRectangle (c.x + 1.5f, c.y + 1.5f, 57.0f, 57.0f, corner, 3.0f);
    }
}

void LaunchpadBoxBase::drawName (const BoxDrawContext& c, const juce::String& name)
{
    c.graphics.setFont (nameFontSize (name));
    c.graphics.drawFittedText (name, area (c, 3, 0, 54, 60), juce::Justification::centred, 0);
}

void LaunchpadBoxBase::drawPadNumber (const BoxDrawContext& c)
{
    c.graphics.setFont (14.0f);
    // The index counts from 0 and the label from 1: index 0 is shown as pad 1.
    c.graphics.drawText (juce::String (c.index + 1), area (c, 0, 0, 57, 60), juce::Justification::bottomRight);
}

void LaunchpadBoxBase::drawRepeatGlyph (const BoxDrawContext& c, bool repeats)
{
    // Leaves the icon font set, so text drawn afterwards needs its own setFont() call.
    c.graphics.setFont (kv::Fonts::materialDesign->withHeight (16.0f));
    c.graphics.drawText (repeats ? kv::Mui::_cached : kv::Mui::_trending_flat, area (c, 3, 0, 57, 60),
                         juce::Justification::topLeft);
}

LaunchpadBoxBase::DimScope::DimScope (juce::Graphics& g, bool dimmed) : graphics (g), active (dimmed)
{
    if (active)
        graphics.beginTransparencyLayer (0.75f);
}

LaunchpadBoxBase::DimScope::~DimScope()
{
    // Each layer begun must be ended on the same Graphics object. Doing it in the destructor
    // covers early returns too, such as the blink phase of the loop pad.
    if (active)
        graphics.endTransparencyLayer();
}

//==============================================================================
void LaunchpadEmptyBox::paint (const BoxDrawContext& c, const BoxContent&, int launchpadType,
                               const juce::String& noteName) const
{
    auto& g = c.graphics;
    // A lifted empty pad gets its own translucent grey instead of a DimScope layer, so its text
    // and outlines are not dimmed.
    const auto fill = c.dimmed ? draggedBoxBgColour : c.palette (0);
    fillBody (c, fill);
    g.setColour (kv::textColourOn (fill, activeBoxColour));

    if ((launchpadType == 2 || launchpadType == 3) && noteName.isNotEmpty())
        g.drawText (noteName, area (c, 0, 0, 60, 60), juce::Justification::centred);

    if (c.hover && ! c.selected)
        drawPadNumber (c);

    drawOutlines (c);
}

//==============================================================================
void LaunchpadNoteBox::paint (const BoxDrawContext& c, const BoxContent& box, int noteNumber) const
{
    auto& g = c.graphics;
    // Must stay a named local declared ahead of the drawing: the layer lasts until the end of the
    // method, which puts the outlines inside it as well.
    const DimScope dim (g, c.dimmed);
    const auto fill = c.palette (box.noteColor);
    const auto text = kv::textColourOn (fill, c.padTextColour);
    fillBody (c, fill);

    // Note records have a flag for the icon, so icon 0 can be shown here. Sample and loop pads
    // instead treat 0 as no icon.
    if (box.noteHasIcon)
    {
        g.setColour (iconColour);
        g.fillPath (getIconForBox (box.noteIcon, c.x, c.y));
        // Switches back from the icon's colour, because the corner labels below draw in the
        // current one.
        g.setColour (text);
    }
    else
    {
        g.setColour (text);
        drawName (c, box.noteName);
    }

    if (c.hover || c.selected)
    {
        g.setFont (14.0f);
        g.drawText (juce::String (c.index + 1), area (c, 0, 0, 57, 60), juce::Justification::bottomRight);
        g.drawText (juce::String (noteNumber), area (c, 3, 0, 57, 60), juce::Justification::topLeft);
        g.drawText (groupLabel (box.noteGroup), area (c, 0, 0, 57, 60), juce::Justification::topRight);

        // With an icon in the middle the name has no other place, so it appears only on hover or
        // selection.
        if (box.noteHasIcon)
            g.drawText (box.noteName, area (c, 3, 0, 55, 60), juce::Justification::bottomLeft);
    }

    drawOutlines (c);
}

//==============================================================================
void LaunchpadBeatBox::paint (const BoxDrawContext& c, const BoxContent& box, const BeatAnimationState& state) const
{
    auto& g = c.graphics;
    const DimScope dim (g, c.dimmed);
    // The flash phase swaps the pad's colour for palette entry 0, the one empty pads use. Pulsing
    // is applied after that, so it also affects the flash colour.
    const auto fill = animatedFill (c.palette (state.flashOn ? 0 : box.beatColor), state.pulsing, state.pulseLevel);
    fillBody (c, fill);

    g.setColour (kv::textColourOn (fill, activeBoxColour));
    drawName (c, box.beatName);

    if (c.hover || c.selected)
    {
        // drawName() has left the font at the size chosen for the name, so the labels set theirs
        // again.
        g.setFont (14.0f);
        g.drawText (juce::String (c.index + 1), area (c, 0, 0, 57, 60), juce::Justification::bottomRight);
        g.drawText (groupLabel (box.beatGroup), area (c, 0, 0, 57, 60), juce::Justification::topRight);
    }

    drawRepeatGlyph (c, box.beatRepeat);
    drawOutlines (c);
}

//==============================================================================
void LaunchpadProgramBox::paint (const BoxDrawContext& c, const BoxContent& box,
                                 const ProgramAnimationState& state) const
{
    auto& g = c.graphics;
    const DimScope dim (g, c.dimmed);
    const auto fill = animatedFill (c.palette (state.flashOn ? 0 : box.programColor), state.pulsing, state.pulseLevel);
    fillBody (c, fill);

    const auto text = kv::textColourOn (fill, activeBoxColour);
    g.setColour (text);
    drawName (c, box.programName);

    if (c.hover && ! c.selected)
        drawPadNumber (c);

    g.setColour (c.padTextColour);
    g.fillRoundedRectangle (c.x + 41.0f, c.y + 2.0f, 17.0f, 13.0f, corner);
    // The letters take the pad's fill colour on a badge of padTextColour, so they look cut out of
    // it. The text colour is restored afterwards for the repeat glyph.
    g.setColour (fill);
    g.setFont (kv::Fonts::roboto500->withHeight (12.0f));
    g.drawText ("PR", area (c, 41, 2, 17, 13), juce::Justification::centred);

    g.setColour (text);
    drawRepeatGlyph (c, box.programRepeat);
    drawOutlines (c);
}

//==============================================================================
void LaunchpadStopBox::paint (const BoxDrawContext& c, const BoxContent& box, const StopBoxState& state) const
{
    auto& g = c.graphics;
    const DimScope dim (g, c.dimmed);
    // An active group (1) is lit steadily. A stopping one (2) follows flashOn and so blinks, and
    // an idle one (0) stays unlit.
    const bool lit = state.groupState == 1 || (state.groupState == 2 && state.flashOn);
    const auto fill = (lit ? kv::GridColors::red3 : kv::GridColors::red1).argb;
    fillBody (c, fill);

    g.setColour (kv::textColourOn (fill, activeBoxColour));
    g.setFont (16.0f);
    g.drawText ("stop", area (c, 0, 27, 60, 25), juce::Justification::centred);
    g.setFont (20.0f);
    g.drawText (groupLabel (box.stopGroup), area (c, 0, 0, 60, 50), juce::Justification::centred);

    if (c.hover || c.selected)
        drawPadNumber (c);

    drawOutlines (c);
}

//==============================================================================
void LaunchpadTempoBox::paint (const BoxDrawContext& c, const BoxContent& box) const
{
    auto& g = c.graphics;
    const DimScope dim (g, c.dimmed);
    // Tempo pads have a fixed palette entry instead of a colour of their own. A palette with fewer
    // than 18 colours leaves the body transparent.
    const auto fill = c.palette (paletteEntry);
    fillBody (c, fill);

    g.setColour (kv::textColourOn (fill, activeBoxColour));
    g.setFont (14.0f);
    g.drawText ("tempo", area (c, 0, 8, 60, 20), juce::Justification::centred);
    g.setFont (20.0f);
    g.drawText (juce::String (box.tempoBpm), area (c, 0, 22, 60, 30), juce::Justification::centred);

    if (c.hover || c.selected)
        drawPadNumber (c);

    drawOutlines (c);
}

//==============================================================================
void LaunchpadSampleBox::paint (const BoxDrawContext& c, const BoxContent& box, const SamplePlayState& voice) const
{
    auto& g = c.graphics;
    const DimScope dim (g, c.dimmed);
    // A box in error shows the error colour whatever its own colour is, and the text colour
    // follows from the fill actually used.
    const auto fill = box.error ? c.padErrorColour : c.palette (box.sampleColor);
    const auto text = kv::textColourOn (fill, activeBoxColour);
    fillBody (c, fill);

    if (box.sampleIcon > 0)
    {
        g.setColour (c.dimmed ? dimmedIconColour : iconColour);
        g.fillPath (getIconForBox (box.sampleIcon, c.x, c.y));
        g.setColour (text);
        g.setFont (box.sampleName.length() < 10 ? 13.0f : 12.0f);
        g.drawFittedText (box.sampleName, area (c, 3, 0, 54, 59), juce::Justification::centredBottom, 0);
    }
    else
    {
        g.setColour (text);
        drawName (c, box.sampleName);
    }

    const double progress = voice.progress();

    // progress() is negative when the voice's end is 0, in which case no bar is drawn.
    if (voice.playing && progress >= 0.0)
    {
        // The track runs from 13 to 47 across the pad, which centres its 34 pixels. The truncated
        // origin keeps it aligned with the text areas.
        const float left = (float) (int) c.x + 13.0f, top = (float) (int) c.y + 7.0f;
        g.setColour (trackColour);
        g.drawLine (left, top, left + 34.0f, top, 5.0f);
        g.setColour (progressColour);
        // The filled part grows in whole pixels: a progress of 0.75 gives 25.5, drawn as 25.
        g.drawLine (left, top, left + (float) (int) (progress * 34.0), top, 5.0f);

        if (c.hover && ! c.selected)
            g.fillRect (c.x + 3.0f, c.y + 3.0f, 8.0f, 8.0f);
    }

    if (box.error)
    {
        // drawError() paints in the current colour, so this has to be set just before it.
        g.setColour (warningColor);
        drawError (c.x, c.y, g);
    }

    drawOutlines (c);
}

//==============================================================================
void LaunchpadLoopBox::paint (const BoxDrawContext& c, const BoxContent& box, const LoopPlayState& voice,
                              const LoopAnimationState& state) const
{
    auto& g = c.graphics;
    const DimScope dim (g, c.dimmed);
    const int colourIndex = state.flashOn ? 0 : box.loopColor;
    // An error takes precedence over both the flash and the pulse.
    auto fill = box.error ? c.padErrorColour : animatedFill (c.palette (colourIndex), state.pulsing, state.pulseLevel);
    fillBody (c, fill);

    if (state.loopPlayerRunning && box.loopBpm != state.loopPlayerTempo)
    {
        fillBody (c, tempoVeilColour);
        // Tracks the colour now visible under the veil, so that the text colours chosen below suit
        // the veiled pad. A pad at 120 BPM is veiled while the loop player runs at 125, but not
        // while it is stopped.
        fill = fill.overlaidWith (tempoVeilColour);
    }

    // The blink phase shows the plain pad.
    if (state.flashOn)
        return;

    const bool hasIcon = box.loopIcon > 0;

    if (hasIcon)
    {
        g.setColour (c.dimmed ? dimmedIconColour : iconColour);
        g.fillPath (getIconForBox (box.loopIcon, c.x, c.y));
        g.setColour (kv::textColourOn (fill, activeBoxColour));
    }
    else
    {
        g.setColour (kv::textColourOn (fill, activeBoxColour));
        drawName (c, box.loopName);
    }

    const auto drawIconName = [&]
    {
        g.setFont (box.loopName.length() < 10 ? 13.0f : 12.0f);
        g.drawFittedText (box.loopName, area (c, 3, 0, 54, 59), juce::Justification::centredBottom, 0);
    };

    // The small square drawn on hover over a pulsing pad sits in the top-left corner, where the
    // repeat glyph would go, so only one of them is drawn.
    bool skipGlyph = false;

    if (! c.hover && ! c.selected)
    {
        if (hasIcon)
            drawIconName();
    }
    else
    {
        g.setFont (12.0f);
        g.drawText (juce::String (box.loopBpm), area (c, 7, 1, 55, 57), juce::Justification::centredTop);

        if (hasIcon)
            drawIconName();

        if (box.loopWarning)
            kv::Icons::getInstance().paintIcon (g, kv::Icon::warning, c.x + 47.0f, c.y + 14.0f, 10.0f, 10.0f);

        if (c.hover && state.pulsing)
        {
            g.fillRect (c.x + 3.0f, c.y + 3.0f, 8.0f, 8.0f);
            skipGlyph = true;
        }
    }

    if (! skipGlyph)
        drawRepeatGlyph (c, box.loopRepeat);

    const double progress = voice.progress();
    const auto drawGroup = [&] (juce::Colour ground)
    {
        // The caller passes the colour behind the number, since that differs between the ring and
        // the badge.
        g.setColour (kv::textColourOn (ground, juce::Colours::white));
        g.setFont (kv::Fonts::lato900->withHeight (18.0f));
        g.drawText (juce::String (box.loopGroup), area (c, 0, 0, 60, 60), juce::Justification::centred);
    };

    if (state.pulsing && voice.playing && progress >= 0.0)
    {
        // The arc starts at the top and runs clockwise, so a progress of 0.25 ends at the
        // right-hand side. The 10-pixel stroke on a radius of 18 covers radii 13 to 23, leaving
        // the middle free for the group number.
        juce::Path ring;
        ring.addCentredArc (c.x + 30.0f, c.y + 30.0f, 18.0f, 18.0f, 0.0f, 0.0f,
                            (float) (progress * juce::MathConstants<double>::twoPi), true);
        g.setColour (ringColour);
        g.strokePath (ring, juce::PathStrokeType (10.0f));
        drawGroup (fill);
    }
    else if (! state.pulsing && c.hover)
    {
        // Only for pads that are not pulsing. A pulsing pad without valid progress gets neither
        // ring nor badge.
        g.setColour (badgeColour);
        g.fillEllipse (c.x + 20.0f, c.y + 20.0f, 20.0f, 20.0f);
        drawGroup (fill.overlaidWith (badgeColour));
    }

    // Comes after the ring, whose outer edge reaches into the warning glyph's area, so that the
    // glyph stays on top.
    if (box.error)
    {
        g.setColour (warningColor);
        drawError (c.x, c.y, g);
    }

    drawOutlines (c);
}
