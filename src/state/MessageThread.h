#pragma once

#include <juce_events/juce_events.h>

/** True on the message thread, and on any thread while no message manager exists (a
    program without one has no other thread to hand work to). */
inline bool isMessageThread() noexcept
{
    const auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager == nullptr || manager->isThisTheMessageThread();
}
