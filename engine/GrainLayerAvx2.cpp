// The granular layer's mixing kernel for AVX2 with FMA (this unit alone is compiled with -mavx2 -mfma; it runs
// only when vx::simd found both at start-up). Eight samples go together where the SSE2 kernel in
// engine/GrainLayer.cpp takes four; the arithmetic is the same, the window and the interpolation fused into
// multiply-adds, so results differ from the SSE2 kernel only by float rounding (below 1e-6 of a grain's peak).
//
// Read positions are 32.32 fixed-point numbers from the stretch's first whole sample: the read indices are their
// high words, stepped in a general-purpose register; the fractions their low words, which step by the low word
// of the increment modulo 2^32 in 32-bit lanes. Each neighbour pair is one 8-byte load. The steady grains in
// their common form (mixSteadyGrains) step only each chunk's lowest read position in 32.32 and place the other
// lanes from it in 4.28 within the chunk, picking their samples from contiguous loads.
//
// Nothing but intrinsics and the plain argument struct is used here, every helper in an anonymous namespace (see
// engine/SimdDispatch.h).

#include "engine/GrainStretch.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace vx::simd::avx2
{

namespace
{
enum class WindowKind
{
    samples,
    linear,
    general
};

inline __m128i loadPair (const float* src, long long position) noexcept
{
    return _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (src + (std::ptrdiff_t) (position >> 32)));
}

// The source samples at eight read positions position + k step (32.32 fixed point, k = 0 .. 7) in a, their right
// neighbours in b: each neighbour pair one 8-byte load, the pairs sorted into rows by one shuffle each.
[[gnu::always_inline]] inline void readEightPairs (const float* src, long long position, long long step, __m256& a, __m256& b) noexcept
{
    const __m128i n01 = _mm_unpacklo_epi64 (loadPair (src, position), loadPair (src, position + step));
    const __m128i n23 = _mm_unpacklo_epi64 (loadPair (src, position + 2 * step), loadPair (src, position + 3 * step));
    const __m128i n45 = _mm_unpacklo_epi64 (loadPair (src, position + 4 * step), loadPair (src, position + 5 * step));
    const __m128i n67 = _mm_unpacklo_epi64 (loadPair (src, position + 6 * step), loadPair (src, position + 7 * step));
    // a0 b0 a1 b1 | a4 b4 a5 b5 and a2 b2 a3 b3 | a6 b6 a7 b7: one shuffle each gives the a and b rows in order.
    const __m256 n0145 = _mm256_castsi256_ps (_mm256_inserti128_si256 (_mm256_castsi128_si256 (n01), n45, 1));
    const __m256 n2367 = _mm256_castsi256_ps (_mm256_inserti128_si256 (_mm256_castsi128_si256 (n23), n67, 1));
    a = _mm256_shuffle_ps (n0145, n2367, _MM_SHUFFLE (2, 0, 2, 0));
    b = _mm256_shuffle_ps (n0145, n2367, _MM_SHUFFLE (3, 1, 3, 1));
}

inline float absOf (float x) noexcept
{
    return x < 0.0f ? -x : x;
}

inline float windowAt (const StretchWindow& w, int j) noexcept
{
    if (w.samples != nullptr)
        return w.samples[j];
    if (w.linear)
        return w.offset + w.slope * (float) j + w.cosWeight * w.stepCos[j] + w.sinWeight * w.stepSin[j];
    const float t = (float) (w.count0 + j) * w.invLength;
    const float hann = 0.5f - 0.5f * (w.c0 * w.stepCos[j] - w.s0 * w.stepSin[j]);
    return hann * w.hannWeight + (1.0f - absOf (2.0f * t - 1.0f)) * w.triWeight;
}

template <WindowKind kind>
void mix (const GrainStretch& a) noexcept
{
    const float* src = a.src;
    const StretchWindow& window = a.window;
    const double q = a.q, inc = a.inc;
    const int m = a.m;
    float* outL = a.outL;
    float* outR = a.outR;

    const int whole = (int) q;
    constexpr double kOne = 4294967296.0;   // 2^32
    const auto start = (long long) ((q - (double) whole) * kOne);
    const double scaledStep = inc * kOne;   // |inc| < length < 2^31 samples: fits the 64-bit product
    const auto step = (long long) (scaledStep + (scaledStep >= 0.0 ? 0.5 : -0.5));
    long long position = (long long) ((unsigned long long) (long long) whole << 32) + start;

    const auto lo0 = (uint32_t) start, loStep = (uint32_t) step;
    __m256i frac = _mm256_setr_epi32 ((int) lo0, (int) (lo0 + loStep), (int) (lo0 + 2u * loStep),
                                      (int) (lo0 + 3u * loStep), (int) (lo0 + 4u * loStep), (int) (lo0 + 5u * loStep),
                                      (int) (lo0 + 6u * loStep), (int) (lo0 + 7u * loStep));
    const __m256i fracStep = _mm256_set1_epi32 ((int) (8u * loStep));
    const __m256 fracScale = _mm256_set1_ps (1.0f / 16777216.0f);   // 2^-24

    const __m256 gl = _mm256_set1_ps (a.gainL), gr = _mm256_set1_ps (a.gainR);
    const __m256 one = _mm256_set1_ps (1.0f), half = _mm256_set1_ps (0.5f), signMask = _mm256_set1_ps (-0.0f);
    const __m256 c0 = _mm256_set1_ps (window.c0), s0 = _mm256_set1_ps (window.s0);
    const __m256 hannWeight = _mm256_set1_ps (window.hannWeight), triWeight = _mm256_set1_ps (window.triWeight);
    const __m256 invLength = _mm256_set1_ps (window.invLength);
    const __m256i countBase = _mm256_add_epi32 (_mm256_set1_epi32 (window.count0),
                                                _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 cosWeight = _mm256_set1_ps (window.cosWeight), sinWeight = _mm256_set1_ps (window.sinWeight);
    const __m256 slope = _mm256_set1_ps (window.slope);
    __m256 line = _mm256_fmadd_ps (slope, _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f),
                                   _mm256_set1_ps (window.offset));
    const __m256 lineStep = _mm256_mul_ps (slope, _mm256_set1_ps (8.0f));

    int j = 0;
    for (; j + 8 <= m; j += 8)
    {
        const __m256 u = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_srli_epi32 (frac, 8)), fracScale);
        frac = _mm256_add_epi32 (frac, fracStep);

        __m256 sa, sb;
        readEightPairs (src, position, step, sa, sb);
        position += 8 * step;

        __m256 w;
        if constexpr (kind == WindowKind::samples)
        {
            w = _mm256_loadu_ps (window.samples + j);
        }
        else if constexpr (kind == WindowKind::linear)
        {
            w = _mm256_fmadd_ps (cosWeight, _mm256_loadu_ps (window.stepCos + j),
                                 _mm256_fmadd_ps (sinWeight, _mm256_loadu_ps (window.stepSin + j), line));
            line = _mm256_add_ps (line, lineStep);
        }
        else
        {
            const __m256 t = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_add_epi32 (countBase, _mm256_set1_epi32 (j))),
                                            invLength);
            const __m256 tri = _mm256_sub_ps (one, _mm256_andnot_ps (signMask, _mm256_sub_ps (_mm256_add_ps (t, t), one)));
            const __m256 rot = _mm256_fmsub_ps (c0, _mm256_loadu_ps (window.stepCos + j),
                                                _mm256_mul_ps (s0, _mm256_loadu_ps (window.stepSin + j)));
            const __m256 hann = _mm256_fnmadd_ps (half, rot, half);
            w = _mm256_fmadd_ps (hann, hannWeight, _mm256_mul_ps (tri, triWeight));
        }
        const __m256 v = _mm256_mul_ps (_mm256_fmadd_ps (_mm256_sub_ps (sb, sa), u, sa), w);
        _mm256_storeu_ps (outL + j, _mm256_fmadd_ps (gl, v, _mm256_loadu_ps (outL + j)));
        _mm256_storeu_ps (outR + j, _mm256_fmadd_ps (gr, v, _mm256_loadu_ps (outR + j)));
    }
    for (; j < m; ++j)
    {
        const double qj = q + inc * (double) j;
        const int k = (int) qj;
        const float u = (float) (qj - (double) k);
        const float s = src[k];
        const float v = (s + (src[k + 1] - s) * u) * windowAt (window, j);
        outL[j] += a.gainL * v;
        outR[j] += a.gainR * v;
    }
}

