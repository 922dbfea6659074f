/*
 * Measures what one publish costs on two event buses. PlayerEvents is reached through static
 * functions and is filled with a varying number of subscribers, while LaunchpadInEvents is a local
 * object whose list a second thread keeps changing.
 */
#include "state/EventBuses.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

// Cost of one publish as seen by the audio thread, by number of subscribers.
static void PlayerEventsPublish (benchmark::State& state)
{
    std::vector<int> ids;
    int calls = 0;

    for (int i = 0; i < state.range (0); ++i)
        ids.push_back (PlayerEvents::subscribe ([&calls] (PlayerEvent& e) { calls += e.type; }));

    PlayerEvent event { PlayerEvent::transportStart, 1, 0, 0, 0 };

    for (auto _ : state)
    {
        PlayerEvents::publish (event);
        benchmark::DoNotOptimize (calls);
    }

    // The callbacks hold a reference to the local calls, so they must leave the static bus before
    // this function returns; left behind, they would also add to the next run's subscriber count.
    for (auto id : ids)
        PlayerEvents::unsubscribe (id);
}

BENCHMARK (PlayerEventsPublish)->Arg (1)->Arg (8)->Arg (32);

// A publish while another thread keeps replacing the subscriber list.
static void LaunchpadInEventsPublishWhileListChanges (benchmark::State& state)
{
    juce::ValueTree settings ("settings");
    LaunchpadInEvents bus (settings);
    int calls = 0;
    bus.subscribe ([&calls] (LaunchpadEvent&) { ++calls; });

    std::atomic<bool> running { true };
    std::thread writer ([&]
    {
        while (running.load())
            bus.unsubscribe (bus.subscribe ([] (LaunchpadEvent&) {}));
    });

    LaunchpadEvent event { LaunchpadEvent::padPress, 0, 127, 0 };

    for (auto _ : state)
    {
        bus.publish (event);
        benchmark::DoNotOptimize (calls);
    }

    // Clear the flag before join, or the writer would loop forever.
    running.store (false);
    writer.join();
}

BENCHMARK (LaunchpadInEventsPublishWhileListChanges);
