#include "engine/sources/WavetableBuilder.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr int kN = vx::Wavetable::kSize;

// Sine amplitude of every harmonic 0..N/2 of one 2048-sample cycle: for x = sum a_i sin(2 pi i n / N) the forward
// transform gives X[i] = -i N a_i / 2, so a_i = -2 Im(X[i]) / N; the cosine part is returned separately.
struct Harmonics
{
    std::vector<float> sine, cosine;
};

Harmonics measureHarmonics (const float* cycle)
{
    static juce::dsp::FFT fft (11);
    std::vector<float> work ((size_t) (2 * kN), 0.0f);
    std::copy (cycle, cycle + kN, work.begin());
    fft.performRealOnlyForwardTransform (work.data());

    Harmonics h;
    for (int k = 0; k <= kN / 2; ++k)
    {
        h.cosine.push_back (2.0f * work[(size_t) (2 * k)] / (float) kN);
        h.sine.push_back (-2.0f * work[(size_t) (2 * k + 1)] / (float) kN);
    }
    return h;
}

float peakOf (const float* cycle)
{
    float peak = 0.0f;
    for (int n = 0; n < kN; ++n)
        peak = std::max (peak, std::abs (cycle[n]));
    return peak;
}

class AllKinds : public ::testing::TestWithParam<int>
{
};

} // namespace

TEST_P (AllKinds, LayoutNormalisationAndGuard)
{
    const auto table = vx::buildWavetable (GetParam());
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (table->kind, GetParam());
    ASSERT_EQ (table->data.size(), (size_t) vx::Wavetable::kTotal);

    for (int f = 0; f < vx::Wavetable::kFrames; ++f)
    {
        // One gain per frame brings level 0 to a 0.9 peak; float rounding of the transform stays far below 1e-5.
        EXPECT_NEAR (peakOf (table->level (f, 0)), 0.9f, 1.0e-5f) << "frame " << f;
        for (int l = 0; l < vx::Wavetable::kLevels; ++l)
        {
            const float* level = table->level (f, l);
            EXPECT_EQ (level[kN], level[0]) << "frame " << f << " level " << l;
            EXPECT_TRUE (std::all_of (level, level + kN + 1, [] (float s) { return std::isfinite (s); }));
            EXPECT_TRUE (std::none_of (level, level + kN + 1, [] (float s) { return std::fpclassify (s) == FP_SUBNORMAL; }));
        }
    }
}

// Every level holds exactly the frame's spectrum up to its harmonic limit and nothing above it; all levels of a
// frame share one gain, and that gain is the one that brings level 0 to the 0.9 peak.
TEST_P (AllKinds, LevelsAreBandLimitedCopiesOfTheSpectrum)
{
    const int kind = GetParam();
    const auto table = vx::buildWavetable (kind);

    for (int f = 0; f < vx::Wavetable::kFrames; ++f)
    {
        const auto spectrum = vx::wavetableSpectrum (kind, f);

        // Gain of the frame: level 0 with the raw spectrum has the peak of the unscaled signal.
        std::vector<float> raw ((size_t) kN, 0.0f);
        for (int n = 0; n < kN; ++n)
        {
            double sum = 0.0;
            for (int i = 1; i <= vx::kWavetableHarmonics; ++i)
                sum += spectrum[(size_t) i] * std::sin (2.0 * juce::MathConstants<double>::pi * i * n / kN);
            raw[(size_t) n] = (float) sum;
        }
        const float gain = 0.9f / std::max (1.0e-6f, peakOf (raw.data()));

        for (int l = 0; l < vx::Wavetable::kLevels; ++l)
        {
            const int limit = vx::kWavetableHarmonics >> l;
            const auto h = measureHarmonics (table->level (f, l));

            // Single-precision transforms leave residues near 1e-6 of full scale; 2e-5 is a tenth of what one
            // quantisation step of a 16-bit converter would be and far below any real partial of these spectra.
            constexpr float tolerance = 2.0e-5f;
            EXPECT_NEAR (h.sine[0], 0.0f, tolerance);
            EXPECT_NEAR (h.cosine[0], 0.0f, tolerance);
            for (int i = 1; i <= kN / 2; ++i)
            {
                const float expected = i <= limit ? gain * spectrum[(size_t) i] : 0.0f;
                ASSERT_NEAR (h.sine[(size_t) i], expected, tolerance + 1.0e-4f * std::abs (expected))
                    << "kind " << kind << " frame " << f << " level " << l << " harmonic " << i;
                ASSERT_NEAR (h.cosine[(size_t) i], 0.0f, tolerance)
                    << "kind " << kind << " frame " << f << " level " << l << " harmonic " << i;
            }
        }
    }
}

