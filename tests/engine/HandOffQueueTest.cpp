/*
 * Checks the order and the counters of HandOffQueue when more values arrive than its main queue
 * can hold. Accepted values go to the queue, then to the overflow, and a push is refused once both
 * are full. Pops must return what was accepted in push order. Pushing and popping happen on one
 * thread here, so these tests show ordering and counting, not concurrent use.
 */
#include "engine/HandOffQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A queue of 7 places (N - 1) and an overflow of 5.
using Queue = HandOffQueue<int, 8, 5>;

std::vector<int> drain (Queue& queue)
{
    std::vector<int> values;
    int value = 0;

    while (queue.pop (value))
        values.push_back (value);

    return values;
}

TEST (HandOffQueue, ValuesPastTheQueueWaitInTheOverflowAndComeOutInOrder)
{
    struct Case { const char* shows; int pushed; int overflowed; int lost; };
    const Case cases[] = {
        { "within the queue", 7, 0, 0 },
        { "one past the queue", 8, 1, 0 },
        { "the overflow filled", 12, 5, 0 },
        { "past the overflow too: only those are refused", 14, 5, 2 },
    };

    for (const auto& c : cases)
    {
        Queue queue;
        std::vector<int> kept;

        // With 14 pushes, 0 to 6 fill the queue, 7 to 11 the overflow, and 12 and 13 are refused,
        // leaving 12 values in kept.
        for (int i = 0; i < c.pushed; ++i)
            if (queue.push (i))
                kept.push_back (i);

        EXPECT_EQ (queue.getOverflowCount(), c.overflowed) << c.shows;
        EXPECT_EQ (queue.getLostCount(), c.lost) << c.shows;
        EXPECT_EQ ((int) kept.size(), c.pushed - c.lost) << c.shows;
        EXPECT_EQ (drain (queue), kept) << c.shows;
        EXPECT_TRUE (queue.isEmpty()) << c.shows;
    }
}

TEST (HandOffQueue, ValuesPushedWhileTheOverflowDrainsQueueBehindIt)
{
    Queue queue;

    for (int i = 0; i < 10; ++i)
        queue.push (i);

    int value = -1;
    std::vector<int> out;

    // The queue is emptied and the overflow begun; new values go behind the waiting ones.
    for (int i = 0; i < 8; ++i)
        if (queue.pop (value))
            out.push_back (value);

    queue.push (10);
    queue.push (11);

    for (auto v : drain (queue))
        out.push_back (v);

    EXPECT_EQ (out, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
    // The count is a running total that popping does not lower: 7, 8 and 9 from the first loop,
    // then 10 and 11.
    EXPECT_EQ (queue.getOverflowCount(), 5) << "10 and 11 queued behind 8 and 9 in the overflow";

    // With the overflow empty the queue takes values again.
    queue.push (12);
    EXPECT_EQ (queue.getOverflowCount(), 5);
    EXPECT_EQ (drain (queue), (std::vector<int> { 12 }));
}
} // namespace