// The source samples at the eight read indices of a chunk (a) and their right neighbours (b), from two
// contiguous loads of 16 samples at `base` (the chunk's lowest index): each lane picks its sample by a permute
// within either half and a blend between the halves. rel holds the indices less base, 0 .. 14.
inline void pickPairs (const float* src, int base, __m256i rel, __m256& a, __m256& b) noexcept
{
    const __m256 lo = _mm256_loadu_ps (src + base), hi = _mm256_loadu_ps (src + base + 8);
    const __m256i rel1 = _mm256_add_epi32 (rel, _mm256_set1_epi32 (1));
    // Bit 3 of the index (the upper half) moved to the sign bit selects the blend.
    a = _mm256_blendv_ps (_mm256_permutevar8x32_ps (lo, rel), _mm256_permutevar8x32_ps (hi, rel),
                          _mm256_castsi256_ps (_mm256_slli_epi32 (rel, 28)));
    b = _mm256_blendv_ps (_mm256_permutevar8x32_ps (lo, rel1), _mm256_permutevar8x32_ps (hi, rel1),
                          _mm256_castsi256_ps (_mm256_slli_epi32 (rel1, 28)));
}

// One whole-sub-block stretch (kStretchBatchLength = 32 samples, window from the angle-sum tables) added into
// the sums acc[0..3] (left) and acc[4..7] (right). With wide reads (GrainStretch::wideReads) each chunk of
// eight takes its samples from two contiguous loads; otherwise each neighbour pair is one 8-byte load.
template <bool linear, bool wide>
inline void accumulate (const GrainStretch& a, __m256* acc) noexcept
{
    const float* src = a.src;
    const StretchWindow& window = a.window;
    const int whole = (int) a.q;
    constexpr double kOne = 4294967296.0;   // 2^32
    const auto start = (long long) ((a.q - (double) whole) * kOne);
    const double scaledStep = a.inc * kOne;
    const auto step = (long long) (scaledStep + (scaledStep >= 0.0 ? 0.5 : -0.5));
    long long position = (long long) ((unsigned long long) (long long) whole << 32) + start;

    const auto lo0 = (uint32_t) start, loStep = (uint32_t) step;
    __m256i frac = _mm256_add_epi32 (_mm256_set1_epi32 ((int) lo0),
                                     _mm256_mullo_epi32 (_mm256_set1_epi32 ((int) loStep),
                                                         _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7)));
    const __m256i fracStep = _mm256_set1_epi32 ((int) (8u * loStep));
    const __m256 fracScale = _mm256_set1_ps (1.0f / 16777216.0f);   // 2^-24
    const __m256 gl = _mm256_set1_ps (a.gainL), gr = _mm256_set1_ps (a.gainR);
    const __m256 ramp = _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);

    // Wide reads: the 64-bit positions of the chunk's samples 0-3 and 4-7, whose high words are the indices.
    __m256i pos03 = _mm256_setzero_si256(), pos47 = _mm256_setzero_si256();
    if constexpr (wide)
    {
        pos03 = _mm256_add_epi64 (_mm256_set1_epi64x (position),
                                  _mm256_setr_epi64x (0, step, 2 * step, 3 * step));
        pos47 = _mm256_add_epi64 (pos03, _mm256_set1_epi64x (4 * step));
    }
    const __m256i chunkStep = _mm256_set1_epi64x (8 * step);
    const int lowest = step >= 0 ? 0 : 7;   // the lane with the chunk's lowest index

    for (int c = 0; c < kStretchBatchLength / 8; ++c)
    {
        const int j = 8 * c;
        const __m256 u = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_srli_epi32 (frac, 8)), fracScale);
        frac = _mm256_add_epi32 (frac, fracStep);
        __m256 sa, sb;
        if constexpr (wide)
        {
            // High words in order: (p0 p1 p4 p5 | p2 p3 p6 p7), then the middle quarters swapped.
            const __m256 hiWords = _mm256_shuffle_ps (_mm256_castsi256_ps (pos03), _mm256_castsi256_ps (pos47),
                                                      _MM_SHUFFLE (3, 1, 3, 1));
            const __m256i index = _mm256_permute4x64_epi64 (_mm256_castps_si256 (hiWords), _MM_SHUFFLE (3, 1, 2, 0));
            const int base = (int) ((position + lowest * step) >> 32);
            pickPairs (src, base, _mm256_sub_epi32 (index, _mm256_set1_epi32 (base)), sa, sb);
            pos03 = _mm256_add_epi64 (pos03, chunkStep);
            pos47 = _mm256_add_epi64 (pos47, chunkStep);
        }
        else
            readEightPairs (src, position, step, sa, sb);
        position += 8 * step;

        const __m256 cosJ = _mm256_loadu_ps (window.stepCos + j), sinJ = _mm256_loadu_ps (window.stepSin + j);
        __m256 w;
        if constexpr (linear)
        {
            const __m256 line = _mm256_fmadd_ps (_mm256_set1_ps (window.slope),
                                                 _mm256_add_ps (ramp, _mm256_set1_ps ((float) j)),
                                                 _mm256_set1_ps (window.offset));
            w = _mm256_fmadd_ps (_mm256_set1_ps (window.cosWeight), cosJ,
                                 _mm256_fmadd_ps (_mm256_set1_ps (window.sinWeight), sinJ, line));
        }
        else
        {
            const __m256 one = _mm256_set1_ps (1.0f), half = _mm256_set1_ps (0.5f);
            const __m256 t = _mm256_mul_ps (_mm256_add_ps (_mm256_set1_ps ((float) (window.count0 + j)), ramp),
                                            _mm256_set1_ps (window.invLength));
            const __m256 tri = _mm256_sub_ps (one, _mm256_andnot_ps (_mm256_set1_ps (-0.0f),
                                                                     _mm256_sub_ps (_mm256_add_ps (t, t), one)));
            const __m256 rot = _mm256_fmsub_ps (_mm256_set1_ps (window.c0), cosJ,
                                                _mm256_mul_ps (_mm256_set1_ps (window.s0), sinJ));
            const __m256 hann = _mm256_fnmadd_ps (half, rot, half);
            w = _mm256_fmadd_ps (hann, _mm256_set1_ps (window.hannWeight),
                                 _mm256_mul_ps (tri, _mm256_set1_ps (window.triWeight)));
        }
        const __m256 v = _mm256_mul_ps (_mm256_fmadd_ps (_mm256_sub_ps (sb, sa), u, sa), w);
        acc[c] = _mm256_fmadd_ps (gl, v, acc[c]);
        acc[4 + c] = _mm256_fmadd_ps (gr, v, acc[4 + c]);
    }
}
// The accumulation compiled for this stretch's window and reads.
[[gnu::always_inline]] inline void accumulateStretch (const GrainStretch& stretch, __m256* acc) noexcept
{
    if (stretch.wideReads)
    {
        if (stretch.window.linear)
            accumulate<true, true> (stretch, acc);
        else
            accumulate<false, true> (stretch, acc);
    }
    else if (stretch.window.linear)
        accumulate<true, false> (stretch, acc);
    else
        accumulate<false, false> (stretch, acc);
}

