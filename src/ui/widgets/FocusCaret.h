#pragma once

#include "state/CallbackTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv
{

/** A text caret that blinks only while its editor has the keyboard focus. JUCE's own caret runs
    its blink timer in every text editor, focused or not, so a screen of fields woke the message
    thread dozens of times a second for nothing. Shown under the same rule as JUCE's: the owner
    has the focus and no other modal component blocks it; the timer stops when the owner has lost
    the focus. Message thread only. */
class FocusCaret : public juce::CaretComponent
{
public:
    explicit FocusCaret (juce::Component* keyFocusOwner);

    void setCaretPosition (const juce::Rectangle<int>& characterArea) override;

    /** Whether the blink timer runs (for tests). */
    bool isBlinking() const noexcept { return blink.isTimerRunning(); }

    static constexpr int blinkMs = 380;

private:
    bool hasFocus() const;
    bool shouldShow() const;

    juce::Component* const owner;
    CallbackTimer blink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusCaret)
};

/** JUCE's V4 look-and-feel with a FocusCaret in text editors; the app's look-and-feels derive
    from it. */
class FocusCaretLookAndFeel : public juce::LookAndFeel_V4
{
public:
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override
    {
        return new FocusCaret (keyFocusOwner);
    }
};

} // namespace kv
