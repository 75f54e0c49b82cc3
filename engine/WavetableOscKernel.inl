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
#if defined(__AVX2__)
#include <immintrin.h>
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

#if defined(__AVX2__)
// The AVX2 copy moves the oscillator phases in 32-bit fixed point within a sub-block: a phase is a fraction of
// a cycle times 2^32, so adding the increment wraps by itself, the FM offset is added the same way, the top 11
// bits are the table index and the 21 below it the interpolation fraction; no floor, compare or clamp per
// sample, and eight samples to a register where doubles give four. The fixed phases start from the double state
// (truncated, 2^-32 of a cycle) and step by the rounded increment (2^-33 per step): over a sub-block that stays
// below 1e-8 of a cycle, finer than the float phase the SSE2 copy reads with. The state itself moves on in double
// as in the SSE2 copy, so the two paths keep the same phases.
constexpr float kFixedToFloat = 1.0f / 4294967296.0f;        // 2^-32
constexpr float kFractionScale = 1.0f / 2097152.0f;          // 2^-21: the bits below the table index
constexpr int kFractionBits = 21;                           // 2^32 / Wavetable::kSize = 2^21

// All lanes below `count` set (every lane for a count of 8 or more).
inline __m256 lanesBelow (int count) noexcept
{
    return _mm256_castsi256_ps (_mm256_cmpgt_epi32 (_mm256_set1_epi32 (count), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7)));
}

// Stores the first `count` lanes of x (all eight for a count of 8 or more).
inline void storeFirst (float* out, __m256 x, int count) noexcept
{
    if (count >= 8)
        _mm256_storeu_ps (out, x);
    else
        _mm256_maskstore_ps (out, _mm256_castps_si256 (lanesBelow (count)), x);
}

// vx::dsp::sin2pi01 eight lanes at a time, the same polynomial in the same order.
inline __m256 sin2pi01x8 (__m256 phase) noexcept
{
    __m256 u = _mm256_sub_ps (phase, _mm256_set1_ps (0.25f));
    u = _mm256_add_ps (u, _mm256_and_ps (_mm256_cmp_ps (u, _mm256_setzero_ps(), _CMP_LT_OQ), _mm256_set1_ps (1.0f)));
    const __m256 magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const __m256 z = _mm256_sub_ps (_mm256_set1_ps (0.25f), _mm256_and_ps (_mm256_sub_ps (u, _mm256_set1_ps (0.5f)), magnitude));
    const __m256 a = _mm256_mul_ps (z, _mm256_set1_ps (dsp::kTwoPiF));
    const __m256 a2 = _mm256_mul_ps (a, a);
    __m256 p = _mm256_fmadd_ps (_mm256_set1_ps (-2.5052108e-8f), a2, _mm256_set1_ps (2.7557319e-6f));
    p = _mm256_fmsub_ps (p, a2, _mm256_set1_ps (1.9841270e-4f));
    p = _mm256_fmadd_ps (p, a2, _mm256_set1_ps (8.3333333e-3f));
    p = _mm256_fmsub_ps (p, a2, _mm256_set1_ps (1.6666667e-1f));
    const __m256 sine = _mm256_fmadd_ps (_mm256_mul_ps (a, a2), p, a);
    return _mm256_xor_ps (sine, _mm256_set1_ps (-0.0f));   // cos (2 pi u) = -sin (2 pi z)
}

inline uint32_t toFixed (double phase) noexcept
{
    return (uint32_t) (int64_t) (phase * 4294967296.0);
}

// Two neighbouring samples into the low half of a register by one 8-byte load. The load is typed as a double
// that may lie on any 4-byte boundary (what _mm_load_sd itself would claim is an aligned double).
typedef double UnalignedDouble __attribute__ ((aligned (4), may_alias));

inline __m128 loadTwo (const float* p) noexcept
{
    return _mm_castpd_ps (_mm_set_sd (*reinterpret_cast<const UnalignedDouble*> (p)));
}

