#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // The home must be in place before JUCE or any test looks up a user folder.
    velmor::test::ScopedTempHome home;

    // Without DISPLAY, JUCE connects to display ":0". A test that needs a display starts its own
    // Xvfb, which may hold ":0" for a while; a headless test that had connected to it would die
    // when it stops. A display name that never connects keeps headless tests headless.
    if (const auto* display = std::getenv ("DISPLAY"); display == nullptr || *display == 0)
        setenv ("DISPLAY", ":-1", 1);

    testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
