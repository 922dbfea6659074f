/*
 * Paints text editor backgrounds and tooltips in the older style. One editor style draws a rounded
 * box with normal and focused colours, the other a flat fill; inside an alert window both use a
 * flat fill with a one pixel line along the bottom edge. The outline callbacks are empty, as the
 * background step does all the drawing.
 */
#include "ui/legacy/LegacyLookAndFeels.h"

namespace
{
bool isInAlertWindow (const juce::TextEditor& editor)
{
    // Looks at the direct parent only; an editor nested deeper, or without a parent, counts as
    // outside.
    return dynamic_cast<juce::AlertWindow*> (editor.getParentComponent()) != nullptr;
}

void drawAlertWindowEditorLine (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
    g.fillRect (0, height - 1, width, 1);
}
} // namespace

// `textEditorTheme` is initialised from `old`, so `old` must stay declared before it in the class.
MyLookAndFeel::MyLookAndFeel() : textEditorTheme (old.textEditor)
{
}

void MyLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (isInAlertWindow (editor))
    {
        g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
        g.fillRect (0, 0, width, height);
        drawAlertWindowEditorLine (g, width, height, editor);
        return;
    }

    const bool focused = editor.isEnabled() && editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    const auto& set = focused ? textEditorTheme.focused : textEditorTheme.normal;
    const auto lw = textEditorTheme.borderWidth;
    const auto r = textEditorTheme.cornerRadius;
    // A stroke is centred on its path, so the half-width inset keeps the border inside: width 100
    // and border 2 give 1 to 99, stroked from 0 to 100.
    const juce::Rectangle<float> area (lw / 2, lw / 2, (float) width - lw, (float) height - lw);

    g.setColour (set.fill);
    g.fillRoundedRectangle (area, r);
    g.setColour (set.border);
    g.drawRoundedRectangle (area, r, lw);
}

void MyLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&)
{
}

PathLookAndFeel::PathLookAndFeel() : textEditorTheme (old.textEditor)
{
}

void PathLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (backgroundColour);
    g.fillRect (0, 0, width, height);

    if (isInAlertWindow (editor) && width > 0)
        drawAlertWindowEditorLine (g, width, height, editor);
}

void PathLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&)
{
}

void TooltipLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (juce::Colour (0xff000000u));
    g.setColour (juce::Colour (0xffbbbbbbu));
    // One line at most; a minimum scale of 0 selects JUCE's default squeeze limit.
    g.drawFittedText (text, 0, 0, width, height, juce::Justification::centred, 1, 0.0f);
}