// Eight interpolated reads: lanes' pairs k, k + 1 loaded two to an 8-byte load, the left neighbours and the right
// ones separated by two shuffles per eight samples.
struct PairReads
{
    __m256 left, right;
};

inline PairReads loadPairs8 (const float* t, const int* k) noexcept
{
    const __m128 p01 = _mm_loadh_pi (loadTwo (t + k[0]),
                                     (const __m64*) (const void*) (t + k[1]));
    const __m128 p23 = _mm_loadh_pi (loadTwo (t + k[2]),
                                     (const __m64*) (const void*) (t + k[3]));
    const __m128 p45 = _mm_loadh_pi (loadTwo (t + k[4]),
                                     (const __m64*) (const void*) (t + k[5]));
    const __m128 p67 = _mm_loadh_pi (loadTwo (t + k[6]),
                                     (const __m64*) (const void*) (t + k[7]));
    const __m256 x = _mm256_insertf128_ps (_mm256_castps128_ps256 (p01), p45, 1);
    const __m256 y = _mm256_insertf128_ps (_mm256_castps128_ps256 (p23), p67, 1);
    return { _mm256_shuffle_ps (x, y, _MM_SHUFFLE (2, 0, 2, 0)), _mm256_shuffle_ps (x, y, _MM_SHUFFLE (3, 1, 3, 1)) };
}

// The same reads from 16-byte loads (k .. k + 3, two samples to a register, the second by an insert from memory),
// the pairs separated by four unpacks: half the shuffles of loadPairs8. Needs three readable floats after every k.
inline PairReads loadQuads8 (const float* t, const int* k) noexcept
{
    const __m256 y0 = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (t + k[0])), _mm_loadu_ps (t + k[4]), 1);
    const __m256 y1 = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (t + k[1])), _mm_loadu_ps (t + k[5]), 1);
    const __m256 y2 = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (t + k[2])), _mm_loadu_ps (t + k[6]), 1);
    const __m256 y3 = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (t + k[3])), _mm_loadu_ps (t + k[7]), 1);
    const __m256d z0 = _mm256_castps_pd (_mm256_unpacklo_ps (y0, y1));   // k0, k1, k0 + 1, k1 + 1 (each half)
    const __m256d z1 = _mm256_castps_pd (_mm256_unpacklo_ps (y2, y3));
    return { _mm256_castpd_ps (_mm256_unpacklo_pd (z0, z1)), _mm256_castpd_ps (_mm256_unpackhi_pd (z0, z1)) };
}

// The table at eight fixed-point phases (offset included): one frame, or two mixed by v. The indices are worked
// out in scalar registers, where extracting them from a vector would load the shuffle unit the reads already
// keep busy; `flip` (0 or half the table) moves every read half a cycle on.
template <bool quads>
inline __m256 readFixed (const float* a, const float* b, float v, const uint32_t* phase, uint32_t flip) noexcept
{
    int index[8];
    for (int l = 0; l < 8; ++l)
        index[l] = (int) ((phase[l] >> kFractionBits) ^ flip);
    const __m256i x = _mm256_load_si256 ((const __m256i*) (const void*) phase);
    const __m256 u = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_and_si256 (x, _mm256_set1_epi32 ((1 << kFractionBits) - 1))),
                                    _mm256_set1_ps (kFractionScale));
    const PairReads pa = quads ? loadQuads8 (a, index) : loadPairs8 (a, index);
    const __m256 sa = _mm256_fmadd_ps (_mm256_sub_ps (pa.right, pa.left), u, pa.left);
    if (v == 0.0f)
        return sa;
    const PairReads pb = quads ? loadQuads8 (b, index) : loadPairs8 (b, index);
    const __m256 sb = _mm256_fmadd_ps (_mm256_sub_ps (pb.right, pb.left), u, pb.left);
    return _mm256_fmadd_ps (_mm256_sub_ps (sb, sa), _mm256_set1_ps (v), sa);
}
#endif
} // namespace

