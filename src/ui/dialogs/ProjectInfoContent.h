#pragma once

#include "ui/widgets/Button.h"
#include "ui/widgets/KVLookAndFeel.h"

#include <functional>

class ZBAudioProcessor;

/**
    The "Project Notes" dialog: free text kept in the settings property "projectNotes", which
    travels with the processor state and so with every project file. "Save" stores the text and
    closes; "Close" drops the edits (the next opening shows the stored text again). The dialog
    host refills the editor at every opening. Message thread.
*/
class ProjectInfoContent : public juce::Component
{
public:
    explicit ProjectInfoContent (ZBAudioProcessor&);
    ~ProjectInfoContent() override;

    /** Gives the notes editor the current theme's colours when the theme changed since the last
        call; the text already there takes them too. */
    void applyEditorTheme();

    /** Puts the stored notes (empty when there are none) into the editor, caret at the end. */
    void refresh();

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onClose;
    ZBAudioProcessor& processor;
    juce::ValueTree& settings;
    int themeIdSeen = 0;
    juce::TextEditor notesEditor;
    kv::KVLookAndFeel lookAndFeel;
    kv::Button saveBtn { 1 };
    kv::Button closeBtn { 0 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectInfoContent)
};
