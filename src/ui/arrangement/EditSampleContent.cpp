/*
 * Turns the movements of two knobs into clip values: each callback stores the new value in the
 * panel, then passes it to onVelocityChange or onShiftChange if one is set. Both callbacks return
 * at once while active is false, so values set on the knobs before then are neither stored nor
 * reported. The time shift is a fraction of a bar, which its knob holds in steps of 1/10000.
 */
#include "ui/arrangement/EditSampleContent.h"

#include <cmath>

EditSampleContent::EditSampleContent()
{
    setWantsKeyboardFocus (true);
    addAndMakeVisible (background);
    addAndMakeVisible (velocityKnob);
    initVelKnob();
    addAndMakeVisible (shiftKnob);
    initShiftKnob();
}

void EditSampleContent::initVelKnob()
{
    velocityKnob.label = "Velocity";
    velocityKnob.logarithmic = false;
    velocityKnob.minValue = 0;
    velocityKnob.maxValue = 127;
    velocityKnob.defaultValue = 100;
    velocityKnob.onChange = [this] (int v)
    {
        if (! active)
            return;

        velocity = v;

        if (onVelocityChange)
            onVelocityChange (v);
    };
    velocityKnob.calcSizes();
    velocityKnob.setValue (100);
}

void EditSampleContent::initShiftKnob()
{
    shiftKnob.logarithmic = false;
    shiftKnob.minValue = 0;
    shiftKnob.maxValue = 9999;
    shiftKnob.defaultValue = 0;
    shiftKnob.label = "Time Shift";
    shiftKnob.onChange = [this] (int v)
    {
        if (! active)
            return;

        shift = (float) v / 10000.0f;

        if (onShiftChange)
            onShiftChange (shift);
    };
    shiftKnob.dashCount = 17;
    shiftKnob.calcSizes();
    shiftKnob.setValue (0);
    // With barNumber 1 and four beats, a knob value of 2500 is 0.25 bar and reads "1:1:000".
    shiftKnob.valueToText = [this] (int v) { return getShiftStrFromFloat ((float) v / 10000.0f); };
}

void EditSampleContent::resized()
{
    const int s = (int) std::ceil (velocityKnob.diameter + 2.0f * velocityKnob.margin);
    velocityKnob.setBounds (10, 5, s, s);
    shiftKnob.setBounds (80, 5, s, s);
    background.setBounds (getLocalBounds());
}

juce::String EditSampleContent::getShiftStrFromFloat (float value) const
{
    const float b = (float) beatsPerBar;
    const int beat = (int) std::floor (b * value);
    const float exact = (value - (float) beat / b) * b * 1000.0f;
    // The cap matters just below a beat: 0.2499 of a four-beat bar is 999.6 thousandths, which
    // would round to 1000 and be cut to "000" below.
    const int thousandths = std::min ((int) std::round (exact), 999);   // std::round: halves away from zero

    return juce::String (barNumber) + ":" + juce::String (beat) + ":" + ("00" + juce::String (thousandths)).getLastCharacters (3);
}
