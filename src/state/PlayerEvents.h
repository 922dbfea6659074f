#pragma once

#include <cstdint>
#include <functional>

/**
    A transport or beat-group notice on PlayerEvents. The same record goes to
    every handler of one publish.
*/
struct PlayerEvent
{
    enum Type : int32_t
    {
        transportStart    = 1,  // group 1, others 0
        transportStarted  = 2,
        transportStop     = 3,
        transportStopped  = 4,
        beatQueued        = 6,  // group, index (pad), value, page
        beatReplaced      = 7,  // the replaced beat's group, index, value, page
        beatStopping      = 8,  // the group stops at its next bar
        stopBeatGroup     = 11, // group
        stopLoopGroup     = 12  // group
    };

    int32_t type = 0;
    int32_t group = 0;
    int32_t index = 0;
    int32_t value = 0;
    int32_t page = 0;
};

/** Static bus of transport commands and notices; published on the audio and message threads. */
class PlayerEvents
{
public:
    using Handler = std::function<void (PlayerEvent&)>;

    PlayerEvents() = delete;

    static int subscribe (const Handler& handler);
    static void unsubscribe (int id);

    /** Calls every handler with the same record, in subscription order. */
    static void publish (PlayerEvent& event);
    static void publish (const PlayerEvent& event);
};
