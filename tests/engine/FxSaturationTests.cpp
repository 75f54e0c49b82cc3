// SATURA: harmonic content against drive, law and bias; silence in, silence out.

#include "support/FxSignals.h"

#include <gtest/gtest.h>

using namespace fxtest;

namespace
{

struct Harmonics
{
    double fundamental = 0.0, odd = 0.0, even = 0.0;
    double thd() const { return std::sqrt (odd * odd + even * even) / fundamental; }
};

// A 1 kHz tone through SATURA; harmonics 2..10 measured on one second after a settling second.
Harmonics measure (vx::FxSlotValues values, float amplitude = 0.5f)
{
    SlotRig rig;
    rig.set (vx::kFxSatura, values);
    rig.settle();
    const auto out = rig.run (sine (96000, 1000.0, amplitude));
    const auto tail = slice (out.left, 48000, 48000);
    Harmonics h;
    h.fundamental = amplitudeAt (tail, 1000.0);
    for (int k = 2; k <= 10; ++k)
    {
        const double a = amplitudeAt (tail, 1000.0 * k);
        (k % 2 == 0 ? h.even : h.odd) = std::hypot (k % 2 == 0 ? h.even : h.odd, a);
    }
    return h;
}

} // namespace

TEST (FxSaturation, HarmonicContentGrowsWithDrive)
{
    for (float law : { 0.0f, 1.0f, 2.0f })
    {
        double previous = -1.0;
        for (float drive : { 0.0f, 6.0f, 12.0f, 24.0f })
        {
            const double thd = measure ({ drive, 0.0f, law, 0.0f, 0.0f }).thd();
            EXPECT_GT (thd, previous) << "law " << law << " drive " << drive;
            previous = thd;
        }
        EXPECT_GT (previous, 0.1) << "law " << law;     // heavy drive: harmonics above -20 dB
    }

    // The hard law is linear below its 0.9 clip level.
    EXPECT_LT (measure ({ 0.0f, 0.0f, 2.0f, 0.0f, 0.0f }).thd(), 1e-4);
    // Folding is strongly non-linear at full drive.
    EXPECT_GT (measure ({ 24.0f, 0.0f, 3.0f, 0.0f, 0.0f }).thd(), measure ({ 0.0f, 0.0f, 3.0f, 0.0f, 0.0f }).thd());
}

TEST (FxSaturation, BiasAddsEvenHarmonics)
{
    for (float law : { 0.0f, 1.0f })
    {
        const auto symmetric = measure ({ 12.0f, 0.0f, law, 0.0f, 0.0f });
        const auto biased = measure ({ 12.0f, 0.0f, law, 1.0f, 0.0f });
        EXPECT_LT (symmetric.even / symmetric.fundamental, 1e-4) << "law " << law;
        EXPECT_GT (biased.even / biased.fundamental, 0.01) << "law " << law;
    }
}

TEST (FxSaturation, OutputLevelAndToneTilt)
{
    // Drive 0 dB on the tube law: tanh(0.05 sin) is nearly linear, so the output level follows SALIDA.
    const double unity = measure ({ 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, 0.05f).fundamental;
    const double minus6 = measure ({ 0.0f, 0.0f, 0.0f, 0.0f, -6.0f }, 0.05f).fundamental;
    EXPECT_NEAR (toDb (unity / 0.05), 0.0, 0.1);
    EXPECT_NEAR (toDb (minus6 / unity), -6.0, 0.05);

    // Tilt +1 doubles the band above 900 Hz and halves the band below it.
    auto levelAt = [] (double freq, float tilt)
    {
        SlotRig rig;
        rig.set (vx::kFxSatura, { 0.0f, tilt, 2.0f, 0.0f, 0.0f });
        rig.settle();
        return amplitudeAt (slice (rig.run (sine (96000, freq, 0.1f)).left, 48000, 48000), freq);
    };
    EXPECT_NEAR (toDb (levelAt (10000.0, 1.0f) / levelAt (10000.0, 0.0f)), 6.0, 0.5);
    EXPECT_NEAR (toDb (levelAt (50.0, 1.0f) / levelAt (50.0, 0.0f)), -6.0, 0.5);
}

TEST (FxSaturation, SilenceStaysSilent)
{
    // Every law removes its value at zero, the fold (law 3, sin (1.3 x + b) - sin (b)) too: a biased slot that
    // is set while nothing plays must not step its output.
    for (float law : { 0.0f, 1.0f, 2.0f, 3.0f })
    {
        SlotRig rig;
        rig.set (vx::kFxSatura, { 24.0f, 0.5f, law, 1.0f, 6.0f });
        const auto out = rig.run (silence (4800));
        EXPECT_EQ (peak (out.left), 0.0f) << "law " << law;
    }
}

// The AVX2 loop against the SSE2 one: noise through each law, in blocks of 512 and in blocks of 509 (whose last
// sample the SSE2 loop finishes). The AVX2 loop runs the DC blocker and the tone split as prefix scans, fuses
// multiply-adds and takes the fold's sine from a polynomial of its own, so the outputs differ by float rounding:
// well within 1e-5 of the peak (the recursions decay, so no difference builds up).
TEST (FxSaturation, KernelPathsAgree)
{
    if (! vx::simd::avx2Supported())
        GTEST_SKIP() << "no AVX2 with FMA on this processor";
    const vx::FxSlotValues cases[] = {
        { 18.0f, 0.3f, 0.0f, 0.5f, -6.0f },     // tube, biased
        { 6.0f, -1.0f, 0.0f, 0.0f, 0.0f },      // tube, dark
        { 24.0f, 1.0f, 1.0f, 1.0f, 6.0f },      // tape, bright, biased
        { 16.0f, 0.3f, 2.0f, 0.0f, -9.0f },     // hard
        { 12.0f, 0.2f, 3.0f, 0.3f, -8.0f },     // fold
        { 24.0f, -0.5f, 3.0f, 1.0f, 0.0f },     // fold, most drive and bias
    };
    const auto left = noise (48000, 0.6f, 11), right = noise (48000, 0.6f, 12);
    for (const auto& values : cases)
        for (int block : { 512, 509 })
        {
            const auto r = comparePaths (vx::kFxSatura, values, left, right, block);
            const auto what = ::testing::Message() << "law " << values[2] << " drive " << values[0] << " block " << block;
            EXPECT_LT (r.worst, 1e-5f * r.peak) << what;
            EXPECT_GT (r.kernelSamples, 0) << what << ": the AVX2 loop did not run";
        }
}
