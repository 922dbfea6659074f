/*
 * Forwards subscriptions and position records to two separate buses, one for the host's position
 * and one for beat steps. Nothing is kept in the classes themselves.
 */
#include "state/PosInfoEvents.h"

#include "state/EventBus.h"

namespace
{
    using HostPosition = juce::AudioPlayHead::CurrentPositionInfo;

    // The tag class and the argument type select the bus, so changing either here would reach a
    // different one.
    auto& hostPositionBus() { return staticEventBus<PosInfoEvents, HostPosition&>(); }
    auto& stepPositionBus() { return staticEventBus<PosInfoEvents2, PosInfo&>(); }

    // Built before main, so the audio thread never builds them on a first publish.
    [[maybe_unused]] const bool positionBusesBuilt = (hostPositionBus(), stepPositionBus(), true);
}

int PosInfoEvents::subscribe (const Handler& handler) { return hostPositionBus().subscribe (handler); }

void PosInfoEvents::unsubscribe (int id) { hostPositionBus().unsubscribe (id); }

// Handlers get the caller's own record by reference, with no copy made here.
void PosInfoEvents::publish (HostPosition& info) { hostPositionBus().publish (info); }

int PosInfoEvents2::subscribe (const Handler& handler) { return stepPositionBus().subscribe (handler); }

void PosInfoEvents2::unsubscribe (int id) { stepPositionBus().unsubscribe (id); }

void PosInfoEvents2::publish (PosInfo& info) { stepPositionBus().publish (info); }
