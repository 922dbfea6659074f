#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace juce
{
// JUCE's own message-loop step on Linux; lets a test deliver posted messages.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace velmor::test
{

/** Delivers posted messages for about `ms` milliseconds. */
inline void pumpMessages (int ms = 50)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

/** Delivers posted messages until `done` holds or `timeoutMs` passed; returns `done()`. */
inline bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done() && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);

    return done();
}

/** Delivers every call posted so far and the calls those post, `rounds` deep. */
inline void pumpPostedCalls (int rounds = 3)
{
    for (int round = 0; round < rounds; ++round)
    {
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        pumpMessagesUntil ([done] { return *done; });
    }
}

} // namespace velmor::test
