#pragma once

#include <functional>

/**
    Static bus of notes played from the note box editor. Handler arguments:
    sample offset in the block, note on (false = off), note number 0..127,
    velocity, group 1..8 (0 = none).
*/
class MidiEvents
{
public:
    using Handler = std::function<void (int, bool, int, int, int)>;

    MidiEvents() = delete;

    static int subscribe (const Handler& handler);
    static void unsubscribe (int id);
    static void publish (int sampleOffset, bool noteOn, int note, int velocity, int group);
};
