/*
 * Filters a stereo block in place with two integrators per channel and gives the same filter's
 * response in closed form. processFilter sweeps the cutoff and hands it to filterCoefficients; its
 * sample loop and filterResponse each spell out the three output mixes, so a change to one must be
 * made in the other. Phase and integrator memories stay in the FxUnit between blocks.
 */
#include "engine/fx/FxFilter.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{
    // Cycle length in beats of the LFO choices; index 0 is off.
    constexpr double kLfoBeats[] = { 0.0, 4.0, 2.0, 1.0, 0.5, 0.25 };
    constexpr int kLfoChoices = static_cast<int> (sizeof (kLfoBeats) / sizeof (kLfoBeats[0]));
    constexpr int kCoeffInterval = 16;
    constexpr float kSweepOctaves = 3.0f;
    constexpr float kMinHz = 20.0f;

    enum Response { kLowPass = 0, kHighPass = 1 };
}

FilterCoefficients filterCoefficients (float cutoffHz, float resonance, double sampleRate) noexcept
{
    const auto rateF = static_cast<float> (sampleRate);
    // The upper clamp keeps fc below half the rate, where the tangent would run to infinity; a
    // sweep can ask for more.
    const float fc = cutoffHz < kMinHz ? kMinHz : std::min (dsp::highestCutoff (rateF), cutoffHz);
    FilterCoefficients c;
    c.k = 2.0f - 2.0f * 0.97f * resonance;
    c.g = std::tan (dsp::kPiF * fc / rateF);
    c.a1 = 1.0f / (1.0f + c.g * (c.g + c.k));
    c.a2 = c.g * c.a1;
    c.a3 = c.g * c.a2;
    return c;
}

std::complex<double> filterResponse (int response, const FilterCoefficients& coefficients, double frequency,
                                     double sampleRate) noexcept
{
    // On the unit circle (z - 1) / (z + 1) = j tan (pi f / rate), so the prototype sees s / wc = j r.
    const double r = std::tan (dsp::kPi * frequency / sampleRate) / coefficients.g;
    const double k = coefficients.k;
    const std::complex<double> d (1.0 - r * r, k * r);
    if (response == kLowPass)
        return 1.0 / d;
    if (response == kHighPass)
        return -r * r / d;
    return std::complex<double> (0.0, k * r) / d;
}

void processFilter (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p, double bpm) noexcept
{
    const double rate = unit.sampleRate;
    const int lfoIndex = std::clamp (static_cast<int> (p[3]), 0, kLfoChoices - 1);
    // Cycles per sample: choice 3 (one beat) at 120 bpm and 48 kHz gives 2 / 48000. Choice 0 skips
    // the division because its table entry is 0.
    const double increment = lfoIndex == 0 ? 0.0 : (bpm / 60.0) / kLfoBeats[lfoIndex] / rate;
    const int response = static_cast<int> (p[0]);
    const float cutoff = p[1];
    const float sweep = kSweepOctaves * p[4];

    double phase = unit.modPhase;
    FilterCoefficients coefficients;
    float* channels[2] = { left, right };
    for (int i = 0; i < n; ++i)
    {
        phase += increment;
        if (phase > 1.0)
            phase -= 1.0;

        // i restarts at 0 in each block, so the coefficients are set before the first sample uses
        // them.
        if (i % kCoeffInterval == 0)
        {
            const float lfo = lfoIndex == 0 ? 0.0f : static_cast<float> (std::sin (dsp::kTwoPi * phase));
            coefficients = filterCoefficients (cutoff * std::exp2 (sweep * lfo), p[2], rate);
        }
        const float k = coefficients.k, a1 = coefficients.a1, a2 = coefficients.a2, a3 = coefficients.a3;

        for (int c = 0; c < 2; ++c)
        {
            const float x = channels[c][i];
            float& ic1 = unit.svfIc1[c];
            float& ic2 = unit.svfIc2[c];
            const float d = x - ic2;
            const float band = a1 * ic1 + a2 * d;
            const float low = ic2 + a2 * ic1 + a3 * d;
            // Both outputs must be computed from the old memories before either is updated.
            ic1 = 2.0f * band - ic1;
            ic2 = 2.0f * low - ic2;
            // The factor k holds the band-pass at gain 1 at the cutoff for any resonance; the
            // low-pass reaches 1 / k there.
            channels[c][i] = response == kLowPass ? low
                           : response == kHighPass ? x - k * band - low
                                                   : k * band;
        }
    }
    unit.modPhase = phase;
}

} // namespace vx
