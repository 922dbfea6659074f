/*
 * Edits the project notes in a text editor that holds a copy of the stored text. refresh() loads
 * the copy, Save writes it to the settings before calling onClose, and Close calls onClose alone,
 * so dropped edits stay in the editor until the next refresh(). Colours come from the current
 * theme through applyEditorTheme(), which returns early while the theme's id is the one it saw
 * last.
 */
#include "ui/dialogs/ProjectInfoContent.h"

#include "app/PluginProcessor.h"
#include "state/Ids.h"
#include "ui/dialogs/DialogContent.h"

ProjectInfoContent::ProjectInfoContent (ZBAudioProcessor& p) : processor (p), settings (p.settings)
{
    notesEditor.setMultiLine (true, true);
    notesEditor.setReturnKeyStartsNewLine (true);
    notesEditor.setScrollbarsShown (true);
    notesEditor.setReadOnly (false);
    notesEditor.setFont (juce::Font (14.0f));
    notesEditor.setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (notesEditor);

    saveBtn.setText ("Save");
    closeBtn.setText ("Close");
    addAndMakeVisible (saveBtn);
    addAndMakeVisible (closeBtn);

    saveBtn.onClick = [this] {
        // Passing no UndoManager keeps the change out of any undo history.
        settings.setProperty (id_projectNotes, notesEditor.getText(), nullptr);

        if (onClose)
            onClose();
    };

    closeBtn.onClick = [this] {
        if (onClose)
            onClose();
    };
}

ProjectInfoContent::~ProjectInfoContent()
{
    // lookAndFeel is declared after notesEditor and so is destroyed before it; the editor must
    // drop its pointer first.
    notesEditor.setLookAndFeel (nullptr);
}

void ProjectInfoContent::applyEditorTheme()
{
    auto& theme = kv::Themes::getInstance().getCurrent();

    if (theme.themeId == themeIdSeen)
        return;

    themeIdSeen = theme.themeId;
    // Without a text field style the theme's general text and accent colours are used.
    const auto* style = theme.textFields.find (0, 0);
    const auto text = style != nullptr ? style->textColour : theme.textColour;
    const auto caret = style != nullptr ? style->caretColour : theme.accentColour;

    notesEditor.setColour (juce::TextEditor::textColourId, text);
    notesEditor.setColour (juce::TextEditor::highlightedTextColourId, text);
    notesEditor.setColour (juce::CaretComponent::caretColourId, caret);
    notesEditor.setColour (juce::TextEditor::backgroundColourId, theme.panelBackgroundColour);
    notesEditor.setColour (juce::TextEditor::highlightColourId, theme.accentColour.withAlpha ((juce::uint8) 0x4c));
    notesEditor.setColour (juce::ScrollBar::thumbColourId, text.withAlpha ((juce::uint8) 0x4c));

    // Text already in the editor keeps the colour it was typed in: put it back in the new one
    // (clearing also empties the undo history).
    const auto current = notesEditor.getText();
    notesEditor.clear();
    notesEditor.setText (current, false);
}

void ProjectInfoContent::refresh()
{
    notesEditor.setText (settings.getProperty (id_projectNotes).toString(), false);
    notesEditor.setHighlightedRegion ({});
    notesEditor.setCaretPosition (notesEditor.getTotalNumChars());
}

void ProjectInfoContent::paint (juce::Graphics& g)
{
    DialogContent::paintBackground (g, getLocalBounds());
    // Checked at each paint, so a theme switched while the dialog is open is picked up at the next
    // repaint.
    applyEditorTheme();
}

void ProjectInfoContent::resized()
{
    const int w = getWidth(), h = getHeight();
    // A height of 400 leaves 400 - 32 - 40 = 328 for the editor, with the strip below for the
    // buttons; the clamps prevent negative sizes in a very small content.
    notesEditor.setBounds (16, 16, std::max (0, w - 32), std::max (0, std::max (0, h - 32) - 40));

    const int y = h - DialogContent::buttonHeight (closeBtn) - 5;
    closeBtn.setBounds (w - 185, y, 80, DialogContent::buttonHeight (closeBtn));
    saveBtn.setBounds (w - 95, y, 80, DialogContent::buttonHeight (saveBtn));
}
