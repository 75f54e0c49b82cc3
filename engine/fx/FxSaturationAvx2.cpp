// SATURA's loop for AVX2 with FMA (this unit alone is compiled with -mavx2 -mfma; it runs only when vx::simd
// found both at start-up). The SSE2 loop in engine/fx/FxSaturation.cpp runs one channel after the other, sample by
// sample, the DC blocker and the tone split being recursions; here both channels go four samples at a time in
// one register: the shaping law on eight values at once (the fold's sine a polynomial of this unit's own), the two recursions as in-lane prefix scans
// (engine/fx/FxAvx2Math.inl). The results differ from the SSE2 loop by float rounding only.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize("no-trapping-math")
// Multiply-adds are fused only where the loop spells them out.
#pragma GCC optimize("fp-contract=off")
#elif defined(__clang__)
#pragma clang fp contract(off)
#endif

#include "engine/fx/FxKernels.h"

#include "engine/fx/FxAvx2Math.inl"

namespace vx::simd::avx2
{

namespace
{
enum Law
{
    tube = 0,
    tape = 1,
    hard = 2,
    fold = 3
};

// sin on eight values: x = k pi + r with |r| <= pi/2 (k the nearest whole number of half turns, r from a fused
// two-part pi), sin x = (-1)^k sin r, and sin r by its Taylor polynomial to r^13, whose next term is below 1e-9
// on that range. Within 2e-7 of the library's sine for the arguments the fold law meets (|x| < 40).
[[gnu::always_inline]] inline __m256 sin8 (__m256 x) noexcept
{
    const __m256 k = _mm256_round_ps (_mm256_mul_ps (x, _mm256_set1_ps (0.318309886183790672f)),
                                      _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m256 r = _mm256_fnmadd_ps (k, _mm256_set1_ps (3.14159274101257324f), x);
    r = _mm256_fnmadd_ps (k, _mm256_set1_ps (-8.74227765734758577e-08f), r);
    const __m256 t = _mm256_mul_ps (r, r);
    __m256 p = _mm256_set1_ps (1.0f / 6227020800.0f);
    p = _mm256_fmadd_ps (p, t, _mm256_set1_ps (-1.0f / 39916800.0f));
    p = _mm256_fmadd_ps (p, t, _mm256_set1_ps (1.0f / 362880.0f));
    p = _mm256_fmadd_ps (p, t, _mm256_set1_ps (-1.0f / 5040.0f));
    p = _mm256_fmadd_ps (p, t, _mm256_set1_ps (1.0f / 120.0f));
    p = _mm256_fmadd_ps (p, t, _mm256_set1_ps (-1.0f / 6.0f));
    p = _mm256_fmadd_ps (p, t, _mm256_set1_ps (1.0f));
    const __m256i odd = _mm256_slli_epi32 (_mm256_cvtps_epi32 (k), 31);
    return _mm256_xor_ps (_mm256_mul_ps (r, p), _mm256_castsi256_ps (odd));
}

template <int law>
[[gnu::always_inline]] inline __m256 shape (__m256 x, __m256 bias, __m256 offset) noexcept
{
    if constexpr (law == tube)
        return _mm256_sub_ps (tanh8 (_mm256_add_ps (bias, x)), offset);
    else if constexpr (law == tape)
    {
        // bias holds half the bias here.
        const __m256 u = _mm256_add_ps (bias, x);
        const __m256 magnitude = _mm256_andnot_ps (_mm256_set1_ps (-0.0f), u);
        return _mm256_sub_ps (_mm256_div_ps (_mm256_mul_ps (_mm256_set1_ps (1.4f), u),
                                             _mm256_add_ps (magnitude, _mm256_set1_ps (1.0f))),
                              offset);
    }
    else if constexpr (law == hard)
        return _mm256_sub_ps (clampTo (_mm256_add_ps (bias, x), _mm256_set1_ps (-0.9f), _mm256_set1_ps (0.9f)),
                              offset);
    else
        return _mm256_sub_ps (sin8 (_mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (1.3f), x), bias)), offset);
}

template <int law>
int run (SaturationBlock& b) noexcept
{
    const float biasScale = law == tape ? 0.5f : (law == hard ? 0.3f : 1.0f);
    const __m256 drive = _mm256_set1_ps (b.drive);
    const __m256 bias = _mm256_set1_ps (biasScale * b.bias);
    // The tube's and the fold's offsets from this unit's own tanh and sine, so that silence in still gives
    // exactly silence out.
    const __m256 offset = law == tube ? tanh8 (bias) : (law == fold ? sin8 (bias) : _mm256_set1_ps (b.offset));
    const __m256 oneMinusC = _mm256_set1_ps (1.0f - b.c);
    const __m256 highGain = _mm256_set1_ps (b.highGain), lowGain = _mm256_set1_ps (b.lowGain);
    const Recursion dcBlock (b.dcPole), toneSplit (b.c);

    __m256 low = carried (b.state[0], b.state[3]);
    __m256 prevY = carried (b.state[1], b.state[4]);
    __m256 prevZ = carried (b.state[2], b.state[5]);

    float* const left = b.left;
    float* const right = b.right;
    int i = 0;
    for (; i + 4 <= b.n; i += 4)
    {
        const __m256 y = shape<law> (_mm256_mul_ps (drive, loadPair (left + i, right + i)), bias, offset);
        const __m256 z = dcBlock.run (_mm256_sub_ps (y, previousSamples (y, prevY)), prevZ);
        low = toneSplit.run (_mm256_mul_ps (oneMinusC, z), low);
        prevY = y;
        prevZ = z;
        storePair (left + i, right + i, _mm256_fmadd_ps (low, lowGain, _mm256_mul_ps (_mm256_sub_ps (z, low), highGain)));
    }

    b.state[0] = lastLeft (low);
    b.state[1] = lastLeft (prevY);
    b.state[2] = lastLeft (prevZ);
    b.state[3] = lastRight (low);
    b.state[4] = lastRight (prevY);
    b.state[5] = lastRight (prevZ);
    return i;
}
} // namespace

int saturate (SaturationBlock& b) noexcept
{
    switch (b.law)
    {
        case tube: return run<tube> (b);
        case tape: return run<tape> (b);
        case hard: return run<hard> (b);
        case fold: return run<fold> (b);
        default: return 0;
    }
}

} // namespace vx::simd::avx2
