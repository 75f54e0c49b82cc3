// EQ: section responses from the coefficient functions and measured through the unit.

#include "engine/fx/FxEq.h"
#include "support/FxSignals.h"

#include <gtest/gtest.h>

#include <memory>

using namespace fxtest;

namespace
{

Signal eqImpulseResponse (vx::FxSlotValues values)
{
    return slotImpulseResponse (vx::kFxEq, values, 32768).left;
}

} // namespace

TEST (FxEq, CoefficientFunctionsMatchTheirDesignPoints)
{
    vx::Biquad bq;
    for (double gain : { -15.0, -6.0, 4.0, 15.0 })
    {
        vx::peakCoeffs (bq, 48000.0, 1500.0, 0.9, gain);
        EXPECT_NEAR (toDb (vx::biquadMagnitude (bq, 48000.0, 1500.0)), gain, 1e-9);
        EXPECT_NEAR (toDb (vx::biquadMagnitude (bq, 48000.0, 20.0)), 0.0, 0.05);

        // Shelves: half the gain at the corner, the full gain far beyond it, unity far below.
        vx::lowShelfCoeffs (bq, 48000.0, 120.0, gain);
        EXPECT_NEAR (toDb (vx::biquadMagnitude (bq, 48000.0, 120.0)), gain / 2.0, 1e-6);
        EXPECT_NEAR (toDb (vx::biquadMagnitude (bq, 48000.0, 5.0)), gain, 0.1);
        EXPECT_NEAR (toDb (vx::biquadMagnitude (bq, 48000.0, 5000.0)), 0.0, 0.05);

        vx::highShelfCoeffs (bq, 48000.0, 8000.0, gain);
        EXPECT_NEAR (toDb (vx::biquadMagnitude (bq, 48000.0, 8000.0)), gain / 2.0, 1e-6);
        EXPECT_NEAR (toDb (vx::biquadMagnitude (bq, 48000.0, 23900.0)), gain, 0.2);
        EXPECT_NEAR (toDb (vx::biquadMagnitude (bq, 48000.0, 200.0)), 0.0, 0.05);
    }
    vx::highPassCoeffs (bq, 48000.0, 100.0, 0.707);
    EXPECT_NEAR (toDb (vx::biquadMagnitude (bq, 48000.0, 100.0)), -3.01, 0.01);
    EXPECT_NEAR (toDb (vx::biquadMagnitude (bq, 48000.0, 25.0)), -24.1, 0.2);   // 12 dB per octave
}

TEST (FxEq, MeasuredBandsHitTheirGainsAtTheirFrequencies)
{
    struct Case { vx::FxSlotValues values; double freq, expectedDb; };
    const Case cases[] = {
        { { 0.0f, 12.0f, 1000.0f, 0.0f, 20.0f }, 1000.0, 12.0 },
        { { 0.0f, -9.0f, 3000.0f, 0.0f, 20.0f }, 3000.0, -9.0 },
        { { 0.0f, 15.0f, 200.0f, 0.0f, 20.0f }, 200.0, 15.0 },
        { { 10.0f, 0.0f, 1000.0f, 0.0f, 20.0f }, 120.0, 5.0 },      // shelf corner: half the gain
        { { -15.0f, 0.0f, 1000.0f, 0.0f, 20.0f }, 20.0, -14.5 },
        { { 0.0f, 0.0f, 1000.0f, 8.0f, 20.0f }, 8000.0, 4.0 },
        { { 0.0f, 0.0f, 1000.0f, -12.0f, 20.0f }, 22000.0, -11.7 },
        { { 0.0f, 0.0f, 1000.0f, 0.0f, 400.0f }, 400.0, -3.0 },     // low cut at its corner
        { { 0.0f, 0.0f, 1000.0f, 0.0f, 400.0f }, 100.0, -24.1 },
    };
    for (const auto& c : cases)
    {
        const auto ir = eqImpulseResponse (c.values);
        EXPECT_NEAR (toDb (responseAt (ir, c.freq)), c.expectedDb, 0.5) << c.freq << " Hz";
    }
}

TEST (FxEq, FlatSettingsPassTheInput)
{
    // The unit's own processing, without the slot frame's dry/wet mix: identity up to float rounding.
    vx::FxUnit unit;
    unit.prepare (kRate, kBlock);
    const auto in = noise (kBlock, 0.5f, 1);
    Signal left = in, right = in;
    vx::processEq (unit, left.data(), right.data(), kBlock, { 0.0f, 0.0f, 1000.0f, 0.0f, 20.0f });
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (left[i], in[i], 1e-6f) << i;
}

