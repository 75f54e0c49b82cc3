// ESPACIO: onset against pre-delay and size, decay time against DECAY, smooth modulation in long tails.

#include "engine/SimdDispatch.h"
#include "support/FxSignals.h"

#include <gtest/gtest.h>

#include <memory>

using namespace fxtest;

namespace
{

// Wet impulse response (mix 1, after the fade has settled).
Stereo impulseResponse (vx::FxSlotValues values, int length)
{
    return slotImpulseResponse (vx::kFxEspacio, values, length);
}

int firstAbove (const Signal& s, float threshold)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (std::abs (s[i]) > threshold)
            return (int) i;
    return -1;
}

// Reverberation time from the slope of the backward-integrated energy between -5 and -35 dB.
double rt60 (const Signal& left, const Signal& right)
{
    std::vector<double> energy (left.size());
    double sum = 0.0;
    for (size_t i = left.size(); i-- > 0;)
    {
        sum += (double) left[i] * left[i] + (double) right[i] * right[i];
        energy[i] = sum;
    }
    const double total = energy[0];
    int start = -1, end = -1;
    for (size_t i = 0; i < energy.size(); ++i)
    {
        const double db = 10.0 * std::log10 (energy[i] / total);
        if (start < 0 && db <= -5.0) start = (int) i;
        if (end < 0 && db <= -35.0) { end = (int) i; break; }
    }
    if (start < 0 || end < 0)
        return -1.0;
    return 60.0 / (30.0 / ((end - start) / kRate));
}

} // namespace

TEST (FxReverb, OnsetFollowsPreDelayAndSize)
{
    struct Case { float size, preDelayMs; };
    const Case cases[] = { { 0.0f, 10.0f }, { 0.0f, 80.0f }, { 1.0f, 10.0f }, { 0.5f, 150.0f } };
    for (const auto& c : cases)
    {
        const auto ir = impulseResponse ({ c.size, 2.0f, c.preDelayMs, 0.3f, 1.0f }, 24000);
        // The diffusers pass part of their input at once, so the first sound is the shortest line after the
        // pre-delay; that line's modulation moves it by up to 0.6 ms.
        const double expectedMs = c.preDelayMs + (1.4 * c.size + 0.4) * 29.7;
        // The settled float fade leaves the dry impulse at about -84 dB; the first reflection is far above it.
        const double onsetMs = firstAbove (ir.left, 1e-3f) / kRate * 1000.0;
        EXPECT_NEAR (onsetMs, expectedMs, 0.8) << "size " << c.size << " pre-delay " << c.preDelayMs;
    }
}

TEST (FxReverb, DecayTimeFollowsDecayControl)
{
    for (float decay : { 0.8f, 2.0f, 5.0f })
    {
        const auto ir = impulseResponse ({ 0.6f, decay, 0.0f, 0.0f, 1.0f }, (int) (kRate * (decay * 0.8 + 0.5)));
        const double measured = rt60 (ir.left, ir.right);
        // Damping at 18 kHz and the diffusers shade the curve slightly: 15 % allowance.
        EXPECT_NEAR (measured, decay, 0.15 * decay) << "decay " << decay;
    }
}

TEST (FxReverb, DecayBelowATenthOfASecondCountsAsATenth)
{
    const auto a = impulseResponse ({ 0.5f, 0.02f, 5.0f, 0.5f, 1.0f }, 9600);
    const auto b = impulseResponse ({ 0.5f, 0.1f, 5.0f, 0.5f, 1.0f }, 9600);
    EXPECT_EQ (a.left, b.left);
}

TEST (FxReverb, DampingDarkensTheTail)
{
    auto highToLow = [] (float damping)
    {
        const auto ir = impulseResponse ({ 0.6f, 3.0f, 0.0f, damping, 1.0f }, 48000);
        const auto late = slice (ir.left, 24000, 24000);
        return responseAt (late, 8000.0) / responseAt (late, 300.0);
    };
    EXPECT_LT (highToLow (1.0f), 0.1 * highToLow (0.0f));
}

TEST (FxReverb, WidthZeroIsMono)
{
    const auto ir = impulseResponse ({ 0.6f, 1.0f, 0.0f, 0.5f, 0.0f }, 4800);
    EXPECT_EQ (ir.left, ir.right);
}

