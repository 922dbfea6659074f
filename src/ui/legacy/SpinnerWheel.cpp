/*
 * Animates a red arc: a timer tick moves the stored angles and asks for a repaint, and paint draws
 * from that state and from the geometry last taken by updateGeometry, which therefore has to run
 * again after a resize.
 */
#include "ui/legacy/SpinnerWheel.h"

void SpinnerWheel::updateGeometry()
{
    width = getWidth();
    height = getHeight();
    centreX = width / 2;
    centreY = height / 2;
    // Leaves room for half the stroke on both sides: width 53 and thickness 5 give 24.
    radius = ((float) width - thickness) * 0.5f;
}

void SpinnerWheel::advance() noexcept
{
    constexpr auto twoPi = juce::MathConstants<float>::twoPi;
    rotation += 0.2f;

    if (growing)
    {
        // endAngle is 0 in this phase, so moving startAngle away from it lengthens the arc.
        startAngle += 0.1f;

        if (startAngle > twoPi)
        {
            // Swapping to 0 and 2 pi keeps the circle full while the next phase shrinks it from
            // its end.
            startAngle = 0.0f;
            endAngle = twoPi;
            growing = false;
        }
    }
    else
    {
        endAngle -= 0.1f;

        if (endAngle < 0.0f)
        {
            growing = true;
            startAngle = 0.0f;
            endAngle = 0.0f;
        }
    }
}

void SpinnerWheel::timerCallback()
{
    advance();
    repaint();
}

void SpinnerWheel::paint (juce::Graphics& g)
{
    juce::Path arc;
    arc.addCentredArc ((float) centreX, (float) centreY, radius, radius, rotation, startAngle, endAngle, true);
    g.setColour (juce::Colour (0xffff0000u).withAlpha (alpha));
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
