/*
 * Drives GridTesting by calling its timer callback directly, with scripted numbers in place of its
 * random draws. The events of a tick arrive through the processor's launchpadInEvents, where a
 * temporary subscriber copies them, so the tests can compare both the events and the bounds asked
 * for.
 */
#include "diagnostics/GridTesting.h"

#include "app/PluginProcessor.h"

#include <gtest/gtest.h>

#include <deque>

namespace
{
using Event = std::array<int, 4>;

struct Tester
{
    Tester()
    {
        // An exhausted script yields 0. The lambda holds this object's address, so a Tester must
        // not be copied or moved.
        tester.draw = [this] (int n) {
            bounds.push_back (n);
            const auto v = script.empty() ? 0 : script.front();
            if (! script.empty())
                script.pop_front();
            return v;
        };
    }

    std::vector<Event> run (std::deque<int> draws)
    {
        script = std::move (draws);
        bounds.clear();
        std::vector<Event> seen;
        // Copies the fields during delivery. The handler refers to the local list, so it is
        // unsubscribed before run() returns.
        const auto id = processor.context.launchpadInEvents.subscribe ([&] (LaunchpadEvent& e) {
            seen.push_back ({ e.type, e.index, e.velocity, e.samplePos });
        });
        tester.timerCallback();
        processor.context.launchpadInEvents.unsubscribe (id);
        return seen;
    }

    ZBAudioProcessor processor;
    GridTesting tester { processor };
    std::deque<int> script;
    std::vector<int> bounds;
};

TEST (GridTesting, TicksDeliverPadThenTopThenSidePairs)
{
    struct Row
    {
        const char* what;
        std::deque<int> draws;
        std::vector<int> bounds;
        std::vector<Event> events;
    };

    // A 0 from the draw below 20 adds a top-row pair, and a 0 from the draw below 10 adds a side
    // pair; each then draws its index below 8. Thus { 63, 0, 7, 1 } gives pad 63 and top button 7.
    const std::vector<Row> rows {
        { "pad pair only", { 17, 3, 4 }, { 64, 20, 10 }, { { 2, 17, 0, 0 }, { 3, 17, 0, 0 } } },
        { "with a top-row pair", { 63, 0, 7, 1 }, { 64, 20, 8, 10 },
          { { 2, 63, 0, 0 }, { 3, 63, 0, 0 }, { 4, 7, 0, 0 }, { 5, 7, 0, 0 } } },
        { "with a side pair", { 0, 19, 0, 5 }, { 64, 20, 10, 8 },
          { { 2, 0, 0, 0 }, { 3, 0, 0, 0 }, { 6, 5, 0, 0 }, { 7, 5, 0, 0 } } },
        { "all three", { 9, 0, 2, 0, 6 }, { 64, 20, 8, 10, 8 },
          { { 2, 9, 0, 0 }, { 3, 9, 0, 0 }, { 4, 2, 0, 0 }, { 5, 2, 0, 0 }, { 6, 6, 0, 0 }, { 7, 6, 0, 0 } } },
    };

    Tester t;
    for (const auto& row : rows)
    {
        EXPECT_EQ (t.run (row.draws), row.events) << row.what;
        EXPECT_EQ (t.bounds, row.bounds) << row.what;
    }
}

TEST (GridTesting, ASubscriberThatChangesThePressLeavesTheReleaseAsDrawn)
{
    Tester t;
    std::vector<Event> firstSeen;
    const auto first = t.processor.context.launchpadInEvents.subscribe ([&] (LaunchpadEvent& e) {
        firstSeen.push_back ({ e.type, e.index, e.velocity, e.samplePos });
        // Handlers get the event by reference, yet the release must still carry 12.
        e.index = 42;
        e.velocity = 127;
    });

    t.run ({ 12, 1, 1 });
    t.processor.context.launchpadInEvents.unsubscribe (first);

    EXPECT_EQ (firstSeen, (std::vector<Event> { { 2, 12, 0, 0 }, { 3, 12, 0, 0 } }));
}

TEST (GridTesting, ATickTakesItsDrawsWhateverTheySay)
{
    ZBAudioProcessor processor;
    GridTesting tester (processor);
    int draws = 0;
    tester.draw = [&] (int) { ++draws; return 0; };
    tester.timerCallback();
    // All zeros choose both optional pairs: 64, 20, 8, 10, 8.
    EXPECT_EQ (draws, 5);
}
}
