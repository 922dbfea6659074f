/*
 * Draws a rotary knob and turns mouse drags into whole-number values. Its setting is held twice:
 * value is in the owner's units, and position counts steps between positionMin and positionMax and
 * gives the pointer's angle; positionOf and valueOf convert between them. calcSizes prepares the
 * geometry from the theme record, so paint has little more to do than build the arcs and rotate
 * the pointer. mouseMove notes what lies under the mouse, and mouseDown and mouseDrag act on the
 * flags it leaves. setValue is silent, while drags and double-clicks report through onChange.
 */
#include "ui/widgets/Knob.h"

namespace kv
{
namespace
{
    // The pointer and the dashes are built pointing down and turned by the angle minus this.
    constexpr float halfTurn = 3.1415f;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
} // namespace

Knob::Knob (Theme::KnobVariant v)
    : themes (&Themes::getInstance()),
      theme (&themes->getCurrent()),
      variant (v)
{
    updateThemeIfNeeded (false);
    logarithmic = false;
    maxValue = 100;
    defaultValue = 0;
    minValue = -100;
}

// Without `force` this does nothing while the theme id is unchanged, which makes it cheap enough
// for every paint. A change of `state` needs `force`, because it selects another record within the
// same theme.
void Knob::updateThemeIfNeeded (bool force)
{
    theme = &themes->getCurrent();

    if (! force && theme->themeId == lastThemeId)
        return;

    lastThemeId = theme->themeId;
    props = &theme->knobs[variant][state];
    calcSizes();
}

juce::Point<float> Knob::centre() const noexcept
{
    return { margin + diameter / 2.0f, margin + topSpace + diameter / 2.0f };
}

// Sets the range but leaves value and position alone; a setValue afterwards places the pointer on
// the new scale.
void Knob::setUpVolume (const juce::String& tooltip)
{
    minValue = 0;
    maxValue = 200;
    defaultValue = 100;
    logarithmic = false;
    suffix = "%";
    setTooltip (tooltip);
    calcSizes();
}

// Has to run again after a change to the props, dashCount, hasSwitch or the position range, since
// paint uses the stored results. As an example, size 60 with ringMargin 20 and topOffset 10 gives
// ox 12 and oy 6, so the centre is at (42, 48).
void Knob::calcSizes()
{
    const auto& p = *props;
    const auto a = p.size;
    const auto t = p.borderThickness * a / 200.0f;
    const auto ox = std::ceil (a * p.ringMargin / 100.0f);
    const auto oy = std::ceil (p.topOffset * a / 100.0f);

    diameter = a;
    radius = a / 2.0f;
    outlineThickness = t;
    margin = ox;
    topSpace = oy;
    const auto c = centre();

    bodyFill = juce::ColourGradient (p.bodyInnerColour, ox + a / 2.0f, ox + oy + a / 6.0f, p.bodyOuterColour, ox + a / 2.0f,
                                     ox + oy + a - t, true);
    outlineFill = juce::ColourGradient (p.borderTopColour, 0.0f, ox + oy, p.borderBottomColour, 0.0f, ox + oy + a, false);
    pointerColour = p.pointerColour;
    // Inset by half the line width, because a stroke is centred on its path; this keeps the border
    // within the body's circle.
    outlineRect = { ox + t / 2.0f, ox + oy + t / 2.0f, a - t, a - t };

    // Pointer sizes are percentages of the radius: a length of 50 on a knob of size 60 is 15
    // pixels. The shape is built around the origin, which paint later moves to the knob's centre.
    const auto w = p.pointerWidth * a / 200.0f;
    const auto h = p.pointerLength * a / 200.0f;
    const auto d = p.pointerOffset * a / 200.0f;
    const juce::Rectangle<float> pointer (-w / 2.0f, d, w, h);
    pointerPath.clear();

    // A name that matches none of these gives a plain rectangle. The triangle has its base towards
    // the centre and its tip outwards.
    if (p.knobStyle == "RoundedDash")
        pointerPath.addRoundedRectangle (pointer, w / 2.0f);
    else if (p.knobStyle == "Dot")
        pointerPath.addEllipse (pointer);
    else if (p.knobStyle == "Triangle")
        pointerPath.addTriangle (0.0f, d + h, -w / 2.0f, d, w / 2.0f, d);
    else
        pointerPath.addRectangle (pointer);

    shadowPath.clear();
    shadowPath.addEllipse (ox, ox + oy, 0.97f * a, 0.97f * a);
    // At least 1, since JUCE's DropShadow expects a radius above zero and a small knob would round
    // down to 0.
    shadow = juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x66), std::max (1, roundHalfAway (a / 20.0f)),
                               { roundHalfAway (a / 30.0f), roundHalfAway (a / 20.0f) });

    // A scale needs two dashes at least: one at each end of the range.
    dashes.clearQuick();

    if (p.drawScale && dashCount >= 2)
    {
        // There is one gap fewer than there are dashes, so the first lands on positionMin and the
        // last on positionMax. The check above also keeps this from dividing by zero.
        const auto step = (float) (positionMax - positionMin) / (float) (dashCount - 1);

        for (int i = 0; i < dashCount; ++i)
        {
            // Every fourth dash is twice as wide and long, starting with the first. With 9 dashes
            // those are 0, 4 and 8, so both ends and the middle stand out.
            const auto k = i % 4 == 0 ? 2.0f : 1.0f;
            const auto dw = 0.015f * a * k;
            const auto dh = 0.1f * a * k;
            // The same 110 steps per radian as in paint; if the two differed, the pointer would
            // miss the dashes.
            const auto theta = ((float) i * step + (float) positionMin) / 110.0f;
            juce::Path dash;
            dash.addRectangle (-dw / 2.0f, 0.65f * a, dw, dh);
            dash.applyTransform (juce::AffineTransform::rotation (theta - halfTurn).translated (c));
            dashes.add (dash);
        }
    }

    valueFontHeight = p.valueFontSize * a / 32.0f;
    labelFontHeight = p.labelFontSize * a / 32.0f;
    valueMarginHeight = p.valueMargin * a / 100.0f;
    const auto s = a * p.labelOffset / 100.0f;
    labelTop = s;

    labelX = 0.0f;
    labelY = s;
    labelWidth = std::ceil (2.0f * ox + a);

    // Makes room for the switch circle to the left of the label, whose area starts further right
    // and is narrower.
    if (hasSwitch)
    {
        switchX = 1.4f * s;
        switchY = s + 0.05f * labelFontHeight;
        switchDiameter = 0.85f * labelFontHeight;
        labelX = 3.0f * s + valueFontHeight;
        labelWidth = std::ceil (2.0f * ox + a) - 2.7f * s - valueFontHeight;
    }
}