// A steady grain in the common form, set up for accumulateFast. The chunks' read positions step from chunk 0's
// lowest lane (its first sample forwards, its eighth backwards) in exact 32.32 fixed point; within a chunk the
// lanes lie `step` 2^-28 samples apart from the lowest one, in lane order forwards and in reverse backwards (the
// step rounded to 2^-28 samples: at most 7 of it, below 3e-8 samples).
struct FastGrains
{
    static constexpr int kMax = SteadyGrains::kMax;
    alignas (32) long long low[kMax];         // 32.32 position of chunk 0's lowest lane
    alignas (32) long long chunkStep[kMax];   // 32.32 step over a chunk of eight
    alignas (32) int step[kMax];              // 4.28 step between neighbouring lanes, unsigned
    alignas (32) int reversed[kMax];          // 1 for a backward grain
    alignas (32) int wide[kMax];              // not 0: wide reads (GrainStretch::wideReads)
    alignas (32) float gainL[kMax];
    alignas (32) float gainR[kMax];
    alignas (32) float offset[kMax];
    alignas (32) float slope[kMax];
    alignas (32) float cosWeight[kMax];
    alignas (32) float sinWeight[kMax];
};

// The sub-block's window constants of the common form, the same for every steady grain.
struct FastWindow
{
    float invLength, lastOffset;    // 1 / grain length; (kStretchBatchLength - 1) / grain length
    float halfHann, twoTri;         // 0.5 hannWeight, 2 triWeight
    float slopeUp;                  // the triangle's slope per sample in the rising half, 2 triWeight / length
};

