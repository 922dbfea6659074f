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
    codeEditor->setColourScheme (jsonColourScheme());
    addAndMakeVisible (*codeEditor);
}

ExportModal::~ExportModal() = default;

juce::CodeEditorComponent::ColourScheme ExportModal::jsonColourScheme()
{
    juce::CodeEditorComponent::ColourScheme scheme;

    for (const auto& [name, argb] : { std::pair { "Error", 0xffe60000u }, { "Comment", 0xff72d20cu },
                                      { "Keyword", 0xffee6f6fu }, { "Operator", 0xffc4eb19u },
                                      { "Identifier", 0xffcfcfcfu }, { "Integer", 0xff42c8c4u },
                                      { "Float", 0xff885500u }, { "String", 0xffbc45ddu },
                                      { "Bracket", 0xff058202u }, { "Punctuation", 0xffcfbeffu },
                                      { "Preprocessor Text", 0xfff8f631u } })
        scheme.set (name, juce::Colour (argb));

    return scheme;
}

void ExportModal::showText (const juce::String& text, int width, int height)
{
    areaWidth = width;
    areaHeight = height;
    panelX = (width - panelW) / 2;
    panelY = (height - panelH) / 2;
    setBounds (0, 0, width, height);
    initAction();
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
