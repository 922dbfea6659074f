#include "engine/Accelerate.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

namespace
{
    // JUCE's vector operations take an int count; longer runs are done in slices.
    constexpr vDSP_Length maxSlice = (vDSP_Length) std::numeric_limits<int>::max();
}

void vDSP_vclr (float* C, vDSP_Stride IC, vDSP_Length N) noexcept
{
    if (IC == 1)
    {
        for (vDSP_Length done = 0; done < N;)
        {
            const auto n = juce::jmin (N - done, maxSlice);
            juce::FloatVectorOperations::clear (C + done, (int) n);
            done += n;
        }
        return;
    }

    for (vDSP_Length n = 0; n < N; ++n)
        C[(vDSP_Stride) n * IC] = 0.0f;
}

void vDSP_vsmul (const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC, vDSP_Length N) noexcept
{
    const float scale = *B;

    if (IA == 1 && IC == 1)
    {
        for (vDSP_Length done = 0; done < N;)
        {
            const auto n = juce::jmin (N - done, maxSlice);
            juce::FloatVectorOperations::multiply (C + done, A + done, scale, (int) n);
            done += n;
        }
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
        for (vDSP_Length done = 0; done < N;)
        {
            const auto n = juce::jmin (N - done, maxSlice);

            float* d = D + done;

            if (d == A + done)
            {
                // In place over A: scale first, then add C.
                juce::FloatVectorOperations::multiply (d, scale, (int) n);
                juce::FloatVectorOperations::add (d, C + done, (int) n);
            }
            else
            {
                if (d != C + done)
                    juce::FloatVectorOperations::copy (d, C + done, (int) n);

                juce::FloatVectorOperations::addWithMultiply (d, A + done, scale, (int) n);
            }

            done += n;
        }
        return;
    }

    for (vDSP_Length n = 0; n < N; ++n)
        D[(vDSP_Stride) n * ID] = A[(vDSP_Stride) n * IA] * scale + C[(vDSP_Stride) n * IC];
}