inline FastWindow fastWindow (const SteadyGrains& batch) noexcept
{
    FastWindow w;
    w.invLength = batch.invLength;
    w.lastOffset = (float) (kStretchBatchLength - 1) * batch.invLength;
    w.halfHann = 0.5f * batch.hannWeight;
    w.twoTri = 2.0f * batch.triWeight;
    w.slopeUp = w.twoTri * batch.invLength;
    return w;
}

// Fills `out` and returns true when the stretch of this sub-block of a grain reading inside the source
// (steadyReadsInside) takes the common form: the window on one side of the grain's middle (linear). Whether it
// reads wide (GrainStretch::wideReads) goes to out.wide.
[[gnu::always_inline]] inline bool setUpFastGrain (const Grain& grain, const SteadyGrains& batch,
                                                   const FastWindow& window, FastGrains& out, int k) noexcept
{
    const double q = grain.position, inc = grain.increment;
    const double last = q + inc * (double) (kStretchBatchLength - 1);
    const double absInc = inc < 0.0 ? -inc : inc;
    out.wide[k] = absInc < kWideReadStep && (q > last ? q : last) + kWideReadMargin < batch.length ? 1 : 0;

    // The window: offset + slope j + cosWeight stepCos[j] + sinWeight stepSin[j] (StretchWindow::makeLinear),
    // the triangle rising as 2 t, falling as 2 - 2 t.
    // Rising or falling is as good as random from grain to grain, so it selects without a branch: the
    // triangle's start 0.5 - |0.5 - t| (t on the rising side, 1 - t on the falling one), the slope's sign flipped.
    const float first = (float) grain.count * window.invLength;
    const bool rising = first + window.lastOffset <= 0.5f;
    if ((first < 0.5f) != rising)   // starts before the middle but ends after it (rising implies first < 0.5)
        return false;
    out.offset[k] = window.halfHann + window.twoTri * (0.5f - __builtin_fabsf (0.5f - first));
    out.slope[k] = _mm_cvtss_f32 (_mm_xor_ps (_mm_set_ss (window.slopeUp),
                                           _mm_castsi128_ps (_mm_cvtsi32_si128 ((int) ((uint32_t) ! rising << 31)))));
    out.cosWeight[k] = -window.halfHann * (float) grain.windowCos;
    out.sinWeight[k] = window.halfHann * (float) grain.windowSin;
    out.gainL[k] = grain.gainL;
    out.gainR[k] = grain.gainR;

    const int whole = (int) q;
    const auto start = (long long) ((q - (double) whole) * 4294967296.0);
    // The direction too is random from grain to grain: selected by the step's sign mask (0 or -1), no branch.
    const long long step = grain.fixedStep;
    const long long backwards = step >> 63;
    // The lowest lane of chunk 0: sample 0 forwards, sample 7 backwards.
    out.low[k] = (long long) ((unsigned long long) (long long) whole << 32) + start + ((7 * step) & backwards);
    out.chunkStep[k] = 8 * step;
    out.step[k] = (int) (uint32_t) ((((step ^ backwards) - backwards) + 8) >> 4);
    out.reversed[k] = (int) -backwards;
    return true;
}

