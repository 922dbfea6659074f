#pragma once

#include "state/Context.h"
#include "ui/legacy/MyButtons.h"
#include "ui/legacy/MyCombos.h"
#include "ui/legacy/ThemesOld.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The panel of a stop box: the group it stops (1 to 8, or 0 for "All") and a button that
    shows the box as JSON text. Choosing a group writes it into the box and into
    "last_stop_group" and redraws the grid; showing a box selects its group, which does the same.
*/
class StopBoxEditor : public juce::Component
{
public:
    explicit StopBoxEditor (Context& context);

    void paint (juce::Graphics&) override;

    /** Shows the stop box of pad `pad` on page `page`, whose array of boxes is `pageArray`. */
    void showBox (int pad, int page, const juce::var& pageArray);

    /** The box shown: the page's entry at the pad (void when there is none). */
    juce::var box() const;

    int padIndex = 0;
    int group = 0;
    int pageNumber = 0;
    juce::var page;

    ThemesOld old;
    MyGridCombo groupCombo { old.comboGrid };
    MyIconButton importBtn;

private:
    void groupChosen (int value);

    Context& context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StopBoxEditor)
};
