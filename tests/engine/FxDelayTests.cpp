// ECO: delay time at tempo, exact landing after a tempo glide, ping-pong alternation, repeats.

#include "engine/fx/FxDelay.h"
#include "support/FxSignals.h"

#include <gtest/gtest.h>

using namespace fxtest;

namespace
{

constexpr float kImpulse = 0.1f;

// Centre of mass of |x| in [from, to): a fractional delay splits an impulse over two samples.
double centroid (const Signal& s, int from, int to)
{
    double weighted = 0.0, total = 0.0;
    for (int i = from; i < to; ++i)
    {
        weighted += i * (double) std::abs (s[(size_t) i]);
        total += std::abs (s[(size_t) i]);
    }
    return total > 0.0 ? weighted / total : -1.0;
}

double energy (const Signal& s, int from, int to)
{
    double e = 0.0;
    for (int i = std::max (from, 0); i < std::min (to, (int) s.size()); ++i)
        e += (double) s[(size_t) i] * s[(size_t) i];
    return e;
}

} // namespace

TEST (FxDelay, DelayTimeFollowsTheNoteValueAtTempo)
{
    struct Case { float choice; double bpm, expectedMs; };
    const Case cases[] = {
        { 2.0f, 120.0, 250.0 },     // 1/8 at 120 bpm
        { 5.0f, 120.0, 500.0 },     // 1/4
        { 1.0f, 120.0, 500.0 / 3.0 },   // 1/8 triplet
        { 3.0f, 100.0, 450.0 },     // dotted 1/8
        { 0.0f, 140.0, 60000.0 / 140.0 / 4.0 },
        { 8.0f, 30.0, 4000.0 },     // 8 s capped to 4 s
        { 8.0f, 10.0, 4000.0 },     // below 30 bpm counts as 30
        { 12.0f, 240.0, 1000.0 },   // choice clamped to 1/1
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (vx::echoTargetSamples (c.choice, c.bpm, kRate), c.expectedMs * 48.0, 1e-6);

        SlotRig rig;
        rig.bpm = c.bpm;
        rig.set (vx::kFxEco, { c.choice, 0.0f, 0.0f, 0.0f, 0.0f });
        rig.settle();
        const int expected = (int) std::lround (c.expectedMs * 48.0);
        Signal in = silence (expected + 1000);
        in[0] = kImpulse;
        const auto out = rig.run (in);
        EXPECT_NEAR (centroid (out.left, expected - 200, expected + 200), c.expectedMs * 48.0, 0.01)
            << "choice " << c.choice << " bpm " << c.bpm;
    }
}

TEST (FxDelay, TempoGlideLandsExactlyOnTheNewTime)
{
    SlotRig rig;
    rig.set (vx::kFxEco, { 2.0f, 0.0f, 0.0f, 0.0f, 0.0f });
    rig.settle();
    rig.bpm = 97.0;     // 1/8 at 97 bpm: 14845.36... samples
    rig.run (silence (2 * 48000));
    const double target = 0.5 * 60.0 / 97.0 * kRate;
    EXPECT_EQ (rig.rack.getUnit (0).delayTime, target);

    rig.bpm = 100.0;    // a whole number of samples: the echo must be a single sample
    rig.run (silence (2 * 48000));
    Signal in = silence (16000);
    in[0] = kImpulse;
    const auto out = rig.run (in);
    EXPECT_NEAR (out.left[14400], std::tanh (kImpulse), 1e-6f);
    EXPECT_LT (std::abs (out.left[14399]), 1e-6f);
    EXPECT_LT (std::abs (out.left[14401]), 1e-6f);
}

TEST (FxDelay, PingPongAlternatesSidesPlainDelayDoesNot)
{
    const int period = 12000;
    for (float pingPong : { 1.0f, 0.0f })
    {
        SlotRig rig;
        rig.set (vx::kFxEco, { 2.0f, 0.8f, pingPong, 0.0f, 1.0f });
        rig.settle();
        Signal in = silence (5 * period + 100);
        in[0] = kImpulse;
        const auto out = rig.run (in);
        for (int k = 1; k <= 4; ++k)
        {
            const double l = energy (out.left, k * period - 50, k * period + 50);
            const double r = energy (out.right, k * period - 50, k * period + 50);
            if (pingPong > 0.5f)
            {
                // Width 1.3 leaks a little of one side into the other (side gain (1 - 1.3) / 2).
                if (k % 2 == 1)
                    EXPECT_GT (l, 30.0 * r) << "echo " << k;
                else
                    EXPECT_GT (r, 30.0 * l) << "echo " << k;
            }
            else
            {
                EXPECT_NEAR (l, r, 1e-12) << "echo " << k;
                EXPECT_GT (l, 1e-6) << "echo " << k;
            }
        }
    }
}

