#pragma once

#include "state/Context.h"
#include "ui/boxes/PositionComponent.h"
#include "ui/legacy/LegacyLookAndFeels.h"
#include "ui/legacy/MyButtons.h"
#include "ui/legacy/ThemesOld.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The panel of a tempo box: the tempo it sets, a position panel and a button that shows the
    box as JSON text. The box keeps only tempos from 40 to 280: an edit outside them, or an
    empty field, stores nothing, and leaving the field shows and stores the limited value.
*/
class TempoBoxEditor : public juce::Component
{
public:
    static constexpr int minBpm = 40, maxBpm = 280, defaultBpm = 120;

    /** Off a standalone application the tempo field is disabled. */
    TempoBoxEditor (Context& context, bool standalone);
    ~TempoBoxEditor() override;

    void paint (juce::Graphics&) override;

    /** Shows the tempo box `boxToEdit` of page `page` (array `pageArray`); filling the field
        is not an edit. */
    void showBox (const juce::var& boxToEdit, int page, const juce::var& pageArray);

    /** Lets the box go: the field stops acting on it. */
    void leaveBox();

    /** The field's handlers (public so that tests can run them). */
    void bpmTyped();
    void bpmLeft();

    bool initDone = false;
    int bpm = defaultBpm;
    int pageNumber = 0;
    juce::var box;
    juce::var page;

    MyLookAndFeel bpmLookAndFeel;
    ThemesOld old;
    MyIconButton importBtn;
    PositionComponent positionComponent { 287, 480 };
    juce::TextEditor bpmEditor;

private:
    Context& context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoBoxEditor)
};
