#pragma once

#include "ui/legacy/SpinnerWheel.h"
#include "ui/widgets/KvGraphics.h"

namespace kv
{

/** The busy indicator over the whole editor: dims the window, turns the busy wheel above the
    centre and shows a box with a title line and an optional message line below it, fading in
    over the first ticks of its 50 ms timer. The editor owns one above its panels and dialogs,
    under its alerts, and drives it with show and hide. Message thread only.

    It takes the clicks, but files dragged from the desktop pass through it: a drag over it
    reaches the file drop target it covers at that point (the pad grid), which decides what a
    drop while the editor is busy does. */
class Spinner : public juce::Component, private juce::Timer, public KvGraphics, public juce::FileDragAndDropTarget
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

    // Desktop file drags, handed to the target covered at each point.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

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

    /** The component that takes a drag of `files` at `position` (the spinner's coordinates)
        among those it covers: the deepest one there, or its nearest parent, that is a file
        drop target interested in them. Null for none. */
    juce::Component* coveredTargetAt (const juce::StringArray& files, juce::Point<int> position) const;

    /** Follows a drag of `files` to `position`: the covered target it leaves hears an exit, the
        one it reaches an enter, the one it stays over a move. */
    void followFileDrag (const juce::StringArray& files, juce::Point<int> position);

    juce::Component::SafePointer<juce::Component> fileDragTarget;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Spinner)
};

} // namespace kv
