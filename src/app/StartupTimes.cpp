/*
 * Prints start-up marks; the environment is read once, at the first mark, so setting it later does
 * nothing.
 */
#include "app/StartupTimes.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>

void StartupTimes::mark (const char* label)
{
    static const bool enabled = std::getenv ("VELMOR_STARTUP_TIMES") != nullptr;

    if (enabled)
        std::fprintf (stderr, "velmor-startup %lld %s\n", (long long) juce::Time::currentTimeMillis(), label);
}
