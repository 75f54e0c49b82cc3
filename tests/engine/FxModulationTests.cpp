// CHORUS and FLANGER: the swept delay measured from an impulse train (depth and rate); voice layout.

#include "support/FxSignals.h"

#include <gtest/gtest.h>

#include <complex>

using namespace fxtest;

namespace
{

struct DelayCurve
{
    std::vector<double> time, delay;   // arrival time and delay of each impulse, in samples
};

// Sends an impulse every `spacing` samples through a settled wet-only slot and locates each arrival by its
// centre of mass: the swept delay sampled along the sweep.
DelayCurve sweptDelay (int kind, vx::FxSlotValues values, int spacing, double seconds, bool rightChannel = false)
{
    SlotRig rig;
    rig.set (kind, values);
    rig.settle();
    const int n = (int) (seconds * kRate);
    Signal in = silence (n);
    for (int i = 0; i < n; i += spacing)
        in[(size_t) i] = 0.01f;
    const auto out = rig.run (in);
    const auto& s = rightChannel ? out.right : out.left;

    DelayCurve curve;
    for (int t0 = 0; t0 + spacing <= n; t0 += spacing)
    {
        double weighted = 0.0, total = 0.0;
        for (int i = t0 + 1; i < t0 + spacing; ++i)
        {
            weighted += i * (double) std::abs (s[(size_t) i]);
            total += std::abs (s[(size_t) i]);
        }
        if (total > 0.0)
        {
            curve.time.push_back (weighted / total);
            curve.delay.push_back (weighted / total - t0);
        }
    }
    return curve;
}

double range (const std::vector<double>& v)
{
    const auto [lo, hi] = std::minmax_element (v.begin(), v.end());
    return *hi - *lo;
}

double sweepRate (const DelayCurve& c) { return crossingRate (c.time, c.delay); }

} // namespace

TEST (FxChorus, SweepDepthAndRateFollowTheControls)
{
    struct Case { float rate, depth, delayMs; };
    const Case cases[] = { { 1.0f, 1.0f, 12.0f }, { 0.5f, 0.5f, 20.0f }, { 3.0f, 0.3f, 8.0f } };
    for (const auto& c : cases)
    {
        // One voice, width 0: the voice reads the left line and sits in the centre.
        const auto curve = sweptDelay (vx::kFxChorus, { c.rate, c.depth, 0.0f, c.delayMs, 0.0f }, 1200, 5.0);
        const double base = c.delayMs * 48.0;
        const double expectedSwing = 2.0 * 0.45 * c.depth * base;
        // The curve is sampled every 25 ms: at 3 Hz that misses the peaks by up to 1 - cos(pi x 0.075).
        EXPECT_NEAR (range (curve.delay), expectedSwing, 0.03 * expectedSwing) << "rate " << c.rate;
        EXPECT_NEAR (sweepRate (curve), c.rate, 0.03 * c.rate) << "rate " << c.rate;
        double mean = 0.0;
        for (auto d : curve.delay)
            mean += d;
        EXPECT_NEAR (mean / (double) curve.delay.size(), base, 0.05 * base) << "rate " << c.rate;
    }
}

TEST (FxChorus, OneVoiceIsCentredAtEightTenths)
{
    SlotRig rig;
    // Depth 0: a swept delay would stretch the impulse (Doppler) and change its sum.
    rig.set (vx::kFxChorus, { 0.6f, 0.0f, 0.0f, 12.0f, 1.0f });
    rig.settle();
    Signal in = silence (2000);
    in[0] = 1.0f;
    const auto out = rig.run (in, silence (2000));   // the right line is never read by a single voice
    double sum = 0.0;
    for (size_t i = 1; i < out.left.size(); ++i)
        sum += out.left[i];
    EXPECT_NEAR (sum, 0.8, 1e-5);
    // Sample 0 holds the settled fade's dry remainder, which differs between the sides.
    EXPECT_EQ (slice (out.left, 1, 1999), slice (out.right, 1, 1999));
}

