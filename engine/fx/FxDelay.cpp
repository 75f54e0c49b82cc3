#include "engine/fx/FxDelay.h"

#include "engine/fx/FxKernels.h"
#include "engine/SimdDispatch.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vx
{

namespace
{
    // Note values of the time choice in beats: 1/16, 1/8T, 1/8, 1/8D, 1/4T, 1/4, 1/4D, 1/2, 1/1.
    constexpr double kBeats[] = { 0.25, 1.0 / 3.0, 0.5, 0.75, 2.0 / 3.0, 1.0, 1.5, 2.0, 4.0 };
    constexpr int kChoices = static_cast<int> (sizeof (kBeats) / sizeof (kBeats[0]));
    constexpr double kMaxSeconds = 4.0;
    constexpr double kMinBpm = 30.0;
    constexpr double kGlideSeconds = 0.06;
    constexpr double kSnapSamples = 1e-6;
}

double echoTargetSamples (float timeChoice, double bpm, double sampleRate) noexcept
{
    const int index = std::clamp (static_cast<int> (timeChoice), 0, kChoices - 1);
    const double seconds = std::min (kBeats[index] * 60.0 / std::max (bpm, kMinBpm), kMaxSeconds);
    return seconds * sampleRate;
}

void processEcho (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p, double bpm) noexcept
{
    const double rate = unit.sampleRate;
    const auto rateF = static_cast<float> (rate);
    const double target = echoTargetSamples (p[0], bpm, rate);
    if (unit.delayTime < 0.0)
        unit.delayTime = target;
    const double glide = 1.0 - std::exp (-1.0 / (kGlideSeconds * rate));

    const float tone = p[3];
    const bool highPass = tone >= 0.0f;
    float toneHz = highPass ? 20.0f * std::pow (75.0f, tone) : 20000.0f * std::pow (0.075f, -tone);
    toneHz = toneHz < 10.0f ? 10.0f : std::min (dsp::highestCutoff (rateF), toneHz);
    const float c = std::exp (-dsp::kTwoPiF * toneHz / rateF);

    const float pp = p[2];
    const float g = p[1];
    const float w = 0.3f + 0.7f * p[4] + 0.3f * pp;
    const float dcPole = DcBlocker::poleFor (rate);

    // Settled, with the two lines in step, the vectorised kernel takes the block, warm or not, up to the last few
    // samples of a block that is not a multiple of its step; the loop below finishes from where it stopped, from
    // the states the kernel stored back into the unit.
    int done = 0;
    if (const auto kernel = simd::kernels().echo; kernel != nullptr && unit.delayTime == target && unit.longLinesInStep())
    {
        const auto tap = unit.longL.makeTap (unit.delayTime);
        simd::EchoBlock block;
        unit.loadLongLines (block, left, right, n);
        unit.loadFeedbackDc (block.feedbackDc);
        block.whole = tap.whole;
        block.frac = tap.frac;
        block.c = c;
        block.g = g;
        block.pp = pp;
        block.w = w;
        block.dcPole = dcPole;
        block.highPass = highPass;
        block.lowL = unit.filterState[0];
        block.lowR = unit.filterState[1];
        done = kernel (block);
        unit.storeLongLines (block);
        unit.storeFeedbackDc (block.feedbackDc);
        unit.filterState[0] = block.lowL;
        unit.filterState[1] = block.lowR;
    }

    double time = unit.delayTime;
    float lowL = unit.filterState[0], lowR = unit.filterState[1];
    // The feedback loses its offset before it recirculates: the saturation turns an asymmetric signal into one,
    // and in the low-pass tone mode nothing else in the loop would stop it building up. The repeats as heard
    // (the line reads) are left as they are.
    auto dcL = unit.feedbackDc[0], dcR = unit.feedbackDc[1];

    // One loop in three forms, chosen once per block: gliding on lines still filling (each read checks the
    // line's count), gliding on warm lines (FxElements.h), and settled on warm lines in step, where the glide
    // leaves the time unchanged, so the tap is split once and both lines share one write index in a register.
    enum Form { kCold, kWarm, kSettled };
    auto run = [&] (auto formTag)
    {
        constexpr Form kForm = decltype (formTag)::value;
        const auto tap = unit.longL.makeTap (time);
        float* const dataL = unit.longL.data.data();
        float* const dataR = unit.longR.data.data();
        const uint32_t mask = unit.longL.mask;
        uint32_t write = unit.longL.writeIndex;
        for (int i = done; i < n; ++i)
        {
            float rL, rR;
            if constexpr (kForm == kSettled)
            {
                const uint32_t newer = (write - tap.whole) & mask, older = (newer - 1) & mask;
                const float nL = dataL[newer], nR = dataR[newer];
                rL = nL + (dataL[older] - nL) * tap.frac;
                rR = nR + (dataR[older] - nR) * tap.frac;
            }
            else
            {
                time += (target - time) * glide;
                if (std::abs (target - time) < kSnapSamples)
                    time = target;
                rL = unit.longL.readAs<kForm == kWarm> (time);
                rR = unit.longR.readAs<kForm == kWarm> (time);
            }
            lowL = c * lowL + (1.0f - c) * rL;
            lowR = c * lowR + (1.0f - c) * rR;
            const float fL = highPass ? rL - lowL : lowL;
            const float fR = highPass ? rR - lowR : lowR;

            const float inL = left[i], inR = right[i];
            const float bL = dcL.process (fL, dcPole), bR = dcR.process (fR, dcPole);
            const float toL = dsp::preciseTanh ((1.0f - pp) * inL + pp * (inL + inR) * 0.5f + g * (pp * bR + (1.0f - pp) * bL));
            const float toR = dsp::preciseTanh ((1.0f - pp) * inR + g * (pp * bL + (1.0f - pp) * bR));
            if constexpr (kForm == kSettled)
            {
                dataL[write] = toL;
                dataR[write] = toR;
                write = (write + 1) & mask;
            }
            else
            {
                unit.longL.write (toL);
                unit.longR.write (toR);
            }

            const float mid = (rL + rR) * 0.5f;
            const float side = (rL - rR) * 0.5f * w;
            left[i] = mid + side;
            right[i] = mid - side;
        }
        if constexpr (kForm == kSettled)
            unit.longL.writeIndex = unit.longR.writeIndex = write;     // warm counts are saturated already
    };

    const bool warm = unit.longL.isWarm() && unit.longR.isWarm();
    if (warm && time == target && unit.longLinesInStep())
        run (std::integral_constant<Form, kSettled> {});
    else if (warm)
        run (std::integral_constant<Form, kWarm> {});
    else
        run (std::integral_constant<Form, kCold> {});

    unit.delayTime = time;
    unit.filterState[0] = lowL;
    unit.filterState[1] = lowR;
    unit.feedbackDc[0] = dcL;
    unit.feedbackDc[1] = dcR;
}

} // namespace vx
