// The body of vx::WavetableOsc::render, compiled once per instruction set: included by engine/WavetableOsc.cpp
// (SSE2) and engine/WavetableOscAvx2.cpp (AVX2 with FMA) with VX_WAVETABLE_KERNEL_NS naming the namespace of
// that copy. Its helpers live in an anonymous namespace, so each unit keeps its own; the inline functions of the
// headers it calls are always inlined (see engine/SimdDispatch.h).

#include "engine/DspMath.h"
#include "engine/SimdDispatch.h"
#include "engine/WavetableOsc.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx::simd::VX_WAVETABLE_KERNEL_NS
{

namespace
{
constexpr int kMaxBlock = WavetableOsc::kMaxBlock;

// The n phases after `phase` at one increment per sample, as floats, and the last one in double. Each phase is
// computed from the sub-block's start (phase + (j + 1) inc, less its whole cycles) rather than by adding the
// increment sample after sample: the samples are then independent and the loop vectorises, where a running sum
// would be a chain of dependent additions. The two differ by double rounding only (about 1e-15 of a cycle).
// The step counts 1 .. kMaxBlock as doubles, so the loop loads them instead of converting its counter.
constexpr auto kSteps = []
{
    std::array<double, kMaxBlock> steps {};
    for (int j = 0; j < kMaxBlock; ++j)
        steps[(size_t) j] = (double) (j + 1);
    return steps;
}();

inline double advancePhases (double phase, double inc, int n, float* out) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const double x = phase + inc * kSteps[(size_t) j];   // 0 <= x < 1 + 32 cycles: trunc is floor
        out[j] = (float) (x - (double) (int) x);
    }
    const double last = phase + inc * (double) n;
    return last - (double) (int) last;
}

// Neighbouring table samples k and k + 1 of four lanes: one 8-byte load per lane, then two shuffles into the
// left neighbours and the right ones.
#if defined(__SSE2__)
inline void loadPairs (const float* t, const int* k, __m128& left, __m128& right) noexcept
{
    const __m128 n0 = dsp::loadFloatPair (t + k[0]);
    const __m128 n1 = dsp::loadFloatPair (t + k[1]);
    const __m128 n2 = dsp::loadFloatPair (t + k[2]);
    const __m128 n3 = dsp::loadFloatPair (t + k[3]);
    const __m128 n01 = _mm_movelh_ps (n0, n1);
    const __m128 n23 = _mm_movelh_ps (n2, n3);
    left = _mm_shuffle_ps (n01, n23, _MM_SHUFFLE (2, 0, 2, 0));
    right = _mm_shuffle_ps (n01, n23, _MM_SHUFFLE (3, 1, 3, 1));
}
#endif

// The interpolated reads of one frame, a[k] + (a[k + 1] - a[k]) u, and of two frames mixed by v.
inline void readFrame (const float* a, const int* index, const float* frac, int n, float* out) noexcept
{
    int j = 0;
#if defined(__SSE2__)
    for (; j + 4 <= n; j += 4)
    {
        __m128 a0, a1;
        loadPairs (a, index + j, a0, a1);
        _mm_storeu_ps (out + j, _mm_add_ps (a0, _mm_mul_ps (_mm_sub_ps (a1, a0), _mm_loadu_ps (frac + j))));
    }
#endif
    for (; j < n; ++j)
    {
        const int k = index[j];
        out[j] = a[k] + (a[k + 1] - a[k]) * frac[j];
    }
}

inline void readFrames (const float* a, const float* b, float v, const int* index, const float* frac, int n,
                        float* out) noexcept
{
    int j = 0;
#if defined(__SSE2__)
    const __m128 mix = _mm_set1_ps (v);
    for (; j + 4 <= n; j += 4)
    {
        __m128 a0, a1, b0, b1;
        loadPairs (a, index + j, a0, a1);
        loadPairs (b, index + j, b0, b1);
        const __m128 u = _mm_loadu_ps (frac + j);
        const __m128 sa = _mm_add_ps (a0, _mm_mul_ps (_mm_sub_ps (a1, a0), u));
        const __m128 sb = _mm_add_ps (b0, _mm_mul_ps (_mm_sub_ps (b1, b0), u));
        _mm_storeu_ps (out + j, _mm_add_ps (sa, _mm_mul_ps (_mm_sub_ps (sb, sa), mix)));
    }
#endif
    for (; j < n; ++j)
    {
        const int k = index[j];
        const float sa = a[k] + (a[k + 1] - a[k]) * frac[j];
        const float sb = b[k] + (b[k + 1] - b[k]) * frac[j];
        out[j] = sa + (sb - sa) * v;
    }
}
} // namespace