TEST (FxEq, LowCutSwitchesOnAbove21Hz)
{
    const auto off = eqImpulseResponse ({ 0.0f, 0.0f, 1000.0f, 0.0f, 21.0f });
    const auto on = eqImpulseResponse ({ 0.0f, 0.0f, 1000.0f, 0.0f, 21.5f });
    EXPECT_NEAR (toDb (responseAt (off, 21.5)), 0.0, 0.05);
    EXPECT_NEAR (toDb (responseAt (on, 21.5)), -3.0, 0.5);
}

TEST (FxEq, BandsStayBelowNyquistAtLowRates)
{
    // 0.45 fs is 4961 Hz at 11025 Hz: the mid band asked for 6000 Hz sits there, and the 8 kHz high shelf, which
    // cannot fit, is left out (a treble boost then changes nothing). At 48000 Hz both work as designed.
    struct Case { double rate; vx::FxSlotValues values; double freq, expectedDb; };
    const Case cases[] = {
        { 11025.0, { 0.0f, 0.0f, 1000.0f, 15.0f, 20.0f }, 4000.0, 0.0 },
        { 11025.0, { 0.0f, 0.0f, 1000.0f, -15.0f, 20.0f }, 5000.0, 0.0 },
        { 11025.0, { 0.0f, 12.0f, 6000.0f, 0.0f, 20.0f }, 0.45 * 11025.0, 12.0 },
        { 8000.0, { 0.0f, 12.0f, 6000.0f, 0.0f, 600.0f }, 3600.0, 12.0 },
        { 16000.0, { 0.0f, 0.0f, 1000.0f, 15.0f, 20.0f }, 7000.0, 0.0 },
        { 22050.0, { 0.0f, 0.0f, 1000.0f, 8.0f, 20.0f }, 8000.0, 4.0 },
    };
    for (const auto& c : cases)
    {
        SlotRig rig;
        rig.rack.prepare (c.rate, kBlock);
        rig.set (vx::kFxEq, c.values);
        rig.run (silence ((int) c.rate));
        Signal impulse = silence (16384);
        impulse[0] = 1.0f;
        const auto ir = rig.run (impulse).left;
        ASSERT_TRUE (allFinite (ir)) << c.rate;
        EXPECT_NEAR (toDb (responseAt (ir, c.freq, c.rate)), c.expectedDb, 0.5) << c.rate << " Hz at " << c.freq;
    }
}

// The AVX2 wavefront over the sections against the SSE2 loop: the same operations in the same order, so the
// same samples bit for bit. Cases: two sections (low cut off, at 16 kHz where the high shelf does not fit),
// three (low cut off), four; blocks of 512, of 509 and of 1 (a block shorter than the wavefront's depth).
TEST (FxEq, KernelPathsAgree)
{
    if (! vx::simd::avx2Supported())
        GTEST_SKIP() << "no AVX2 with FMA on this processor";
    struct Case { vx::FxSlotValues values; double rate; };
    const Case cases[] = { { { 4.0f, -3.0f, 1500.0f, 3.0f, 80.0f }, 48000.0 },      // four sections
                           { { -15.0f, 8.0f, 6000.0f, -12.0f, 20.0f }, 48000.0 },   // three
                           { { 15.0f, -15.0f, 200.0f, 15.0f, 20.0f }, 16000.0 },    // two
                           { { 0.0f, 6.0f, 3000.0f, 0.0f, 600.0f }, 16000.0 } };    // three, low cut on
    const auto left = noise (20000, 0.5f, 61), right = noise (20000, 0.5f, 62);
    for (const auto& c : cases)
        for (int block : { 512, 509, 1 })
        {
            Stereo out[2];
            long kernelSamples = 0;
            for (int path = 0; path < 2; ++path)
            {
                vx::simd::usePath (vx::simd::Path::sse2);
                const auto counting = path == 1 ? std::make_unique<fxtest::ScopedKernelCalls>() : nullptr;
                SlotRig rig;
                rig.rack.prepare (c.rate, 512);
                rig.set (vx::kFxEq, c.values);
                out[path] = rig.run (left, right, block);
                if (path == 1)
                    kernelSamples = fxtest::KernelCalls::eq.samples;
            }
            vx::simd::usePath (vx::simd::startupPath());
            // Equal samples prove nothing by themselves: the AVX2 kernel must have taken the whole input.
            EXPECT_EQ (kernelSamples, (long) left.size()) << "low cut " << c.values[4] << " at " << c.rate << ", block " << block;
            EXPECT_EQ (out[0].left, out[1].left) << "low cut " << c.values[4] << " at " << c.rate << ", block " << block;
            EXPECT_EQ (out[0].right, out[1].right) << "low cut " << c.values[4] << " at " << c.rate << ", block " << block;
        }
}
