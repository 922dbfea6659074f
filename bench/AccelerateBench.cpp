/*
 * Times three vDSP vector calls on small float arrays: multiply-add at stride 1 and at input
 * stride 2, scaling, and clearing. Each function allocates its arrays before the timed loop, so
 * only the vector call and the pointer escape are measured, and reports elements processed so the
 * runs at 256 and 4096 elements can be compared.
 */
#include "engine/Accelerate.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

void BM_vsmaUnitStride (benchmark::State& state)
{
    const auto n = (size_t) state.range (0);
    std::vector<float> a (n, 0.25f), d (n, 0.0f);
    const float gain = 0.7f;

    for (auto _ : state)
    {
        // d is both addend and output, so each element grows by about 0.175 (0.25 * 0.7) per pass.
        vDSP_vsma (a.data(), 1, &gain, d.data(), 1, d.data(), 1, n);
        benchmark::DoNotOptimize (d.data());
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) n);
}

void BM_vsmaStride2 (benchmark::State& state)
{
    const auto n = (size_t) state.range (0);
    // Stride 2 reads every other element: for n = 256 the last index read is 510, so the input
    // needs twice the length.
    std::vector<float> a (n * 2, 0.25f), d (n, 0.0f);
    const float gain = 0.7f;

    for (auto _ : state)
    {
        vDSP_vsma (a.data(), 2, &gain, d.data(), 1, d.data(), 1, n);
        benchmark::DoNotOptimize (d.data());
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) n);
}

void BM_vsmulUnitStride (benchmark::State& state)
{
    const auto n = (size_t) state.range (0);
    std::vector<float> a (n, 0.25f), c (n, 0.0f);
    const float gain = 0.7f;

    for (auto _ : state)
    {
        vDSP_vsmul (a.data(), 1, &gain, c.data(), 1, n);
        benchmark::DoNotOptimize (c.data());
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) n);
}

void BM_vclrUnitStride (benchmark::State& state)
{
    const auto n = (size_t) state.range (0);
    std::vector<float> c (n, 1.0f);

    for (auto _ : state)
    {
        vDSP_vclr (c.data(), 1, n);
        benchmark::DoNotOptimize (c.data());
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) n);
}

} // namespace

BENCHMARK (BM_vsmaUnitStride)->Arg (256)->Arg (4096);
BENCHMARK (BM_vsmaStride2)->Arg (256)->Arg (4096);
BENCHMARK (BM_vsmulUnitStride)->Arg (256)->Arg (4096);
BENCHMARK (BM_vclrUnitStride)->Arg (256)->Arg (4096);
