#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The refresh rate taken for a display that reports none (a virtual X server, some VNC setups):
    the rate of common displays. JUCE would repaint such a display from a 100 Hz timer that runs
    for as long as the window lives, idle or not. */
constexpr double assumedRefreshRateHz = 60.0;

/** Gives every display in `displays` that reports no refresh rate, or one under 1 Hz (zero, as
    some VNC setups do), the assumed one. */
void fillUnknownRefreshRates (juce::Array<juce::Displays::Display>& displays);

/** Does so for the desktop's displays, on the message thread. A window reads its display's rate
    when it is made and when it moves; the desktop lists its displays again when the scale
    changes, so call this after each change of scale. */
void fillUnknownRefreshRates();