TEST (FxChorus, VoicesSpreadAcrossTheWidth)
{
    // Two voices at full width: voice 0 reads the left line and is panned hard left, voice 1 reads the right
    // line and is panned hard right. At width 0 both voices sit in the centre.
    for (float width : { 1.0f, 0.0f })
    {
        SlotRig rig;
        rig.set (vx::kFxChorus, { 0.6f, 0.5f, 1.0f, 12.0f, width });
        rig.settle();
        const auto out = rig.run (noise (24000, 0.3f, 1), silence (24000));
        EXPECT_GT (rms (out.left, 2000, 20000), 0.05);
        // Allowance: the settled fade's dry remainder (about -84 dB of the input) exists on the left only.
        if (width > 0.5f)
            EXPECT_LT (rms (out.right, 2000, 20000), 1e-4);
        else
            for (size_t i = 0; i < out.left.size(); ++i)
                ASSERT_NEAR (out.left[i], out.right[i], 1e-4f) << i;
    }
}

TEST (FxFlanger, SweepDepthAndRateFollowTheControls)
{
    struct Case { float rate, depth, rangeMs; };
    const Case cases[] = { { 0.5f, 1.0f, 8.0f }, { 2.0f, 0.5f, 4.0f } };
    for (const auto& c : cases)
    {
        const auto curve = sweptDelay (vx::kFxFlanger, { c.rate, c.depth, 0.0f, c.rangeMs, 0.0f }, 600, 5.0);
        const double range0 = c.rangeMs * 48.0;
        const double expectedSwing = 0.95 * c.depth * range0;
        EXPECT_NEAR (range (curve.delay), expectedSwing, 0.03 * expectedSwing) << "rate " << c.rate;
        EXPECT_NEAR (sweepRate (curve), c.rate, 0.03 * c.rate) << "rate " << c.rate;
        // Longest delay: the full range plus the 0.05 ms minimum.
        EXPECT_NEAR (*std::max_element (curve.delay.begin(), curve.delay.end()), range0 + 2.4, 1.0) << "rate " << c.rate;
    }
}

TEST (FxFlanger, WidthShiftsTheRightSweepByAQuarterCycle)
{
    const vx::FxSlotValues values { 1.0f, 1.0f, 0.0f, 8.0f, 1.0f };
    const auto left = sweptDelay (vx::kFxFlanger, values, 600, 3.0);
    const auto right = sweptDelay (vx::kFxFlanger, values, 600, 3.0, true);
    // Delay minima (sine maxima) of the right channel come a quarter period (12000 samples) earlier.
    auto firstMinimumAfter = [] (const DelayCurve& c, double from)
    {
        size_t best = 0;
        for (size_t i = 0; i < c.time.size(); ++i)
            if (c.time[i] > from && c.time[i] < from + kRate && (best == 0 || c.delay[i] < c.delay[best]))
                best = i;
        return c.time[best];
    };
    const double tl = firstMinimumAfter (left, kRate);
    const double tr = firstMinimumAfter (right, tl - 0.75 * kRate);
    EXPECT_NEAR (tl - tr, 12000.0, 700.0);
}

namespace
{

// Impulse response of a static phaser (depth 0) mixed half and half with the dry signal.
Signal phaserNotchResponse (float stagesChoice, float centre)
{
    return slotImpulseResponse (vx::kFxPhaser, { 0.4f, 0.0f, 0.0f, stagesChoice, centre }, 16384, 0.5f).left;
}

} // namespace

