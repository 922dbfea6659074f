#include "state/PlayerEvents.h"

#include "state/EventBus.h"

namespace
{
    // Built on first use, so it outlives every subscriber built after it.
    EventBus<PlayerEvent&>& playerBus()
    {
        static EventBus<PlayerEvent&> bus;
        return bus;
    }
}

int PlayerEvents::subscribe (const Handler& handler) { return playerBus().subscribe (handler); }

void PlayerEvents::unsubscribe (int id) { playerBus().unsubscribe (id); }

void PlayerEvents::publish (PlayerEvent& event) { playerBus().publish (event); }

void PlayerEvents::publish (const PlayerEvent& event)
{
    auto copy = event;
    playerBus().publish (copy);
}
