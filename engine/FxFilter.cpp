/*
 * Filters a stereo block in place, with separate integrator states per channel but shared
 * coefficients. Settings are read once per call, and only the LFO moves the cutoff within it. The
 * LFO phase and both integrator states live in the unit, so each block carries on from the last.
 */
#include "engine/FxFilter.h"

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

void processFilter (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p, double bpm) noexcept
{
    const double rate = unit.sampleRate;
    const auto rateF = static_cast<float> (rate);
    const int lfoIndex = std::clamp (static_cast<int> (p[3]), 0, kLfoChoices - 1);
    // Cycles per sample: 120 bpm with a one-beat cycle at 48 kHz gives 2 / 1 / 48000. Choice 0 is
    // tested first because its table entry would divide by zero.
    const double increment = lfoIndex == 0 ? 0.0 : (bpm / 60.0) / kLfoBeats[lfoIndex] / rate;
    const float k = 2.0f - 2.0f * 0.97f * p[2];
    const int response = static_cast<int> (p[0]);
    const float cutoff = p[1];
    const float sweep = kSweepOctaves * p[4];

    double phase = unit.modPhase;
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float* channels[2] = { left, right };
    for (int i = 0; i < n; ++i)
    {
        phase += increment;
        if (phase > 1.0)
            phase -= 1.0;

        // Index 0 always passes this test, so the zero-initialised coefficients are replaced
        // before a sample uses them.
        if (i % kCoeffInterval == 0)
        {
            const float lfo = lfoIndex == 0 ? 0.0f : static_cast<float> (std::sin (dsp::kTwoPi * phase));
            float fc = cutoff * std::exp2 (sweep * lfo);
            fc = fc < kMinHz ? kMinHz : std::min (dsp::highestCutoff (rateF), fc);
            const float g = std::tan (dsp::kPiF * fc / rateF);
            a1 = 1.0f / (1.0f + g * (g + k));
            a2 = g * a1;
            a3 = g * a2;
        }

        for (int c = 0; c < 2; ++c)
        {
            const float x = channels[c][i];
            float& ic1 = unit.svfIc1[c];
            float& ic2 = unit.svfIc2[c];
            const float d = x - ic2;
            const float band = a1 * ic1 + a2 * d;
            const float low = ic2 + a2 * ic1 + a3 * d;
            ic1 = 2.0f * band - ic1;
            ic2 = 2.0f * low - ic2;
            // Any response other than 0 or 1 yields the band output, scaled by k so its peak stays
            // at unity gain whatever the resonance.
            channels[c][i] = response == kLowPass ? low
                           : response == kHighPass ? x - k * band - low
                                                   : k * band;
        }
    }
    unit.modPhase = phase;
}

} // namespace vx