void renderWavetable (const WavetableOsc& osc, double* phases, double& fmPhase, int n, float* outLeft,
                      float* outRight) noexcept
{
    n = n < kMaxBlock ? n : kMaxBlock;

    // FM offsets of the sub-block in cycles: the FM phase runs in double, its sine comes from a polynomial.
    alignas (32) float offset[kMaxBlock];
#if defined(__AVX2__)
    {
        const int groups = (n + 7) / 8;
        fmPhase = advancePhases (fmPhase, osc.fmIncrement, n, offset);
        const __m256 scale = _mm256_set1_ps (osc.fmScale);
        const bool withFm = osc.fmScale != 0.0f;
        for (int k = 0; k < groups; ++k)
        {
            // The sine of each FM phase, or no offset without FM; lanes past the sub-block take a zero offset
            // (every read stays in the table) and are never written out.
            __m256 o = _mm256_setzero_ps();
            if (withFm)
                o = _mm256_and_ps (_mm256_mul_ps (sin2pi01x8 (_mm256_load_ps (offset + 8 * k)), scale), lanesBelow (n - 8 * k));
            _mm256_store_ps (offset + 8 * k, o);
        }
        alignas (32) int32_t offsetFixed[kMaxBlock];
        for (int k = 0; k < groups; ++k)   // |offset| < 0.5 cycle
            _mm256_store_si256 ((__m256i*) (void*) (offsetFixed + 8 * k),
                                _mm256_cvtps_epi32 (_mm256_mul_ps (_mm256_load_ps (offset + 8 * k), _mm256_set1_ps (4294967296.0f))));

        const float* a = osc.frameA;
        const float* b = osc.frameB;
        const float v = osc.frameMix;
        const float g = osc.warpExponent;
        const bool kinks = osc.warp && g > 1.0f;
        const bool separate = osc.secondHarmonic < 1.0f || osc.fundamental < 1.0f;
        const __m256i steps = _mm256_setr_epi32 (1, 2, 3, 4, 5, 6, 7, 8);

        alignas (32) float sumLeft[kMaxBlock];
        alignas (32) float sumRight[kMaxBlock];

        // Two passes over the oscillators: every phase (warped, FM offset added) first, then every read. Within
        // one oscillator each step waits for the one before; across oscillators the steps are independent, and
        // the passes let the processor overlap them.
        alignas (32) uint32_t phase[WavetableOsc::kMaxUnison][kMaxBlock];
        alignas (32) float unwarped[WavetableOsc::kMaxUnison][kMaxBlock];
        float startPhases[WavetableOsc::kMaxUnison];
        for (int i = 0; i < osc.count; ++i)
        {
            const double startPhase = phases[i];
            const double inc = osc.increment[(size_t) i];
            startPhases[i] = (float) startPhase;
            const uint32_t start = toFixed (startPhase);
            const uint32_t step = (uint32_t) (int64_t) (inc * 4294967296.0 + 0.5);
            {
                const double last = startPhase + inc * (double) n;
                phases[i] = last - (double) (int) last;
            }

            uint32_t* p = phase[i];
            __m256i at = _mm256_add_epi32 (_mm256_set1_epi32 ((int) start), _mm256_mullo_epi32 (_mm256_set1_epi32 ((int) step), steps));
            const __m256i stride = _mm256_set1_epi32 ((int) (step * 8u));
            if (osc.warp)
            {
                // The warp works on float phases in 0..1 (phi^G), read back into fixed point. A warped phase of
                // exactly 1 gives 2^31, which converts to 0x80000000 and doubles to 0: the same point of the cycle.
                alignas (32) float phi[kMaxBlock];
                const __m256 toUnit = _mm256_set1_ps (2.0f * kFixedToFloat), fromUnit = _mm256_set1_ps (2147483648.0f);
                for (int k = 0; k < groups; ++k, at = _mm256_add_epi32 (at, stride))
                    _mm256_store_ps (phi + 8 * k, _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_srli_epi32 (at, 1)), toUnit));
                if (kinks)
                    for (int j = 0; j < groups * 8; ++j)
                        unwarped[i][j] = phi[j];
                for (int j = 0; j < groups * 8; ++j)
                    phi[j] = fastPowUnitF (phi[j], g);
                for (int k = 0; k < groups; ++k)
                {
                    const __m256i warped = _mm256_slli_epi32 (_mm256_cvttps_epi32 (_mm256_mul_ps (_mm256_load_ps (phi + 8 * k), fromUnit)), 1);
                    _mm256_store_si256 ((__m256i*) (void*) (p + 8 * k),
                                        _mm256_add_epi32 (warped, _mm256_load_si256 ((const __m256i*) (const void*) (offsetFixed + 8 * k))));
                }
            }
            else
            {
                for (int k = 0; k < groups; ++k, at = _mm256_add_epi32 (at, stride))
                    _mm256_store_si256 ((__m256i*) (void*) (p + 8 * k),
                                        _mm256_add_epi32 (at, _mm256_load_si256 ((const __m256i*) (const void*) (offsetFixed + 8 * k))));
            }
        }

        for (int i = 0; i < osc.count; ++i)
        {
            alignas (32) float sample[kMaxBlock];
            for (int k = 0; k < groups; ++k)
            {
                const uint32_t* x = phase[i] + 8 * k;
                __m256 s = osc.quadReads ? readFixed<true> (a, b, v, x, 0) : readFixed<false> (a, b, v, x, 0);
                if (separate)
                {
                    // Level 8 near Nyquist: the read half a cycle on separates harmonic 1 from harmonic 2.
                    const __m256 shifted = readFixed<false> (a, b, v, x, Wavetable::kSize / 2);
                    const __m256 drop = _mm256_set1_ps (0.5f * (1.0f - osc.secondHarmonic));
                    s = _mm256_mul_ps (_mm256_fnmadd_ps (drop, _mm256_add_ps (s, shifted), s), _mm256_set1_ps (osc.fundamental));
                }
                _mm256_store_ps (sample + 8 * k, s);
            }

            if (osc.fold)
                for (int j = 0; j < groups * 8; ++j)
                    sample[j] = fastSin (osc.foldScale * sample[j]);

            if (kinks)
                osc.smoothKinks (startPhases[i], unwarped[i], offset, (float) osc.increment[(size_t) i], n, sample);

            const __m256 gl = _mm256_set1_ps (osc.gainLeft[(size_t) i]);
            const __m256 gr = _mm256_set1_ps (osc.gainRight[(size_t) i]);
            for (int k = 0; k < groups; ++k)
            {
                const __m256 s = _mm256_load_ps (sample + 8 * k);
                if (i == 0)
                {
                    _mm256_store_ps (sumLeft + 8 * k, _mm256_mul_ps (s, gl));
                    _mm256_store_ps (sumRight + 8 * k, _mm256_mul_ps (s, gr));
                }
                else
                {
                    _mm256_store_ps (sumLeft + 8 * k, _mm256_fmadd_ps (s, gl, _mm256_load_ps (sumLeft + 8 * k)));
                    _mm256_store_ps (sumRight + 8 * k, _mm256_fmadd_ps (s, gr, _mm256_load_ps (sumRight + 8 * k)));
                }
            }
        }
        for (int k = 0; k < groups; ++k)
        {
            storeFirst (outLeft + 8 * k, _mm256_load_ps (sumLeft + 8 * k), n - 8 * k);
            storeFirst (outRight + 8 * k, _mm256_load_ps (sumRight + 8 * k), n - 8 * k);
        }
    }
#else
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
#endif
}

} // namespace vx::simd::VX_WAVETABLE_KERNEL_NS
