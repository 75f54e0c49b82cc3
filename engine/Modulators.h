#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace vx
{

// The running state of one LFO or random modulator. All six states of the engine start from seed 77, so the
// sample-and-hold sequence of LFO n and the targets of random modulator n are identical draws of separate
// generators.
struct LfoState
{
    static constexpr juce::int64 kSeed = 77;

    double phase = 0.0;      // 0..1 (negative while a synced LFO follows a negative host position)
    float value = 0.0f;      // the held random value
    float previous = 0.0f;   // the value before it, for smooth random
    juce::Random seed { kSeed };

    // Cycle index floor(position / cycle) of the last sample rendered while following the host position, so a
    // cycle boundary that falls between two sub-blocks still counts as a wrap.
    double syncCycle = 0.0;
    bool syncCycleValid = false;
};

// Beat length of each tempo division, by the choice index of the sync parameters (0 is free running).
inline constexpr std::array<double, 10> syncBeatsTable { 0.0, 4.0, 2.0, 1.0, 0.5, 0.25, 2.0 / 3.0, 1.0 / 3.0, 8.0, 16.0 };

inline double syncBeats (int index) noexcept
{
    if (index < 0)
        return 0.0;
    return syncBeatsTable[(size_t) std::min (index, 9)];
}

enum class LfoShape : int { sine = 0, triangle, saw, square, sampleHold, smoothRandom };

// Runs one LFO for n samples and returns the output of the last sample. When the host position is followed,
// pass the position of the sub-block's first sample in beats; `hostBeats` is ignored otherwise.
float runLfo (LfoState& state, int shape, double rateHz, int syncIndex, bool playing, double hostBeats,
              double beatsPerSample, double sampleRate, int n) noexcept;

// The cycle of a random modulator in beats for its sync choice index: "LIBRE" (0) runs at half a beat.
inline double randomCycleBeats (int syncIndex) noexcept { return std::max (syncBeats (syncIndex == 0 ? 4 : syncIndex), 0.05); }

// The share of the way from its output to its target that a random modulator moves in `samples` samples at
// smoothing `smooth` (0..1): all of it below 0.01 (it holds each value and jumps), else a one-pole approach whose
// time constant is 0.3 smooth² seconds plus one sample. Shared by the modulator and the editor's picture of it.
inline float randomSmoothingShare (float smooth, float samples, double sampleRate) noexcept
{
    return smooth < 0.01f ? 1.0f : 1.0f - std::exp (-samples / (0.3f * (float) sampleRate * smooth * smooth + 1.0f));
}

// Runs one random modulator for n samples (draws a new target at every cycle wrap) and returns the smoothed value.
float runRandomModulator (LfoState& state, float& smoothed, int syncIndex, float smooth, double beatsPerSample,
                          double sampleRate, int n) noexcept;

// Phase of a function modulator after n samples; `syncTableIndex` is the choice index + 1 (no free entry).
double advanceFunctionPhase (double phase, int syncTableIndex, bool playing, double hostBeats, double beatsPerSample,
                             int n) noexcept;

// Reads curve `curve` (0..2) of a 256-point table at phase 0..1 with linear interpolation.
float readFunctionCurve (const float* points256, double phase) noexcept;

// The combiner operations: 0 A*B, 1 A+B, 2 min, 3 max, 4 (and any other) A-B; sums and differences clamp to -1..1.
inline float combineMod (float a, float b, int op) noexcept
{
    switch (op)
    {
        case 0: return a * b;
        case 1: return juce::jlimit (-1.0f, 1.0f, a + b);
        case 2: return std::min (a, b);
        case 3: return std::max (a, b);
        default: return juce::jlimit (-1.0f, 1.0f, a - b);
    }
}

} // namespace vx
