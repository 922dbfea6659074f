#pragma once

#include "ui/legacy/Shapes.h"
#include "ui/legacy/ThemesOld.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What the legacy buttons share: label, fixed bounds, state flags and mouse callbacks. No
    keyboard handling and no automatic toggling: owners flip `selected` themselves. */
class MyButtonBase : public juce::Component, public juce::SettableTooltipClient
{
public:
    MyButtonBase (juce::String label, int x, int y, int width, int height);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override {}
    virtual void themeChanged() {}

    /** Disabled buttons ignore the mouse and show the disabled look. */
    void setDisabled (bool d);

    /** Moves or resizes the button; -1 keeps a stored value. The height stays. */
    void place (int newX, int newY, int newWidth);

    /** Which of the record's four looks applies now: 0 normal, 1 hover, 2 active, 3 disabled. */
    int lookIndex() const noexcept;

    template <typename Record>
    const auto& look (const Record& r) const noexcept
    {
        switch (lookIndex())
        {
            case 3:  return r.disabled;
            case 2:  return r.active;
            case 1:  return r.hover;
            default: return r.normal;
        }
    }

    bool selected = false;
    bool disabled = false;
    juce::String label;
    bool mouseOver = false;
    bool mouseIsDown = false;
    int x = 0, y = 0, width = 0, height = 0;
    std::function<void()> onMouseDown, onClick, onMouseEnter, onMouseExit;

protected:
    /** The pointing-hand cursor and the bounds given at construction. */
    void showAtFixedBounds();
};

class MyButton : public Shapes, public MyButtonBase
{
public:
    MyButton (ButtonTheme& theme, juce::String label, int x, int y, int width);
    void paint (juce::Graphics&) override;

    ButtonTheme& theme;
};

class MyIconButton : public Shapes, public MyButtonBase
{
public:
    MyIconButton (IconButtonTheme& theme, juce::String icon, juce::String label, int x, int y, int width);
    void paint (juce::Graphics&) override;

    juce::String icon;
    IconButtonTheme& theme;
};

class MyCheckbox : public Shapes, public MyButtonBase
{
public:
    MyCheckbox (MyCheckboxTheme& theme, juce::String label, int x, int y, int width);
    void paint (juce::Graphics&) override;

    MyCheckboxTheme& theme;

    /** When set, takes the state's colour and gives the one to draw: an owner whose ground
        follows the current theme keeps the box and its label readable on it. */
    std::function<juce::Colour (juce::Colour)> colourOnGround;
};