void renderWavetable (const WavetableOsc& osc, double* phases, double& fmPhase, int n, float* outLeft,
                      float* outRight) noexcept
{
    n = n < kMaxBlock ? n : kMaxBlock;

    // FM offsets of the sub-block in cycles: the FM phase runs in double, its sine comes from a polynomial.
    alignas (16) float offset[kMaxBlock];
    {
        fmPhase = advancePhases (fmPhase, osc.fmIncrement, n, offset);
        const float scale = osc.fmScale;
        for (int j = 0; j < n; ++j)
            offset[j] = scale != 0.0f ? dsp::sin2pi01 (offset[j]) * scale : 0.0f;
    }

    for (int j = 0; j < n; ++j)
        outLeft[j] = outRight[j] = 0.0f;

    const float* a = osc.frameA;
    const float* b = osc.frameB;
    const float v = osc.frameMix;
    const float g = osc.warpExponent;

    // One oscillator at a time over the whole sub-block. Only the phase recurrence is sequential; the warp,
    // the index arithmetic, the fold and the pan run as plain loops over the samples, which the compiler turns
    // into vector code.
    for (int i = 0; i < osc.count; ++i)
    {
        alignas (16) float phi[kMaxBlock];
        const double startPhase = phases[i];
        phases[i] = advancePhases (phases[i], osc.increment[(size_t) i], n, phi);

        // The warp phi^G with G > 1 leaves the wrap with a kink: the kink's partials decay only as 1 / k^2 and
        // fold back whatever the level. Its unwarped phases mark where the kinks are (see smoothKinks).
        const bool kinks = osc.warp && g > 1.0f;
        alignas (16) float unwarped[kMaxBlock];
        if (kinks)
            for (int j = 0; j < n; ++j)
                unwarped[j] = phi[j];

        if (osc.warp)
            for (int j = 0; j < n; ++j)
                phi[j] = fastPowUnitF (phi[j], g);

        alignas (16) int index[kMaxBlock];
        alignas (16) float frac[kMaxBlock];
        for (int j = 0; j < n; ++j)
        {
            // The FM offset is below 0.4 cycles, so one step either way brings the phase back into 0..1.
            float x = phi[j] + offset[j];
            x += x < 0.0f ? 1.0f : 0.0f;
            x -= x >= 1.0f ? 1.0f : 0.0f;
            x *= (float) Wavetable::kSize;
            const int whole = (int) x;
            const int k = whole < Wavetable::kSize - 1 ? whole : Wavetable::kSize - 1;
            index[j] = k;
            frac[j] = x - (float) k;
        }

        alignas (16) float sample[kMaxBlock];
        if (v == 0.0f)
            readFrame (a, index, frac, n, sample);   // on a frame: the second one has weight 0
        else
            readFrames (a, b, v, index, frac, n, sample);

        if (osc.secondHarmonic < 1.0f || osc.fundamental < 1.0f)
        {
            // Level 8 near Nyquist: the read half a cycle on separates harmonic 1 from harmonic 2.
            alignas (16) int opposite[kMaxBlock];
            for (int j = 0; j < n; ++j)
                opposite[j] = (index[j] + Wavetable::kSize / 2) & (Wavetable::kSize - 1);
            alignas (16) float shifted[kMaxBlock];
            if (v == 0.0f)
                readFrame (a, opposite, frac, n, shifted);
            else
                readFrames (a, b, v, opposite, frac, n, shifted);
            const float drop = 0.5f * (1.0f - osc.secondHarmonic);
            const float gain = osc.fundamental;
            for (int j = 0; j < n; ++j)
                sample[j] = (sample[j] - drop * (sample[j] + shifted[j])) * gain;
        }

        if (osc.fold)
            for (int j = 0; j < n; ++j)
                sample[j] = fastSin (osc.foldScale * sample[j]);

        if (kinks)
            osc.smoothKinks ((float) startPhase, unwarped, offset, (float) osc.increment[(size_t) i], n, sample);

        const float gl = osc.gainLeft[(size_t) i];
        const float gr = osc.gainRight[(size_t) i];
        for (int j = 0; j < n; ++j)
        {
            outLeft[j] += sample[j] * gl;
            outRight[j] += sample[j] * gr;
        }
    }
}

} // namespace vx::simd::VX_WAVETABLE_KERNEL_NS
