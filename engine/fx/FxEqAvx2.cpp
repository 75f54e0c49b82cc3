// The EQ's sections for AVX2 (this unit alone is compiled with -mavx2 -mfma; it runs only when vx::simd found both
// at start-up). The SSE2 loop in engine/fx/FxEq.cpp runs one channel after the other through its two to four
// sections in series, each section a recursion. Here the sections of a channel share one register of four
// doubles as a wavefront: at step t, section k works on sample t - k, taking the output section k - 1 gave one
// step before. So all sections of both channels advance together, and the block takes sections - 1 steps more
// than it has samples, lanes outside the block keeping their states. Every operation is the one of
// vx::Biquad::process, in the same order, unfused, with the same float roundings of the output and the states:
// the results equal the SSE2 loop's bit for bit.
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
// A double rounded to float and back, as the sections store their output and states.
[[gnu::always_inline]] inline __m256d roundToFloat (__m256d v) noexcept
{
    return _mm256_cvtps_pd (_mm256_cvtpd_ps (v));
}

struct Channel
{
    float* x;
    __m256d in, s1, s2;
};
} // namespace

void eq (EqBlock& b) noexcept
{
    constexpr int kLanes = EqBlock::kMaxSections;
    const int sections = b.sections;
    if (sections <= 0)
        return;

    // Lanes past the active sections pass their input through (gain 1, no state) and are never stored back.
    double b0[kLanes], b1[kLanes], b2[kLanes], a1[kLanes], a2[kLanes];
    for (int k = 0; k < kLanes; ++k)
    {
        const bool on = k < sections;
        b0[k] = on ? b.b0[k] : 1.0;
        b1[k] = on ? b.b1[k] : 0.0;
        b2[k] = on ? b.b2[k] : 0.0;
        a1[k] = on ? b.a1[k] : 0.0;
        a2[k] = on ? b.a2[k] : 0.0;
    }
    const __m256d B0 = _mm256_loadu_pd (b0), B1 = _mm256_loadu_pd (b1), B2 = _mm256_loadu_pd (b2);
    const __m256d A1 = _mm256_loadu_pd (a1), A2 = _mm256_loadu_pd (a2);

    Channel ch[2];
    float* const channels[2] = { b.left, b.right };
    for (int c = 0; c < 2; ++c)
    {
        float s1[kLanes] {}, s2[kLanes] {};
        for (int k = 0; k < sections; ++k)
        {
            s1[k] = b.s1[c][k];
            s2[k] = b.s2[c][k];
        }
        ch[c] = { channels[c], _mm256_setzero_pd(), _mm256_cvtps_pd (_mm_loadu_ps (s1)), _mm256_cvtps_pd (_mm_loadu_ps (s2)) };
    }

    const int n = b.n, last = sections - 1;
    const __m256i laneIndex = _mm256_setr_epi64x (0, 1, 2, 3);
    const __m128i outLane = _mm_set1_epi32 (last);

    // One step of both channels; `masked` when some lane's sample lies outside the block (the first and the
    // last sections - 1 steps).
    auto step = [&] (int t, bool masked)
    {
        __m256d live = _mm256_castsi256_pd (_mm256_set1_epi64x (-1));
        if (masked)
        {
            // Lane k works on sample t - k: live when 0 <= t - k < n, that is t - n < k <= t.
            const __m256i k = laneIndex;
            const __m256i notPast = _mm256_cmpgt_epi64 (_mm256_set1_epi64x (t + 1), k);
            const __m256i notBefore = _mm256_cmpgt_epi64 (k, _mm256_set1_epi64x (t - n));
            live = _mm256_castsi256_pd (_mm256_and_si256 (notPast, notBefore));
        }
        for (auto& c : ch)
        {
            const double input = t < n ? (double) c.x[t] : 0.0;
            const __m256d x = _mm256_blend_pd (c.in, _mm256_set1_pd (input), 1);
            const __m256d y = roundToFloat (_mm256_add_pd (_mm256_mul_pd (B0, x), c.s1));
            const __m256d s1 = roundToFloat (_mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (B1, x), _mm256_mul_pd (A1, y)), c.s2));
            const __m256d s2 = roundToFloat (_mm256_sub_pd (_mm256_mul_pd (B2, x), _mm256_mul_pd (A2, y)));
            c.s1 = masked ? _mm256_blendv_pd (c.s1, s1, live) : s1;
            c.s2 = masked ? _mm256_blendv_pd (c.s2, s2, live) : s2;
            if (t >= last)
                c.x[t - last] = _mm_cvtss_f32 (_mm_permutevar_ps (_mm256_cvtpd_ps (y), outLane));
            // Each section's output feeds the next section at the next step.
            c.in = _mm256_permute4x64_pd (y, _MM_SHUFFLE (2, 1, 0, 0));
        }
    };

    const int steps = n + last;
    const int steadyFrom = last < n ? last : n;
    const int steadyTo = n;
    int t = 0;
    for (; t < steadyFrom; ++t)
        step (t, true);
    for (; t < steadyTo; ++t)
        step (t, false);
    for (; t < steps; ++t)
        step (t, true);

    for (int c = 0; c < 2; ++c)
    {
        float s1[kLanes], s2[kLanes];
        _mm_storeu_ps (s1, _mm256_cvtpd_ps (ch[c].s1));
        _mm_storeu_ps (s2, _mm256_cvtpd_ps (ch[c].s2));
        for (int k = 0; k < sections; ++k)
        {
            b.s1[c][k] = s1[k];
            b.s2[c][k] = s2[k];
        }
    }
}

} // namespace vx::simd::avx2
