#include "state/WakeSignal.h"

#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
using velmor::test::pumpMessagesUntil;

// Work left by another thread reaches the message thread; a burst of signals before the message
// thread looks comes to one call, and nothing is called when there was no signal.
TEST (WakeSignal, SignalsFromAnotherThreadRunTheCallbackOnTheMessageThread)
{
    int calls = 0;
    bool onMessageThread = true;
    WakeSignal wake ([&]
    {
        ++calls;
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    });

    velmor::test::pumpMessages (50);
    EXPECT_EQ (calls, 0) << "no signal, no call";

    std::thread ([&] { for (int i = 0; i < 100; ++i) wake.signal(); }).join();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return calls > 0; }));
    velmor::test::pumpMessages (50);
    EXPECT_EQ (calls, 1) << "signals made before the call come to one";
    EXPECT_TRUE (onMessageThread);

    wake.signal();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return calls == 2; })) << "a later signal calls again";
}

// The audio thread signals: no allocation.
TEST (WakeSignal, SignallingAllocatesNothing)
{
    WakeSignal wake ([] {});
    const int allocations = velmor::test::allocationsDuring ([&] { for (int i = 0; i < 100; ++i) wake.signal(); });

    if (allocations < 0)
        GTEST_SKIP() << "allocations are counted only in AddressSanitizer builds";

    EXPECT_EQ (allocations, 0);
}

// A signal left pending when its owner goes never calls into the owner.
TEST (WakeSignal, NoCallAfterTheDestructor)
{
    std::atomic<int> calls { 0 };
    {
        WakeSignal wake ([&] { ++calls; });
        wake.signal();
    }

    velmor::test::pumpMessages (100);
    EXPECT_EQ (calls.load(), 0);
}

// Two signals woken together, each of whose callbacks destroys the other: the loop has taken
// both callbacks before it calls the first, yet the destroyed one is never called.
TEST (WakeSignal, OneDestroyedByAnotherDuringTheSameWakeIsNotCalled)
{
    std::unique_ptr<WakeSignal> first, second;
    int calls = 0;
    first = std::make_unique<WakeSignal> ([&] { ++calls; second.reset(); });
    second = std::make_unique<WakeSignal> ([&] { ++calls; first.reset(); });

    first->signal();
    second->signal();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return calls > 0; }));
    velmor::test::pumpMessages (100);

    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (first == nullptr || second == nullptr) << "the first callback destroyed the other signal";
}
} // namespace
