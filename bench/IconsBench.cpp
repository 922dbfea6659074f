// Cost of an object that derives from kv::Icons: parsing its own set of paths (how each such
// component used to start) against binding to the one shared set.
#include "ui/resources/Icons.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace
{

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void PrivateSetOfPaths (benchmark::State& state)
{
    size_t bytes = 0;

    for (auto _ : state)
    {
        const auto before = heapInUse();
        auto paths = kv::Icons::buildPaths();
        bytes = heapInUse() - before;
        benchmark::DoNotOptimize (paths.data());
    }

    state.counters["heap_bytes_per_object"] = (double) bytes;
}
BENCHMARK (PrivateSetOfPaths)->Unit (benchmark::kMillisecond);

void SharedSetOfPaths (benchmark::State& state)
{
    kv::Icons::getInstance(); // the one parse, on first use
    size_t bytes = 0;

    for (auto _ : state)
    {
        const auto before = heapInUse();
        kv::Icons icons;
        bytes = heapInUse() - before;
        benchmark::DoNotOptimize (&icons);
    }

    state.counters["heap_bytes_per_object"] = (double) bytes;
}
BENCHMARK (SharedSetOfPaths);

} // namespace
