#pragma once

#include "ui/legacy/SpinnerWheel.h"
#include "ui/widgets/KvGraphics.h"

namespace kv
{

/** The busy indicator over the whole editor: dims the window, turns the busy wheel above the
    centre and shows a box with a title line and an optional message line below it, fading in
    over the first ticks of its 50 ms timer. The editor owns one above its panels and dialogs,
    under its alerts, and drives it with show and hide. Message thread only. */
class Spinner : public juce::Component, private juce::Timer, public KvGraphics
{
public:
    Spinner();
    ~Spinner() override;

    /** Shows the spinner with these texts, fading in from nothing; while it is shown already,
        only the texts change (repainted at the next tick). */
    void show (const juce::String& title, const juce::String& message);

    /** Hides the spinner and stops both timers; a later show fades in again. */
    void hide();

    /** Stores both texts and sizes the box for them; does not repaint. */
    void updateText (juce::String newTitle, juce::String newText);

    /** Takes the style record when the theme changed. */
    void updateThemeIfNeeded();

    /** One fade-in tick (the 50 ms timer). */
    void timerCallback() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::int32 tickCount = 0;
    float opacity = 0.0f;
    juce::int32 lastThemeId = 0;
    Themes* themes;
    Theme* theme;
    const Theme::SpinnerVariant variant = 0;
    const Theme::SpinnerProps* props = nullptr;
    bool needsRepaint = false;
    SpinnerWheel wheel;
    juce::int32 boxWidth = 0;
    juce::int32 halfBoxWidth = 0;
    juce::int32 centreX = 0, centreY = 0;
    juce::String title;
    juce::String text;
    bool hasText = false;

    /** Between show and hide. */
    bool shown = false;

private:
    void measureBox();
    void placeWheel();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Spinner)
};

} // namespace kv
