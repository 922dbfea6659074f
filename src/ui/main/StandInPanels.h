#pragma once

#include "state/Context.h"

#include <juce_gui_basics/juce_gui_basics.h>

/*
    Minimal panels that hold the places of the main screen's parts still to be built: each one
    keeps the operations the main panel and the top-level editor call, and paints a framed area
    with its name so the layout can be seen.
*/

/** A framed area with a name, in the current theme. */
class StandInPanel : public juce::Component
{
public:
    explicit StandInPanel (juce::String name);

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandInPanel)
};
