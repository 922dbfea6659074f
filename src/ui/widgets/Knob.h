#pragma once

#include "ui/widgets/KvGraphics.h"

namespace kv
{

/** The rotary control for an integer value: body with pointer and shadow, track and value arcs,
    a ring of scale dashes, the name above and the value below, optionally an on/off switch in
    the name row. Dragging sideways or up and down turns it one position (1/110 radian) per
    pixel over -255..255; a double-click restores the default. The value maps onto the positions
    linearly or logarithmically.

    Owners set the public fields, call calcSizes, set the first value with setValue and give the
    knob its bounds. Message thread only. */
class Knob : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit Knob (Theme::KnobVariant variant);
    ~Knob() override = default;

    /** Takes the record of (variant, state) when forced or when the theme changed, then lays
        the knob out again. */
    void updateThemeIfNeeded (bool force);

    /** Geometry, paths and fonts from the record; owners call it after changing hasSwitch or
        dashCount. */
    void calcSizes();

    /** Makes it a volume knob: 0 to 200 %, linear, default 100, with that tooltip; lays it out. */
    void setUpVolume (const juce::String& tooltip);

    /** Shows `v` without reporting it. */
    void setValue (int v);

    /** Switches the knob off (state 1: no drags or double-clicks) or on, without reporting. */
    void setOff (bool switchedOff);

    /** The position of value `v`; 0 for a range the mapping cannot use. */
    int positionOf (int v) const;

    /** The value at position `p`; minValue for a range the mapping cannot use. */
    int valueOf (int p) const;

    /** The text shown under the knob for `v`. */
    juce::String valueText (int v) const;

    /** Whether the mapping can use the range: 0 < min < max when logarithmic, min < max else. */
    bool hasValidRange() const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    bool off = false;
    bool showValue = false;
    juce::int32 dragStartPosition = 0;
    juce::int32 value = 0;
    juce::int32 position = 0;
    const juce::int32 positionMin = -255, positionMax = 255;
    juce::int32 defaultValue = 0;
    juce::int32 minValue = -100, maxValue = 100;
    float diameter = 0.0f, radius = 0.0f;
    juce::Colour pointerColour;
    juce::Rectangle<float> outlineRect;
    juce::ColourGradient bodyFill, outlineFill;
    std::function<void (int)> onChange;
    std::function<void()> onSwitch;
    std::function<juce::String (int)> valueToText;
    juce::int32 lastThemeId = 0;
    Themes* themes;
    Theme* theme;
    const Theme::KnobVariant variant;
    const Theme::KnobProps* props = nullptr;
    Theme::KnobState state = 0;
    juce::String suffix;
    bool showPlus = false;
    bool kiloFormat = false;
    bool hasSwitch = false;
    float valueFontHeight = 0.0f;
    juce::int32 backgroundIndex = 2;
    bool fillBackground = false;
    juce::int32 dashCount = 25;
    bool hovering = false;
    bool logarithmic = false, centredArc = false, reverseArc = false;
    float outlineThickness = 0.0f;
    float arcAngle = 2.318f;
    juce::String label;
    juce::Path pointerPath;
    juce::Array<juce::Path> dashes;
    float margin = 0.0f, topSpace = 0.0f;
    float valueMarginHeight = 0.0f, labelFontHeight = 0.0f, labelTop = 0.0f;
    float switchX = 0.0f, switchY = 0.0f, switchDiameter = 0.0f;
    float labelX = 0.0f, labelY = 0.0f, labelWidth = 0.0f;
    bool overSwitch = false;
    juce::Path shadowPath;
    juce::DropShadow shadow;

private:
    juce::Point<float> centre() const noexcept;
    void toggleSwitch();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace kv
