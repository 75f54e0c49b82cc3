#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx::dsp
{

#if defined(__SSE2__)
// Two neighbouring floats p[0], p[1] in the low half of a vector (upper half zero). Float arrays are only
// 4-byte aligned, so the pair is copied as bytes (one unaligned 8-byte load once compiled) rather than read
// through a double pointer.
[[gnu::always_inline]] inline __m128 loadFloatPair (const float* p) noexcept
{
    int64_t bits;
    std::memcpy (&bits, p, sizeof (bits));
    return _mm_castsi128_ps (_mm_cvtsi64_si128 (bits));
}
#endif

// Every helper here is always inlined: the AVX2 kernel units (engine/*Avx2.cpp) use them too, and an
// out-of-line copy compiled there could be the one the linker keeps for the SSE2 code.

// Branch-free approximations for the per-sample loops of the voice layers and filters. They replace library
// transcendentals where a call per sample and grain would dominate the cost; each states its accuracy so the
// loops that use them can state theirs. All are plain float arithmetic the compiler can vectorise.

// sin (2 pi z) for |z| <= 0.25 (an angle of at most pi/2): odd Taylor polynomial up to the 11th power.
// Truncation error below 6e-8, so the float rounding of the evaluation (about 1e-7) dominates.
[[gnu::always_inline]] inline float sin2piQuarter (float z) noexcept
{
    constexpr float twoPi = 6.283185307179586f;
    const float a = z * twoPi;
    const float a2 = a * a;
    float p = -2.5052108e-8f;           // -1/11!
    p = p * a2 + 2.7557319e-6f;         // 1/9!
    p = p * a2 - 1.9841270e-4f;         // -1/7!
    p = p * a2 + 8.3333333e-3f;         // 1/5!
    p = p * a2 - 1.6666667e-1f;         // -1/3!
    return a + a * a2 * p;
}

// cos (2 pi t) for t in [0, 1]. Uses cos (2 pi t) = -sin (2 pi (0.25 - |t - 0.5|)); absolute error below 2e-7.
[[gnu::always_inline]] inline float cos2pi01 (float t) noexcept
{
    return -sin2piQuarter (0.25f - std::abs (t - 0.5f));
}

// sin (2 pi phase) for phase in [0, 1). sin (2 pi p) = cos (2 pi (p - 0.25)), the argument folded into [0, 1].
[[gnu::always_inline]] inline float sin2pi01 (float phase) noexcept
{
    float u = phase - 0.25f;
    u = u < 0.0f ? u + 1.0f : u;
    return cos2pi01 (u);
}

// tanh (x) as a [9/8] continued-fraction (Lambert) rational, the argument clamped to +-6.5 and the result to +-1.
// Absolute error below 3e-7 for |x| < 2.5 and below 1e-5 everywhere; odd and bounded by 1.
[[gnu::always_inline]] inline float fastTanh (float x) noexcept
{
    // min / max rather than nested selects: the same values (NaN passes through both), and single packed
    // instructions when a loop of these vectorises.
    const float c = std::min (std::max (x, -6.5f), 6.5f);
    const float c2 = c * c;
    const float num = c * (34459425.0f + c2 * (4729725.0f + c2 * (135135.0f + c2 * (990.0f + c2))));
    const float den = 34459425.0f + c2 * (16216200.0f + c2 * (945945.0f + c2 * (13860.0f + c2 * 45.0f)));
    const float y = num / den;
    return std::max (std::min (y, 1.0f), -1.0f);
}

// v limited to lo..hi, NaN giving lo (std::clamp passes NaN through): the guard a setting passes before it becomes
// an integer or an index, so that no value a parameter or a modulation can hold turns into undefined behaviour.
template <typename T>
[[gnu::always_inline]] inline T clampSetting (T v, T lo, T hi) noexcept
{
    return v >= lo ? (v <= hi ? v : hi) : lo;
}

} // namespace vx::dsp