TEST (FxDelay, RepeatsDecayByTheFeedbackAndTheToneShapesThem)
{
    SlotRig rig;
    rig.set (vx::kFxEco, { 0.0f, 0.5f, 0.0f, 0.0f, 0.0f });   // 1/16 = 6000 samples, 20 Hz high-pass
    rig.settle();
    Signal in = silence (20000);
    in[0] = 0.01f;
    const auto out = rig.run (in);
    const double first = std::sqrt (energy (out.left, 5990, 6100));
    const double second = std::sqrt (energy (out.left, 11990, 12100));
    EXPECT_NEAR (second / first, 0.5, 0.02);

    // Full low-pass tone (1.5 kHz in the feedback): the third repeat has passed the filter twice, the first not.
    SlotRig dark;
    dark.set (vx::kFxEco, { 0.0f, 0.9f, 0.0f, -1.0f, 0.0f });
    dark.settle();
    const auto echoes = dark.run (in);
    const auto repeat1 = slice (echoes.left, 5900, 2000);
    const auto repeat3 = slice (echoes.left, 17900, 2000);
    const double tilt1 = responseAt (repeat1, 12000.0) / responseAt (repeat1, 300.0);
    const double tilt3 = responseAt (repeat3, 12000.0) / responseAt (repeat3, 300.0);
    EXPECT_NEAR (tilt1, 1.0, 0.01);
    EXPECT_LT (tilt3, 0.05);
}

// The AVX2 settled loop against the SSE2 loops: 7 s of noise then 2 s of silence (the repeats ringing on), from
// cleared lines, so the first 5.5 s read lines not yet written round. Blocks of 512 and of 509 (whose last
// samples the SSE2 loop finishes). The paths differ by the rounding of fused multiply-adds and of the scans of
// the tone filter and DC blocker; the repeats carry those differences round the loop, where the saturation and
// the feedback below 1 keep them from growing: within 1e-5 of the peak. A tap younger than four samples (a
// sixteenth at an absurd tempo) stays on the SSE2 loop: bit for bit equal.
TEST (FxDelay, KernelPathsAgree)
{
    if (! vx::simd::avx2Supported())
        GTEST_SKIP() << "no AVX2 with FMA on this processor";
    struct Case { vx::FxSlotValues values; double bpm; bool vectorised; };
    const Case cases[] = {
        { { 3.0f, 0.7f, 0.8f, -0.3f, 1.0f }, 120.0, true },     // dotted eighth, ping-pong, dark
        { { 0.0f, 0.95f, 0.0f, 0.8f, 0.3f }, 180.0, true },     // sixteenth, most repeats, bright
        { { 8.0f, 0.5f, 1.0f, 0.0f, 0.0f }, 90.0, true },       // whole note, full ping-pong, narrow
        { { 0.0f, 0.5f, 0.5f, 0.0f, 1.0f }, 1.0e6, false },     // a tap one sample old
    };
    auto left = noise (7 * 48000, 0.5f, 21), right = noise (7 * 48000, 0.5f, 22);
    left.resize (9 * 48000, 0.0f);
    right.resize (9 * 48000, 0.0f);
    for (const auto& c : cases)
        for (int block : { 512, 509 })
        {
            const auto r = comparePaths (vx::kFxEco, c.values, left, right, block, 0, c.bpm);
            const auto what = ::testing::Message() << "time " << c.values[0] << " at " << c.bpm << " bpm, block " << block;
            if (c.vectorised)
            {
                EXPECT_LT (r.worst, 1e-5f * r.peak) << what;
                EXPECT_GT (r.kernelSamples, 0) << what << ": the AVX2 loop did not run";
            }
            else
            {
                EXPECT_EQ (r.worst, 0.0f) << what;
                EXPECT_EQ (r.kernelSamples, 0) << what << ": a tap this young stays on the SSE2 loop";
            }
        }
}
