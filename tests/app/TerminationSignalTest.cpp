#include "app/TerminationSignal.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

// SIGTERM reaches the message thread as one call, and the signal's earlier action is back once
// the watcher goes.
TEST (TerminationSignal, SigtermBecomesOneCallOnTheMessageThread)
{
    struct sigaction before {};
    ASSERT_EQ (::sigaction (SIGTERM, nullptr, &before), 0);

    int calls = 0;
    bool onMessageThread = false;

    {
        TerminationSignal watch ([&]
        {
            ++calls;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        });

        ASSERT_EQ (::raise (SIGTERM), 0) << "the process survives the signal";
        EXPECT_TRUE (velmor::test::pumpMessagesUntil ([&] { return calls > 0; }));
        velmor::test::pumpMessages (50);
        EXPECT_EQ (calls, 1);
        EXPECT_TRUE (onMessageThread);
    }

    struct sigaction after {};
    ASSERT_EQ (::sigaction (SIGTERM, nullptr, &after), 0);
    EXPECT_EQ (after.sa_handler, before.sa_handler);
}
