/*
 * Shows one line of text in a themed box: the child editor handles the typing, while paint draws
 * background and border from the record that variant and state select. A new theme is picked up
 * when paint runs or an owner asks for it, and both go through updateThemeIfNeeded to
 * updateTextEditor. Resizing restyles as well, so the text is entered again then too.
 */
#include "ui/widgets/TextField.h"

namespace kv
{

TextField::TextField (Theme::TextFieldVariant v)
    : themes (&Themes::getInstance()),
      theme (&themes->getCurrent()),
      variant (v),
      props (&theme->textFields[v][0])
{
    addAndMakeVisible (editor);
    editor.setLookAndFeel (&lookAndFeel);

    editor.onTextChange = [this] { if (onTextChange) onTextChange (editor.getText()); };
    editor.onReturnKey = [this] { if (onReturnKey) onReturnKey(); };
    editor.onEscapeKey = [this] { if (onEscapeKey) onEscapeKey(); };
    editor.onFocusLost = [this] { if (onFocusLost) onFocusLost(); };
}

TextField::~TextField()
{
    // lookAndFeel is declared after editor and so destroyed before it; the editor must let go of
    // it first.
    editor.setLookAndFeel (nullptr);
}

void TextField::updateThemeIfNeeded (bool force)
{
    auto& t = themes->getCurrent();

    // A change of state alone leaves themeId equal, so it reaches props only with force.
    if (! force && t.themeId == lastThemeId)
        return;

    lastThemeId = t.themeId;
    props = &t.textFields[variant][state];
    theme = &t;
    updateTextEditor();
    repaint();
}

void TextField::updateTextEditor()
{
    const auto& p = *props;
    const auto w = getWidth();
    const auto h = getHeight();

    editor.setBounds ((int) p.paddingX, (int) p.paddingTop, w - (int) (2.0f * p.paddingX),
                      h - (int) (p.paddingTop - p.paddingBottom));
    editor.setColour (juce::CaretComponent::caretColourId, p.caretColour);

    auto font = p.font.withHeight (juce::jlimit (0.1f, 10000.0f, p.fontSize))
                    .withHorizontalScale (p.fontHorizontalScale)
                    .withExtraKerningFactor (p.fontKerning)
                    .withStyle (juce::Font::plain);
    editor.setFont (font);
    editor.setColour (juce::TextEditor::textColourId, p.textColour);

    // The prompt shown while the field is empty takes the record's colour too.
    if (const auto prompt = editor.getTextToShowWhenEmpty(); prompt.isNotEmpty())
        editor.setTextToShowWhenEmpty (prompt, p.placeholderColour);

    // setFont affects only text added later, so the current text is entered again to take the new
    // style.
    showText (editor.getText());
}

void TextField::showText (const juce::String& text)
{
    // With the editor emptied first, setText sees a difference even for the same text and inserts
    // it anew.
    editor.clear();
    editor.setText (text, false);
}

void TextField::resized()
{
    updateTextEditor();
}

void TextField::paint (juce::Graphics& g)
{
    updateThemeIfNeeded (false);
    const auto& p = *props;

    if (fillBackground)
        fillThemeBackground (g, *theme, backgroundIndex, getLocalBounds());

    if (! p.drawBackground)
        return;

    // A stroke is centred on its path, so the path is moved in by half the border: a width of 2
    // starts at 1.
    const auto bw = p.borderWidth;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setColour (p.backgroundColour);
    g.fillRoundedRectangle (bw / 2.0f, bw / 2.0f, w - bw, h - bw, p.radius);
    g.setColour (p.borderColour);
    g.drawRoundedRectangle (bw / 2.0f, bw / 2.0f, w - bw - 0.5f, h - bw - 0.5f, p.radius, bw);
}

} // namespace kv