// setUpFastGrain for four grains at once, in vector lanes (double for the positions and angles, 64-bit integers
// for the fixed-point numbers), each grain advanced past the sub-block (advanceSteadyGrain) as well. Returns
// false, writing and advancing nothing, unless all four read inside the source and take the common form.
[[gnu::always_inline]] inline bool setUpFourFastGrains (Grain* const* g, const SteadyGrains& batch,
                                                        const FastWindow& window, FastGrains& out, int k) noexcept
{
    const __m256d q = _mm256_setr_pd (g[0]->position, g[1]->position, g[2]->position, g[3]->position);
    const __m256d inc = _mm256_setr_pd (g[0]->increment, g[1]->increment, g[2]->increment, g[3]->increment);
    const __m256d length = _mm256_set1_pd (batch.length);
    const __m256d last = _mm256_fmadd_pd (inc, _mm256_set1_pd ((double) (kStretchBatchLength - 1)), q);
    const __m256d absInc = _mm256_andnot_pd (_mm256_set1_pd (-0.0), inc);
    const __m256d reach = _mm256_add_pd (_mm256_max_pd (q, last), _mm256_set1_pd (kWideReadMargin));
    // Reads inside the source (steadyReadsInside), and whether they are wide.
    const __m256d wide = _mm256_and_pd (_mm256_cmp_pd (absInc, _mm256_set1_pd (kWideReadStep), _CMP_LT_OQ),
                                        _mm256_cmp_pd (reach, length, _CMP_LT_OQ));
    const __m256d top = _mm256_sub_pd (length, _mm256_set1_pd (1.0 + kReadMargin));
    const __m256d inside = _mm256_and_pd (
        _mm256_and_pd (_mm256_cmp_pd (absInc, length, _CMP_LT_OQ),
                       _mm256_cmp_pd (_mm256_min_pd (q, last), _mm256_set1_pd (kReadMargin), _CMP_GE_OQ)),
        _mm256_cmp_pd (_mm256_max_pd (q, last), top, _CMP_LT_OQ));
    const __m128i count = _mm_setr_epi32 (g[0]->count, g[1]->count, g[2]->count, g[3]->count);
    const __m128 half = _mm_set1_ps (0.5f);
    const __m128 first = _mm_mul_ps (_mm_cvtepi32_ps (count), _mm_set1_ps (window.invLength));
    const __m128 rising = _mm_cmple_ps (_mm_add_ps (first, _mm_set1_ps (window.lastOffset)), half);
    const __m128 crosses = _mm_xor_ps (rising, _mm_cmplt_ps (first, half));
    if ((_mm256_movemask_pd (inside) & ~_mm_movemask_ps (crosses)) != 15)
        return false;

    const __m128 signBit = _mm_set1_ps (-0.0f);
    const __m128 triStart = _mm_sub_ps (half, _mm_andnot_ps (signBit, _mm_sub_ps (half, first)));
    _mm_storeu_ps (out.offset + k, _mm_fmadd_ps (_mm_set1_ps (window.twoTri), triStart, _mm_set1_ps (window.halfHann)));
    _mm_storeu_ps (out.slope + k, _mm_xor_ps (_mm_set1_ps (window.slopeUp), _mm_andnot_ps (rising, signBit)));
    const __m256d cosNow = _mm256_setr_pd (g[0]->windowCos, g[1]->windowCos, g[2]->windowCos, g[3]->windowCos);
    const __m256d sinNow = _mm256_setr_pd (g[0]->windowSin, g[1]->windowSin, g[2]->windowSin, g[3]->windowSin);
    _mm_storeu_ps (out.cosWeight + k, _mm_mul_ps (_mm256_cvtpd_ps (cosNow), _mm_set1_ps (-window.halfHann)));
    _mm_storeu_ps (out.sinWeight + k, _mm_mul_ps (_mm256_cvtpd_ps (sinNow), _mm_set1_ps (window.halfHann)));
    _mm_storeu_ps (out.gainL + k, _mm_setr_ps (g[0]->gainL, g[1]->gainL, g[2]->gainL, g[3]->gainL));
    _mm_storeu_ps (out.gainR + k, _mm_setr_ps (g[0]->gainR, g[1]->gainR, g[2]->gainR, g[3]->gainR));

    // The whole and fractional parts of q (q >= 0, so truncation is the floor; the fraction truncated to 2^-32 as
    // the scalar form does) as 64-bit integers: a whole number below 2^52 plus 2^52 has it in its mantissa bits.
    constexpr auto kTruncate = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    const __m256d magic = _mm256_set1_pd (4503599627370496.0);   // 2^52
    const __m256i magicBits = _mm256_castpd_si256 (magic);
    const __m256d wholeD = _mm256_round_pd (q, kTruncate);
    const __m256d startD = _mm256_round_pd (_mm256_mul_pd (_mm256_sub_pd (q, wholeD), _mm256_set1_pd (4294967296.0)),
                                            kTruncate);
    const __m256i whole = _mm256_sub_epi64 (_mm256_castpd_si256 (_mm256_add_pd (wholeD, magic)), magicBits);
    const __m256i start = _mm256_sub_epi64 (_mm256_castpd_si256 (_mm256_add_pd (startD, magic)), magicBits);
    const __m256i step = _mm256_setr_epi64x (g[0]->fixedStep, g[1]->fixedStep, g[2]->fixedStep, g[3]->fixedStep);
    const __m256i backwards = _mm256_cmpgt_epi64 (_mm256_setzero_si256(), step);
    const __m256i sevenSteps = _mm256_sub_epi64 (_mm256_slli_epi64 (step, 3), step);
    const __m256i low = _mm256_add_epi64 (_mm256_add_epi64 (_mm256_slli_epi64 (whole, 32), start),
                                          _mm256_and_si256 (sevenSteps, backwards));
    _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out.low + k), low);
    _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out.chunkStep + k), _mm256_slli_epi64 (step, 3));
    const __m256i absStep = _mm256_sub_epi64 (_mm256_xor_si256 (step, backwards), backwards);
    const __m256i laneStep = _mm256_srli_epi64 (_mm256_add_epi64 (absStep, _mm256_set1_epi64x (8)), 4);
    const __m256i lowWords = _mm256_setr_epi32 (0, 2, 4, 6, 0, 2, 4, 6);
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (out.step + k),
                      _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (laneStep, lowWords)));
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (out.reversed + k),
                      _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (_mm256_srli_epi64 (backwards, 63), lowWords)));
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (out.wide + k),
                      _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (_mm256_castpd_si256 (wide), lowWords)));

    // advanceSteadyGrain in the lanes: the window angle rotated, the position stepped and folded (stepWrap).
    const __m256d chunkCos = _mm256_set1_pd (batch.chunkCos), chunkSin = _mm256_set1_pd (batch.chunkSin);
    const __m256d cosNext = _mm256_fmsub_pd (cosNow, chunkCos, _mm256_mul_pd (sinNow, chunkSin));
    const __m256d sinNext = _mm256_fmadd_pd (sinNow, chunkCos, _mm256_mul_pd (cosNow, chunkSin));
    __m256d next = _mm256_fmadd_pd (inc, _mm256_set1_pd ((double) kStretchBatchLength), q);
    next = _mm256_sub_pd (next, _mm256_and_pd (_mm256_cmp_pd (next, length, _CMP_GE_OQ), length));
    const __m256d below = _mm256_cmp_pd (next, _mm256_setzero_pd(), _CMP_LT_OQ);
    next = _mm256_add_pd (next, _mm256_and_pd (below, length));
    next = _mm256_sub_pd (next, _mm256_and_pd (_mm256_and_pd (below, _mm256_cmp_pd (next, length, _CMP_GE_OQ)), length));
    const __m128d next01 = _mm256_castpd256_pd128 (next), next23 = _mm256_extractf128_pd (next, 1);
    const __m128d cos01 = _mm256_castpd256_pd128 (cosNext), cos23 = _mm256_extractf128_pd (cosNext, 1);
    const __m128d sin01 = _mm256_castpd256_pd128 (sinNext), sin23 = _mm256_extractf128_pd (sinNext, 1);
    _mm_storel_pd (&g[0]->position, next01);
    _mm_storeh_pd (&g[1]->position, next01);
    _mm_storel_pd (&g[2]->position, next23);
    _mm_storeh_pd (&g[3]->position, next23);
    _mm_storel_pd (&g[0]->windowCos, cos01);
    _mm_storeh_pd (&g[1]->windowCos, cos01);
    _mm_storel_pd (&g[2]->windowCos, cos23);
    _mm_storeh_pd (&g[3]->windowCos, cos23);
    _mm_storel_pd (&g[0]->windowSin, sin01);
    _mm_storeh_pd (&g[1]->windowSin, sin01);
    _mm_storel_pd (&g[2]->windowSin, sin23);
    _mm_storeh_pd (&g[3]->windowSin, sin23);
    for (int n = 0; n < 4; ++n)
    {
        Grain& grain = *g[n];
        grain.count += kStretchBatchLength;
        grain.windowCount = grain.count;
        if (grain.count >= grain.length)
            grain.active = false;
    }
    return true;
}

