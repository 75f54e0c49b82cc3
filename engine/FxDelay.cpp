#include "engine/FxDelay.h"

#include "engine/FxKernels.h"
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
    toneHz = toneHz < 10.0f ? 10.0f : std::min (0.45f * rateF, toneHz);
    const float c = std::exp (-juce::MathConstants<float>::twoPi * toneHz / rateF);

    const float pp = p[2];
    const float g = p[1];
    const float w = 0.3f + 0.7f * p[4] + 0.3f * pp;

    double time = unit.delayTime;
    float lowL = unit.filterState[0], lowR = unit.filterState[1];
    // The feedback loses its offset before it recirculates: the saturation turns an asymmetric signal into one,
    // and in the low-pass tone mode nothing else in the loop would stop it building up. The repeats as heard
    // (the line reads) are left as they are.
    auto dcL = unit.feedbackDc[0], dcR = unit.feedbackDc[1];
    const float dcPole = DcBlocker::poleFor (rate);

    // Settled, with the two lines in step, the vectorised kernel takes the block, warm or not, up to the last few
    // samples of a block that is not a multiple of its step; the loops below finish from where it stopped.
    int done = 0;
    const bool inStep = unit.longLinesInStep();
    if (const auto kernel = simd::kernels().echo; kernel != nullptr && time == target && inStep)
    {
        const auto tap = unit.longL.makeTap (time);
        simd::EchoBlock block;
        unit.loadLongLines (block, left, right, n);
        block.whole = tap.whole;
        block.frac = tap.frac;
        block.c = c;
        block.g = g;
        block.pp = pp;
        block.w = w;
        block.dcPole = dcPole;
        block.highPass = highPass;
        block.lowL = lowL;
        block.lowR = lowR;
        block.dcInL = dcL.in;
        block.dcOutL = dcL.out;
        block.dcInR = dcR.in;
        block.dcOutR = dcR.out;
        done = kernel (block);
        unit.storeLongLines (block);
        lowL = block.lowL;
        lowR = block.lowR;
        dcL.in = block.dcInL;
        dcL.out = block.dcOutL;
        dcR.in = block.dcInR;
        dcR.out = block.dcOutR;
    }

    // Warm lines skip the freshness test for the whole block (FxElements.h).
    auto run = [&] (auto warmTag)
    {
        constexpr bool kWarm = decltype (warmTag)::value;
        for (int i = done; i < n; ++i)
        {
            time += (target - time) * glide;
            if (std::abs (target - time) < kSnapSamples)
                time = target;

            const float rL = unit.longL.readAs<kWarm> (time);
            const float rR = unit.longR.readAs<kWarm> (time);
            lowL = c * lowL + (1.0f - c) * rL;
            lowR = c * lowR + (1.0f - c) * rR;
            const float fL = highPass ? rL - lowL : lowL;
            const float fR = highPass ? rR - lowR : lowR;

            const float inL = left[i], inR = right[i];
            const float bL = dcL.process (fL, dcPole), bR = dcR.process (fR, dcPole);
            unit.longL.write (fastTanh ((1.0f - pp) * inL + pp * (inL + inR) * 0.5f + g * (pp * bR + (1.0f - pp) * bL)));
            unit.longR.write (fastTanh ((1.0f - pp) * inR + g * (pp * bL + (1.0f - pp) * bR)));

            const float mid = (rL + rR) * 0.5f;
            const float side = (rL - rR) * 0.5f * w;
            left[i] = mid + side;
            right[i] = mid - side;
        }
    };
    // Settled on its target, the glide leaves the time unchanged, so the tap is split once for the block; the
    // two lines are written in step and share one write index in a register.
    auto runSettled = [&]
    {
        const auto tap = unit.longL.makeTap (time);
        float* const dataL = unit.longL.data.data();
        float* const dataR = unit.longR.data.data();
        const uint32_t mask = unit.longL.mask;
        uint32_t write = unit.longL.writeIndex;
        for (int i = done; i < n; ++i)
        {
            const uint32_t newer = (write - tap.whole) & mask, older = (newer - 1) & mask;
            const float nL = dataL[newer], nR = dataR[newer];
            const float rL = nL + (dataL[older] - nL) * tap.frac;
            const float rR = nR + (dataR[older] - nR) * tap.frac;
            lowL = c * lowL + (1.0f - c) * rL;
            lowR = c * lowR + (1.0f - c) * rR;
            const float fL = highPass ? rL - lowL : lowL;
            const float fR = highPass ? rR - lowR : lowR;

            const float inL = left[i], inR = right[i];
            const float bL = dcL.process (fL, dcPole), bR = dcR.process (fR, dcPole);
            dataL[write] = fastTanh ((1.0f - pp) * inL + pp * (inL + inR) * 0.5f + g * (pp * bR + (1.0f - pp) * bL));
            dataR[write] = fastTanh ((1.0f - pp) * inR + g * (pp * bL + (1.0f - pp) * bR));
            write = (write + 1) & mask;

            const float mid = (rL + rR) * 0.5f;
            const float side = (rL - rR) * 0.5f * w;
            left[i] = mid + side;
            right[i] = mid - side;
        }
        unit.longL.writeIndex = unit.longR.writeIndex = write;     // warm counts are saturated already
    };

    const bool warm = unit.longL.isWarm() && unit.longR.isWarm();
    if (warm && time == target && unit.longL.mask == unit.longR.mask && unit.longL.writeIndex == unit.longR.writeIndex)
        runSettled();
    else if (warm)
        run (std::true_type {});
    else
        run (std::false_type {});

    unit.delayTime = time;
    unit.filterState[0] = lowL;
    unit.filterState[1] = lowR;
    unit.feedbackDc[0] = dcL;
    unit.feedbackDc[1] = dcR;
}

} // namespace vx
