// Aliasing of the wavetable oscillator alone: partials folded back from above the Nyquist frequency, measured
// against the fundamental on long windowed spectra, over every key and the common sample rates, and with the
// shaping (fold, FM, warp) that widens the spectrum beyond the table's own partials.
#include "EngineTestKit.h"
#include "engine/WavetableOsc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace vxtest;

namespace
{
constexpr size_t kLength = 65536;

struct Shaping
{
    float fold = 0.0f, fm = 0.0f, morph = 0.0f;
};

std::vector<float> renderOscillator (const vx::Wavetable& table, double rate, double frequency, Shaping shaping)
{
    vx::WavetableOsc::Settings s;
    s.frequency = frequency;
    s.sampleRate = rate;
    s.fold = shaping.fold;
    s.fmDepth = shaping.fm;
    s.morph = shaping.morph;
    vx::WavetableOsc osc;
    osc.setup (table, s);
    std::array<double, 8> phases {};
    double fmPhase = 0.0;
    std::vector<float> out (kLength);
    for (size_t start = 0; start < kLength; start += 32)
    {
        float right[32];
        osc.render (phases.data(), fmPhase, 32, out.data() + start, right);
    }
    return out;
}

// Magnitudes under a four-term Blackman-Harris window (side lobes 92 dB down, so -60 dBc is read cleanly).
// spectrum() applies a Hann window of its own, so the samples are given the ratio of the two windows.
std::vector<double> blackmanHarrisSpectrum (const std::vector<float>& x)
{
    std::vector<float> weighted (x.size());
    const double n = (double) x.size();
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = 2.0 * juce::MathConstants<double>::pi * (double) i / n;
        const double blackmanHarris = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        const double hann = 0.5 - 0.5 * std::cos (t);
        weighted[i] = hann > 1.0e-9 ? (float) (x[i] * blackmanHarris / hann) : 0.0f;
    }
    return spectrum (weighted, 0, x.size());
}

struct AliasReading
{
    double worstDbc = -300.0;    // strongest component off the harmonic series, relative to the fundamental
    double fundamental = 0.0;    // its magnitude (0 when the fundamental is above Nyquist)
    double offSeriesPeak = 0.0;  // strongest off-series magnitude
};

AliasReading measureAliases (const std::vector<float>& x, double rate, double frequency)
{
    const auto mag = blackmanHarrisSpectrum (x);
    const double binHz = rate / (double) x.size();
    constexpr double kGuardBins = 8.0;   // the window's main lobe is 4 bins either side
    AliasReading r;
    if (frequency < 0.5 * rate)
    {
        const auto k = (size_t) std::lround (frequency / binHz);
        for (size_t b = k > 3 ? k - 3 : 0; b <= k + 3 && b < mag.size(); ++b)
            r.fundamental = std::max (r.fundamental, mag[b]);
    }
    for (size_t b = (size_t) kGuardBins; b < mag.size(); ++b)
    {
        const double hz = (double) b * binHz;
        const double harmonic = std::round (hz / frequency);
        if (harmonic >= 1.0 && std::abs (hz - harmonic * frequency) < kGuardBins * binHz)
            continue;
        r.offSeriesPeak = std::max (r.offSeriesPeak, mag[b]);
    }
    if (r.fundamental > 0.0)
        r.worstDbc = 20.0 * std::log10 (std::max (r.offSeriesPeak, 1.0e-30) / r.fundamental);
    return r;
}

double keyFrequency (int key) { return 440.0 * std::pow (2.0, (key - 69) / 12.0); }
} // namespace

TEST (WavetableAliasing, NoTablePartialFoldsBackAtAnyKeyOrRate)
{
    const auto table = makeSawTable();
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        double worst = -300.0;
        int worstKey = -1;
        // Keys 0-127 and, with "oct" +3, up to 36 semitones above: fundamentals past Nyquist must be silent.
        for (int key = 0; key <= 127 + 36; ++key)
        {
            const double f = keyFrequency (key);
            // Harmonics closer than the guard cannot be told from aliases; below 16 bins nothing folds anyway.
            if (f < 16.0 * rate / (double) kLength)
                continue;
            const auto x = renderOscillator (*table, rate, f, {});
            if (f >= 0.5 * rate)
            {
                EXPECT_EQ (rms (x), 0.0) << rate << " Hz, key " << key;
                continue;
            }
            const auto r = measureAliases (x, rate, f);
            if (r.fundamental > 0.0 && r.worstDbc > worst)
            {
                worst = r.worstDbc;
                worstKey = key;
            }
        }
        std::printf ("alias, shaping off, %.0f Hz: worst %.1f dBc at key %d\n", rate, worst, worstKey);
        EXPECT_LT (worst, -60.0) << rate << " Hz, key " << worstKey;
    }
}

TEST (WavetableAliasing, FundamentalsAboveNyquistAreSilent)
{
    const auto table = makeSawTable();
    for (const double rate : { 8000.0, 44100.0, 48000.0 })
        for (const double ratio : { 0.5, 0.7, 1.3 })
        {
            const auto x = renderOscillator (*table, rate, ratio * rate, {});
            EXPECT_EQ (rms (x), 0.0) << rate << " Hz at " << ratio << " fs";
        }
}

TEST (WavetableAliasing, ShapingLeavesRoomAt880Hz)
{
    // Worst alias at 880 Hz, 48 kHz. `before` is what this measurement gave when the harmonic budget counted no
    // fold and too little FM and warp, and the warp's kink went uncorrected; each must now be at least 15 dB
    // below it (measured now: fold -94, warp -51, FM -93 dBc).
    struct Case { const char* name; Shaping shaping; double before; };
    const Case cases[] = {
        { "fold 0.5", { 0.5f, 0.0f, 0.0f }, -25.6 },
        { "warp +1", { 0.0f, 0.0f, 1.0f }, -33.1 },
        { "FM 1", { 0.0f, 1.0f, 0.0f }, -19.0 },
    };
    const auto table = makeSawTable();
    for (const auto& c : cases)
    {
        const auto r = measureAliases (renderOscillator (*table, 48000.0, 880.0, c.shaping), 48000.0, 880.0);
        std::printf ("alias, %s at 880 Hz, 48000 Hz: %.1f dBc\n", c.name, r.worstDbc);
        EXPECT_LT (r.worstDbc, c.before - 15.0) << c.name;
    }
}
