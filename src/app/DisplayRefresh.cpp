#include "app/DisplayRefresh.h"

void fillUnknownRefreshRates (juce::Array<juce::Displays::Display>& displays)
{
    for (auto& display : displays)
        if (display.verticalFrequencyHz.value_or (0.0) < 1.0)
            display.verticalFrequencyHz = assumedRefreshRateHz;
}

void fillUnknownRefreshRates()
{
    // The desktop's list is only handed out const, yet it is its own, non-const object.
    fillUnknownRefreshRates (const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).displays);
}