bool Knob::hasValidRange() const noexcept
{
    // The logarithmic mapping divides by minValue and takes logarithms, so its whole range has to
    // lie above zero. An empty range would divide by zero in either mapping.
    return logarithmic ? (0 < minValue && minValue < maxValue) : minValue < maxValue;
}

int Knob::positionOf (int v) const
{
    if (! hasValidRange())
    {
        jassertfalse;   // the owner gave a range the mapping cannot use
        return 0;
    }

    // Values are not clamped, but a logarithmic scale has no place for 0 or less.
    if (logarithmic && v <= 0)
        return positionMin;

    // The share of the range that lies below v. On a logarithmic scale from 20 to 20000, 200 gives
    // log 10 / log 1000 = 1/3; on a linear one from -100 to 100, 0 gives 1/2.
    const auto norm = logarithmic ? std::log10 ((float) v / (float) minValue) / std::log10 ((float) maxValue / (float) minValue)
                                  : (float) (v - minValue) / (float) (maxValue - minValue);
    return positionMin + roundHalfAway (norm * (float) (positionMax - positionMin));
}

// The inverse of positionOf up to rounding. On a logarithmic scale from 20 to 20000, the middle
// position gives 20 * 10^1.5, rounded to 632.
int Knob::valueOf (int p) const
{
    if (! hasValidRange())
    {
        jassertfalse;
        return minValue;
    }

    const auto n = (double) (p - positionMin) / (double) (positionMax - positionMin);

    if (logarithmic)
        return roundHalfAway ((double) minValue * std::pow (10.0, n * std::log10 ((double) maxValue / (double) minValue)));

    return minValue + roundHalfAway (n * (double) (maxValue - minValue));
}

