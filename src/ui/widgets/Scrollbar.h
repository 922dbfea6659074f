#pragma once

#include "ui/widgets/KvGraphics.h"

namespace kv
{

/** A vertical scrollbar drawn from ScrollbarProps. The owner writes contentSize, visibleSize and
    position, calls calcSize, and moves its content when onScroll reports a new position (after a
    page click or a thumb drag). Presses and drags do nothing while the content fits the view. */
class Scrollbar : public juce::Component, public KvGraphics
{
public:
    explicit Scrollbar (Theme::ScrollbarVariant variant);

    /** Scrollability, thumb length and thumb position from the sizes and the position; repaints. */
    void calcSize();

    /** Moves to `newPosition` (clamped to 0..maxPosition) without calling onScroll. */
    void setPosition (float newPosition);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (float)> onScroll;
    float contentSize = 300.0f;
    float visibleSize = 130.0f;
    float position = 0.0f;
    float maxPosition = 0.0f;
    bool over = false;
    float thumbPosition;
    float lastReportedThumb = 0.0f;
    float thumbMin = 0.0f, thumbMax = 0.0f;
    float thumbLength = 40.0f;
    bool dragging = false;
    float thumbTravel = 0.0f;
    bool scrollable = false;
    float dragOffset = 0.0f;
    int lastThemeId;
    Themes* themes;
    Theme* theme;
    Theme::ScrollbarState state = 0;
    const Theme::ScrollbarVariant variant;
    const Theme::ScrollbarProps* props;
    int backgroundIndex = 2;
    bool fillBackground = false;

private:
    float thumbPositionFor (float scrollPosition) const noexcept;
    void moveTo (float newPosition);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Scrollbar)
};

} // namespace kv
