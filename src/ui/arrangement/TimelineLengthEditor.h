#pragma once

#include "state/Context.h"
#include "ui/main/GridServices.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/TextField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    The arrangement's length in bars: a three-digit field, increase and decrease buttons, and an
    Apply button that replaces the "BARS" label while a length that would cut runs waits for
    confirmation. A length that keeps every run whole is applied at each step, and once typed
    when the user presses Return or leaves the field. Each apply takes one undo snapshot,
    rewrites the "timeline" rows and switches off markers past the new end. Message thread only.
*/
class TimelineLengthEditor : public juce::Component,
                             private juce::ValueTree::Listener
{
public:
    TimelineLengthEditor (Context&, GridHooks hooks);
    ~TimelineLengthEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows the current length, without a change notification and with none of the field's own
        undo history left, and hides Apply. */
    void syncFromTimeline();

    /** A value typed into the field: one that would cut runs offers Apply; any other waits in
        the field for Return or the leaving of the field. */
    void textChanged();

    /** The field lost the focus: a typed length is applied, a value below the minimum gives way
        to the current length, and a shorter length waiting for Apply stays. */
    void leaveField();

    /** Applies the field's value, asking first when rows holding runs would go. */
    void applyChange();

    /** Changes the arrangement to `length` bars. */
    void performApply (int length);

    /** One step of the increase (+1) or decrease (-1) button. */
    void step (int delta);

    /** The field's value; 0 when it holds no number. */
    int fieldValue() const;

    /** Grows or shrinks `rows` (the "timeline" array) to `length` rows. A loop still running at
        the old end stops at the first new row. */
    static void resizeRows (juce::Array<juce::var>& rows, int length);

    std::function<void()> onApplied;
    std::function<int()> currentLength;
    std::function<int()> minimumLength;
    GridHooks hooks;   // the confirmation

    kv::TextField lengthField { 3 };
    kv::Button increaseButton { 28 }, decreaseButton { 28 }, applyButton { 19 };
    bool shown = false;
    int minLength = 16;   // the project's "minTimelineLen", followed as it changes
    const int maxLength = 999;

private:
    void showApply (bool show);

    /** The field's value: a length that would cut runs offers Apply; any other is applied when
        `applyNow`, else waits. A value below the minimum (the start of a longer one) waits. */
    void takeValue (bool applyNow);

    /** Takes the project's minimum length as the lower bound and into the tooltip. */
    void followMinimum();
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    Context& context;
    juce::ValueTree& settings;
    juce::Path heightIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimelineLengthEditor)
};
