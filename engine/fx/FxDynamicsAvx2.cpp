// COMPRESOR's loop for AVX2 with FMA (this unit alone is compiled with -mavx2 -mfma; it runs only when vx::simd
// found both at start-up). The SSE2 loop in engine/fx/FxDynamics.cpp calls the library's log10 and pow for every
// sample; here eight samples at a time go through a logarithm and an exponential of this unit's own (accurate to
// a few float steps), the detector and the gain computer on eight values at once. Only the smoothing, whose
// coefficient depends on the gain it smooths, runs sample by sample, with the same operations as the SSE2 loop.
// The results differ from the SSE2 loop by float rounding only.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#pragma GCC optimize("fp-contract=off")
#elif defined(__clang__)
#pragma clang fp contract(off)
#endif

#include "engine/fx/FxKernels.h"

#include <immintrin.h>

namespace vx::simd::avx2
{

namespace
{
constexpr int kStep = 8;

// log2 of positive, finite, normal values: x = 2^e f with f in [sqrt(1/2), sqrt(2)), and
// ln f = 2 atanh s = 2 (s + s^3/3 + ... + s^11/11) with s = (f - 1) / (f + 1), |s| < 0.172, whose next term is
// below 1e-10 of the sum.
[[gnu::always_inline]] inline __m256 log2Of (__m256 x) noexcept
{
    const __m256i bits = _mm256_castps_si256 (x);
    // Exponent and mantissa, the mantissa moved into [sqrt(1/2), sqrt(2)) by taking one off the exponent.
    const __m256i shifted = _mm256_sub_epi32 (bits, _mm256_set1_epi32 (0x3f3504f3));
    const __m256i e = _mm256_srai_epi32 (shifted, 23);
    const __m256 f = _mm256_castsi256_ps (_mm256_sub_epi32 (bits, _mm256_slli_epi32 (e, 23)));
    const __m256 one = _mm256_set1_ps (1.0f);
    const __m256 s = _mm256_div_ps (_mm256_sub_ps (f, one), _mm256_add_ps (f, one));
    const __m256 s2 = _mm256_mul_ps (s, s);
    __m256 p = _mm256_set1_ps (1.0f / 11.0f);
    p = _mm256_fmadd_ps (p, s2, _mm256_set1_ps (1.0f / 9.0f));
    p = _mm256_fmadd_ps (p, s2, _mm256_set1_ps (1.0f / 7.0f));
    p = _mm256_fmadd_ps (p, s2, _mm256_set1_ps (1.0f / 5.0f));
    p = _mm256_fmadd_ps (p, s2, _mm256_set1_ps (1.0f / 3.0f));
    p = _mm256_fmadd_ps (p, s2, one);
    const __m256 lnF = _mm256_mul_ps (_mm256_mul_ps (_mm256_set1_ps (2.0f), s), p);
    return _mm256_fmadd_ps (lnF, _mm256_set1_ps (1.44269504088896341f), _mm256_cvtepi32_ps (e));
}

// 2^y for |y| < 126: y = k + r with k the nearest whole number, 2^r = e^z with z = r ln 2, |z| <= 0.347, by its
// Taylor polynomial to z^7 (the next term is below 6e-9), then 2^k put into the exponent.
[[gnu::always_inline]] inline __m256 exp2Of (__m256 y) noexcept
{
    const __m256 k = _mm256_round_ps (y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256 z = _mm256_mul_ps (_mm256_sub_ps (y, k), _mm256_set1_ps (0.693147180559945309f));
    __m256 p = _mm256_set1_ps (1.0f / 5040.0f);
    p = _mm256_fmadd_ps (p, z, _mm256_set1_ps (1.0f / 720.0f));
    p = _mm256_fmadd_ps (p, z, _mm256_set1_ps (1.0f / 120.0f));
    p = _mm256_fmadd_ps (p, z, _mm256_set1_ps (1.0f / 24.0f));
    p = _mm256_fmadd_ps (p, z, _mm256_set1_ps (1.0f / 6.0f));
    p = _mm256_fmadd_ps (p, z, _mm256_set1_ps (0.5f));
    p = _mm256_fmadd_ps (p, z, _mm256_set1_ps (1.0f));
    p = _mm256_fmadd_ps (p, z, _mm256_set1_ps (1.0f));
    const __m256i scale = _mm256_slli_epi32 (_mm256_cvtps_epi32 (k), 23);
    return _mm256_castsi256_ps (_mm256_add_epi32 (_mm256_castps_si256 (p), scale));
}

// compressorGainDb (engine/fx/FxDynamics.cpp) on eight values, the same operations in the same order.
[[gnu::always_inline]] inline __m256 gainComputer (__m256 over, float ratio, float knee) noexcept
{
    const __m256 slope = _mm256_set1_ps (1.0f / ratio - 1.0f);
    const __m256 kneeV = _mm256_set1_ps (knee);
    const __m256 above = _mm256_mul_ps (slope, over);
    const __m256 shifted = _mm256_add_ps (over, kneeV);
    const __m256 inKnee = _mm256_div_ps (_mm256_mul_ps (_mm256_mul_ps (slope, shifted), shifted), _mm256_set1_ps (4.0f * knee));
    const __m256 isAbove = _mm256_cmp_ps (over, kneeV, _CMP_GT_OQ);
    const __m256 isInKnee = _mm256_cmp_ps (over, _mm256_set1_ps (-knee), _CMP_GT_OQ);
    return _mm256_blendv_ps (_mm256_and_ps (isInKnee, inKnee), above, isAbove);
}
} // namespace

int compress (CompressorBlock& b) noexcept
{
    const __m256 signBit = _mm256_set1_ps (-0.0f);
    const __m256 floor = _mm256_set1_ps (b.detectorFloor);
    const __m256 dbPerOctave = _mm256_set1_ps (20.0f * 0.301029995663981195f);
    const __m256 threshold = _mm256_set1_ps (b.threshold);
    const __m256 makeUp = _mm256_set1_ps (b.makeUp);
    const __m256 octavesPerDb = _mm256_set1_ps (3.32192809488736235f / 20.0f);
    const float attack = b.attack, release = b.release;
    float g = b.gainDb, deepest = b.deepest;

    int i = 0;
    for (; i + kStep <= b.n; i += kStep)
    {
        const __m256 l = _mm256_loadu_ps (b.left + i), r = _mm256_loadu_ps (b.right + i);
        const __m256 peak = _mm256_max_ps (_mm256_andnot_ps (signBit, l), _mm256_andnot_ps (signBit, r));
        const __m256 level = _mm256_mul_ps (dbPerOctave, log2Of (_mm256_add_ps (peak, floor)));
        alignas (32) float target[kStep], smoothed[kStep];
        _mm256_store_ps (target, gainComputer (_mm256_sub_ps (level, threshold), b.ratio, b.kneeHalfDb));
        for (int k = 0; k < kStep; ++k)
        {
            const float coeff = g > target[k] ? attack : release;
            g = g * coeff + target[k] * (1.0f - coeff);
            smoothed[k] = g;
            deepest = deepest < g ? deepest : g;
        }
        const __m256 gain = exp2Of (_mm256_mul_ps (_mm256_add_ps (makeUp, _mm256_load_ps (smoothed)), octavesPerDb));
        _mm256_storeu_ps (b.left + i, _mm256_mul_ps (l, gain));
        _mm256_storeu_ps (b.right + i, _mm256_mul_ps (r, gain));
    }
    b.gainDb = g;
    b.deepest = deepest;
    return i;
}

} // namespace vx::simd::avx2
