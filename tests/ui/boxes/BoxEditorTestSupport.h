#pragma once

#include "app/PluginProcessor.h"
#include "samples/SampleBuffer.h"
#include "state/BoxObjects.h"
#include "state/Ids.h"
#include "ui/boxes/BoxEditor.h"
#include "ui/main/GridTestRig.h"

#include "support/Json.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <thread>
#include <vector>

namespace velmor::test
{

/** A voice slot for `id` whose buffer holds `frames` frames lasting `seconds`. */
inline void addVoice (Context& context, int id, int frames, double seconds, bool playing = false, int acidTempo = 0)
{
    SampleBuffer buffer;
    buffer.audio.setSize (1, frames);
    buffer.audio.clear();
    buffer.length = frames;
    buffer.numChannels = 1;
    buffer.sampleRate = 44100.0;
    buffer.duration = seconds;
    buffer.acidTempo = acidTempo;
    buffer.path = "/loops/a.wav";

    const juce::ScopedLock sl (context.sampleLock);
    SampleData slot;
    slot.bufferIndex = SampleBufferPool::store (context.sampleBuffers, buffer);
    slot.end = frames;
    slot.id = id;
    slot.playing = playing;
    context.sampleSlots.push_back (slot);
}

inline bool voicePlays (Context& context, int id)
{
    const juce::ScopedLock sl (context.sampleLock);
    return context.getSample (id).playing;
}

/** A processor, a fake loader and an open box editor host, 464 by 677, with the buses recorded. */
struct HostRig
{
    HostRig()
    {
        host.setBounds (0, 0, 464, 677);
        settings.setProperty (id_boxEdited, true, nullptr);
        host.subscribeEvents();
        modalId = context.modalEvents.subscribe ([this] (ModalTypes type, juce::var payload)
        {
            modals.push_back ((int) type);
            payloads.push_back (payload);
        });
        padId = context.launchpadInEvents.subscribe ([this] (LaunchpadEvent& e) { pads.push_back (e.type); });
    }

    ~HostRig()
    {
        context.modalEvents.unsubscribe (modalId);
        context.launchpadInEvents.unsubscribe (padId);
    }

    /** Puts the box (JSON) on a pad; the object is new, as after a load. */
    juce::var put (int page, int pad, const juce::String& json)
    {
        auto box = parseJson (json);
        context.data[id_pages][page].getArray()->set (pad, box);
        return box;
    }

    juce::var boxAt (int page, int pad) const { return BoxObjects::getBox (context.data, page, pad); }

    /** A pad press of the on-screen grid, applied as the host does after the publish. */
    void press (int pad, int page = 0)
    {
        settings.setProperty (id_pageNo, page, nullptr);
        context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::padPress, pad, 127, 0 });
        host.tick();
    }

    int count (const std::vector<int>& list, int value) const { return (int) std::count (list.begin(), list.end(), value); }

    /** The component shown for the box, nullptr when none is. */
    juce::Component* shownPanel()
    {
        for (auto* child : host.getChildren())
            if (child->isVisible())
                return child;

        return nullptr;
    }

    ZBAudioProcessor processor;
    Context& context = processor.context;
    juce::ValueTree& settings = processor.context.settings;
    FakeGridLoader loader;
    BoxEditor host { processor, &loader };
    std::vector<int> modals, pads;
    std::vector<juce::var> payloads;
    int modalId = -1, padId = -1;
};

} // namespace velmor::test
