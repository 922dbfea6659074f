/*
 * Clears, scales, or scales and adds float arrays with strides. When all strides are 1 the work
 * goes to JUCE's vector operations through inSlices; other strides take a plain element loop.
 */
#include "engine/Accelerate.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

namespace
{
    // JUCE's vector operations take an int count; longer runs are done in slices.
    template <typename Operation>
    void inSlices (vDSP_Length total, Operation&& operation)
    {
        constexpr auto maxSlice = (vDSP_Length) std::numeric_limits<int>::max();

        // A total of 0 never calls the operation. Otherwise done is the slice's offset, which
        // callers add to each pointer.
        for (vDSP_Length done = 0; done < total;)
        {
            const auto n = juce::jmin (total - done, maxSlice);
            operation (done, (int) n);
            done += n;
        }
    }
}

void vDSP_vclr (float* C, vDSP_Stride IC, vDSP_Length N) noexcept
{
    if (IC == 1)
    {
        inSlices (N, [&] (vDSP_Length at, int n) { juce::FloatVectorOperations::clear (C + at, n); });
        return;
    }

    // The signed cast lets a negative stride step backwards: with IC at -2, element 3 is C[-6].
    for (vDSP_Length n = 0; n < N; ++n)
        C[(vDSP_Stride) n * IC] = 0.0f;
}

void vDSP_vsmul (const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC, vDSP_Length N) noexcept
{
    // Read before any write, so the factor stays the same even if B points into the output.
    const float scale = *B;

    if (IA == 1 && IC == 1)
    {
        inSlices (N, [&] (vDSP_Length at, int n) { juce::FloatVectorOperations::multiply (C + at, A + at, scale, n); });
        return;
    }

    for (vDSP_Length n = 0; n < N; ++n)
        C[(vDSP_Stride) n * IC] = A[(vDSP_Stride) n * IA] * scale;
}

void vDSP_vsma (const float* A, vDSP_Stride IA, const float* B, const float* C, vDSP_Stride IC,
                float* D, vDSP_Stride ID, vDSP_Length N) noexcept
{
    const float scale = *B;

    if (IA == 1 && IC == 1 && ID == 1)
    {
        inSlices (N, [&] (vDSP_Length at, int n)
        {
            float* d = D + at;

            // Copying C into D first, as below, would overwrite A before it is scaled.
            if (d == A + at)
            {
                // In place over A: scale first, then add C.
                juce::FloatVectorOperations::multiply (d, scale, n);
                juce::FloatVectorOperations::add (d, C + at, n);
                return;
            }

            // When D already is C, the addend is in place and the copy is left out.
            if (d != C + at)
                juce::FloatVectorOperations::copy (d, C + at, n);

            juce::FloatVectorOperations::addWithMultiply (d, A + at, scale, n);
        });
        return;
    }

    for (vDSP_Length n = 0; n < N; ++n)
        D[(vDSP_Stride) n * ID] = A[(vDSP_Stride) n * IA] * scale + C[(vDSP_Stride) n * IC];
}