TEST (FxPhaser, StagesGiveHalfAsManyNotches)
{
    struct Case { float choice; int stages; };
    const Case cases[] = { { 0.0f, 4 }, { 1.0f, 6 }, { 2.0f, 8 }, { 3.0f, 12 } };
    for (const auto& c : cases)
    {
        const auto ir = phaserNotchResponse (c.choice, 800.0f);
        // Local minima deeper than -20 dB on a log grid from 20 Hz to 20 kHz.
        const int points = 3000;
        std::vector<double> mag ((size_t) points);
        for (int i = 0; i < points; ++i)
            mag[(size_t) i] = toDb (responseAt (ir, 20.0 * std::pow (1000.0, (double) i / (points - 1))));
        int notches = 0;
        for (int i = 1; i + 1 < points; ++i)
            if (mag[(size_t) i] < -20.0 && mag[(size_t) i] <= mag[(size_t) i - 1] && mag[(size_t) i] < mag[(size_t) i + 1])
                ++notches;
        EXPECT_EQ (notches, c.stages / 2) << c.stages << " stages";
        // Between the notches the two paths add up to +6 dB.
        EXPECT_NEAR (*std::max_element (mag.begin(), mag.end()), 6.02, 0.1) << c.stages << " stages";
    }
}

TEST (FxPhaser, SweepFollowsTheRate)
{
    // The all-passed tone's phase is a monotonic function of the swept break frequency, so it rises and falls
    // once per cycle of the sweep.
    for (float rate : { 0.5f, 2.0f })
    {
        SlotRig rig;
        rig.set (vx::kFxPhaser, { rate, 1.0f, 0.0f, 0.0f, 800.0f });
        rig.settle();
        const int n = 6 * 48000, window = 480;
        const auto in = sine (n, 1000.0, 0.3f);
        const auto out = rig.run (in).left;
        std::vector<double> times, phase;
        double previous = 0.0, unwrapped = 0.0;
        for (int start = 0; start + window <= n; start += window)
        {
            std::complex<double> a {}, b {};
            for (int i = start; i < start + window; ++i)
            {
                const auto e = std::polar (1.0, -juce::MathConstants<double>::twoPi * 1000.0 * i / kRate);
                a += (double) out[(size_t) i] * e;
                b += (double) in[(size_t) i] * e;
            }
            const double ph = std::arg (a / b);
            double step = ph - previous;
            while (step > juce::MathConstants<double>::pi) step -= juce::MathConstants<double>::twoPi;
            while (step < -juce::MathConstants<double>::pi) step += juce::MathConstants<double>::twoPi;
            unwrapped += step;
            previous = ph;
            times.push_back (start + window / 2);
            phase.push_back (unwrapped);
        }
        EXPECT_NEAR (crossingRate (times, phase), rate, 0.03 * rate) << "rate " << rate;
    }
}

TEST (FxPhaser, FeedbackDeepensTheResponse)
{
    // With feedback the all-pass chain resonates: the peaks between notches rise above +6 dB.
    SlotRig rig;
    rig.set (vx::kFxPhaser, { 0.4f, 0.0f, 0.9f, 1.0f, 800.0f }, 0.5f);
    rig.settle();
    Signal impulse = silence (16384);
    impulse[0] = 0.01f;
    const auto ir = rig.run (impulse).left;
    double best = 0.0;
    for (int i = 0; i < 2000; ++i)
        best = std::max (best, responseAt (ir, 20.0 * std::pow (1000.0, i / 1999.0)) / 0.01);
    EXPECT_GT (toDb (best), 9.0);
}

// The AVX2 chorus loop against the SSE2 one: 7 s of noise from cleared lines (the first 5.5 s read lines not yet
// written round), one to four voices, shortest and longest base delays, fastest sweep; blocks of 512, of 509
// (whose last samples the SSE2 loop finishes) and of 7 (all on the SSE2 loop: bit for bit equal). The paths
// differ by the rounding of the rotors (one per sample of a step, turned eight steps at a time) and of fused
// multiply-adds: a sweep differing by 1e-15 moves a tap by 1e-12 samples, so the outputs agree within 1e-5 of
// the peak.
TEST (FxChorus, KernelPathsAgree)
{
    if (! vx::simd::avx2Supported())
        GTEST_SKIP() << "no AVX2 with FMA on this processor";
    const vx::FxSlotValues settings[] = { { 0.6f, 0.7f, 3.0f, 18.0f, 1.0f },     // four voices
                                          { 5.0f, 1.0f, 2.0f, 5.0f, 0.5f },      // three, shortest, fastest
                                          { 0.05f, 1.0f, 1.0f, 30.0f, 0.0f },    // two, longest, slowest
                                          { 1.0f, 0.5f, 0.0f, 12.0f, 1.0f } };   // one
    const auto left = noise (7 * 48000, 0.5f, 31), right = noise (7 * 48000, 0.5f, 32);
    for (const auto& values : settings)
        for (int block : { 512, 509, 7 })
        {
            const auto r = comparePaths (vx::kFxChorus, values, left, right, block);
            const auto what = ::testing::Message() << "voices " << values[2] + 1 << " delay " << values[3] << " block " << block;
            if (block >= 8)
            {
                EXPECT_LT (r.worst, 1e-5f * r.peak) << what;
                EXPECT_GT (r.kernelSamples, 0) << what << ": the AVX2 loop did not run";
            }
            else
            {
                EXPECT_EQ (r.worst, 0.0f) << what;
                EXPECT_EQ (r.kernelSamples, 0) << what << ": a block shorter than a step stays on the SSE2 loop";
            }
        }
}

