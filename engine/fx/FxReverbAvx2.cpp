// The reverb's warm loop for AVX2 with FMA (this unit alone is compiled with -mavx2 -mfma; it runs only when
// vx::simd found both at start-up). The SSE2 loop in engine/fx/FxReverb.cpp keeps the eight lines in two registers
// of four; here they share one register of eight: damping, DC blockers and gains in one step each, the Hadamard
// butterflies of span 1 and 2 inside each 128-bit half and the span 4 one across the halves, and every
// multiply-add fused. The results differ from the SSE2 loop by float rounding only.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#include "engine/fx/FxReverbKernel.h"

#include <immintrin.h>

#include <type_traits>

namespace vx::simd::avx2
{

namespace
{
struct Tap
{
    uint32_t whole;
    float frac;
};

// FxDelayLine::makeTap for a modulated delay.
[[gnu::always_inline]] inline Tap tapAt (double d, double maxDelay) noexcept
{
    d = d < 1.0 ? 1.0 : (d > maxDelay ? maxDelay : d);
    const auto whole = static_cast<uint32_t> (d);
    return { whole, static_cast<float> (d - static_cast<double> (whole)) };
}

// Eight samples of a ring buffer from index start on (masked): one load unless they wrap.
[[gnu::always_inline]] inline __m256 loadRing (const float* data, uint32_t start, uint32_t mask) noexcept
{
    start &= mask;
    if (start + 7 <= mask)
        return _mm256_loadu_ps (data + start);
    alignas (32) float v[8];
    for (uint32_t t = 0; t < 8; ++t)
        v[t] = data[(start + t) & mask];
    return _mm256_load_ps (v);
}

[[gnu::always_inline]] inline void storeRing (float* data, uint32_t start, uint32_t mask, __m256 v) noexcept
{
    start &= mask;
    if (start + 7 <= mask)
    {
        _mm256_storeu_ps (data + start, v);
        return;
    }
    alignas (32) float w[8];
    _mm256_store_ps (w, v);
    for (uint32_t t = 0; t < 8; ++t)
        data[(start + t) & mask] = w[t];
}

// One fused multiply-add (a b + c) and its negated form (c - a b) on single floats, as one lane of the vector ones.
[[gnu::always_inline]] inline float fmadd1 (float a, float b, float c) noexcept
{
    return _mm_cvtss_f32 (_mm_fmadd_ss (_mm_set_ss (a), _mm_set_ss (b), _mm_set_ss (c)));
}

[[gnu::always_inline]] inline float fnmadd1 (float a, float b, float c) noexcept
{
    return _mm_cvtss_f32 (_mm_fnmadd_ss (_mm_set_ss (a), _mm_set_ss (b), _mm_set_ss (c)));
}

// Rows to columns of an 8 x 8 block.
[[gnu::always_inline]] inline void transpose (__m256 (&r)[8]) noexcept
{
    const __m256 t0 = _mm256_unpacklo_ps (r[0], r[1]), t1 = _mm256_unpackhi_ps (r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps (r[2], r[3]), t3 = _mm256_unpackhi_ps (r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps (r[4], r[5]), t5 = _mm256_unpackhi_ps (r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps (r[6], r[7]), t7 = _mm256_unpackhi_ps (r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 u2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 u4 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u5 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 u6 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u7 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (3, 2, 3, 2));
    r[0] = _mm256_permute2f128_ps (u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps (u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps (u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps (u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps (u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps (u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps (u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps (u3, u7, 0x31);
}
} // namespace

void reverbWarm (ReverbWarmBlock& b) noexcept
{
    constexpr int kLines = ReverbWarmBlock::kLines;
    constexpr int kSide = ReverbWarmBlock::kDiffusersPerSide;

    __m256 damp = _mm256_loadu_ps (b.damping);
    __m256 dcIn = _mm256_loadu_ps (b.dcIn);
    __m256 dcOut = _mm256_loadu_ps (b.dcOut);
    const __m256 gain = _mm256_loadu_ps (b.gain);
    const __m256 aV = _mm256_set1_ps (b.a), oneMinusAV = _mm256_set1_ps (b.oneMinusA);
    const __m256 poleV = _mm256_set1_ps (b.dcPole), outScaleV = _mm256_set1_ps (b.outScale);
    const __m256 inputGainV = _mm256_set1_ps (b.inputGain);
    const __m256 signPair = _mm256_setr_ps (1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f);
    const __m256 signHalf = _mm256_setr_ps (1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f);
    const __m256 signQuarter = _mm256_setr_ps (1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f, -1.0f);
    // Lines 2 and 3 of the mix are f0 + f1 - f2 - f3 + f4 + f5 - f6 - f7 and f0 - f1 - f2 + f3 + f4 - f5 - f6 + f7,
    // so the wet sums f0 - f2 + f4 - f6 and f1 - f3 + f5 - f7 are their half sum and half difference, and the
    // output's mid and side are half the wet gain times each.
    const float halfWet = 0.5f * b.wetGain, halfWetWidth = 0.5f * b.wetGain * b.width;

    float* const left = b.left;
    float* const right = b.right;
    float* const preL = b.preL;
    float* const preR = b.preR;
    const uint32_t preMask = b.preMask, preWhole = b.preWhole;
    const float preFracL = b.preFracL, preFracR = b.preFracR;
    uint32_t preWrite = b.preWrite;

    float* diff[2 * kSide];
    uint32_t diffDelay[2 * kSide];
    for (int i = 0; i < 2 * kSide; ++i)
    {
        diff[i] = b.diffusers[i];
        diffDelay[i] = b.diffuserDelay[i];
    }
    const uint32_t diffMask = b.diffuserMask;
    uint32_t diffWrite = b.diffuserWrite;
    const float g = b.diffuserGain;

    float* line[kLines];
    uint32_t whole[kLines];
    float frac[kLines];
    for (int i = 0; i < kLines; ++i)
    {
        line[i] = b.lines[i];
        whole[i] = b.tapWhole[i];
        frac[i] = b.tapFrac[i];
    }
    const uint32_t lineMask = b.lineMask;
    uint32_t lineWrite = b.lineWrite;

    uint32_t preFresh = b.preFresh, diffFresh = b.diffuserFresh, lineFresh = b.lineFresh;

    double phase = b.phase, phase2 = b.phase2;
    double s1 = b.sin1, c1 = b.cos1, s2 = b.sin2, c2 = b.cos2;
    const double ds1 = b.stepSin1, dc1 = b.stepCos1, ds2 = b.stepSin2, dc2 = b.stepCos2;

    // The modulators one sample on, and the taps of lines 0 and 5 they give.
    const auto stepModulators = [&] (Tap& tap0, Tap& tap5)
    {
        phase += b.increment;
        if (phase > 1.0)
            phase -= 1.0;
        phase2 += b.increment2;
        if (phase2 > 1.0)
            phase2 -= 1.0;
        const double ns1 = s1 * dc1 + c1 * ds1;
        c1 = c1 * dc1 - s1 * ds1;
        s1 = ns1;
        const double ns2 = s2 * dc2 + c2 * ds2;
        c2 = c2 * dc2 - s2 * ds2;
        s2 = ns2;
        tap0 = tapAt (b.length0 + s1 * b.depth, b.maxDelay);
        tap5 = tapAt (b.length5 + c2 * b.depth, b.maxDelay);
    };

    // The lines' damping, DC blockers, gains and mixing matrix for one sample: the eight reads in, the mixed
    // values out. The damping's memory enters through the fused multiply-add alone (four cycles a sample).
    const auto mixLines = [&] (__m256 read)
    {
        damp = _mm256_fmadd_ps (aV, damp, _mm256_mul_ps (oneMinusAV, read));
        dcOut = _mm256_fmadd_ps (poleV, dcOut, _mm256_sub_ps (damp, dcIn));
        dcIn = damp;
        const __m256 f = _mm256_mul_ps (dcOut, gain);
        // Walsh-Hadamard butterflies of span 1, 2 and 4, each (u, v) -> (u + v, u - v).
        __m256 h = _mm256_fmadd_ps (_mm256_shuffle_ps (f, f, _MM_SHUFFLE (3, 3, 1, 1)), signPair,
                                    _mm256_shuffle_ps (f, f, _MM_SHUFFLE (2, 2, 0, 0)));
        h = _mm256_fmadd_ps (_mm256_shuffle_ps (h, h, _MM_SHUFFLE (3, 2, 3, 2)), signHalf,
                             _mm256_shuffle_ps (h, h, _MM_SHUFFLE (1, 0, 1, 0)));
        return _mm256_fmadd_ps (h, signQuarter, _mm256_permute2f128_ps (h, h, 1));
    };

    // One sample at a time, each lane of the eight-sample form below doing its operations: the result is the
    // same whichever form a sample takes, so how the host cuts its blocks changes nothing. `checked` reads an
    // age not written since the lines were cleared as 0, as the lines' own reads do, so a block that starts
    // before the lines hold all its reads sounds as it would had they been zero-filled.
    const auto oneSample = [&] (int s, auto checkedTag)
    {
        constexpr bool checked = decltype (checkedTag)::value;
        const auto at = [] (const float* data, uint32_t index, uint32_t age, uint32_t fresh)
        {
            return ! checked || age <= fresh ? data[index] : 0.0f;
        };

        const uint32_t newer = (preWrite - preWhole) & preMask, older = (newer - 1) & preMask;
        const float nL = at (preL, newer, preWhole, preFresh), nR = at (preR, newer, preWhole, preFresh);
        float xL = fmadd1 (at (preL, older, preWhole + 1, preFresh) - nL, preFracL, nL);
        float xR = fmadd1 (at (preR, older, preWhole + 1, preFresh) - nR, preFracR, nR);
        preL[preWrite] = left[s];
        preR[preWrite] = right[s];
        preWrite = (preWrite + 1) & preMask;
        preFresh += preFresh <= preMask ? 1u : 0u;

        for (int i = 0; i < kSide; ++i)
        {
            const int j = i + kSide;
            const float vL = at (diff[i], (diffWrite - diffDelay[i]) & diffMask, diffDelay[i], diffFresh);
            const float vR = at (diff[j], (diffWrite - diffDelay[j]) & diffMask, diffDelay[j], diffFresh);
            const float wL = fmadd1 (g, vL, xL);
            const float wR = fmadd1 (g, vR, xR);
            diff[i][diffWrite] = wL;
            diff[j][diffWrite] = wR;
            xL = fnmadd1 (g, wL, vL);
            xR = fnmadd1 (g, wR, vR);
        }
        diffWrite = (diffWrite + 1) & diffMask;
        diffFresh += diffFresh <= diffMask ? 1u : 0u;

        Tap tap0, tap5;
        stepModulators (tap0, tap5);
        alignas (32) float r[kLines];
        for (int i = 0; i < kLines; ++i)
        {
            const Tap tap = i == 0 ? tap0 : (i == 5 ? tap5 : Tap { whole[i], frac[i] });
            const float nw = at (line[i], (lineWrite - tap.whole) & lineMask, tap.whole, lineFresh);
            const float od = at (line[i], (lineWrite - tap.whole - 1) & lineMask, tap.whole + 1, lineFresh);
            r[i] = fmadd1 (od - nw, tap.frac, nw);
        }
        const __m256 h = mixLines (_mm256_load_ps (r));

        const __m256 inject = _mm256_mul_ps (inputGainV, _mm256_setr_ps (xL, xR, xL, xR, xL, xR, xL, xR));
        alignas (32) float w[kLines];
        _mm256_store_ps (w, _mm256_fmadd_ps (h, outScaleV, inject));
        for (int i = 0; i < kLines; ++i)
            line[i][lineWrite] = w[i];
        lineWrite = (lineWrite + 1) & lineMask;
        lineFresh += lineFresh <= lineMask ? 1u : 0u;

        alignas (32) float mixed[kLines];
        _mm256_store_ps (mixed, h);
        const float mid = halfWet * mixed[2];
        const float side = halfWetWidth * mixed[3];
        left[s] = mid + side;
        right[s] = mid - side;
    };

    // Eight samples at a time where no read of them reaches a value written among them: every diffuser delay,
    // feedback tap and the shortest modulated tap at least eight samples (the pre-delay line is written first,
    // so its tap only needs to stay inside the line). The delay reads and writes of the eight samples are then
    // one load or store per line, the diffusers run along time, and only the lines' damping, DC blockers and
    // mixing step sample by sample, on the block turned to eight lines per register and back.
    bool chunked = b.warm && preWhole + 9 <= preMask && b.length0 - b.depth >= 10.0 && b.length5 - b.depth >= 10.0;
    for (int i = 0; i < 2 * kSide; ++i)
        chunked = chunked && diffDelay[i] >= 8;
    for (int i = 0; i < kLines; ++i)
        chunked = chunked && (i == 0 || i == 5 || whole[i] >= 8);

    int s = 0;
    if (chunked)
    {
        const __m256 preFracLV = _mm256_set1_ps (preFracL), preFracRV = _mm256_set1_ps (preFracR);
        const __m256 gV = _mm256_set1_ps (g);
        const __m256 halfWetV = _mm256_set1_ps (halfWet), halfWetWidthV = _mm256_set1_ps (halfWetWidth);
        for (; s + 8 <= b.n; s += 8)
        {
            const __m256 inL = _mm256_loadu_ps (left + s), inR = _mm256_loadu_ps (right + s);
            storeRing (preL, preWrite, preMask, inL);
            storeRing (preR, preWrite, preMask, inR);
            const uint32_t newer = preWrite - preWhole;
            const __m256 nL = loadRing (preL, newer, preMask), nR = loadRing (preR, newer, preMask);
            __m256 xL = _mm256_fmadd_ps (_mm256_sub_ps (loadRing (preL, newer - 1, preMask), nL), preFracLV, nL);
            __m256 xR = _mm256_fmadd_ps (_mm256_sub_ps (loadRing (preR, newer - 1, preMask), nR), preFracRV, nR);
            preWrite = (preWrite + 8) & preMask;

            for (int i = 0; i < kSide; ++i)
            {
                const int j = i + kSide;
                const __m256 vL = loadRing (diff[i], diffWrite - diffDelay[i], diffMask);
                const __m256 vR = loadRing (diff[j], diffWrite - diffDelay[j], diffMask);
                const __m256 wL = _mm256_fmadd_ps (gV, vL, xL);
                const __m256 wR = _mm256_fmadd_ps (gV, vR, xR);
                storeRing (diff[i], diffWrite, diffMask, wL);
                storeRing (diff[j], diffWrite, diffMask, wR);
                xL = _mm256_fnmadd_ps (gV, wL, vL);
                xR = _mm256_fnmadd_ps (gV, wR, vR);
            }
            diffWrite = (diffWrite + 8) & diffMask;

            // The two modulated lines sample by sample, the others along time.
            alignas (32) float read0[8], read5[8];
            for (uint32_t t = 0; t < 8; ++t)
            {
                Tap tap0, tap5;
                stepModulators (tap0, tap5);
                const uint32_t w = lineWrite + t;
                const float n0 = line[0][(w - tap0.whole) & lineMask];
                const float n5 = line[5][(w - tap5.whole) & lineMask];
                read0[t] = fmadd1 (line[0][(w - tap0.whole - 1) & lineMask] - n0, tap0.frac, n0);
                read5[t] = fmadd1 (line[5][(w - tap5.whole - 1) & lineMask] - n5, tap5.frac, n5);
            }
            __m256 block[kLines];
            for (int i = 0; i < kLines; ++i)
            {
                if (i == 0 || i == 5)
                    continue;
                const uint32_t at = lineWrite - whole[i];
                const __m256 nw = loadRing (line[i], at, lineMask);
                block[i] = _mm256_fmadd_ps (_mm256_sub_ps (loadRing (line[i], at - 1, lineMask), nw),
                                            _mm256_set1_ps (frac[i]), nw);
            }
            block[0] = _mm256_load_ps (read0);
            block[5] = _mm256_load_ps (read5);

            transpose (block);   // block[t]: the eight lines' reads at sample t
            for (int t = 0; t < 8; ++t)
                block[t] = mixLines (block[t]);
            transpose (block);   // block[i]: line i's mixed values along time

            const __m256 injectL = _mm256_mul_ps (inputGainV, xL), injectR = _mm256_mul_ps (inputGainV, xR);
            for (int i = 0; i < kLines; ++i)
                storeRing (line[i], lineWrite, lineMask,
                           _mm256_fmadd_ps (block[i], outScaleV, (i & 1) == 0 ? injectL : injectR));
            lineWrite = (lineWrite + 8) & lineMask;

            const __m256 mid = _mm256_mul_ps (halfWetV, block[2]);
            const __m256 side = _mm256_mul_ps (halfWetWidthV, block[3]);
            _mm256_storeu_ps (left + s, _mm256_add_ps (mid, side));
            _mm256_storeu_ps (right + s, _mm256_sub_ps (mid, side));
        }
        const auto written = (uint32_t) s;
        preFresh = preFresh + written > preMask ? preMask + 1 : preFresh + written;
        diffFresh = diffFresh + written > diffMask ? diffMask + 1 : diffFresh + written;
        lineFresh = lineFresh + written > lineMask ? lineMask + 1 : lineFresh + written;
    }

    if (b.warm)
        for (; s < b.n; ++s)
            oneSample (s, std::false_type {});
    else
        for (; s < b.n; ++s)
            oneSample (s, std::true_type {});

    b.preWrite = preWrite;
    b.diffuserWrite = diffWrite;
    b.lineWrite = lineWrite;
    b.preFresh = preFresh;
    b.diffuserFresh = diffFresh;
    b.lineFresh = lineFresh;
    b.phase = phase;
    b.phase2 = phase2;
    _mm256_storeu_ps (b.damping, damp);
    _mm256_storeu_ps (b.dcIn, dcIn);
    _mm256_storeu_ps (b.dcOut, dcOut);
}

} // namespace vx::simd::avx2
