#pragma once

#include "ui/main/StandInPanels.h"

#include <functional>

/**
    Holds the place of the loop and sample box editors, still to be built: a framed area with
    the panel's name, the box it shows and the host's actions that the real panels call.
*/
class BoxPanelStandIn : public StandInPanel
{
public:
    explicit BoxPanelStandIn (juce::String name) : StandInPanel (std::move (name)) {}

    /** Shows the box `id` (for loops and samples its voice slot id). */
    void showBox (int id) { boxId = id; initDone = true; }
    void leaveBox() { initDone = false; }

    int boxId = 0;
    bool initDone = false;

    /** Set by the host. */
    std::function<void()> onClearBox, onConvert;
};
