// The effects rack's per-sample mixing loops (engine/fx/FxRack.cpp), compiled once per instruction set: included by
// engine/fx/FxRack.cpp (SSE2) and engine/fx/FxRackAvx2.cpp (AVX2) with VX_RACK_KERNEL_NS naming the namespace of that
// copy. The loops are written once over a register type `Vec` of four lanes (SSE2) or eight (AVX2); nothing here
// is a recursion, and the peaks are lane-wise maxima (exact in any order). Every operation is the plain one of
// the scalar formula, with no fused multiply-add: the two copies give the same samples bit for bit.
//
// This text includes nothing but intrinsics; the units that include it provide the argument struct
// (engine/fx/FxKernels.h). Its helpers are in an anonymous namespace (see engine/SimdDispatch.h).

#if defined(__AVX2__)
#include <immintrin.h>
#else
#include <emmintrin.h>
#endif

namespace vx::simd::VX_RACK_KERNEL_NS
{

namespace
{
#if defined(__AVX2__)
using Vec = __m256;
constexpr int kWidth = 8;
[[gnu::always_inline]] inline Vec load (const float* p) noexcept { return _mm256_loadu_ps (p); }
[[gnu::always_inline]] inline void store (float* p, Vec v) noexcept { _mm256_storeu_ps (p, v); }
[[gnu::always_inline]] inline Vec splat (float x) noexcept { return _mm256_set1_ps (x); }
[[gnu::always_inline]] inline Vec add (Vec a, Vec b) noexcept { return _mm256_add_ps (a, b); }
[[gnu::always_inline]] inline Vec sub (Vec a, Vec b) noexcept { return _mm256_sub_ps (a, b); }
[[gnu::always_inline]] inline Vec mul (Vec a, Vec b) noexcept { return _mm256_mul_ps (a, b); }
[[gnu::always_inline]] inline Vec lower (Vec a, Vec b) noexcept { return _mm256_min_ps (a, b); }
[[gnu::always_inline]] inline Vec higher (Vec a, Vec b) noexcept { return _mm256_max_ps (a, b); }
[[gnu::always_inline]] inline Vec magnitude (Vec a) noexcept { return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a); }
#else
using Vec = __m128;
constexpr int kWidth = 4;
[[gnu::always_inline]] inline Vec load (const float* p) noexcept { return _mm_loadu_ps (p); }
[[gnu::always_inline]] inline void store (float* p, Vec v) noexcept { _mm_storeu_ps (p, v); }
[[gnu::always_inline]] inline Vec splat (float x) noexcept { return _mm_set1_ps (x); }
[[gnu::always_inline]] inline Vec add (Vec a, Vec b) noexcept { return _mm_add_ps (a, b); }
[[gnu::always_inline]] inline Vec sub (Vec a, Vec b) noexcept { return _mm_sub_ps (a, b); }
[[gnu::always_inline]] inline Vec mul (Vec a, Vec b) noexcept { return _mm_mul_ps (a, b); }
[[gnu::always_inline]] inline Vec lower (Vec a, Vec b) noexcept { return _mm_min_ps (a, b); }
[[gnu::always_inline]] inline Vec higher (Vec a, Vec b) noexcept { return _mm_max_ps (a, b); }
[[gnu::always_inline]] inline Vec magnitude (Vec a) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), a); }
#endif

[[gnu::always_inline]] inline float magnitude (float x) noexcept
{
    return __builtin_fabsf (x);
}

[[gnu::always_inline]] inline float larger (float a, float b) noexcept
{
    return a < b ? b : a;
}

// The largest lane of v and of m.
[[gnu::always_inline]] inline float largest (Vec v, float m) noexcept
{
    alignas (32) float lanes[kWidth];
    store (lanes, v);
    for (const float x : lanes)
        m = larger (m, x);
    return m;
}
} // namespace

// True when every sample is finite: x * 0 is 0 for finite x and NaN for an infinity or NaN, so a sum of those
// tells, without a branch per sample.
bool allFinite (const float* x, int n) noexcept
{
    const Vec zero = splat (0.0f);
    Vec probe = zero;
    int i = 0;
    for (; i + kWidth <= n; i += kWidth)
        probe = add (probe, mul (load (x + i), zero));
    alignas (32) float lanes[kWidth];
    store (lanes, probe);
    float all = 0.0f;
    for (const float p : lanes)
        all += p;
    for (; i < n; ++i)
        all += x[i] * 0.0f;
    return all == 0.0f;
}

