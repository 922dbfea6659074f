/*
 * Turns mouse events and setter calls into a visual state, and that state into a style record for
 * derived classes to draw. The mouse handlers set the state and then call stateChanged, which
 * takes the record at once and repaints. Setters such as setOn and setDisabled just ask for a
 * repaint, so a derived paint must call updateThemeIfNeeded before it reads props. Auto-repeat
 * runs on a timer started by the press and stopped on release or exit.
 */
#include "ui/widgets/ButtonBase.h"

namespace kv
{

// The members are declared in this order too, so themes is ready when theme is read from it, and
// theme when props is.
ButtonBase::ButtonBase (Theme::ButtonVariant v)
    : themes (&Themes::getInstance()),
      theme (&themes->getCurrent()),
      props (&theme->buttons[v][0]),
      icons (&Icons::getInstance()),
      variant (v),
      bodyWidth ((float) getWidth()),
      bodyHeight ((float) getHeight())
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ButtonBase::~ButtonBase()
{
    stopTimer();
}

float ButtonBase::iconSize() const noexcept
{
    // Zero or a negative size means no override; the initial -1 therefore gives the record's size.
    return iconSizeOverride > 0.0f ? iconSizeOverride : props->iconSize;
}

void ButtonBase::setDisabled (bool d)
{
    disabled = d;
    state = d ? 3 : 0;
    setMouseCursor (d ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
    repaint();
}

void ButtonBase::updateThemeIfNeeded()
{
    auto& t = themes->getCurrent();

    // Each state has its own record, so comparing addresses reveals a state change. lastThemeId
    // starts at 0, which neither theme uses as its id, so the first call always restyles.
    if (lastThemeId == t.themeId && props != nullptr && &t.buttons[variant][state] == props)
    {
        theme = &t;
        return;
    }

    theme = &t;
    lastThemeId = t.themeId;
    // theme and props must be in place before themeChanged, whose overrides read them.
    props = &t.buttons[variant][state];
    themeChanged();

    if (hasIcon)
        resizeIcon();
}

void ButtonBase::setText (juce::String newText)
{
    text = std::move (newText);
    repaint();
}

void ButtonBase::setOn (bool shouldBeOn)
{
    on = shouldBeOn;
    // Switching off goes to normal even under the mouse, whereas toggle goes to mouse over there.
    state = on ? (disabled ? 3 : 4) : 0;
    setActive (true);
    repaint();
}

void ButtonBase::toggle()
{
    on = ! on;
    state = on ? (disabled ? 3 : 4) : (isOver ? 1 : 0);
    setActive (true);
    repaint();
}

void ButtonBase::setActive (bool shouldBeActive)
{
    if (active == shouldBeActive)
        return;

    active = shouldBeActive;
    themeChanged();
}

void ButtonBase::setIcon (Icon i)
{
    icon = i;
    // Must precede resizeIcon, whose overrides do nothing while hasIcon is false.
    hasIcon = true;
    resizeIcon();
}

void ButtonBase::setOnIcon (Icon i)
{
    onIcon = i;
    hasIcon = true;
    resizeIcon();
}

void ButtonBase::setOffIcon (Icon i)
{
    offIcon = i;
    hasIcon = true;
    resizeIcon();
}

void ButtonBase::setBackground (int index)
{
    backgroundIndex = index;
    fillBackground = true;
    // JUCE does not paint what lies behind an opaque component, so the derived paint has to cover
    // the whole bounds.
    setOpaque (true);
}

void ButtonBase::setAutoRepeat (bool shouldRepeat, int delayMs, int intervalMs)
{
    autoRepeat = shouldRepeat;
    repeatDelayMs = delayMs;
    repeatIntervalMs = intervalMs;
}

bool ButtonBase::isInside (const juce::MouseEvent& e) const noexcept
{
    const auto p = e.getPosition();
    return p.x >= 0 && p.x < getWidth() && p.y >= 0 && p.y < getHeight();
}

void ButtonBase::stopRepeating()
{
    stopTimer();
    repeating = false;
}

void ButtonBase::stateChanged()
{
    updateThemeIfNeeded();
    repaint();
}

void ButtonBase::mouseEnter (const juce::MouseEvent&)
{
    if (disabled)
        return;

    isOver = true;
    // On outranks pressed, and pressed outranks mouse over.
    state = on ? 4 : (isDown ? 2 : 1);
    stateChanged();

    if (onMouseEnter)
        onMouseEnter();
}

void ButtonBase::mouseExit (const juce::MouseEvent&)
{
    if (disabled)
        return;

    isOver = false;
    state = on ? 4 : 0;
    stopRepeating();
    stateChanged();

    if (onMouseExit)
        onMouseExit();
}

void ButtonBase::mouseDown (const juce::MouseEvent&)
{
    if (disabled)
        return;

    isDown = true;
    state = on ? 4 : 2;
    repeating = false;

    if (autoRepeat)
    {
        pressTime = lastRepeatTime = clock();
        startTimer (50);
    }

    stateChanged();

    if (fireOnMouseDown && onClick)
        onClick();
}

void ButtonBase::mouseDrag (const juce::MouseEvent& e)
{
    if (disabled)
        return;

    const auto inside = isInside (e);

    // Acts only when the pointer crosses the edge; moves that stay on one side change nothing.
    if (inside == isOver)
        return;

    isOver = inside;

    // The timer keeps running, and pressTime is kept. With a 500 ms delay, a press at 0 that
    // leaves at 700 and returns at 900 fires on the next tick, without a second delay.
    if (! inside)
        repeating = false;

    if (on)
        state = 4;
    else if (isDown)
        state = inside ? 2 : 0;
    else
        state = inside ? 1 : 0;

    stateChanged();
}

void ButtonBase::mouseUp (const juce::MouseEvent& e)
{
    if (disabled)
        return;

    const auto inside = isInside (e);
    // Taken before isDown is cleared below. The callback itself comes last, so a setOn or toggle
    // inside it is not overwritten by this handler.
    const auto clickDue = ! fireOnMouseDown && isDown && inside;
    isDown = false;
    state = on ? 4 : (inside ? 1 : 0);
    stopRepeating();
    stateChanged();

    if (clickDue && onClick)
        onClick();
}

void ButtonBase::timerCallback()
{
    if (! autoRepeat || disabled || ! isDown || ! isOver)
        return;

    // Differences are unsigned, so they survive the counter's wrap: now 16 and a press at
    // 4294967280 give 32 ms.
    const auto now = clock();
    auto fire = false;

    if (repeating)
    {
        if (now - lastRepeatTime >= (juce::uint32) repeatIntervalMs)
        {
            fire = true;
            // The next interval counts from this tick, so it stretches to a multiple of about 50
            // ms: 100 stays near 100, while 120 becomes about 150.
            lastRepeatTime = now;
        }
    }
    else if (now - pressTime >= (juce::uint32) repeatDelayMs)
    {
        fire = true;
        repeating = true;
        lastRepeatTime = now;
    }

    if (fire && onClick)
        onClick();
}

} // namespace kv
