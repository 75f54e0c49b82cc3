// The reverb's warm loop for AVX2 with FMA (this unit alone is compiled with -mavx2 -mfma; it runs only when
// vx::simd found both at start-up). The SSE2 loop in engine/FxReverb.cpp keeps the eight lines in two registers
// of four; here they share one register of eight: damping, DC blockers and gains in one step each, the Hadamard
// butterflies of span 1 and 2 inside each 128-bit half and the span 4 one across the halves, and every
// multiply-add fused. The results differ from the SSE2 loop by float rounding only.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#include "engine/FxReverbKernel.h"

#include <immintrin.h>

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

    double phase = b.phase, phase2 = b.phase2;
    double s1 = b.sin1, c1 = b.cos1, s2 = b.sin2, c2 = b.cos2;
    const double ds1 = b.stepSin1, dc1 = b.stepCos1, ds2 = b.stepSin2, dc2 = b.stepCos2;

    // Eight samples at a time where no read of them reaches a value written among them: every diffuser delay,
    // feedback tap and the shortest modulated tap at least eight samples (the pre-delay line is written first,
    // so its tap only needs to stay inside the line). The delay reads and writes of the eight samples are then
    // one load or store per line, the diffusers run along time, and only the lines' one-pole damping and DC
    // blockers (and the mixing matrix between them) step sample by sample, on the block turned to eight lines
    // per register and back.
    bool chunked = preWhole + 9 <= preMask && b.length0 - b.depth >= 10.0 && b.length5 - b.depth >= 10.0;
    for (int i = 0; i < 2 * kSide; ++i)
        chunked = chunked && diffDelay[i] >= 8;
    for (int i = 0; i < kLines; ++i)
        chunked = chunked && (i == 0 || i == 5 || whole[i] >= 8);

    int s = 0;
    if (chunked)
    {
        const __m256 preFracLV = _mm256_set1_ps (preFracL), preFracRV = _mm256_set1_ps (preFracR);
        const __m256 gV = _mm256_set1_ps (g);
        const __m256 halfWet = _mm256_set1_ps (0.5f * b.wetGain);
        const __m256 halfWetWidth = _mm256_set1_ps (0.5f * b.wetGain * b.width);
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
                const Tap tap0 = tapAt (b.length0 + s1 * b.depth, b.maxDelay);
                const Tap tap5 = tapAt (b.length5 + c2 * b.depth, b.maxDelay);
                const uint32_t w = lineWrite + t;
                const float n0 = line[0][(w - tap0.whole) & lineMask];
                const float n5 = line[5][(w - tap5.whole) & lineMask];
                read0[t] = n0 + (line[0][(w - tap0.whole - 1) & lineMask] - n0) * tap0.frac;
                read5[t] = n5 + (line[5][(w - tap5.whole - 1) & lineMask] - n5) * tap5.frac;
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
            {
                // The damping's memory enters through the fused multiply-add alone: four cycles a sample.
                damp = _mm256_fmadd_ps (aV, damp, _mm256_mul_ps (oneMinusAV, block[t]));
                dcOut = _mm256_fmadd_ps (poleV, dcOut, _mm256_sub_ps (damp, dcIn));
                dcIn = damp;
                const __m256 f = _mm256_mul_ps (dcOut, gain);
                __m256 h = _mm256_fmadd_ps (_mm256_shuffle_ps (f, f, _MM_SHUFFLE (3, 3, 1, 1)), signPair,
                                            _mm256_shuffle_ps (f, f, _MM_SHUFFLE (2, 2, 0, 0)));
                h = _mm256_fmadd_ps (_mm256_shuffle_ps (h, h, _MM_SHUFFLE (3, 2, 3, 2)), signHalf,
                                     _mm256_shuffle_ps (h, h, _MM_SHUFFLE (1, 0, 1, 0)));
                block[t] = _mm256_fmadd_ps (h, signQuarter, _mm256_permute2f128_ps (h, h, 1));
            }
            transpose (block);   // block[i]: line i's mixed values along time

            // Lines 2 and 3 of the mix are f0 + f1 - f2 - f3 + f4 + f5 - f6 - f7 and f0 - f1 - f2 + f3 + f4 - f5 - f6
            // + f7, so the wet sums f0 - f2 + f4 - f6 and f1 - f3 + f5 - f7 are their half sum and half difference,
            // and the mid and side of the output are half of each.
            const __m256 injectL = _mm256_mul_ps (inputGainV, xL), injectR = _mm256_mul_ps (inputGainV, xR);
            for (int i = 0; i < kLines; ++i)
                storeRing (line[i], lineWrite, lineMask,
                           _mm256_fmadd_ps (block[i], outScaleV, (i & 1) == 0 ? injectL : injectR));
            lineWrite = (lineWrite + 8) & lineMask;

            const __m256 mid = _mm256_mul_ps (halfWet, block[2]);
            const __m256 side = _mm256_mul_ps (halfWetWidth, block[3]);
            _mm256_storeu_ps (left + s, _mm256_add_ps (mid, side));
            _mm256_storeu_ps (right + s, _mm256_sub_ps (mid, side));
        }
    }

    for (; s < b.n; ++s)
    {
        const uint32_t newer = (preWrite - preWhole) & preMask, older = (newer - 1) & preMask;
        const float nL = preL[newer], nR = preR[newer];
        float xL = nL + (preL[older] - nL) * preFracL;
        float xR = nR + (preR[older] - nR) * preFracR;
        preL[preWrite] = left[s];
        preR[preWrite] = right[s];
        preWrite = (preWrite + 1) & preMask;

        for (int i = 0; i < kSide; ++i)
        {
            const int j = i + kSide;
            const float vL = diff[i][(diffWrite - diffDelay[i]) & diffMask];
            const float vR = diff[j][(diffWrite - diffDelay[j]) & diffMask];
            const float wL = xL + g * vL;
            const float wR = xR + g * vR;
            diff[i][diffWrite] = wL;
            diff[j][diffWrite] = wR;
            xL = vL - g * wL;
            xR = vR - g * wR;
        }
        diffWrite = (diffWrite + 1) & diffMask;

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

        const Tap tap0 = tapAt (b.length0 + s1 * b.depth, b.maxDelay);
        const Tap tap5 = tapAt (b.length5 + c2 * b.depth, b.maxDelay);
        whole[0] = tap0.whole;
        frac[0] = tap0.frac;
        whole[5] = tap5.whole;
        frac[5] = tap5.frac;
        float r[kLines];
        for (int i = 0; i < kLines; ++i)
        {
            const float nw = line[i][(lineWrite - whole[i]) & lineMask];
            const float od = line[i][(lineWrite - whole[i] - 1) & lineMask];
            r[i] = nw + (od - nw) * frac[i];
        }
        const __m256 read = _mm256_setr_ps (r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
        damp = _mm256_fmadd_ps (oneMinusAV, read, _mm256_mul_ps (aV, damp));
        dcOut = _mm256_fmadd_ps (poleV, dcOut, _mm256_sub_ps (damp, dcIn));
        dcIn = damp;
        const __m256 f = _mm256_mul_ps (dcOut, gain);

        // Wet outputs from the values before mixing: f0 - f2 + f4 - f6 and f1 - f3 + f5 - f7.
        const __m256 signedF = _mm256_mul_ps (f, signHalf);
        const __m128 quarter = _mm_add_ps (_mm256_castps256_ps128 (signedF), _mm256_extractf128_ps (signedF, 1));
        const __m128 wet = _mm_mul_ps (_mm_set1_ps (b.wetGain), _mm_add_ps (quarter, _mm_movehl_ps (quarter, quarter)));
        const float wetL = _mm_cvtss_f32 (wet);
        const float wetR = _mm_cvtss_f32 (_mm_shuffle_ps (wet, wet, _MM_SHUFFLE (1, 1, 1, 1)));

        // Walsh-Hadamard butterflies of span 1, 2 and 4, each (u, v) -> (u + v, u - v).
        __m256 h = _mm256_fmadd_ps (_mm256_shuffle_ps (f, f, _MM_SHUFFLE (3, 3, 1, 1)), signPair,
                                    _mm256_shuffle_ps (f, f, _MM_SHUFFLE (2, 2, 0, 0)));
        h = _mm256_fmadd_ps (_mm256_shuffle_ps (h, h, _MM_SHUFFLE (3, 2, 3, 2)), signHalf,
                             _mm256_shuffle_ps (h, h, _MM_SHUFFLE (1, 0, 1, 0)));
        h = _mm256_fmadd_ps (h, signQuarter, _mm256_permute2f128_ps (h, h, 1));

        const __m256 inject = _mm256_mul_ps (inputGainV, _mm256_setr_ps (xL, xR, xL, xR, xL, xR, xL, xR));
        alignas (32) float w[kLines];
        _mm256_store_ps (w, _mm256_fmadd_ps (h, outScaleV, inject));
        for (int i = 0; i < kLines; ++i)
            line[i][lineWrite] = w[i];
        lineWrite = (lineWrite + 1) & lineMask;

        const float mid = (wetL + wetR) * 0.5f;
        const float side = (wetL - wetR) * 0.5f * b.width;
        left[s] = mid + side;
        right[s] = mid - side;
    }

    b.preWrite = preWrite;
    b.diffuserWrite = diffWrite;
    b.lineWrite = lineWrite;
    b.phase = phase;
    b.phase2 = phase2;
    _mm256_storeu_ps (b.damping, damp);
    _mm256_storeu_ps (b.dcIn, dcIn);
    _mm256_storeu_ps (b.dcOut, dcOut);
}

} // namespace vx::simd::avx2