// Grain i's window and gains in vector lanes, for mixFastChunk.
struct FastWindowLanes
{
    __m256 gl, gr, offset, slope, cosWeight, sinWeight;
    const float* stepCos;
    const float* stepSin;
};

[[gnu::always_inline]] inline FastWindowLanes fastWindowLanes (const FastGrains& f, int i, const float* stepCos,
                                                               const float* stepSin) noexcept
{
    return { _mm256_set1_ps (f.gainL[i]), _mm256_set1_ps (f.gainR[i]), _mm256_set1_ps (f.offset[i]),
             _mm256_set1_ps (f.slope[i]), _mm256_set1_ps (f.cosWeight[i]), _mm256_set1_ps (f.sinWeight[i]),
             stepCos, stepSin };
}

// Chunk c of a steady grain in the common form: the samples a and their right neighbours b at the lanes' read
// positions, interpolated by u, times the linear window, added into the sums.
[[gnu::always_inline]] inline void mixFastChunk (const FastWindowLanes& w, int c, __m256 a, __m256 b, __m256 u,
                                                 __m256* acc) noexcept
{
    const int j = 8 * c;
    const __m256 ramp = _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    const __m256 line = _mm256_fmadd_ps (w.slope, _mm256_add_ps (ramp, _mm256_set1_ps ((float) j)), w.offset);
    const __m256 window = _mm256_fmadd_ps (w.cosWeight, _mm256_loadu_ps (w.stepCos + j),
                                           _mm256_fmadd_ps (w.sinWeight, _mm256_loadu_ps (w.stepSin + j), line));
    const __m256 v = _mm256_mul_ps (_mm256_fmadd_ps (_mm256_sub_ps (b, a), u, a), window);
    acc[c] = _mm256_fmadd_ps (w.gl, v, acc[c]);
    acc[4 + c] = _mm256_fmadd_ps (w.gr, v, acc[4 + c]);
}

