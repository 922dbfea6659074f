#include "state/TextFromBytes.h"

#include <benchmark/benchmark.h>

#include <string>

// Text from outside bytes (a reply, a message, a database record), by size: bytes that are no
// UTF-8 (0xff, read as Latin-1) and plain ASCII.
static void TextFromLatin1Bytes (benchmark::State& state)
{
    const std::string bytes ((size_t) state.range (0), '\xff');

    for (auto _ : state)
        benchmark::DoNotOptimize (textFromBytes (bytes.data(), bytes.size()));

    state.SetBytesProcessed ((int64_t) state.iterations() * state.range (0));
}

BENCHMARK (TextFromLatin1Bytes)->Arg (64 << 10)->Arg (1 << 20)->Unit (benchmark::kMillisecond);

static void TextFromAsciiBytes (benchmark::State& state)
{
    const std::string bytes ((size_t) state.range (0), 'a');

    for (auto _ : state)
        benchmark::DoNotOptimize (textFromBytes (bytes.data(), bytes.size()));

    state.SetBytesProcessed ((int64_t) state.iterations() * state.range (0));
}

BENCHMARK (TextFromAsciiBytes)->Arg (1 << 20)->Unit (benchmark::kMillisecond);
