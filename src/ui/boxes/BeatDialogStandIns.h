#pragma once

#include "ui/legacy/MyCombos.h"
#include "ui/legacy/MyModal.h"

#include <juce_gui_extra/juce_gui_extra.h>

class ZBAudioProcessor;

/** Stand-in for the load-beat dialog until the beat editor brings it: the legacy frame "LOAD
    BEAT" with a note and "Close". Hiding it tells the legacy modal layer (beatModalClosed). */
class LoadBeatModal : public MyModal
{
public:
    explicit LoadBeatModal (ZBAudioProcessor&);
    ~LoadBeatModal() override;

    /** Lays the dialog out over its parent, panel centred. */
    void init();

    void paint (juce::Graphics&) override;
    void show() override;
    void hide() override;
    void close() override { hide(); }

    ZBAudioProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadBeatModal)
};

/** Stand-in for the save-beat dialog until the beat editor brings it: the legacy frame "SAVE
    Beat" with the beat's collection and the beat as JSON text, and "Close". Hiding it tells
    the legacy modal layer (beatModalClosed). */
class SaveBeatModal : public MyModal
{
public:
    explicit SaveBeatModal (ZBAudioProcessor&);
    ~SaveBeatModal() override;

    /** Lays the dialog out over its parent, panel centred, and fills the collections. */
    void init();

    /** Takes the name of the current beat and collection into the dialog. */
    void checkCurrentVar();

    void paint (juce::Graphics&) override;
    void resized() override;
    void hide() override;
    void close() override { hide(); }

    ZBAudioProcessor& processor;
    juce::var beat;
    int collectionIndex = -1;
    MyScrollableCombo collectionsCombo;
    juce::CodeDocument document;
    juce::CPlusPlusCodeTokeniser tokeniser;
    juce::CodeEditorComponent jsonView { document, &tokeniser };
    juce::String beatName;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveBeatModal)
};