TEST (FxReverb, LongTailHasNoClickWhereTheModulationWraps)
{
    // A steady low tone through a long reverb for 4.5 s spans three wraps of the 0.7 Hz modulation phase. A jump
    // of a modulated delay would show as a spike of the second difference far above its level elsewhere.
    SlotRig rig;
    rig.set (vx::kFxEspacio, { 1.0f, 12.0f, 0.0f, 0.6f, 1.0f });
    const int n = (int) (kRate * 4.5);
    const auto out = rig.run (sine (n, 150.0, 0.3f));

    const int window = 2400;
    std::vector<double> windowMax;
    for (int start = (int) kRate / 2; start + window <= n; start += window)
    {
        double m = 0.0;
        for (int i = start; i < start + window; ++i)
            m = std::max (m, (double) std::abs (out.left[(size_t) i] - 2.0f * out.left[(size_t) i - 1] + out.left[(size_t) i - 2]));
        windowMax.push_back (m);
    }
    auto sorted = windowMax;
    std::sort (sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    EXPECT_LT (sorted.back(), 2.0 * median);
    EXPECT_TRUE (allFinite (out.left));
}

// The AVX2 warm loop against the SSE2 one: the same noise through the same settings on each path, 7 s of noise
// and then 1.5 s of tail, compared over the last 2.5 s, long after the lines have been written all the way
// round. The paths differ only by fused multiply-adds and the order of the wet sums; the network's loop gain
// stays below 1, so the rounding does not build up: measured below 2e-6 of the output's peak; allowed 1e-5 of it.
TEST (FxReverb, KernelPathsAgree)
{
    if (! vx::simd::avx2Supported())
        GTEST_SKIP() << "no AVX2 with FMA on this processor";
    const vx::FxSlotValues settings[] = { { 0.2f, 0.8f, 0.0f, 0.1f, 1.0f },    // small, short, bright
                                          { 1.0f, 12.0f, 80.0f, 0.7f, 0.4f } };  // large, long, pre-delayed, dark
    for (const auto& values : settings)
    {
        const int played = (int) (kRate * 7.0), tail = (int) (kRate * 1.5), compared = (int) (kRate * 2.5);
        auto inL = noise (played, 0.5f, 3), inR = noise (played, 0.5f, 4);
        inL.resize ((size_t) (played + tail), 0.0f);
        inR.resize ((size_t) (played + tail), 0.0f);
        // Host blocks of 512 samples, then of 77: the AVX2 loop takes eight samples at a time and the rest one by
        // one, so an odd block length runs both.
        Stereo out[3];
        long kernelSamples[3] {};
        for (int p = 0; p < 3; ++p)
        {
            vx::simd::usePath (vx::simd::Path::sse2);
            const auto counting = p > 0 ? std::make_unique<fxtest::ScopedKernelCalls>() : nullptr;
            SlotRig rig;
            rig.set (vx::kFxEspacio, values);
            out[p] = rig.run (inL, inR, p == 2 ? 77 : 512);
            kernelSamples[p] = fxtest::KernelCalls::reverbWarm.samples;
        }
        vx::simd::usePath (vx::simd::startupPath());

        float worst = 0.0f, peak = 1e-9f;
        for (size_t i = inL.size() - (size_t) compared; i < inL.size(); ++i)
        {
            for (const auto* o : { &out[0].left, &out[0].right })
                peak = std::max (peak, std::abs ((*o)[i]));
            for (int p = 1; p < 3; ++p)
                worst = std::max ({ worst, std::abs (out[0].left[i] - out[p].left[i]),
                                    std::abs (out[0].right[i] - out[p].right[i]) });
        }
        EXPECT_LT (worst, 1e-5f * peak) << "size " << values[0] << " peak " << peak;
        for (int p = 1; p < 3; ++p)
            EXPECT_GT (kernelSamples[p], 0) << "the AVX2 warm loop did not run, blocks of " << (p == 2 ? 77 : 512);
    }
}

// A slot that changes kind clears its lines by their counts alone, and the reverb takes its fast loop as soon as
// no read reaches back past the clear. What it played before must not be heard: after loud noise, a change of
// kind and back, the same input gives the same samples as in a slot that never played, on either path.
TEST (FxReverb, NothingFromBeforeAClearIsHeard)
{
    const vx::FxSlotValues values[] = { { 0.2f, 0.8f, 0.0f, 0.1f, 1.0f }, { 1.0f, 12.0f, 80.0f, 0.7f, 0.4f } };
    const auto input = noise ((int) (kRate * 1.5), 0.3f, 11);
    for (const auto path : { vx::simd::Path::sse2, vx::simd::Path::avx2 })
    {
        vx::simd::usePath (path);
        for (const auto& v : values)
        {
            SlotRig used, fresh;
            used.set (vx::kFxEspacio, v);
            used.run (noise ((int) (kRate * 2.0), 1.0f, 5));
            used.set (vx::kFxEco, v);               // the reverb goes out over 20 ms, then the echo starts
            used.run (silence (2 * kBlock + 64));
            used.set (vx::kFxEspacio, v);           // the echo goes out, then the reverb starts again, cleared
            used.run (silence (kBlock));
            fresh.set (vx::kFxEmpty, {});           // an empty slot given the reverb, as the used one is
            fresh.run (silence (kBlock));
            fresh.set (vx::kFxEspacio, v);
            auto played = input;
            played.resize (played.size() + (size_t) kRate, 0.0f);
            EXPECT_EQ (used.run (played).left, fresh.run (played).left) << vx::simd::pathName (path) << " size " << v[0];
        }
    }
    vx::simd::usePath (vx::simd::startupPath());
}