// accumulate<true, true> for grain i of a FastGrains. Each lane's read position relative to the chunk's lowest
// index is a 4.28 fixed-point number in an unsigned 32-bit lane: the index (0 .. 14) in the top four bits, so
// its bit 3, which says whether the sample is among the upper eight of the sixteen loaded, is the sign bit the
// blend takes. Each lane's sample and its right neighbour come from four contiguous loads of eight (from the
// base and from the base + 1).
[[gnu::always_inline]] inline void accumulateFast (const FastGrains& f, int i, const float* src,
                                                   const FastWindowLanes& window, __m256* acc) noexcept
{
    // Each lane's distance in steps from the lowest one, forwards and backwards; taken by index, not by a branch.
    alignas (32) static constexpr int kLaneOrder[2][8] = { { 0, 1, 2, 3, 4, 5, 6, 7 }, { 7, 6, 5, 4, 3, 2, 1, 0 } };
    const __m256i laneOrder = _mm256_load_si256 (reinterpret_cast<const __m256i*> (kLaneOrder[f.reversed[i]]));
    const __m256i laneOffset = _mm256_mullo_epi32 (_mm256_set1_epi32 (f.step[i]), laneOrder);
    const __m256i fracMask = _mm256_set1_epi32 (0x0fffffff);
    const __m256 fracScale = _mm256_set1_ps (1.0f / 268435456.0f);   // 2^-28
    long long low = f.low[i];
    for (int c = 0; c < kStretchBatchLength / 8; ++c)
    {
        const float* p = src + (std::ptrdiff_t) (low >> 32);
        const __m256i rel = _mm256_add_epi32 (_mm256_set1_epi32 ((int) ((uint32_t) low >> 4)), laneOffset);
        low += f.chunkStep[i];
        const __m256i index = _mm256_srli_epi32 (rel, 28);
        const __m256 u = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_and_si256 (rel, fracMask)), fracScale);
        const __m256 upper = _mm256_castsi256_ps (rel);
        const __m256 a = _mm256_blendv_ps (_mm256_permutevar8x32_ps (_mm256_loadu_ps (p), index),
                                           _mm256_permutevar8x32_ps (_mm256_loadu_ps (p + 8), index), upper);
        const __m256 b = _mm256_blendv_ps (_mm256_permutevar8x32_ps (_mm256_loadu_ps (p + 1), index),
                                           _mm256_permutevar8x32_ps (_mm256_loadu_ps (p + 9), index), upper);
        mixFastChunk (window, c, a, b, u, acc);
    }
}