// The AVX2 flanger loop against the SSE2 one, as for the chorus, with the feedback carrying the differences round
// the loop (the tanh and a feedback below 1 keep them from growing). A sweep down to under four samples hands the
// rest of each such block to the SSE2 loop; the paths still agree within 1e-5 of the peak.
TEST (FxFlanger, KernelPathsAgree)
{
    if (! vx::simd::avx2Supported())
        GTEST_SKIP() << "no AVX2 with FMA on this processor";
    const vx::FxSlotValues settings[] = { { 0.3f, 0.8f, 0.8f, 4.0f, 1.0f },       // wide sweep, strong feedback
                                          { 5.0f, 1.0f, -0.95f, 0.5f, 0.5f },     // shortest, fastest, negative
                                          { 0.02f, 0.5f, 0.5f, 8.0f, 0.0f } };    // longest, slowest
    const auto left = noise (7 * 48000, 0.5f, 41), right = noise (7 * 48000, 0.5f, 42);
    for (const auto& values : settings)
        for (int block : { 512, 509 })
        {
            const auto r = comparePaths (vx::kFxFlanger, values, left, right, block);
            const auto what = ::testing::Message() << "range " << values[3] << " feedback " << values[2] << " block " << block;
            EXPECT_LT (r.worst, 1e-5f * r.peak) << what;
            EXPECT_GT (r.kernelSamples, 0) << what << ": the AVX2 loop did not run";
        }
}

// The AVX2 phaser loop against the SSE2 one: each stage count, the strongest feedback, sweeps slow and fast,
// blocks of 512 and of 509 (the last run of the sweep shorter). The paths differ by fused multiply-adds and the
// tanh's evaluation order; the feedback below 1 and the tanh keep the differences from growing: within 1e-5 of
// the peak.
TEST (FxPhaser, KernelPathsAgree)
{
    if (! vx::simd::avx2Supported())
        GTEST_SKIP() << "no AVX2 with FMA on this processor";
    const vx::FxSlotValues settings[] = { { 0.4f, 0.9f, 0.6f, 3.0f, 800.0f },     // twelve stages
                                          { 8.0f, 1.0f, 0.9f, 0.0f, 4000.0f },    // four, fastest, into the clamp
                                          { 0.02f, 0.5f, 0.0f, 1.0f, 200.0f },    // six, no feedback
                                          { 3.5f, 0.7f, 0.9f, 2.0f, 1500.0f } };  // eight
    const auto left = noise (3 * 48000, 0.5f, 51), right = noise (3 * 48000, 0.5f, 52);
    for (const auto& values : settings)
        for (int block : { 512, 509 })
        {
            const auto r = comparePaths (vx::kFxPhaser, values, left, right, block);
            const auto what = ::testing::Message() << "stages choice " << values[3] << " feedback " << values[2] << " block " << block;
            EXPECT_LT (r.worst, 1e-5f * r.peak) << what;
            EXPECT_GT (r.kernelSamples, 0) << what << ": the AVX2 loop did not run";
        }
}
