/*
 * Advances the LFOs, random modulators and function modulators one block at a time and returns one
 * value per block, the one at its last sample for an LFO. Phases step sample by sample so that
 * each wrap can draw a new random target from the state's own generator. The caller keeps the
 * state between calls, and a playing host's position overrides the running phase of a synced LFO
 * or a function modulator.
 */
#include "engine/Modulators.h"

#include "engine/DspMath.h"

#include <cmath>

namespace vx
{

namespace
{

float drawBipolar (LfoState& s) noexcept { return 2.0f * s.seed.nextFloat() - 1.0f; }

// Only the two random shapes draw, so the others leave the generator's sequence where it was.
// Out-of-range shapes count as smooth random, matching the default case of lfoOutput.
void onLfoWrap (LfoState& s, int shape) noexcept
{
    if (shape == (int) LfoShape::sampleHold)
    {
        s.value = drawBipolar (s);
    }
    else if (shape >= (int) LfoShape::smoothRandom || shape < 0)
    {
        s.previous = s.value;
        s.value = drawBipolar (s);
    }
}

float lfoOutput (const LfoState& s, int shape) noexcept
{
    const auto phi = (float) s.phase;
    switch (shape)
    {
        case (int) LfoShape::sine: return (float) std::sin (dsp::kTwoPi * (double) phi);
        case (int) LfoShape::triangle: return 1.0f - 4.0f * std::abs (phi - 0.5f);
        case (int) LfoShape::saw: return 2.0f * phi - 1.0f;
        case (int) LfoShape::square: return phi < 0.5f ? 1.0f : -1.0f;
        case (int) LfoShape::sampleHold: return s.value;
        // Eases from previous at phase 0 to value at phase 1; the wrap then moves value into
        // previous, so the output has no step there.
        default: return s.previous + (s.value - s.previous) * (0.5f - 0.5f * std::cos (dsp::kPiF * phi));
    }
}

double frac (double x) noexcept
{
    // A tiny negative x, such as -1e-20, gives x + 1, which rounds to exactly 1.0 and must become
    // 0.
    auto f = x - std::floor (x);
    return f >= 1.0 ? 0.0 : f;
}
} // namespace

float runLfo (LfoState& s, int shape, double rateHz, int syncIndex, bool playing, double hostBeats,
              double beatsPerSample, double sampleRate, int n) noexcept
{
    if (n <= 0)
        return lfoOutput (s, shape);

    double increment = 0.0;
    bool wrapAtFirst = false;
    // A negative sync index has no beat length (it would divide by zero); it runs freely like "LIBRE".
    const bool synced = syncIndex > 0;
    const bool followHost = synced && playing;

    if (! synced)
    {
        increment = rateHz / sampleRate;
    }
    else
    {
        const auto beats = syncBeats (syncIndex);
        increment = beatsPerSample / beats;
        if (playing)
        {
            // The phase is re-derived from the host position; a cycle boundary between the previous sub-block's
            // last sample and this one's first would otherwise never reach the wrap test below.
            const auto cycles = hostBeats / beats;
            const auto cycle = std::floor (cycles);
            wrapAtFirst = s.syncCycleValid && cycle != s.syncCycle;
            s.syncCycle = cycle;
            // One increment back, because the loop adds it before the first sample: with a 4-beat
            // cycle at beat 5, cycles is 1.25 and sample 0 lands on phase 0.25.
            s.phase = std::fmod (cycles, 1.0) - increment;
        }
    }

    for (int j = 0; j < n; ++j)
    {
        s.phase += increment;
        bool wrapped = j == 0 && wrapAtFirst;
        if (s.phase >= 1.0)
        {
            s.phase -= std::floor (s.phase);
            // A wrap found from the host position has already stored its new cycle index, so it is
            // not counted twice.
            if (! wrapped && followHost)
                s.syncCycle += 1.0;
            wrapped = true;
        }
        if (wrapped)
            onLfoWrap (s, shape);
    }

    // After a free or stopped block the stored cycle is stale, and comparing against it could
    // report a false wrap.
    s.syncCycleValid = followHost;
    return lfoOutput (s, shape);
}

float runRandomModulator (LfoState& s, float& smoothed, int syncIndex, float smooth, double beatsPerSample,
                          double sampleRate, int n) noexcept
{
    const auto increment = beatsPerSample / randomCycleBeats (syncIndex);

    for (int j = 0; j < n; ++j)
    {
        s.phase += increment;
        if (s.phase >= 1.0)
        {
            s.phase -= std::floor (s.phase);
            s.value = drawBipolar (s);
        }
    }

    // One exponential step covers the whole block, toward the last target drawn in it.
    smoothed += (s.value - smoothed) * randomSmoothingShare (smooth, (float) n, sampleRate);
    return smoothed;
}

double advanceFunctionPhase (double phase, int syncTableIndex, bool playing, double hostBeats, double beatsPerSample,
                             int n) noexcept
{
    // Index 0 has a length of 0 beats, which would divide by zero below.
    const auto beats = syncBeats (std::max (1, syncTableIndex));
    if (playing)
        return frac (hostBeats / beats);
    return frac (phase + (double) n * beatsPerSample / beats);
}

float readFunctionCurve (const float* c, double phase) noexcept
{
    const auto x = (float) phase * 255.0f;
    const auto i = juce::jlimit (0, 255, (int) x);
    // Phase 0.5 gives x = 127.5, halfway between points 127 and 128; at phase 1 both indices are
    // 255, so the read stays inside the table.
    return c[i] + (c[std::min (i + 1, 255)] - c[i]) * (x - (float) i);
}

} // namespace vx
