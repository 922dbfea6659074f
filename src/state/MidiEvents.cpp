#include "state/MidiEvents.h"

#include "state/EventBus.h"

namespace
{
    auto& midiBus() { return staticEventBus<MidiEvents, int, bool, int, int, int>(); }

    // Built before main, so the audio thread never builds it on a first publish.
    [[maybe_unused]] const bool built = (midiBus(), true);
}

int MidiEvents::subscribe (const Handler& handler) { return midiBus().subscribe (handler); }

void MidiEvents::unsubscribe (int id) { midiBus().unsubscribe (id); }

void MidiEvents::publish (int sampleOffset, bool noteOn, int note, int velocity, int group)
{
    midiBus().publish (sampleOffset, noteOn, note, velocity, group);
}
