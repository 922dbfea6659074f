/*
 * Checks the clear, scale and scale-and-add vector functions against loops that spell out their
 * definition. Inputs and outputs are ramps, so each element has its own value and a read or write
 * at the wrong index shows up as a wrong number. One test walks a table of strides and lengths,
 * the other lets the output share memory with one of the inputs.
 */
#include "engine/Accelerate.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// The strides ia and ic step through the two inputs and id through the output; n counts elements
// processed, not the floats spanned.
struct StrideCase
{
    const char* what;
    vDSP_Stride ia, ic, id;
    vDSP_Length n;
};

// Every row checks all three functions against the plain definition, including strides above one
// and the untouched elements between strided writes.
const StrideCase strideCases[] = {
    { "unit strides, one SIMD-unfriendly length", 1, 1, 1, 37 },
    { "unit strides, empty run", 1, 1, 1, 0 },
    { "every second input element", 2, 1, 1, 16 },
    { "every third output element", 1, 1, 3, 11 },
    { "all strides differ", 2, 3, 4, 9 },
};

std::vector<float> ramp (size_t size, float start)
{
    std::vector<float> v (size);
    for (size_t i = 0; i < size; ++i)
        v[i] = start + (float) i * 0.5f;
    return v;
}

TEST (Accelerate, MatchesDefinitionForStrides)
{
    for (const auto& c : strideCases)
    {
        SCOPED_TRACE (c.what);
        // The largest stride is 4 and the last index used is (n - 1) * 4, so the arrays reach past
        // the end and an overrun is seen. With n = 0 there are still 4 elements that must stay as
        // they were.
        const auto size = (size_t) (c.n + 1) * 4;
        const float scale = -1.5f;

        const auto a = ramp (size, 1.0f);
        const auto cIn = ramp (size, 100.0f);

        auto cleared = ramp (size, 7.0f);
        vDSP_vclr (cleared.data(), c.id, c.n);

        auto scaled = ramp (size, 7.0f);
        vDSP_vsmul (a.data(), c.ia, &scale, scaled.data(), c.id, c.n);

        auto summed = ramp (size, 7.0f);
        vDSP_vsma (a.data(), c.ia, &scale, cIn.data(), c.ic, summed.data(), c.id, c.n);

        const auto untouched = ramp (size, 7.0f);

        for (size_t i = 0; i < size; ++i)
        {
            // An output index is written when it is a multiple of the stride and its element
            // number k is below n. For strides 2, 3, 4 and i = 8, k is 2: a[4] = 3 and cIn[6] =
            // 103 give 3 * -1.5 + 103 = 98.5.
            const bool written = i % (size_t) c.id == 0 && i / (size_t) c.id < c.n;
            const auto k = i / (size_t) c.id;

            EXPECT_FLOAT_EQ (cleared[i], written ? 0.0f : untouched[i]) << "vclr at " << i;
            EXPECT_FLOAT_EQ (scaled[i], written ? a[k * (size_t) c.ia] * scale : untouched[i]) << "vsmul at " << i;
            EXPECT_FLOAT_EQ (summed[i], written ? a[k * (size_t) c.ia] * scale + cIn[k * (size_t) c.ic] : untouched[i])
                << "vsma at " << i;
        }
    }
}

TEST (Accelerate, ScaleAndAddInPlace)
{
    const float scale = 2.0f;

    // Accumulating into C, the mixer's use.
    auto acc = ramp (8, 1.0f);
    const auto src = ramp (8, 10.0f);
    const auto before = acc;
    vDSP_vsma (src.data(), 1, &scale, acc.data(), 1, acc.data(), 1, acc.size());
    for (size_t i = 0; i < acc.size(); ++i)
        EXPECT_FLOAT_EQ (acc[i], src[i] * scale + before[i]);

    // Writing over A.
    auto a = ramp (8, 1.0f);
    const auto aBefore = a;
    vDSP_vsma (a.data(), 1, &scale, src.data(), 1, a.data(), 1, a.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_FLOAT_EQ (a[i], aBefore[i] * scale + src[i]);
}

} // namespace
