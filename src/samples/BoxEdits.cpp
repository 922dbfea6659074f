#include "samples/BoxEdits.h"

#include "state/Context.h"

BoxEdits::BoxEdits (Context& c) : context (c) {}

BoxEdits::~BoxEdits()
{
    cancelPendingUpdate();
}

void BoxEdits::edit (const juce::var& box, std::function<void (juce::DynamicObject&)> change)
{
    if (change == nullptr)
        return;

    post ([this, box, change = std::move (change)] { context.changeBox (box, change); });
}

void BoxEdits::then (std::function<void()> call)
{
    if (call != nullptr)
        post (std::move (call));
}

void BoxEdits::post (std::function<void()> entry)
{
    {
        const juce::ScopedLock sl (queueLock);
        queue.push_back (std::move (entry));
    }

    // On the message thread the change is due now; what was posted before it goes first.
    if (juce::MessageManager::existsAndIsCurrentThread())
        applyPending();
    else
        triggerAsyncUpdate();
}

void BoxEdits::applyPending()
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());

    // A change posted by a change being made waits for the loop below, keeping the order.
    if (applying)
        return;

    const juce::ScopedValueSetter<bool> busy (applying, true);

    for (;;)
    {
        std::vector<std::function<void()>> due;
        {
            const juce::ScopedLock sl (queueLock);
            due.swap (queue);
        }

        if (due.empty())
            return;

        for (auto& entry : due)
            entry();
    }
}

bool BoxEdits::hasPending() const
{
    const juce::ScopedLock sl (queueLock);
    return ! queue.empty();
}

void BoxEdits::handleAsyncUpdate()
{
    applyPending();
}