// Neighbouring frames differ by far less than the table's whole morph range, so sweeping "w_pos" glides rather
// than jumps: the largest step between adjacent frames must stay below half of the largest distance between
// any frame and frame 0, and below 0.3 rms (a full-scale sine at the 0.9 peak has 0.64 rms).
TEST_P (AllKinds, FramesMorphContinuously)
{
    const auto table = vx::buildWavetable (GetParam());
    const auto rmsDifference = [&table] (int a, int b)
    {
        double sum = 0.0;
        for (int n = 0; n < kN; ++n)
        {
            const double d = table->level (a, 0)[n] - table->level (b, 0)[n];
            sum += d * d;
        }
        return std::sqrt (sum / kN);
    };

    double largestStep = 0.0, range = 0.0;
    for (int f = 0; f + 1 < vx::Wavetable::kFrames; ++f)
    {
        largestStep = std::max (largestStep, rmsDifference (f, f + 1));
        range = std::max (range, rmsDifference (0, f + 1));
    }
    EXPECT_LT (largestStep, 0.3) << "kind " << GetParam();
    EXPECT_LT (largestStep, 0.5 * range) << "kind " << GetParam();
}

INSTANTIATE_TEST_SUITE_P (Wavetable, AllKinds, ::testing::Range (0, vx::kWavetableKinds));

TEST (Wavetable, RecipeLandmarks)
{
    const auto analog = vx::buildWavetable (1);

    // Frame 0 of "ANALÓGICA" is a pure sine.
    const float* sine = analog->level (0, 0);
    for (int n = 0; n < kN; ++n)
        ASSERT_NEAR (sine[n], 0.9f * std::sin (2.0f * juce::MathConstants<float>::pi * (float) n / kN), 1.0e-5f);

    struct Case { int kind, frame, harmonic; float ratioToFirst; };
    const Case cases[] = {
        { 1, 31, 2, 0.0f },           // the square: odd harmonics 0.8 / i only
        { 1, 31, 3, 1.0f / 3.0f },
        { 1, 31, 9, 1.0f / 9.0f },
        { 1, 10, 3, -1.0f / 9.0f },   // m = 0.968, almost the triangle: -1/9 at i = 3, +1/25 at i = 5
        { 1, 10, 5, 1.0f / 25.0f },
        { 4, 0, 2, 0.0f },            // a 50% pulse: 1, 0, -1/3, 0, 1/5
        { 4, 0, 3, -1.0f / 3.0f },
        { 4, 0, 5, 1.0f / 5.0f },
        { 7, 0, 5, 0.0f },            // organ harmonics only at the drawbar numbers
        { 7, 0, 3, 0.6f },
    };
    for (const auto& c : cases)
    {
        const auto h = measureHarmonics (vx::buildWavetable (c.kind)->level (c.frame, 0));
        // Frame 10 of the morph still holds 3% of the sine, hence the looser bound for the near-triangle rows.
        const float tolerance = c.frame == 10 ? 0.02f : 1.0e-4f;
        EXPECT_NEAR (h.sine[(size_t) c.harmonic] / h.sine[1], c.ratioToFirst, tolerance)
            << "kind " << c.kind << " frame " << c.frame << " harmonic " << c.harmonic;
    }

    // Level 8 keeps only the first two harmonics.
    const auto level8 = measureHarmonics (vx::buildWavetable (0)->level (16, 8));
    EXPECT_GT (std::abs (level8.sine[1]), 0.1f);
    for (int i = 3; i <= kN / 2; ++i)
        ASSERT_NEAR (level8.sine[(size_t) i], 0.0f, 2.0e-5f) << i;
}

TEST (Wavetable, KindsAreClampedAndBuildsRepeatExactly)
{
    struct Case { int requested, built; };
    const Case cases[] = { { -3, 0 }, { 0, 0 }, { 7, 7 }, { 99, 7 } };
    for (const auto& c : cases)
    {
        const auto table = vx::buildWavetable (c.requested);
        EXPECT_EQ (table->kind, c.built);
        EXPECT_EQ (table->data, vx::buildWavetable (c.built)->data) << c.requested;
    }

    // The hashed "DIGITAL" spectra are fixed: two builds agree sample for sample, and differ from other kinds.
    EXPECT_EQ (vx::buildWavetable (5)->data, vx::buildWavetable (5)->data);
    EXPECT_NE (vx::buildWavetable (5)->data, vx::buildWavetable (3)->data);
}
