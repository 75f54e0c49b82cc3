#include "engine/sources/GrainSourceBuilder.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr double kRate = vx::kGeneratedGrainRate;

double energy (const std::vector<float>& x, int start, int count)
{
    double sum = 0.0;
    for (int i = start; i < start + count; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return sum;
}

// Magnitude spectrum of 65536 samples from `start` (0.73 Hz per bin at 48 kHz), Hann-windowed.
std::vector<float> magnitudeSpectrum (const std::vector<float>& x, int start)
{
    constexpr int order = 16, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> work ((size_t) (2 * size), 0.0f);
    for (int i = 0; i < size; ++i)
        work[(size_t) i] = x[(size_t) (start + i)] * (0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / size));
    fft.performFrequencyOnlyForwardTransform (work.data());
    work.resize (size / 2);
    return work;
}

double binToHz (size_t bin) { return (double) bin * kRate / 65536.0; }

} // namespace

TEST (GrainSources, EverySourceIsThreeNormalisedSecondsAndRepeatsExactly)
{
    std::vector<std::vector<float>> built;
    for (int source = 0; source < vx::kGrainSourceKinds; ++source)
    {
        const auto samples = vx::buildGrainSource (source);
        ASSERT_NE (samples, nullptr);
        ASSERT_EQ (samples->size(), (size_t) vx::kGeneratedGrainLength) << source;

        float peak = 0.0f;
        for (const float s : *samples)
        {
            ASSERT_TRUE (std::isfinite (s)) << source;
            ASSERT_NE (std::fpclassify (s), FP_SUBNORMAL) << source;
            peak = std::max (peak, std::abs (s));
        }
        EXPECT_NEAR (peak, 0.9f, 1.0e-6f) << source;

        // Seeded with the source index + 1234: a second build is identical sample for sample.
        EXPECT_EQ (*samples, *vx::buildGrainSource (source)) << source;
        for (const auto& other : built)
            EXPECT_NE (*samples, other) << source;
        built.push_back (*samples);
    }

    EXPECT_EQ (*vx::buildGrainSource (-2), built.front());
    EXPECT_EQ (*vx::buildGrainSource (5), built.back());
}

// The sung vowel is a 220 Hz voice: the autocorrelation over lags of 150 to 300 Hz peaks at the period of 220 Hz
// (the vibrato moves it by 1.2%, so 2% is allowed).
TEST (GrainSources, VoiceIsPitchedAt220Hz)
{
    const auto x = vx::buildGrainSource (0);
    const int start = 24000, length = 9600;
    int bestLag = 0;
    double best = -1.0;
    for (int lag = (int) (kRate / 300.0); lag <= (int) (kRate / 150.0); ++lag)
    {
        double sum = 0.0;
        for (int i = start; i < start + length; ++i)
            sum += (double) (*x)[(size_t) i] * (*x)[(size_t) (i + lag)];
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }
    EXPECT_NEAR (kRate / bestLag, 220.0, 220.0 * 0.02);
}

// Bells strike every 18000 samples and strings pluck every 24000: at each onset the level jumps, since a new
// strike starts at full level while the earlier ones have decayed. 10 ms windows on either side of the onset.
TEST (GrainSources, StrikesAndPlucksStartOnTheirGrid)
{
    struct Case { int source, spacing, count; };
    const Case cases[] = { { 1, 18000, 8 }, { 2, 24000, 6 } };
    for (const auto& c : cases)
    {
        const auto x = vx::buildGrainSource (c.source);
        for (int k = 1; k < c.count; ++k)
        {
            const int onset = k * c.spacing;
            EXPECT_GT (energy (*x, onset, 480), 1.5 * energy (*x, onset - 480, 480))
                << "source " << c.source << " onset " << k;
        }
    }

    // Strings: the first pluck fades over its two seconds and stops; before the second pluck only it sounds.
    const auto strings = vx::buildGrainSource (2);
    EXPECT_GT (energy (*strings, 0, 2400), 4.0 * energy (*strings, 21600, 2400));
}

TEST (GrainSources, AirAndChoirSitInTheirBands)
{
    // Air: noise band-passed around a centre swept between 400 and 3400 Hz by a constant-Q two-pole filter (6 dB
    // per octave on either side). Its bandwidth grows with the centre, so the power leans to the top of the sweep:
    // the median frequency lies between 400 Hz and 6 kHz (white noise: 12 kHz), and the octave above 12 kHz holds
    // under 10% of the power (white noise: half).
    {
        const auto spectrum = magnitudeSpectrum (*vx::buildGrainSource (3), 0);
        std::vector<double> cumulative (spectrum.size(), 0.0);
        double high = 0.0;
        for (size_t bin = 1; bin < spectrum.size(); ++bin)
        {
            const double power = (double) spectrum[bin] * spectrum[bin];
            cumulative[bin] = cumulative[bin - 1] + power;
            if (binToHz (bin) > 12000.0)
                high += power;
        }
        const double total = cumulative.back();
        const auto median = (size_t) std::distance (cumulative.begin(),
                                                    std::lower_bound (cumulative.begin(), cumulative.end(), 0.5 * total));
        EXPECT_GT (binToHz (median), 400.0);
        EXPECT_LT (binToHz (median), 6000.0);
        EXPECT_LT (high / total, 0.1);
    }

    // Choir: the strongest partial is one of the twelve voices (four chord notes, each at 1 and 1 +- 0.4%);
    // two bins (1.5 Hz) of tolerance for the window's main lobe.
    {
        const auto spectrum = magnitudeSpectrum (*vx::buildGrainSource (4), 24000);
        const auto peak = (size_t) std::distance (spectrum.begin(), std::max_element (spectrum.begin() + 1, spectrum.end()));
        const double hz = binToHz (peak);
        double nearest = 1.0e9;
        for (const double note : { 220.0, 277.18, 329.63, 415.3 })
            for (const double detune : { 0.996, 1.0, 1.004 })
                nearest = std::min (nearest, std::abs (hz - note * detune));
        EXPECT_LT (nearest, 1.5) << hz;
    }
}

TEST (GrainSources, NormalisationScalesToThePeakAndKeepsSilence)
{
    // An offset of 2.5 on { 0.6, -1.5, 1.0 } (itself of mean 1/30): the mean goes, then the peak becomes 0.9.
    std::vector<float> loud { 3.1f, 1.0f, 3.5f };
    vx::normaliseGrainSamples (loud);
    const double centred[] = { 0.6 - 1.0 / 30.0, -1.5 - 1.0 / 30.0, 1.0 - 1.0 / 30.0 };
    for (size_t i = 0; i < loud.size(); ++i)
        EXPECT_NEAR (loud[i], centred[i] * 0.9 / (1.5 + 1.0 / 30.0), 1e-6) << i;
    EXPECT_FLOAT_EQ (loud[1], -0.9f);

    std::vector<float> silent (300, 0.0f);
    vx::normaliseGrainSamples (silent);
    EXPECT_TRUE (std::all_of (silent.begin(), silent.end(), [] (float s) { return s == 0.0f; }));
}
