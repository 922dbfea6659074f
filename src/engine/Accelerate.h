#pragma once

#include <cstddef>

/*  The three vector functions of Apple's Accelerate framework that the mixer, the converter and the
    renderer use, with Accelerate's signatures and meaning, so the same calls build on every
    platform. Strides count elements and may be negative, as in Accelerate. */

using vDSP_Stride = long;
using vDSP_Length = unsigned long;

/** C[n * IC] = 0 for n in [0, N). */
void vDSP_vclr (float* C, vDSP_Stride IC, vDSP_Length N) noexcept;

/** C[n * IC] = A[n * IA] * B[0] for n in [0, N). */
void vDSP_vsmul (const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC, vDSP_Length N) noexcept;

/** D[n * ID] = A[n * IA] * B[0] + C[n * IC] for n in [0, N). */
void vDSP_vsma (const float* A, vDSP_Stride IA, const float* B, const float* C, vDSP_Stride IC,
                float* D, vDSP_Stride ID, vDSP_Length N) noexcept;
