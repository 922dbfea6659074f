/*
 * Turns mouse events into state flags, callbacks and repaints for three kinds of button, and draws
 * them from their themes. The handlers maintain mouseOver and mouseIsDown, owners set selected,
 * and the paint methods read these flags while drawing, so a flag changed from outside shows only
 * after a repaint. The bounds come from the stored x, y, width and height, not from a parent's
 * layout.
 */
#include "ui/legacy/MyButtons.h"

#include "ui/resources/Fonts.h"

MyButtonBase::MyButtonBase (juce::String text, int x_, int y_, int width_, int height_)
    : label (std::move (text)), x (x_), y (y_), width (width_), height (height_)
{
}

// Like the other handlers, stores its flag before running the callback, so the callback sees the
// new state. The button must still exist when the callback returns, because repaint() follows.
void MyButtonBase::mouseEnter (const juce::MouseEvent&)
{
    if (disabled)
        return;

    mouseOver = true;
    if (onMouseEnter) onMouseEnter();
    repaint();
}

void MyButtonBase::mouseExit (const juce::MouseEvent&)
{
    if (disabled)
        return;

    mouseOver = false;
    if (onMouseExit) onMouseExit();
    repaint();
}

void MyButtonBase::mouseDown (const juce::MouseEvent&)
{
    if (disabled)
        return;

    mouseIsDown = true;
    if (onMouseDown) onMouseDown();
    repaint();
}

void MyButtonBase::mouseUp (const juce::MouseEvent&)
{
    if (disabled)
        return;

    // Every release clicks, also after the pointer was dragged off the button.
    mouseIsDown = false;
    // lookIndex called from onClick no longer counts the press, as mouseIsDown is already false.
    if (onClick) onClick();
    repaint();
}

void MyButtonBase::setDisabled (bool d)
{
    disabled = d;
    setMouseCursor (d ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
    repaint();
}

// With x 10, y 5 and width 80 stored, place (-1, 20, -1) gives 10, 20, 80. A coordinate of exactly
// -1 therefore cannot be set here.
void MyButtonBase::place (int newX, int newY, int newWidth)
{
    if (newX != -1) x = newX;
    if (newY != -1) y = newY;
    if (newWidth != -1) width = newWidth;
    setBounds (x, y, width, height);
}

// The order of the tests is the precedence: disabled beats pressed or selected, which beats hover.
// A selected button under the pointer gives 2, not 1.
int MyButtonBase::lookIndex() const noexcept
{
    if (disabled) return 3;
    if (mouseIsDown || selected) return 2;
    if (mouseOver) return 1;
    return 0;
}

void MyButtonBase::showAtFixedBounds()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setBounds (x, y, width, height);
}

MyButton::MyButton (ButtonTheme& t, juce::String text, int x_, int y_, int width_)
    : MyButtonBase (std::move (text), x_, y_, width_, t.height), theme (t)
{
    showAtFixedBounds();
}

void MyButton::paint (juce::Graphics& g)
{
    const auto& set = look (theme);
    const auto w = (float) getWidth(), h = (float) getHeight();
    standardRect (g, 0, 0, w, h, theme.borderWidth, theme.cornerRadius, set.fill, set.border);

    g.setFont (theme.font);
    // Setting a number resizes the font chosen just before, so the typeface has to come first.
    g.setFont (theme.fontSize);
    g.setColour (set.text);
    g.drawText (label, 0, 0, getWidth(), getHeight(), juce::Justification::centred, true);
}

MyIconButton::MyIconButton (IconButtonTheme& t, juce::String glyph, juce::String text, int x_, int y_, int width_)
    : MyButtonBase (std::move (text), x_, y_, width_, t.height), icon (std::move (glyph)), theme (t)
{
    showAtFixedBounds();
}

void MyIconButton::paint (juce::Graphics& g)
{
    const auto& set = look (theme);
    const auto w = getWidth(), h = getHeight();
    standardRect (g, 0, 0, (float) w, (float) h, theme.borderWidth, theme.cornerRadius, set.fill, set.border);

    g.setColour (set.text);
    g.setFont (theme.font);
    g.setFont (theme.fontSize);
    // The label is centred in what the icon leaves: width 100, iconSize 24 and gap 4 give 72. The
    // clamp keeps a very narrow button from producing a negative width.
    const auto labelWidth = juce::jmax (0, (int) ((float) w - theme.iconSize - (float) theme.gap));
    g.drawText (label, (int) theme.iconSize, 0, labelWidth, h, juce::Justification::centred, true);

    g.setFont (kv::Fonts::materialDesign);
    g.setFont (theme.iconSize);
    g.drawText (icon, theme.gap, 0, h, h, juce::Justification::left, true);
}

MyCheckbox::MyCheckbox (MyCheckboxTheme& t, juce::String text, int x_, int y_, int width_)
    : MyButtonBase (std::move (text), x_, y_, width_, t.height), theme (t)
{
    showAtFixedBounds();
}

void MyCheckbox::paint (juce::Graphics& g)
{
    // This theme holds one colour per state instead of the records look() reads, so the precedence
    // of lookIndex is repeated here and must be kept in step with it.
    const auto stateColour = disabled ? theme.disabledColour
                           : (mouseIsDown || selected) ? theme.activeColour
                           : mouseOver ? theme.hoverColour
                                       : theme.normalColour;
    const auto colour = colourOnGround != nullptr ? colourOnGround (stateColour) : stateColour;
    const auto w = getWidth(), h = getHeight();

    g.setColour (colour);
    g.setFont (theme.font);
    g.setFont (theme.fontSize);
    // The glyph owns the leading h by h square: at 120 by 20 the label starts at 20 and is 100
    // wide.
    g.drawText (label, h, 0, w - h, h, juce::Justification::left, true);

    g.setFont (kv::Fonts::materialDesign);
    g.setFont (theme.glyphSize);
    // The glyph follows selected alone, so a pressed box takes the active colour but keeps its old
    // glyph until the owner flips the flag.
    g.drawText (selected ? theme.checkedGlyph : theme.uncheckedGlyph, 0, 0, h, h, juce::Justification::left, true);
}
