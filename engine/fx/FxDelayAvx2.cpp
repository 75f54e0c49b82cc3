// ECO's settled loop for AVX2 with FMA (this unit alone is compiled with -mavx2 -mfma; it runs only when vx::simd
// found both at start-up). Settled on its target, the echo reads both lines at one tap; once that tap is at
// least four samples old, four consecutive reads need nothing the same four samples write, so the block goes four
// samples at a time with both channels in one register (engine/fx/FxAvx2Math.inl): the reads and the writes are
// plain loads and stores, the tone filter and the DC blocker in-lane prefix scans, the saturation of the line
// inputs and the output's mid/side on eight values at once. The results differ from the SSE2 loop in
// engine/fx/FxDelay.cpp by float rounding only.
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
constexpr uint32_t kStep = 4;

// Four reads of each line at the tap, the first at write index `write`, with the freshness count of the first
// read (FxDelayLine::read: a tap older than the count reads as 0).
template <bool warm>
[[gnu::always_inline]] inline __m256 readTaps (const EchoBlock& b, uint32_t write, uint32_t fresh,
                                               __m256 frac) noexcept
{
    const uint32_t olderStart = (write - b.whole - 1) & b.mask;
    __m256 older, newer;
    if (olderStart + kStep + 1 <= b.mask + 1)
    {
        older = loadPair (b.lineL + olderStart, b.lineR + olderStart);
        newer = loadPair (b.lineL + olderStart + 1, b.lineR + olderStart + 1);
    }
    else
    {
        alignas (32) float o[8], w[8];
        for (uint32_t k = 0; k < kStep; ++k)
        {
            const uint32_t at = (olderStart + k) & b.mask, next = (at + 1) & b.mask;
            o[k] = b.lineL[at];
            o[k + 4] = b.lineR[at];
            w[k] = b.lineL[next];
            w[k + 4] = b.lineR[next];
        }
        older = _mm256_load_ps (o);
        newer = _mm256_load_ps (w);
    }
    if constexpr (! warm)
    {
        // Read k has seen fresh + k writes; its newer sample exists when whole <= that, its older one when
        // whole + 1 <= that.
        const __m256i seen = _mm256_add_epi32 (_mm256_set1_epi32 ((int) fresh), _mm256_setr_epi32 (0, 1, 2, 3, 0, 1, 2, 3));
        const __m256i whole = _mm256_set1_epi32 ((int) b.whole);
        const __m256 newerValid = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (_mm256_add_epi32 (seen, _mm256_set1_epi32 (1)), whole));
        const __m256 olderValid = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (seen, whole));
        newer = _mm256_and_ps (newer, newerValid);
        older = _mm256_and_ps (older, olderValid);
    }
    return _mm256_fmadd_ps (_mm256_sub_ps (older, newer), frac, newer);
}

template <bool warm>
int run (EchoBlock& b) noexcept
{
    const uint32_t length = b.mask + 1;
    const __m256 frac = _mm256_set1_ps (b.frac);
    const __m256 oneMinusC = _mm256_set1_ps (1.0f - b.c);
    const __m256 pp = _mm256_set1_ps (b.pp), oneMinusPp = _mm256_set1_ps (1.0f - b.pp);
    const __m256 g = _mm256_set1_ps (b.g);
    const __m256 half = _mm256_set1_ps (0.5f);
    const __m256 leftOnly = _mm256_castsi256_ps (_mm256_setr_epi32 (-1, -1, -1, -1, 0, 0, 0, 0));
    const __m256 sideScale = _mm256_set1_ps (0.5f * b.w);
    const Recursion tone (b.c), dcBlock (b.dcPole);

    __m256 low = carried (b.lowL, b.lowR);
    __m256 dcIn = carried (b.feedbackDc.in[0], b.feedbackDc.in[1]);
    __m256 dcOut = carried (b.feedbackDc.out[0], b.feedbackDc.out[1]);
    uint32_t write = b.write, fresh = b.fresh;

    int i = 0;
    for (; i + (int) kStep <= b.n; i += (int) kStep)
    {
        const __m256 r = readTaps<warm> (b, write, fresh, frac);
        low = tone.run (_mm256_mul_ps (oneMinusC, r), low);
        const __m256 f = b.highPass ? _mm256_sub_ps (r, low) : low;
        dcOut = dcBlock.run (_mm256_sub_ps (f, previousSamples (f, dcIn)), dcOut);
        dcIn = f;

        // Left line: (1 - pp) inL + pp (inL + inR) / 2 + g (pp bR + (1 - pp) bL); right line: (1 - pp) inR +
        // g (pp bL + (1 - pp) bR).
        const __m256 in = loadPair (b.left + i, b.right + i);
        const __m256 mixed = _mm256_and_ps (leftOnly, _mm256_mul_ps (_mm256_mul_ps (pp, _mm256_add_ps (in, swapHalves (in))), half));
        const __m256 fed = _mm256_fmadd_ps (pp, swapHalves (dcOut), _mm256_mul_ps (oneMinusPp, dcOut));
        const __m256 w = tanh8 (_mm256_fmadd_ps (g, fed, _mm256_add_ps (_mm256_mul_ps (oneMinusPp, in), mixed)));
        if (write + kStep <= length)
            storePair (b.lineL + write, b.lineR + write, w);
        else
        {
            alignas (32) float v[8];
            _mm256_store_ps (v, w);
            for (uint32_t k = 0; k < kStep; ++k)
            {
                b.lineL[(write + k) & b.mask] = v[k];
                b.lineR[(write + k) & b.mask] = v[k + 4];
            }
        }
        write = (write + kStep) & b.mask;
        if constexpr (! warm)
            fresh = fresh + kStep < length ? fresh + kStep : length;

        // mid = (rL + rR) / 2, side = (rL - rR) w / 2; the right half's difference is the negated side.
        const __m256 swapped = swapHalves (r);
        storePair (b.left + i, b.right + i,
                   _mm256_fmadd_ps (_mm256_sub_ps (r, swapped), sideScale, _mm256_mul_ps (_mm256_add_ps (r, swapped), half)));
    }

    b.write = write;
    b.fresh = fresh;
    b.lowL = lastLeft (low);
    b.lowR = lastRight (low);
    b.feedbackDc.in[0] = lastLeft (dcIn);
    b.feedbackDc.in[1] = lastRight (dcIn);
    b.feedbackDc.out[0] = lastLeft (dcOut);
    b.feedbackDc.out[1] = lastRight (dcOut);
    return i;
}
} // namespace

int echo (EchoBlock& b) noexcept
{
    // Four reads ahead of the writes need a tap at least four samples old.
    if (b.whole < kStep)
        return 0;
    return b.fresh > b.mask ? run<true> (b) : run<false> (b);
}

} // namespace vx::simd::avx2
