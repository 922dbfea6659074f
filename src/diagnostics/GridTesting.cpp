/*
 * Each timer tick draws random button numbers and publishes a press and its release for each one
 * into the processor's launchpad events.
 */
#include "diagnostics/GridTesting.h"

#include "app/PluginProcessor.h"

GridTesting::GridTesting (ZBAudioProcessor& p)
    : draw ([] (int n) { return juce::Random::getSystemRandom().nextInt (n); }),
      processor (p)
{
}

GridTesting::~GridTesting()
{
    // Stops the ticks before the members go, since timerCallback uses both draw and processor.
    stopTimer();
}

void GridTesting::deliver (LaunchpadEvent& event, int type, int index)
{
    // The four fields are written anew at each call, so nothing set for the previous event stays
    // in them.
    event.type = type;
    event.index = index;
    event.velocity = 0;
    event.samplePos = 0;
    processor.context.launchpadInEvents.publish (event);
}

void GridTesting::timerCallback()
{
    LaunchpadEvent event;

    const auto pad = draw (64);
    deliver (event, LaunchpadEvent::padPress, pad);
    deliver (event, LaunchpadEvent::padRelease, pad);

    if (draw (20) == 0)
    {
        const auto top = draw (8);
        deliver (event, LaunchpadEvent::topPress, top);
        deliver (event, LaunchpadEvent::topRelease, top);
    }

    if (draw (10) == 0)
    {
        const auto side = draw (8);
        deliver (event, LaunchpadEvent::sidePress, side);
        deliver (event, LaunchpadEvent::sideRelease, side);
    }
}
