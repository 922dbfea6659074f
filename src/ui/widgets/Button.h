#pragma once

#include "ui/widgets/ButtonBase.h"
#include "ui/widgets/KvGraphics.h"

namespace kv
{

/** The push and toggle button: a rounded, optionally gradient body with border and drop shadow,
    a label and an optional icon that can follow the on state, all from the ButtonProps of its
    variant and state. Behaviour is ButtonBase's. */
class Button : public KvGraphics, public ButtonBase
{
public:
    explicit Button (Theme::ButtonVariant variant);

    /** Natural width: label width rounded up, paddings, both margins, and icon size plus gap when
        there is an icon; 0 with neither label nor icon. */
    float getComponentWidth() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void resizeIcon() override;
    void themeChanged() override;

    juce::Path shadowPath;
    juce::Font font;
    juce::DropShadow shadow;
    juce::Colour currentTextColour;
    juce::Colour currentFillTop;
    juce::Colour currentFillBottom;
    juce::Colour currentBorderTop;
    juce::Colour currentBorderBottom;
    juce::Rectangle<int> textBounds;

    /** The icon painted now: the on or off icon while it applies and is not empty, else the
        plain icon; nullptr when none has a shape. */
    const juce::Path* iconToPaint() const noexcept;

private:
    juce::Font labelFont() const;
};

} // namespace kv
