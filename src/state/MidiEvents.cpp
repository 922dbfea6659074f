#include "state/MidiEvents.h"

#include "state/EventBus.h"

namespace
{
    EventBus<int, bool, int, int, int>& midiBus()
    {
        static EventBus<int, bool, int, int, int> bus;
        return bus;
    }
}

int MidiEvents::subscribe (const Handler& handler) { return midiBus().subscribe (handler); }

void MidiEvents::unsubscribe (int id) { midiBus().unsubscribe (id); }

void MidiEvents::publish (int sampleOffset, bool noteOn, int note, int velocity, int group)
{
    midiBus().publish (sampleOffset, noteOn, note, velocity, group);
}
