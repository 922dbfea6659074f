/*
 * Opens and closes a popup by resizing the component itself: closed it covers just the field, open
 * it takes the bounds the subclass gives. A click on an unfocused field reaches `focusGained`
 * first, which opens the popup and raises `focusGuard`, so the `mouseDown` that follows does not
 * close it again. Once the timer drops the guard, clicks toggle the popup and a focus loss closes
 * it.
 */
#include "ui/legacy/LegacyDropDown.h"

#include "ui/resources/Fonts.h"

LegacyDropDown::LegacyDropDown (int fieldWidth, int fieldHeight) : width (fieldWidth), height (fieldHeight)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
    addKeyListener (this);
}

LegacyDropDown::~LegacyDropDown()
{
    stopTimer();
    removeKeyListener (this);
}

void LegacyDropDown::adoptPopup (juce::Component& popup)
{
    // Only a plain pointer is kept, so the popup must outlive any later open or close.
    popupComponent = &popup;
    addChildComponent (popup);
    popup.setAlwaysOnTop (true);
}

void LegacyDropDown::placeField (int newX, int newY, int fieldWidth, int popupWidth, AlignmentType align)
{
    x = newX;
    y = newY;
    width = fieldWidth;
    alignment = align;

    // A 200 wide popup on a 120 wide field gives offset 40. Other alignments leave the offset as
    // it was.
    if (align == alignCentred)
        popupOffset = (popupWidth - width) / 2;

    setBounds (fieldBounds());
}

juce::Rectangle<int> LegacyDropDown::hangingBounds (int popupWidth, int popupHeight) const
{
    // With x 100, width 120, offset 40 and popup width 200 this starts at 60 and is 320 wide.
    return { x - popupOffset, y, popupWidth > width ? width + popupWidth : width, height + popupHeight };
}

void LegacyDropDown::openPopup()
{
    open = true;
    if (popupComponent != nullptr) popupComponent->setVisible (true);
    setBounds (openBounds());
    setAlwaysOnTop (true);
    opened();
    repaint();
}

void LegacyDropDown::closePopup()
{
    open = false;
    if (popupComponent != nullptr) popupComponent->setVisible (false);
    setBounds (fieldBounds());
    setAlwaysOnTop (false);
    repaint();
}

void LegacyDropDown::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void LegacyDropDown::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void LegacyDropDown::mouseDown (const juce::MouseEvent&)
{
    // The click that gave the focus has opened the popup already (focusGained).
    if (focusGuard || (disabled && disabledIgnoresMouse()))
        return;

    if (open)
        closePopup();
    else
        openPopup();

    if (onToggle)
        onToggle (x, y, width, height);
}

void LegacyDropDown::focusGained (FocusChangeType)
{
    focusGuard = true;
    startTimer (10);

    // `hover` limits this to focus gained with the pointer on the field; tabbing in with the
    // pointer elsewhere opens nothing.
    if (! open && hover && ! (disabled && disabledIgnoresMouse()))
        openPopup();
}

void LegacyDropDown::timerCallback()
{
    focusGuard = false;
    stopTimer();
}

void LegacyDropDown::focusLost (FocusChangeType)
{
    if (focusGuard)
        return;

    if (pointerOnPopupScrollbar())
    {
        // Taking the focus back lets a later focus loss still close the popup.
        grabKeyboardFocus();
        return;
    }

    if (open)
        closePopup();
}

bool LegacyDropDown::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && open)
        closePopup();

    return true; // no key reaches the parents while the drop-down has the focus
}

void LegacyDropDown::paintArrow (juce::Graphics& g, int x0, const juce::String& glyph, float size, int rightMargin,
                                 juce::Colour colour) const
{
    g.setColour (colour);
    g.setFont (kv::Fonts::materialDesign);
    g.setFont (size);
    // `height` is the field's, not the component's, so the arrow stays in the field row while the
    // popup is open.
    g.drawText (glyph, x0, 0, width - rightMargin, height, juce::Justification::right, true);
}