juce::String Knob::valueText (int v) const
{
    // The owner's function replaces the whole text, including the plus sign and the suffix.
    if (valueToText)
        return valueToText (v);

    juce::String number;

    if (v >= 1000 && kiloFormat)
    {
        // Fewer decimals as the number grows: 1500 becomes 1.50k and 12345 becomes 12.3k. Negative
        // values are written in full.
        const auto q = (double) v / 1000.0;
        number = juce::String (q, q < 10.0 ? 2 : (q < 100.0 ? 1 : 0)) + "k";
    }
    else
    {
        number = juce::String (v);
    }

    return (showPlus && v > 0 ? "+" : "") + number + suffix;
}

void Knob::setValue (int v)
{
    value = v;
    showValue = true;
    position = positionOf (v);
    // The next drag counts from here; with the old start it would jump back to the earlier
    // position.
    dragStartPosition = position;
    repaint();
}

void Knob::setOff (bool switchedOff)
{
    off = switchedOff;
    state = off ? 1 : 0;
    updateThemeIfNeeded (true);
    repaint();
}

void Knob::toggleSwitch()
{
    // Unlike setOff, this reports the change, and does so after the state and theme record are
    // updated, so onSwitch sees the new state.
    off = ! off;
    state = off ? 1 : 0;
    updateThemeIfNeeded (true);

    if (onSwitch)
        onSwitch();

    repaint();
}

void Knob::mouseMove (const juce::MouseEvent& e)
{
    const auto x = (float) e.getPosition().x;
    const auto y = (float) e.getPosition().y;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // The body is tested as a rectangle, and only while the knob is on. JUCE sends no mouseMove
    // while a button is held, so `hovering` keeps its value and a drag can go on outside the knob.
    if (! off && margin <= x && x <= w - margin && margin + topSpace <= y && y <= h - margin - valueMarginHeight)
    {
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);

        if (! hovering)
        {
            hovering = true;
            dragStartPosition = position;
        }

        overSwitch = false;
    }
    else if (hasSwitch && x >= labelTop && y <= labelTop + labelFontHeight)
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        overSwitch = true;
    }
    else
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);

        if (hovering)
        {
            hovering = false;
            dragStartPosition = position;
        }

        overSwitch = false;
    }
}

void Knob::mouseDown (const juce::MouseEvent& e)
{
    if (overSwitch && hasSwitch)
        toggleSwitch();

    if (! off && e.getNumberOfClicks() == 2)
    {
        value = defaultValue;
        showValue = true;
        position = positionOf (defaultValue);
        // A drag that continues from the second press then starts at the default value.
        dragStartPosition = position;

        if (onChange)
            onChange (defaultValue);

        repaint();
    }
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    if (off || ! hovering)
        return;

    // Measured from the press, not from the last event. Right and up both raise the position by
    // one step per pixel: from 10, moving 25 right and 15 up gives 10 + 25 + 15 = 50.
    const auto offset = e.position - e.mouseDownPosition;
    const auto dx = roundHalfAway (offset.x);
    const auto dy = roundHalfAway (offset.y);
    position = juce::jlimit (positionMin, positionMax, dragStartPosition + dx - dy);
    value = valueOf (position);

    if (onChange)
    {
        showValue = true;
        onChange (value);
    }

    repaint();
}

