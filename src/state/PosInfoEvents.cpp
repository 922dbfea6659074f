#include "state/PosInfoEvents.h"

#include "state/EventBus.h"

namespace
{
    using HostPosition = juce::AudioPlayHead::CurrentPositionInfo;

    EventBus<HostPosition&>& hostPositionBus()
    {
        static EventBus<HostPosition&> bus;
        return bus;
    }

    EventBus<PosInfo&>& stepPositionBus()
    {
        static EventBus<PosInfo&> bus;
        return bus;
    }
}

int PosInfoEvents::subscribe (const Handler& handler) { return hostPositionBus().subscribe (handler); }

void PosInfoEvents::unsubscribe (int id) { hostPositionBus().unsubscribe (id); }

void PosInfoEvents::publish (HostPosition& info) { hostPositionBus().publish (info); }

int PosInfoEvents2::subscribe (const Handler& handler) { return stepPositionBus().subscribe (handler); }

void PosInfoEvents2::unsubscribe (int id) { stepPositionBus().unsubscribe (id); }

void PosInfoEvents2::publish (PosInfo& info) { stepPositionBus().publish (info); }