// A slot's settled dry/wet mix in place on (left, right): dry input times `dry` plus the effect's output times
// `wet`.
void mixDryWet (const float* dryL, const float* dryR, float* left, float* right, int n, float dry, float wet) noexcept
{
    const Vec dryV = splat (dry), wetV = splat (wet);
    int i = 0;
    for (; i + kWidth <= n; i += kWidth)
    {
        store (left + i, add (mul (load (dryL + i), dryV), mul (load (left + i), wetV)));
        store (right + i, add (mul (load (dryR + i), dryV), mul (load (right + i), wetV)));
    }
    for (; i < n; ++i)
    {
        left[i] = dryL[i] * dry + left[i] * wet;
        right[i] = dryR[i] * dry + right[i] * wet;
    }
}

// In place on (left, right): dry + (wet - dry) mix, times gain; returns the result's peak.
float mixBus (const float* dryL, const float* dryR, float* left, float* right, int n, float mix, float gain) noexcept
{
    const Vec mixV = splat (mix), gainV = splat (gain);
    Vec peak = splat (0.0f);
    int i = 0;
    for (; i + kWidth <= n; i += kWidth)
    {
        const Vec dl = load (dryL + i), dr = load (dryR + i);
        const Vec l = mul (add (dl, mul (sub (load (left + i), dl), mixV)), gainV);
        const Vec r = mul (add (dr, mul (sub (load (right + i), dr), mixV)), gainV);
        store (left + i, l);
        store (right + i, r);
        peak = higher (peak, higher (magnitude (l), magnitude (r)));
    }
    float m = largest (peak, 0.0f);
    for (; i < n; ++i)
    {
        left[i] = (dryL[i] + (left[i] - dryL[i]) * mix) * gain;
        right[i] = (dryR[i] + (right[i] - dryR[i]) * mix) * gain;
        m = larger (m, larger (magnitude (left[i]), magnitude (right[i])));
    }
    return m;
}

// The output before the limiter, in place on bus B: (bus + send level x send) x volume, summed to mono when
// asked. Returns the peaks of the scaled send and of the output.
RackPeaks mixOutput (float* busL, float* busR, const float* sendL, const float* sendR, int n, float sendLevel,
                     float volume, bool mono) noexcept
{
    const Vec levelV = splat (sendLevel), volumeV = splat (volume), half = splat (0.5f);
    Vec peakSend = splat (0.0f), peakOut = splat (0.0f);
    int i = 0;
    for (; i + kWidth <= n; i += kWidth)
    {
        const Vec sL = mul (levelV, load (sendL + i)), sR = mul (levelV, load (sendR + i));
        peakSend = higher (peakSend, higher (magnitude (sL), magnitude (sR)));
        Vec oL = mul (add (load (busL + i), sL), volumeV);
        Vec oR = mul (add (load (busR + i), sR), volumeV);
        if (mono)
            oL = oR = mul (add (oL, oR), half);
        store (busL + i, oL);
        store (busR + i, oR);
        peakOut = higher (peakOut, higher (magnitude (oL), magnitude (oR)));
    }
    RackPeaks peaks { largest (peakSend, 0.0f), largest (peakOut, 0.0f) };
    for (; i < n; ++i)
    {
        const float sL = sendLevel * sendL[i], sR = sendLevel * sendR[i];
        peaks.send = larger (peaks.send, larger (magnitude (sL), magnitude (sR)));
        float oL = (busL[i] + sL) * volume;
        float oR = (busR[i] + sR) * volume;
        if (mono)
            oL = oR = (oL + oR) * 0.5f;
        busL[i] = oL;
        busR[i] = oR;
        peaks.out = larger (peaks.out, larger (magnitude (oL), magnitude (oR)));
    }
    return peaks;
}

// Clamps both channels to [-1, 1] in place and returns the clamped peak.
float clampOutput (float* left, float* right, int n) noexcept
{
    const Vec one = splat (1.0f), minusOne = splat (-1.0f);
    Vec peak = splat (0.0f);
    int i = 0;
    for (; i + kWidth <= n; i += kWidth)
    {
        const Vec l = lower (one, higher (minusOne, load (left + i)));
        const Vec r = lower (one, higher (minusOne, load (right + i)));
        store (left + i, l);
        store (right + i, r);
        peak = higher (peak, higher (magnitude (l), magnitude (r)));
    }
    float m = largest (peak, 0.0f);
    for (; i < n; ++i)
    {
        left[i] = left[i] < -1.0f ? -1.0f : (left[i] > 1.0f ? 1.0f : left[i]);
        right[i] = right[i] < -1.0f ? -1.0f : (right[i] > 1.0f ? 1.0f : right[i]);
        m = larger (m, larger (magnitude (left[i]), magnitude (right[i])));
    }
    return m;
}

} // namespace vx::simd::VX_RACK_KERNEL_NS
