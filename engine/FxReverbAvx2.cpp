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

    for (int s = 0; s < b.n; ++s)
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