void Knob::mouseUp (const juce::MouseEvent&)
{
    if (! off)
        dragStartPosition = position;
}

void Knob::paint (juce::Graphics& g)
{
    updateThemeIfNeeded (false);
    const auto& p = *props;
    const auto a = diameter;
    const auto c = centre();
    // The ring lies outside the body: for a diameter of 66 its radius is 40 and its width 6.6, so
    // it starts at about 36.7, beyond the body's 33.
    const auto arcRadius = a / 1.65f;
    const juce::PathStrokeType arcStroke (a / 10.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    // Position 0 points straight up, and positive positions turn clockwise.
    const auto theta = (float) position / 110.0f;

    if (fillBackground)
        fillThemeBackground (g, *theme, backgroundIndex, getLocalBounds());

    const auto strokeArc = [&] (float from, float to, juce::Colour colour)
    {
        juce::Path arc;
        arc.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, from, to, true);
        g.setColour (colour);
        g.strokePath (arc, arcStroke);
    };

    if (p.drawArc)
        strokeArc (-arcAngle, arcAngle, p.trackColour);

    if (p.drawShadow)
        shadow.drawForPath (g, shadowPath);

    if (p.bodyGradient)
        g.setGradientFill (bodyFill);
    else
        g.setColour (p.bodyColour);

    g.fillEllipse (margin, margin + topSpace, a, a);

    if (p.borderGradient)
        g.setGradientFill (outlineFill);
    else
        g.setColour (p.borderColour);

    g.drawEllipse (outlineRect, outlineThickness);

    if (p.drawScale && ! dashes.isEmpty())
    {
        g.setColour (p.scaleColour);

        for (const auto& dash : dashes)
            g.fillPath (dash);
    }

    if (p.drawArc)
    {
        // The plain arc runs from the left end to the pointer, the reversed one from the pointer
        // to the right end. The centred one runs between the top and the pointer; taking a full
        // turn off both its angles leaves it in the same place.
        if (reverseArc && centredArc)
            strokeArc (theta - twoPi, arcAngle, p.valueArcColour);
        else if (reverseArc)
            strokeArc (theta, arcAngle, p.valueArcColour);
        else if (centredArc)
            strokeArc (-twoPi, theta - twoPi, p.valueArcColour);
        else
            strokeArc (-arcAngle, theta, p.valueArcColour);
    }

    g.setColour (pointerColour);
    // The stored path is only turned here, so a new position needs a repaint but no calcSizes.
    g.fillPath (pointerPath, juce::AffineTransform::rotation (theta - halfTurn).translated (c));

    if (! p.drawText)
        return;

    const auto w = getWidth();
    g.setColour (p.textColour);

    if (showValue)
    {
        g.setFont (juce::Font (valueFontHeight));
        g.drawText (valueText (value),
                    juce::Rectangle<int> (0, roundHalfAway ((float) getHeight() - valueMarginHeight - valueFontHeight), w,
                                          (int) valueFontHeight),
                    juce::Justification::centred, true);
    }

    g.setFont (juce::Font (labelFontHeight));
    const juce::Rectangle<int> labelArea ((int) labelX, (int) labelY, (int) labelWidth, (int) labelFontHeight);

    if (hasSwitch)
    {
        g.setColour (p.switchColour);

        // A hollow circle means off, a filled one on.
        if (off)
            g.drawEllipse (switchX, switchY, switchDiameter, switchDiameter, outlineThickness);
        else
            g.fillEllipse (switchX, switchY, switchDiameter, switchDiameter);

        g.setColour (p.textColour);
        g.drawText (label, labelArea, juce::Justification::centredLeft, true);
    }
    else
    {
        g.drawText (label, labelArea, juce::Justification::centred, true);
    }
}

} // namespace kv
