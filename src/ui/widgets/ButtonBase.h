#pragma once

#include "ui/resources/Icons.h"
#include "ui/theme/Themes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kv
{

/** The clickable base of the themed button and of the drop-down fields: variant and visual state,
    hover and press tracking, the click on release (or on press, or repeated while held), up to
    three icons and a label, and the style record of (variant, state) in the current theme, taken
    again when the theme or the state changed. Paints nothing; derived classes paint and lay out.

    States: 0 normal, 1 mouse over, 2 pressed, 3 disabled, 4 on. The button never toggles itself:
    owners call setOn or toggle from their click callback. Message thread only. */
class ButtonBase : public juce::Component,
                   public juce::SettableTooltipClient,
                   private juce::Timer
{
public:
    explicit ButtonBase (Theme::ButtonVariant variant);
    ~ButtonBase() override;

    /** The natural width for the current label, icon and record. */
    virtual float getComponentWidth() = 0;

    /** Lays the icon paths out again; called after an icon change and a restyle. */
    virtual void resizeIcon() {}

    /** Recomputes what derives from the record; called by updateThemeIfNeeded after a restyle. */
    virtual void themeChanged() {}

    /** The auto-repeat tick (every 50 ms while a press lasts). */
    void timerCallback() override;

    void setDisabled (bool d);

    /** Takes the record of (variant, state) again when the theme or the state changed, then calls
        themeChanged (and resizeIcon when there is an icon). */
    void updateThemeIfNeeded();

    void setText (juce::String newText);
    void setOn (bool shouldBeOn);
    void toggle();
    void setActive (bool shouldBeActive);
    void setIcon (int iconNumber)         { setIcon (static_cast<Icon> (iconNumber)); }
    void setIcon (Icon);
    void setOnIcon (int iconNumber)       { setOnIcon (static_cast<Icon> (iconNumber)); }
    void setOnIcon (Icon);
    void setOffIcon (int iconNumber)      { setOffIcon (static_cast<Icon> (iconNumber)); }
    void setOffIcon (Icon);
    void setIconSize (float size)         { iconSizeOverride = size; }
    void setBackground (int index);
    void setAutoRepeat (bool shouldRepeat, int delayMs, int intervalMs);
    void setFireOnMouseDown (bool shouldFire) { fireOnMouseDown = shouldFire; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool on = false;
    bool disabled = false;
    bool active = true;
    std::function<void()> onClick;
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;
    bool autoRepeat = false;
    juce::int32 repeatDelayMs = 500;
    juce::int32 repeatIntervalMs = 100;
    bool repeating = false;
    juce::uint32 pressTime = 0;
    juce::uint32 lastRepeatTime = 0;
    bool fireOnMouseDown = false;
    juce::int32 lastThemeId = 0;
    Themes* themes;
    Theme* theme;
    Theme::ButtonProps* props;
    Icons* icons;
    Theme::ButtonState state = 0;
    const Theme::ButtonVariant variant;
    bool hasIcon = false;
    Icon icon = Icon::blank;
    Icon onIcon = Icon::blank;
    Icon offIcon = Icon::blank;
    juce::Path iconPath;
    juce::Path onIconPath;
    juce::Path offIconPath;
    juce::String text;
    bool isOver = false;
    bool isDown = false;
    bool fillBackground = false;
    float bodyWidth;
    float bodyHeight;
    juce::int32 backgroundIndex = 2;
    float iconSizeOverride = -1.0f;

    /** The millisecond clock of the auto-repeat; tests put their own in its place. */
    juce::uint32 (*clock)() = &juce::Time::getMillisecondCounter;

protected:
    /** The icon box edge: the override when set, else the record's. */
    float iconSize() const noexcept;

private:
    bool isInside (const juce::MouseEvent&) const noexcept;
    void stopRepeating();
    void stateChanged();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonBase)
};

} // namespace kv
