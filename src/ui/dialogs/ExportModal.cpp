/*
 * Shows a text in a read-only code view inside a centred modal panel. Closing is a round trip:
 * close() only publishes textModalHide, and the layer that handles it calls hide(), which keeps
 * the layer's count of open windows right.
 */
#include "ui/dialogs/ExportModal.h"

#include "app/PluginProcessor.h"

ExportModal::ExportModal (ZBAudioProcessor& p) : processor (p)
{
    title = "EXPORT LOOP";
    closeLabel = "Close";
    hasAction = false;
    panelWidth = panelW;
    panelHeight = panelH;
    setWantsKeyboardFocus (true);

    codeEditor = std::make_unique<juce::CodeEditorComponent> (document, &tokeniser);
    styleJsonView (*codeEditor);
    // Read-only, so Escape and Return go on to the dialog.
    codeEditor->setReadOnly (true);
    addAndMakeVisible (*codeEditor);
}

ExportModal::~ExportModal() = default;

void ExportModal::showText (const juce::String& text, int width, int height)
{
    areaWidth = width;
    areaHeight = height;
    // An area of 1200 x 700 puts the panel at 100, 75; an area smaller than the panel gives
    // negative offsets.
    panelX = (width - panelW) / 2;
    panelY = (height - panelH) / 2;
    setBounds (0, 0, width, height);
    initAction();
    // Called by hand because setBounds() triggers no layout when the size is unchanged.
    resized();
    codeEditor->loadContent (text);
    codeEditor->scrollToLine (0);
    setVisible (true);
}

void ExportModal::paint (juce::Graphics& g)
{
    paintModal (g);
}

void ExportModal::resized()
{
    codeEditor->setBounds (panelX + 200, panelY + 5, 560, panelHeight - 10);
}

void ExportModal::hide()
{
    setVisible (false);
}

void ExportModal::close()
{
    processor.context.modalEvents.next (ModalTypes::textModalHide, juce::var());
}

void ExportModal::action()
{
    hide();
}
