#include "state/PlayerEvents.h"

#include "state/EventBus.h"

namespace
{
    auto& playerBus() { return staticEventBus<PlayerEvents, PlayerEvent&>(); }

    // Built before main, so the audio thread never builds it on a first publish.
    [[maybe_unused]] const bool playerBusBuilt = (playerBus(), true);
}

int PlayerEvents::subscribe (const Handler& handler) { return playerBus().subscribe (handler); }

void PlayerEvents::unsubscribe (int id) { playerBus().unsubscribe (id); }

void PlayerEvents::publish (PlayerEvent& event) { playerBus().publish (event); }

void PlayerEvents::publish (const PlayerEvent& event)
{
    auto copy = event;
    playerBus().publish (copy);
}
