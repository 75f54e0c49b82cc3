#include "engine/fx/FxReverb.h"

#include "engine/fx/FxReverbKernel.h"
#include "engine/SimdDispatch.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <emmintrin.h>

namespace vx
{

namespace
{
    constexpr float kLineMs[FxUnit::kFeedbackLines] = { 29.7f, 37.1f, 41.1f, 43.7f, 53.3f, 59.9f, 67.7f, 73.3f };
    constexpr float kDiffuserMs[FxUnit::kDiffusersPerSide] = { 4.7f, 3.6f, 12.6f, 9.3f };
    constexpr float kRightDiffuserScale = 1.07f;
    constexpr float kDiffuserGain = 0.65f;
    constexpr float kMaxDampHz = 18000.0f;
    constexpr double kModRateHz = 0.7;
    constexpr double kSecondModRatio = 1.37;
    constexpr double kModDepthSeconds = 6e-4;
    constexpr float kWetGain = 0.6f;
    constexpr float kInputGain = 0.5f;
}

void processReverb (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p) noexcept
{
    const double rate = unit.sampleRate;
    const auto rateF = static_cast<float> (rate);

    const float size = 1.4f * p[0] + 0.4f;
    const float decay = std::max (p[1], 0.1f);
    float length[FxUnit::kFeedbackLines], gain[FxUnit::kFeedbackLines];
    for (int i = 0; i < FxUnit::kFeedbackLines; ++i)
    {
        length[i] = size * kLineMs[i] * 0.001f * rateF;
        gain[i] = std::pow (10.0f, -3.0f * length[i] / (decay * rateF));
    }

    const float diffScale = 0.4f * size + 0.6f;
    for (int i = 0; i < FxUnit::kDiffusersPerSide; ++i)
    {
        auto& l = unit.diffusers[(size_t) i];
        auto& r = unit.diffusers[(size_t) (i + FxUnit::kDiffusersPerSide)];
        l.delay = std::max (1, static_cast<int> (diffScale * kDiffuserMs[i] * 0.001f * rateF));
        r.delay = std::max (1, static_cast<int> (diffScale * kDiffuserMs[i] * kRightDiffuserScale * 0.001f * rateF));
        l.gain = r.gain = kDiffuserGain;
    }

    const float dampHz = kMaxDampHz * std::pow (1.0f / 12.0f, p[3]);
    const float cutoff = dampHz < 10.0f ? 10.0f : std::min (dsp::highestCutoff (rateF), dampHz);
    const float a = std::exp (-dsp::kTwoPiF * cutoff / rateF);
    const float oneMinusA = 1.0f - a;

    const double preDelay = std::max (static_cast<double> (p[2] * 0.001f * rateF), 1.0);
    const double depth = rate * kModDepthSeconds;
    const double increment = kModRateHz / rate;
    const double increment2 = kSecondModRatio * increment;
    const float width = p[4];
    const float outScale = 1.0f / std::sqrt (8.0f);

    // Only lines 0 and 5 are modulated; the other taps and the pre-delay are fixed for the call.
    FxDelayLine::Tap taps[FxUnit::kFeedbackLines];
    for (int i = 0; i < FxUnit::kFeedbackLines; ++i)
        taps[i] = unit.lines[(size_t) i].makeTap (length[i]);
    const auto preTapL = unit.longL.makeTap (preDelay);
    const auto preTapR = unit.longR.makeTap (preDelay);

    double phase = unit.modPhase, phase2 = unit.modPhase2;
    FxRotor mod1 (phase, increment), mod2 (phase2, increment2);

    // The eight lines' damping, gains and mixing run four lines to a register: lines 0-3 in `lo`, 4-7 in `hi`.
    // Every lane does the scalar code's operations in the same order, so the vector form rounds identically.
    __m128 dampLo = _mm_loadu_ps (unit.damping.data()), dampHi = _mm_loadu_ps (unit.damping.data() + 4);
    // A 5 Hz DC blocker after each line's damping: the network's gain at DC and just above it grows with the
    // decay time (about 1 / (1 - g)), so whatever sub-audio content reaches it would swell into an offset.
    __m128 dcInLo = _mm_loadu_ps (unit.lineDcIn.data()), dcInHi = _mm_loadu_ps (unit.lineDcIn.data() + 4);
    __m128 dcOutLo = _mm_loadu_ps (unit.lineDcOut.data()), dcOutHi = _mm_loadu_ps (unit.lineDcOut.data() + 4);
    const __m128 dcPoleV = _mm_set1_ps (DcBlocker::poleFor (rate));
    const __m128 gainLo = _mm_loadu_ps (gain), gainHi = _mm_loadu_ps (gain + 4);
    const __m128 aV = _mm_set1_ps (a), oneMinusAV = _mm_set1_ps (oneMinusA), outScaleV = _mm_set1_ps (outScale);
    const __m128 signPair = _mm_setr_ps (1.0f, -1.0f, 1.0f, -1.0f), signHalf = _mm_setr_ps (1.0f, 1.0f, -1.0f, -1.0f);
    const __m128 inputGainV = _mm_set1_ps (kInputGain);

    // The eight lines have one length and are written in step, and so are the eight diffusers and the two
    // pre-delay lines: a warm block keeps each group's common write index in a register and stores it back once
    // at the end (warm counts are saturated already).
    constexpr int kDiffusers = 2 * FxUnit::kDiffusersPerSide;
    float* lineData[FxUnit::kFeedbackLines];
    for (int i = 0; i < FxUnit::kFeedbackLines; ++i)
        lineData[i] = unit.lines[(size_t) i].data.data();
    const uint32_t lineMask = unit.lines[0].mask;
    uint32_t lineWrite = unit.lines[0].writeIndex;

    float* diffData[kDiffusers];
    uint32_t diffDelay[kDiffusers];
    for (int i = 0; i < kDiffusers; ++i)
    {
        diffData[i] = unit.diffusers[(size_t) i].data.data();
        diffDelay[i] = static_cast<uint32_t> (unit.diffusers[(size_t) i].delay);
    }
    const uint32_t diffMask = unit.diffusers[0].mask;
    uint32_t diffWrite = unit.diffusers[0].writeIndex;

    float* const preDataL = unit.longL.data.data();
    float* const preDataR = unit.longR.data.data();
    const uint32_t preMask = unit.longL.mask;
    uint32_t preWrite = unit.longL.writeIndex;

    auto run = [&] (auto warmTag)
    {
        constexpr bool kWarm = decltype (warmTag)::value;
        for (int s = 0; s < n; ++s)
        {
            float xL, xR;
            if constexpr (kWarm)
            {
                const uint32_t newer = (preWrite - preTapL.whole) & preMask, older = (newer - 1) & preMask;
                const float nL = preDataL[newer], nR = preDataR[newer];
                xL = nL + (preDataL[older] - nL) * preTapL.frac;
                xR = nR + (preDataR[older] - nR) * preTapR.frac;
                preDataL[preWrite] = left[s];
                preDataR[preWrite] = right[s];
                preWrite = (preWrite + 1) & preMask;

                for (int i = 0; i < FxUnit::kDiffusersPerSide; ++i)
                {
                    const int j = i + FxUnit::kDiffusersPerSide;
                    const float vL = diffData[i][(diffWrite - diffDelay[i]) & diffMask];
                    const float vR = diffData[j][(diffWrite - diffDelay[j]) & diffMask];
                    const float wL = xL + kDiffuserGain * vL;
                    const float wR = xR + kDiffuserGain * vR;
                    diffData[i][diffWrite] = wL;
                    diffData[j][diffWrite] = wR;
                    xL = vL - kDiffuserGain * wL;
                    xR = vR - kDiffuserGain * wR;
                }
                diffWrite = (diffWrite + 1) & diffMask;
            }
            else
            {
                xL = unit.longL.read (preTapL);
                unit.longL.write (left[s]);
                xR = unit.longR.read (preTapR);
                unit.longR.write (right[s]);

                for (int i = 0; i < FxUnit::kDiffusersPerSide; ++i)
                {
                    xL = unit.diffusers[(size_t) i].process (xL);
                    xR = unit.diffusers[(size_t) (i + FxUnit::kDiffusersPerSide)].process (xR);
                }
            }

            phase += increment;
            if (phase > 1.0)
                phase -= 1.0;
            phase2 += increment2;
            if (phase2 > 1.0)
                phase2 -= 1.0;
            mod1.step();
            mod2.step();
            const double m1 = mod1.s * depth;
            const double m2 = mod2.c * depth;

            float r[FxUnit::kFeedbackLines];
            if constexpr (kWarm)
            {
                const auto tap0 = unit.lines[0].makeTap (length[0] + m1);
                const auto tap5 = unit.lines[5].makeTap (length[5] + m2);
                for (int i = 0; i < FxUnit::kFeedbackLines; ++i)
                {
                    const auto tap = i == 0 ? tap0 : i == 5 ? tap5 : taps[i];
                    const float newer = lineData[i][(lineWrite - tap.whole) & lineMask];
                    const float older = lineData[i][(lineWrite - tap.whole - 1) & lineMask];
                    r[i] = newer + (older - newer) * tap.frac;
                }
            }
            else
            {
                for (int i = 0; i < FxUnit::kFeedbackLines; ++i)
                    r[i] = unit.lines[(size_t) i].read (taps[i]);
                r[0] = unit.lines[0].read (length[0] + m1);
                r[5] = unit.lines[5].read (length[5] + m2);
            }

            // Assembled in registers: four scalar stores read back as one vector would stall store forwarding.
            const __m128 readLo = _mm_setr_ps (r[0], r[1], r[2], r[3]);
            const __m128 readHi = _mm_setr_ps (r[4], r[5], r[6], r[7]);
            dampLo = _mm_add_ps (_mm_mul_ps (oneMinusAV, readLo), _mm_mul_ps (aV, dampLo));
            dampHi = _mm_add_ps (_mm_mul_ps (oneMinusAV, readHi), _mm_mul_ps (aV, dampHi));
            dcOutLo = _mm_add_ps (_mm_sub_ps (dampLo, dcInLo), _mm_mul_ps (dcPoleV, dcOutLo));
            dcOutHi = _mm_add_ps (_mm_sub_ps (dampHi, dcInHi), _mm_mul_ps (dcPoleV, dcOutHi));
            dcInLo = dampLo;
            dcInHi = dampHi;
            __m128 lo = _mm_mul_ps (dcOutLo, gainLo);
            __m128 hi = _mm_mul_ps (dcOutHi, gainHi);

            alignas (16) float f[FxUnit::kFeedbackLines];
            _mm_store_ps (f, lo);
            _mm_store_ps (f + 4, hi);
            const float wetL = kWetGain * (f[0] - f[2] + f[4] - f[6]);
            const float wetR = kWetGain * (f[1] - f[3] + f[5] - f[7]);

            // Walsh-Hadamard butterflies: span 1 and 2 inside each register (adding a negated value is exactly
            // a subtraction), span 4 across the two.
            const auto span1 = [&] (__m128 v)
            {
                const __m128 u = _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 2, 0, 0));
                const __m128 w = _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 1, 1));
                return _mm_add_ps (u, _mm_mul_ps (w, signPair));
            };
            const auto span2 = [&] (__m128 v)
            {
                const __m128 u = _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 1, 0));
                const __m128 w = _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 2, 3, 2));
                return _mm_add_ps (u, _mm_mul_ps (w, signHalf));
            };
            lo = span2 (span1 (lo));
            hi = span2 (span1 (hi));
            const __m128 sum = _mm_add_ps (lo, hi), difference = _mm_sub_ps (lo, hi);

            const __m128 inject = _mm_mul_ps (inputGainV, _mm_setr_ps (xL, xR, xL, xR));
            _mm_store_ps (f, _mm_add_ps (_mm_mul_ps (sum, outScaleV), inject));
            _mm_store_ps (f + 4, _mm_add_ps (_mm_mul_ps (difference, outScaleV), inject));
            if constexpr (kWarm)
            {
                for (int i = 0; i < FxUnit::kFeedbackLines; ++i)
                    lineData[i][lineWrite] = f[i];
                lineWrite = (lineWrite + 1) & lineMask;
            }
            else
            {
                for (int i = 0; i < FxUnit::kFeedbackLines; ++i)
                    unit.lines[(size_t) i].write (f[i]);
            }

            const float mid = (wetL + wetR) * 0.5f;
            const float side = (wetL - wetR) * 0.5f * width;
            left[s] = mid + side;
            right[s] = mid - side;
        }
    };

    // Warm when no read of this block can reach back past a line's first write (FxElements.h): the reads of a
    // block keep their ages as the write index moves, so what holds for its first sample holds for all of them.
    // That is a few pre-delays and line lengths after a clear, long before the lines have been written round.
    // The modulated lines 0 and 5 read at most depth (plus the rotation's rounding) beyond their length.
    // Each group of lines (pre-delay, diffusers, feedback lines) is cleared and written together, so its lines
    // share one write index and one write count; the kernels keep one of each per group.
    bool inStep = unit.longR.mask == preMask && unit.longR.writeIndex == preWrite && preTapL.whole == preTapR.whole
               && unit.longR.fresh == unit.longL.fresh;
    bool warm = unit.longL.holdsAges (preTapL.whole + 1);
    for (int i = 0; i < FxUnit::kFeedbackLines; ++i)
    {
        const auto& line = unit.lines[(size_t) i];
        const auto oldest = i == 0 || i == 5 ? line.makeTap (length[i] + depth * 1.001).whole + 1
                                             : taps[i].whole + 1;
        warm = warm && line.holdsAges (oldest);
        inStep = inStep && line.mask == lineMask && line.writeIndex == lineWrite && line.fresh == unit.lines[0].fresh;
    }
    for (const auto& ap : unit.diffusers)
    {
        warm = warm && ap.holdsAges ((uint32_t) ap.delay);
        inStep = inStep && ap.mask == diffMask && ap.writeIndex == diffWrite && ap.fresh == unit.diffusers[0].fresh;
    }
    warm = warm && inStep;
    const auto countWarmWrites = [&unit, n]
    {
        const auto written = (uint32_t) n;
        unit.longL.countWrites (written);
        unit.longR.countWrites (written);
        for (auto& line : unit.lines)
            line.countWrites (written);
        for (auto& ap : unit.diffusers)
            ap.countWrites (written);
    };

    // The AVX2 kernel runs every block of lines in step, warm or not, so the rounding of its fused
    // multiply-adds does not change with the block the lines warm in.
    const auto warmKernel = simd::kernels().reverbWarm;
    if (inStep && warmKernel != nullptr)
    {
        ReverbWarmBlock block;
        block.left = left;
        block.right = right;
        block.n = n;
        block.warm = warm;
        block.preFresh = unit.longL.fresh;
        block.diffuserFresh = unit.diffusers[0].fresh;
        block.lineFresh = unit.lines[0].fresh;
        block.preL = preDataL;
        block.preR = preDataR;
        block.preMask = preMask;
        block.preWrite = preWrite;
        block.preWhole = preTapL.whole;
        block.preFracL = preTapL.frac;
        block.preFracR = preTapR.frac;
        for (int i = 0; i < kDiffusers; ++i)
        {
            block.diffusers[i] = diffData[i];
            block.diffuserDelay[i] = diffDelay[i];
        }
        block.diffuserMask = diffMask;
        block.diffuserWrite = diffWrite;
        block.diffuserGain = kDiffuserGain;
        for (int i = 0; i < FxUnit::kFeedbackLines; ++i)
        {
            block.lines[i] = lineData[i];
            block.tapWhole[i] = taps[i].whole;
            block.tapFrac[i] = taps[i].frac;
        }
        block.lineMask = lineMask;
        block.lineWrite = lineWrite;
        block.length0 = length[0];
        block.length5 = length[5];
        block.maxDelay = static_cast<double> (lineMask - 2);
        block.phase = phase;
        block.phase2 = phase2;
        block.increment = increment;
        block.increment2 = increment2;
        block.depth = depth;
        block.sin1 = mod1.s;
        block.cos1 = mod1.c;
        block.stepSin1 = mod1.ds;
        block.stepCos1 = mod1.dc;
        block.sin2 = mod2.s;
        block.cos2 = mod2.c;
        block.stepSin2 = mod2.ds;
        block.stepCos2 = mod2.dc;
        _mm_storeu_ps (block.damping, dampLo);
        _mm_storeu_ps (block.damping + 4, dampHi);
        _mm_storeu_ps (block.dcIn, dcInLo);
        _mm_storeu_ps (block.dcIn + 4, dcInHi);
        _mm_storeu_ps (block.dcOut, dcOutLo);
        _mm_storeu_ps (block.dcOut + 4, dcOutHi);
        std::copy (gain, gain + FxUnit::kFeedbackLines, block.gain);
        block.a = a;
        block.oneMinusA = oneMinusA;
        block.dcPole = DcBlocker::poleFor (rate);
        block.outScale = outScale;
        block.inputGain = kInputGain;
        block.wetGain = kWetGain;
        block.width = width;

        warmKernel (block);

        for (auto& line : unit.lines)
            line.writeIndex = block.lineWrite;
        for (auto& ap : unit.diffusers)
            ap.writeIndex = block.diffuserWrite;
        unit.longL.writeIndex = unit.longR.writeIndex = block.preWrite;
        unit.longL.fresh = unit.longR.fresh = block.preFresh;
        for (auto& line : unit.lines)
            line.fresh = block.lineFresh;
        for (auto& ap : unit.diffusers)
            ap.fresh = block.diffuserFresh;
        phase = block.phase;
        phase2 = block.phase2;
        dampLo = _mm_loadu_ps (block.damping);
        dampHi = _mm_loadu_ps (block.damping + 4);
        dcInLo = _mm_loadu_ps (block.dcIn);
        dcInHi = _mm_loadu_ps (block.dcIn + 4);
        dcOutLo = _mm_loadu_ps (block.dcOut);
        dcOutHi = _mm_loadu_ps (block.dcOut + 4);
    }
    else if (warm)
    {
        run (std::true_type {});
        for (auto& line : unit.lines)
            line.writeIndex = lineWrite;
        for (auto& ap : unit.diffusers)
            ap.writeIndex = diffWrite;
        unit.longL.writeIndex = unit.longR.writeIndex = preWrite;
        countWarmWrites();
    }
    else
        run (std::false_type {});

    unit.modPhase = phase;
    unit.modPhase2 = phase2;
    _mm_storeu_ps (unit.damping.data(), dampLo);
    _mm_storeu_ps (unit.damping.data() + 4, dampHi);
    _mm_storeu_ps (unit.lineDcIn.data(), dcInLo);
    _mm_storeu_ps (unit.lineDcIn.data() + 4, dcInHi);
    _mm_storeu_ps (unit.lineDcOut.data(), dcOutLo);
    _mm_storeu_ps (unit.lineDcOut.data() + 4, dcOutHi);
}

} // namespace vx