// The same for a grain without wide reads: each neighbour pair one 8-byte load from the exact 32.32 position
// of its sample, the fractions the low words of those positions (accumulate<true, false>).
[[gnu::always_inline]] inline void accumulateFastPairs (const FastGrains& f, int i, const float* src,
                                                        const FastWindowLanes& window, __m256* acc) noexcept
{
    const long long step = f.chunkStep[i] / 8;
    long long position = f.low[i] - ((7 * step) & -(long long) f.reversed[i]);   // sample 0
    const auto lo0 = (uint32_t) position, loStep = (uint32_t) step;
    __m256i frac = _mm256_add_epi32 (_mm256_set1_epi32 ((int) lo0),
                                     _mm256_mullo_epi32 (_mm256_set1_epi32 ((int) loStep),
                                                         _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7)));
    const __m256i fracStep = _mm256_set1_epi32 ((int) (8u * loStep));
    const __m256 fracScale = _mm256_set1_ps (1.0f / 16777216.0f);   // 2^-24
    for (int c = 0; c < kStretchBatchLength / 8; ++c)
    {
        const __m256 u = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_srli_epi32 (frac, 8)), fracScale);
        frac = _mm256_add_epi32 (frac, fracStep);
        __m256 a, b;
        readEightPairs (src, position, step, a, b);
        position += 8 * step;
        mixFastChunk (window, c, a, b, u, acc);
    }
}
} // namespace

void mixGrainBatch (const GrainStretch* stretches, int count, float* left, float* right) noexcept
{
    __m256 acc[8];
    for (int c = 0; c < 4; ++c)
    {
        acc[c] = _mm256_loadu_ps (left + 8 * c);
        acc[4 + c] = _mm256_loadu_ps (right + 8 * c);
    }
    for (int i = 0; i < count; ++i)
    {
        const GrainStretch& stretch = stretches[i];
        accumulateStretch (stretch, acc);
    }
    for (int c = 0; c < 4; ++c)
    {
        _mm256_storeu_ps (left + 8 * c, acc[c]);
        _mm256_storeu_ps (right + 8 * c, acc[4 + c]);
    }
}

void mixSteadyGrains (SteadyGrains& batch, float* left, float* right) noexcept
{
    // First pass: every grain's constants for this sub-block, four grains at a time where all four read inside
    // the source and take the common form (the table window on one side of the grain's middle), and the grain
    // advanced; the others one by one, those across the middle kept in `rest`, those reading outside the margins
    // handed back untouched.
    FastGrains fast;
    Grain* rest[SteadyGrains::kMax];
    int fastCount = 0, restCount = 0;
    const FastWindow window = fastWindow (batch);
    batch.outsideCount = 0;
    const auto setUpOne = [&] (Grain& grain) noexcept
    {
        if (! steadyReadsInside (grain, batch.length))
            batch.outside[batch.outsideCount++] = &grain;
        else if (setUpFastGrain (grain, batch, window, fast, fastCount))
        {
            ++fastCount;
            advanceSteadyGrain (grain, batch);
        }
        else
        {
            rest[restCount++] = &grain;
        }
    };
    int i = 0;
    for (; i + 4 <= batch.count; i += 4)
    {
        if (setUpFourFastGrains (batch.grains + i, batch, window, fast, fastCount))
            fastCount += 4;
        else
            for (int n = i; n < i + 4; ++n)
                setUpOne (*batch.grains[n]);
    }
    for (; i < batch.count; ++i)
        setUpOne (*batch.grains[i]);

    __m256 acc[8];
    for (int c = 0; c < 4; ++c)
    {
        acc[c] = _mm256_loadu_ps (left + 8 * c);
        acc[4 + c] = _mm256_loadu_ps (right + 8 * c);
    }
    // Second pass: the common form, nothing but the mix in the loop (contiguous reads where they are wide).
    for (int k = 0; k < fastCount; ++k)
    {
        const FastWindowLanes lanes = fastWindowLanes (fast, k, batch.stepCos, batch.stepSin);
        if (fast.wide[k] != 0)
            accumulateFast (fast, k, batch.src, lanes, acc);
        else
            accumulateFastPairs (fast, k, batch.src, lanes, acc);
    }
    for (int k = 0; k < restCount; ++k)
    {
        Grain& grain = *rest[k];
        const GrainStretch stretch = steadyStretch (grain, batch);
        accumulateStretch (stretch, acc);
        advanceSteadyGrain (grain, batch);
    }
    for (int c = 0; c < 4; ++c)
    {
        _mm256_storeu_ps (left + 8 * c, acc[c]);
        _mm256_storeu_ps (right + 8 * c, acc[4 + c]);
    }
}

void mixGrainStretch (const GrainStretch& stretch) noexcept
{
    const StretchWindow& window = stretch.window;
    if (window.samples != nullptr)
        mix<WindowKind::samples> (stretch);
    else if (window.linear)
        mix<WindowKind::linear> (stretch);
    else
        mix<WindowKind::general> (stretch);
}

} // namespace vx::simd::avx2
