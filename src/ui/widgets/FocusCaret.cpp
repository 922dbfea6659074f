#include "ui/widgets/FocusCaret.h"

namespace kv
{

FocusCaret::FocusCaret (juce::Component* keyFocusOwner)
    : juce::CaretComponent (keyFocusOwner), owner (keyFocusOwner)
{
    blink.tick = [this]
    {
        setVisible (shouldShow() && ! isVisible());

        if (! hasFocus())
            blink.stopTimer();
    };
}

void FocusCaret::setCaretPosition (const juce::Rectangle<int>& characterArea)
{
    // The editor places the caret on every focus change, so the timer starts and stops here.
    setVisible (shouldShow());
    setBounds (characterArea.withWidth (2));

    if (hasFocus())
        blink.startTimer (blinkMs);
    else
        blink.stopTimer();
}

bool FocusCaret::hasFocus() const
{
    return owner == nullptr || owner->hasKeyboardFocus (false);
}

bool FocusCaret::shouldShow() const
{
    return hasFocus() && (owner == nullptr || ! owner->isCurrentlyBlockedByAnotherModalComponent());
}

} // namespace kv
