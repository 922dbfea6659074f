#include "state/ActivityBell.h"

#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using velmor::test::pumpMessages;
using velmor::test::pumpMessagesUntil;

struct Counter : ActivityBell::Listener
{
    void activityStarted() override { ++calls; }
    int calls = 0;
};

// A ring from another thread reaches the listeners on the message thread; rings made before
// they heard it come to one call; a watched tree rings when it changes.
TEST (ActivityBell, RingsReachTheListenersOnTheMessageThread)
{
    ActivityBell bell;
    Counter counter;
    bell.addListener (&counter);

    std::thread ([&] { for (int i = 0; i < 10; ++i) bell.ring(); }).join();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return counter.calls > 0; }));
    pumpMessages (50);
    EXPECT_EQ (counter.calls, 1);

    juce::ValueTree settings ("settings");
    bell.watch (settings);
    settings.setProperty ("bpm", 120, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return counter.calls == 2; })) << "a setting changed";

    bell.removeListener (&counter);
    bell.ring();
    pumpMessages (50);
    EXPECT_EQ (counter.calls, 2) << "a removed listener hears nothing";
}

// The audio thread rings: no allocation.
TEST (ActivityBell, RingingAllocatesNothing)
{
    ActivityBell bell;
    const int allocations = velmor::test::allocationsDuring ([&] { for (int i = 0; i < 100; ++i) bell.ring(); });

    if (allocations < 0)
        GTEST_SKIP() << "allocations are counted only in AddressSanitizer builds";

    EXPECT_EQ (allocations, 0);
}

// A resting timer ticks once at once when the bell rings and runs on; a stopped one ignores the
// bell, and wake restarts a resting one without a tick of its own.
TEST (RestingTimer, RestsUntilTheBellRings)
{
    ActivityBell bell;
    int ticks = 0;
    RestingTimer timer (bell, [&] { ++ticks; });

    bell.ring();
    pumpMessages (50);
    EXPECT_EQ (ticks, 0) << "not started";

    timer.start (10000);
    EXPECT_FALSE (timer.isResting());
    timer.rest();
    EXPECT_TRUE (timer.isResting());

    bell.ring();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ticks == 1; }));
    EXPECT_FALSE (timer.isResting()) << "the bell restarts the timer";

    bell.ring();
    pumpMessages (50);
    EXPECT_EQ (ticks, 1) << "a running timer keeps its own pace";

    timer.rest();
    timer.wake();
    EXPECT_FALSE (timer.isResting());
    EXPECT_EQ (ticks, 1);

    timer.stop();
    EXPECT_FALSE (timer.isResting());
    timer.wake();
    bell.ring();
    pumpMessages (50);
    EXPECT_EQ (ticks, 1) << "a stopped timer stays stopped";
    EXPECT_FALSE (timer.isStarted());
}
} // namespace
