#pragma once

#include "ui/widgets/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The panel of an empty box: four buttons that make it a note, sample, loop or beat box. */
class EmptyBoxEditor : public juce::Component
{
public:
    static constexpr int buttonVariant = 11;

    EmptyBoxEditor();

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows the box of pad `pad` on page `page`. */
    void showBox (int pad, int page);

    int padIndex = 0;
    int pageNumber = 0;
    int boxId = 0;

    kv::Button noteBtn { buttonVariant }, sampleBtn { buttonVariant }, loopBtn { buttonVariant }, beatBtn { buttonVariant };

    /** Set by the host; a button whose callback is empty does nothing. */
    std::function<void()> onNewNote, onNewSample, onNewLoop, onNewBeat;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmptyBoxEditor)
};
