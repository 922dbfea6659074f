#pragma once

#include <juce_events/juce_events.h>

class Context;

#include <functional>
#include <vector>

/** Changes to the project model's box objects made for the loader's threads.

    The message thread reads and edits box objects without a lock, so no other thread may
    write one: a loader task or worker posts the change here, and the message thread makes
    it soon after, in the order posted, through Context::changeBox, which applies it to a
    copy of the box and swaps the copy's properties in under the model lock. The change
    finds its box by the object, wherever the box is by then. Posted from the message
    thread, a change is made at once. A call posted with then() runs after every change
    posted before it.

    What is still pending when the queue is destroyed is dropped, so nothing posted here
    outlives its owner.
*/
class BoxEdits : private juce::AsyncUpdater
{
public:
    explicit BoxEdits (Context& context);
    ~BoxEdits() override;

    /** Any thread: makes `change` of the box object `box` on the message thread. */
    void edit (const juce::var& box, std::function<void (juce::DynamicObject&)> change);

    /** Any thread: runs `call` on the message thread once the changes before it are made. */
    void then (std::function<void()> call);

    /** Message thread: makes every pending change now. */
    void applyPending();

    /** True while changes wait for the message thread. */
    bool hasPending() const;

private:
    void post (std::function<void()> entry);
    void handleAsyncUpdate() override;

    Context& context;
    mutable juce::CriticalSection queueLock;
    std::vector<std::function<void()>> queue;
    bool applying = false; // message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoxEdits)
};
