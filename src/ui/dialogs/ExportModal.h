#pragma once

#include "ui/legacy/MyModal.h"

#include <juce_gui_extra/juce_gui_extra.h>

class ZBAudioProcessor;

/**
    The legacy modal layer's text view "EXPORT LOOP": a box or a beat as JSON text in a
    read-only code editor, for reading, selecting and copying. Its "Close" button, Escape and
    Return ask the layer to hide it (ModalTypes textModalHide). Message thread.
*/
class ExportModal : public MyModal
{
public:
    explicit ExportModal (ZBAudioProcessor&);
    ~ExportModal() override;

    /** Lays the view out over an area of width x height, with its panel centred, and shows
        `text` from its start. */
    void showText (const juce::String& text, int width, int height);

    void paint (juce::Graphics& g) override;
    void resized() override;

    void show() override {}
    void hide() override;
    void close() override;
    void action() override;

    static constexpr int panelW = 1000, panelH = 550;

    ZBAudioProcessor& processor;
    juce::CodeDocument document;
    juce::CPlusPlusCodeTokeniser tokeniser;
    std::unique_ptr<juce::CodeEditorComponent> codeEditor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportModal)
};
