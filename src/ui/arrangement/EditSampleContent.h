#pragma once

#include "ui/widgets/Knob.h"
#include "ui/widgets/Panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    The clip panel: Velocity and Time Shift knobs for one sample clip of the arrangement, shown
    in the editor's widget overlay beside the mouse. Each knob change is reported at once; the
    panel has no apply or cancel and closes when the user presses outside it.
*/
class EditSampleContent : public juce::Component
{
public:
    EditSampleContent();
    ~EditSampleContent() override = default;

    void resized() override;

    /** The time shift as bar:beat:thousandths of a beat, from barNumber and beatsPerBar. */
    juce::String getShiftStrFromFloat (float shift) const;

    std::function<void (int)> onVelocityChange;
    std::function<void (float)> onShiftChange;
    std::function<void()> onClose;

    int barNumber = 1;
    bool active = false;
    int beatsPerBar = 4;
    int velocity = 100;
    float shift = 0.0f;

    kv::Knob velocityKnob { 0 };
    kv::Knob shiftKnob { 0 };
    kv::Panel background { 0 };

private:
    void initVelKnob();
    void initShiftKnob();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditSampleContent)
};
