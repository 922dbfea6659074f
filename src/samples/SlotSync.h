#pragma once

#include <juce_events/juce_events.h>

#include <vector>

class Context;
class SampleLoader;

/** Keeps every box's voice slot playing what the box asks for, whatever changed the box.

    The project model's edits report the boxes they changed (Context::onBoxesChanged). Soon
    after, on the message thread, each changed sample or loop box whose slot holds other audio,
    or none, is loaded again with its own settings through the loader; one whose slot plays its
    audio gets the box's gains and output. A box held by a running load or conversion waits
    until it is let go, and all of them wait for the audio device and for a busy loader: what
    those loads bring lands first, then the box is looked at again. A box whose load of that
    very audio failed is not tried again until it asks for other audio.
*/
class SlotSync : private juce::Timer
{
public:
    SlotSync (Context& context, SampleLoader& loader);
    ~SlotSync() override;

    /** Message thread: looks at these boxes soon. */
    void boxesChanged (const std::vector<int>& ids);

    /** Message thread: looks at the changed boxes now; those that must wait stay changed. */
    void syncNow();

    /** True while changed boxes wait to be looked at (message thread). */
    bool hasPending() const noexcept { return ! pending.empty(); }

private:
    void timerCallback() override;
    void lookAgainSoon (int ms);

    Context& context;
    SampleLoader& loader;
    std::vector<int> pending; // box ids, each once

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotSync)
};
