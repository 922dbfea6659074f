#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A busy wheel: a red arc that turns by 0.2 rad a tick while it shrinks to nothing, then grows
    back to a full circle. The owner places it, calls updateGeometry, sets `alpha` and runs the
    timer (the busy spinner uses 40 ms). */
class SpinnerWheel : public juce::Component, public juce::Timer
{
public:
    ~SpinnerWheel() override { stopTimer(); }

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** Takes the component's size: centre and radius follow from it. */
    void updateGeometry();

    /** One step of the animation without repainting. */
    void advance() noexcept;

    float alpha = 0.5f;
    float thickness = 5.0f;
    bool growing = false;
    float radius = 24.0f;
    float rotation = 0.0f;
    float startAngle = 0.0f;
    float endAngle = juce::MathConstants<float>::twoPi;
    int width = 0, height = 0, centreX = 0, centreY = 0;
};
