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

// pi and 2 pi for the whole engine, in double and in float (each float the double rounded once).
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 2.0 * kPi;
inline constexpr float kPiF = static_cast<float> (kPi);
inline constexpr float kTwoPiF = static_cast<float> (kTwoPi);

// The highest frequency a filter or an equaliser band of the engine is designed at, as a fraction of the sample
// rate: below Nyquist by enough that prewarped and bilinear designs keep their shape, their tangents finite and
// their poles inside the unit circle. Cutoffs are clamped to it before any coefficient is computed.
inline constexpr double kCutoffCeiling = 0.45;
static_assert (static_cast<float> (kCutoffCeiling) == 0.45f);

[[gnu::always_inline]] inline double highestCutoff (double sampleRate) noexcept
{
    return kCutoffCeiling * sampleRate;
}

[[gnu::always_inline]] inline float highestCutoff (float sampleRate) noexcept
{
    return static_cast<float> (kCutoffCeiling) * sampleRate;
}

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
    const float a = z * kTwoPiF;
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

// Two tanh approximations, both odd, branch-free and bounded by 1 (so a feedback path that relies on tanh bounding
// its state stays bounded), of two costs and accuracies. The voice path (filter drive, the engine's soft clip)
// takes the cheaper fastTanh; the effects take preciseTanh, which holds 4e-7 everywhere and which their AVX2
// kernels match lane for lane (tanh8 in engine/fx/FxAvx2Math.inl). Each is the reference its SSE2 and AVX2 outputs
// are pinned to, so neither replaces the other without changing the sound.

// tanh (x) as a [9/8] continued-fraction (Lambert) rational, the argument clamped to +-6.5 and the result to +-1.
// Absolute error below 3e-7 for |x| < 2.5 and below 1e-5 everywhere.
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

// tanh (x) by a rational minimax approximation (odd degree 13 over even degree 6) on [-7.9, 7.9], saturating
// outside. Absolute error below 4e-7 against the exact tanh (std::tanh in float: 1e-7).
[[gnu::always_inline]] inline float preciseTanh (float x) noexcept
{
    const float c = std::clamp (x, -7.90531110763549805f, 7.90531110763549805f);
    const float x2 = c * c;
    float p = -2.76076847742355e-16f;
    p = p * x2 + 2.00018790482477e-13f;
    p = p * x2 - 8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    float q = 1.19825839466702e-06f;
    q = q * x2 + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;
    return std::clamp (c * p / q, -1.0f, 1.0f);
}

// v limited to lo..hi, NaN giving lo (std::clamp passes NaN through): the guard a setting passes before it becomes
// an integer or an index, so that no value a parameter or a modulation can hold turns into undefined behaviour.
template <typename T>
[[gnu::always_inline]] inline T clampSetting (T v, T lo, T hi) noexcept
{
    return v >= lo ? (v <= hi ? v : hi) : lo;
}

} // namespace vx::dsp
