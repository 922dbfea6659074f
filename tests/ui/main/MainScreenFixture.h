#pragma once

#include "app/PluginProcessor.h"
#include "state/Ids.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace velmor::test
{

/** Records every ModalEvents command published on a Context while it lives. */
struct CommandRecorder
{
    explicit CommandRecorder (Context& c) : context (c)
    {
        id = context.modalEvents.subscribe ([this] (ModalTypes type, juce::var) { commands.push_back ((int) type); });
    }

    ~CommandRecorder() { context.modalEvents.unsubscribe (id); }

    Context& context;
    int id = -1;
    std::vector<int> commands;
};

/** Records the values written to one settings property (every write, changed or not). */
struct PropertyRecorder : juce::ValueTree::Listener
{
    PropertyRecorder (juce::ValueTree& t, juce::Identifier p) : tree (t), property (p) { tree.addListener (this); }
    ~PropertyRecorder() override { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& id) override
    {
        if (id == property)
            values.push_back (changed.getProperty (id));
    }

    juce::ValueTree& tree;
    juce::Identifier property;
    std::vector<juce::var> values;
};

/** Records the LaunchpadInEvents events of a Context as (type, index, velocity, samplePos). */
struct GridEventRecorder
{
    explicit GridEventRecorder (Context& c) : context (c)
    {
        id = context.launchpadInEvents.subscribe ([this] (LaunchpadEvent& e) {
            events.push_back ({ e.type, e.index, e.velocity, e.samplePos });
        });
    }

    ~GridEventRecorder() { context.launchpadInEvents.unsubscribe (id); }

    Context& context;
    int id = -1;
    std::vector<std::array<int, 4>> events;
};

} // namespace velmor::test
