// Vector helpers of the effect kernels for AVX2 with FMA, included only by the engine/fx/Fx*Avx2.cpp units (which
// alone are compiled with -mavx2 -mfma). Everything is in an anonymous namespace, so each unit keeps its own copy
// and no other unit can ever link one of them (see engine/SimdDispatch.h).
//
// Stereo layout: a register holds four consecutive samples of the left channel in its low half and the same
// four samples of the right channel in its high half, so each channel's first-order recursions run as prefix
// scans inside a 128-bit half, where shifts and broadcasts are single-cycle in-lane operations.

#include <immintrin.h>

namespace vx::simd::avx2
{
namespace
{

[[gnu::always_inline]] inline __m256 loadPair (const float* left, const float* right) noexcept
{
    return _mm256_set_m128 (_mm_loadu_ps (right), _mm_loadu_ps (left));
}

[[gnu::always_inline]] inline void storePair (float* left, float* right, __m256 v) noexcept
{
    _mm_storeu_ps (left, _mm256_castps256_ps128 (v));
    _mm_storeu_ps (right, _mm256_extractf128_ps (v, 1));
}

// The other channel's samples in each half: [R | L] from [L | R].
[[gnu::always_inline]] inline __m256 swapHalves (__m256 v) noexcept
{
    return _mm256_permute2f128_ps (v, v, 1);
}

// Each half shifted up by one sample, the last sample of `before`'s half coming in: x[k - 1].
[[gnu::always_inline]] inline __m256 previousSamples (__m256 x, __m256 before) noexcept
{
    return _mm256_castsi256_ps (_mm256_alignr_epi8 (_mm256_castps_si256 (x), _mm256_castps_si256 (before), 12));
}

template <int Floats>
[[gnu::always_inline]] inline __m256 shiftUp (__m256 v) noexcept
{
    return _mm256_castsi256_ps (_mm256_slli_si256 (_mm256_castps_si256 (v), 4 * Floats));
}

// The first-order recursion s[k] = a s[k - 1] + u[k] over the four samples of each half, from the last sample
// of `before`'s half: two shift-and-multiply-add steps give the scan within the half, then the carried state
// enters with the powers a, a^2, a^3, a^4. Only the rounding differs from the sample-by-sample recursion.
struct Recursion
{
    __m256 a, a2, powers;

    explicit Recursion (float pole) noexcept
        : a (_mm256_set1_ps (pole)), a2 (_mm256_set1_ps (pole * pole)),
          powers (_mm256_setr_ps (pole, pole * pole, pole * pole * pole, pole * pole * pole * pole,
                                  pole, pole * pole, pole * pole * pole, pole * pole * pole * pole))
    {
    }

    [[gnu::always_inline]] __m256 run (__m256 u, __m256 before) const noexcept
    {
        __m256 v = _mm256_fmadd_ps (a, shiftUp<1> (u), u);
        v = _mm256_fmadd_ps (a2, shiftUp<2> (v), v);
        return _mm256_fmadd_ps (powers, _mm256_permute_ps (before, _MM_SHUFFLE (3, 3, 3, 3)), v);
    }
};

// A register whose halves carry one state each, in the lane the recursions read (the last of each half).
[[gnu::always_inline]] inline __m256 carried (float left, float right) noexcept
{
    return _mm256_setr_ps (left, left, left, left, right, right, right, right);
}

[[gnu::always_inline]] inline float lastLeft (__m256 v) noexcept
{
    return _mm_cvtss_f32 (_mm_permute_ps (_mm256_castps256_ps128 (v), _MM_SHUFFLE (3, 3, 3, 3)));
}

[[gnu::always_inline]] inline float lastRight (__m256 v) noexcept
{
    return _mm_cvtss_f32 (_mm_permute_ps (_mm256_extractf128_ps (v, 1), _MM_SHUFFLE (3, 3, 3, 3)));
}

// Clamp that keeps a NaN input (as std::clamp does).
[[gnu::always_inline]] inline __m256 clampTo (__m256 x, __m256 lo, __m256 hi) noexcept
{
    return _mm256_max_ps (lo, _mm256_min_ps (hi, x));
}

// dsp::preciseTanh (engine/DspMath.h) on eight values. The numerator's polynomial in x^2 goes by Estrin's scheme
// (pairs of terms, then pairs of pairs), so its dependent chain is three multiply-adds deep instead of six: the
// phaser's feedback waits on it every sample.
[[gnu::always_inline]] inline __m256 tanh8 (__m256 x) noexcept
{
    const __m256 c = clampTo (x, _mm256_set1_ps (-7.90531110763549805f), _mm256_set1_ps (7.90531110763549805f));
    const __m256 t = _mm256_mul_ps (c, c);
    const __m256 t2 = _mm256_mul_ps (t, t);
    const __m256 t4 = _mm256_mul_ps (t2, t2);
    const __m256 e0 = _mm256_fmadd_ps (_mm256_set1_ps (6.37261928875436e-04f), t, _mm256_set1_ps (4.89352455891786e-03f));
    const __m256 e1 = _mm256_fmadd_ps (_mm256_set1_ps (5.12229709037114e-08f), t, _mm256_set1_ps (1.48572235717979e-05f));
    const __m256 e2 = _mm256_fmadd_ps (_mm256_set1_ps (2.00018790482477e-13f), t, _mm256_set1_ps (-8.60467152213735e-11f));
    const __m256 f0 = _mm256_fmadd_ps (e1, t2, e0);
    const __m256 f1 = _mm256_fmadd_ps (_mm256_set1_ps (-2.76076847742355e-16f), t2, e2);
    const __m256 p = _mm256_fmadd_ps (f1, t4, f0);
    __m256 q = _mm256_set1_ps (1.19825839466702e-06f);
    q = _mm256_fmadd_ps (q, t, _mm256_set1_ps (1.18534705686654e-04f));
    q = _mm256_fmadd_ps (q, t, _mm256_set1_ps (2.26843463243900e-03f));
    q = _mm256_fmadd_ps (q, t, _mm256_set1_ps (4.89352518554385e-03f));
    return clampTo (_mm256_div_ps (_mm256_mul_ps (c, p), q), _mm256_set1_ps (-1.0f), _mm256_set1_ps (1.0f));
}

} // namespace
} // namespace vx::simd::avx2
