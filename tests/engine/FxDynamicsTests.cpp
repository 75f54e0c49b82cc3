// COMPRESOR: static curve, attack and release times, make-up gain and the published meter.

#include "engine/fx/FxDynamics.h"
#include "support/FxSignals.h"

#include <gtest/gtest.h>

#include <memory>

using namespace fxtest;

namespace
{

// A 100 Hz square wave: its peak detector level is constant, so the gain settles without ripple.
Signal square (int n, float amplitude)
{
    Signal s ((size_t) n);
    for (int i = 0; i < n; ++i)
        s[(size_t) i] = ((i / 240) % 2 == 0) ? amplitude : -amplitude;
    return s;
}

float dbToGain (double db) { return (float) std::pow (10.0, db / 20.0); }

} // namespace

TEST (FxCompressor, StaticGainFollowsThresholdRatioAndKnee)
{
    struct Case { float threshold, ratio, makeUp; double levelDb, expectedGainDb; };
    const Case cases[] = {
        { -20.0f, 4.0f, 0.0f, -6.0, -10.5 },     // 14 dB over at 4:1
        { -30.0f, 10.0f, 0.0f, -10.0, -18.0 },
        { -10.0f, 2.0f, 0.0f, -20.0, 0.0 },      // below the knee
        { -10.0f, 4.0f, 0.0f, -10.0, -0.5625 },  // at the threshold: inside the 6 dB knee
        { -12.0f, 20.0f, 6.0f, 0.0, 6.0 - 11.4 },
        { -40.0f, 1.0f, 9.0f, -3.0, 9.0 },       // ratio 1: make-up only
    };
    for (const auto& c : cases)
    {
        SlotRig rig;
        rig.set (vx::kFxCompresor, { c.threshold, c.ratio, 5.0f, 50.0f, c.makeUp });
        rig.settle();
        const float amplitude = dbToGain (c.levelDb);
        const auto out = rig.run (square (48000, amplitude));
        EXPECT_NEAR (toDb (std::abs (out.left.back()) / amplitude), c.expectedGainDb, 0.01)
            << "threshold " << c.threshold << " ratio " << c.ratio;
        EXPECT_NEAR (vx::compressorGainDb ((float) c.levelDb - c.threshold, c.ratio), c.expectedGainDb - c.makeUp, 1e-4);
    }
}

TEST (FxCompressor, AttackAndReleaseAreTheGainCurvesTimeConstants)
{
    struct Case { float attackMs, releaseMs; };
    const Case cases[] = { { 10.0f, 150.0f }, { 1.0f, 40.0f }, { 50.0f, 800.0f } };
    for (const auto& c : cases)
    {
        SlotRig rig;
        rig.set (vx::kFxCompresor, { -20.0f, 4.0f, c.attackMs, c.releaseMs, 0.0f });
        rig.settle();
        rig.run (square (24000, 0.01f));                       // -40 dB: no reduction
        const int n = 96000;
        const auto loud = rig.run (square (n, 0.5f));           // -6 dB: 10.5 dB of reduction
        const auto quiet = rig.run (square (n, 0.01f));

        // Time for the gain to cover 1 - 1/e of its way.
        auto timeConstantMs = [] (const Signal& out, float amplitude, double fromDb, double toDbValue)
        {
            const double mark = fromDb + (toDbValue - fromDb) * (1.0 - std::exp (-1.0));
            for (size_t i = 0; i < out.size(); ++i)
            {
                const double g = toDb (std::abs (out[i]) / amplitude);
                if ((toDbValue < fromDb && g <= mark) || (toDbValue > fromDb && g >= mark))
                    return (double) (i + 1) / 48.0;
            }
            return -1.0;
        };
        EXPECT_NEAR (timeConstantMs (loud.left, 0.5f, 0.0, -10.5), c.attackMs, 0.03 * c.attackMs + 0.03);
        EXPECT_NEAR (timeConstantMs (quiet.left, 0.01f, -10.5, 0.0), c.releaseMs, 0.03 * c.releaseMs);
    }
}

TEST (FxCompressor, MeterShowsTheDeepestReductionAndClearsWhenBypassed)
{
    SlotRig rig;
    rig.set (vx::kFxCompresor, { -20.0f, 4.0f, 1.0f, 100.0f, 0.0f });
    rig.run (square (512, 0.01f));
    EXPECT_EQ (rig.rack.getSlotMeter (0), 0.0f);
    rig.run (square (48000, 0.5f));
    EXPECT_NEAR (rig.rack.getSlotMeter (0), 0.75 * (-20.0 - toDb (0.5)), 0.001);

    rig.set (vx::kFxCompresor, { -20.0f, 4.0f, 1.0f, 100.0f, 0.0f }, 1.0f, false);
    rig.run (square (48000, 0.5f));
    EXPECT_EQ (rig.rack.getSlotMeter (0), 0.0f);
}

// The AVX2 loop against the SSE2 one: a level that steps between quiet, over the knee and far over, through each
// timing; blocks of 512 and of 509 (whose last samples the SSE2 loop finishes). The AVX2 loop takes its
// logarithm and exponential from polynomials of its own instead of the library's: the detected level and the
// gain differ by a few float steps, so the outputs agree within 1e-5 of the peak and the meters within 1e-4 dB.
TEST (FxCompressor, KernelPathsAgree)
{
    if (! vx::simd::avx2Supported())
        GTEST_SKIP() << "no AVX2 with FMA on this processor";
    const vx::FxSlotValues settings[] = { { -24.0f, 4.0f, 5.0f, 120.0f, 6.0f },
                                          { -40.0f, 20.0f, 0.1f, 10.0f, 24.0f },    // hardest, fastest
                                          { -6.0f, 1.5f, 100.0f, 1000.0f, 0.0f } }; // gentle, slowest
    Signal left, right;
    for (const float level : { 0.01f, 0.3f, 1.0f, 0.05f, 0.8f })
    {
        const auto l = noise (9600, level, 71), r = noise (9600, 0.5f * level, 72);
        left.insert (left.end(), l.begin(), l.end());
        right.insert (right.end(), r.begin(), r.end());
    }
    for (const auto& values : settings)
        for (int block : { 512, 509 })
        {
            Stereo out[2];
            float meter[2] {};
            long kernelSamples = 0;
            for (int path = 0; path < 2; ++path)
            {
                vx::simd::usePath (vx::simd::Path::sse2);
                const auto counting = path == 1 ? std::make_unique<fxtest::ScopedKernelCalls>() : nullptr;
                SlotRig rig;
                rig.set (vx::kFxCompresor, values);
                out[path] = rig.run (left, right, block);
                meter[path] = rig.rack.getSlotMeter (0);
                if (path == 1)
                    kernelSamples = fxtest::KernelCalls::compress.samples;
            }
            vx::simd::usePath (vx::simd::startupPath());
            float worst = 0.0f, top = 0.0f;
            for (size_t i = 0; i < left.size(); ++i)
            {
                top = std::max ({ top, std::abs (out[0].left[i]), std::abs (out[0].right[i]) });
                worst = std::max ({ worst, std::abs (out[0].left[i] - out[1].left[i]), std::abs (out[0].right[i] - out[1].right[i]) });
            }
            const auto what = ::testing::Message() << "threshold " << values[0] << " ratio " << values[1] << " block " << block;
            EXPECT_LT (worst, 1e-5f * top) << what;
            EXPECT_GT (kernelSamples, 0) << what << ": the AVX2 loop did not run";
            EXPECT_NEAR (meter[0], meter[1], 1e-4f) << what;
            EXPECT_LT (meter[0], -0.5f) << what << ": the compressor did not work";
        }
}
