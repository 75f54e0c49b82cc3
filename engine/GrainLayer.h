#pragma once

#include "engine/GrainSource.h"
#include "engine/GrainStretch.h"

#include <juce_core/juce_core.h>

#include <array>
#include <limits>

namespace vx
{

// GrainLayer: the granular generator of one voice (up to 32 overlapping windowed grains over a mono source).
//
// Algorithm. A countdown schedules grains at the density (grains per second) with +-20 % jitter; each trigger
// takes the lowest free slot (none when all 32 play) and starts a grain at start + scan position, sprayed at
// random, playing forwards or (with probability "g_rev") backwards over the same stretch of source. A grain's
// samples are a linear-interpolated, circularly wrapped read times a window morphing Hann -> triangle -> 10 %
// cosine fades by shape, times its gain, panned with a 0.8 law (left 1 - c, right 1 + c).
//
// Why this shape. The voice renders one sub-block (at most 32 samples) at a time, so the layer runs in two
// passes: first the scheduler walks the sub-block's samples, deciding where each grain starts and which slot it
// takes (a slot whose grain ends inside the sub-block is free from the sample after its last one); then every
// grain renders its whole stretch of the sub-block in one tight loop, its constants in registers. Where a stretch
// reads inside the source without wrapping (nearly always), four samples go together: the read positions are
// 32.32 fixed-point steps from the stretch's first sample (within 1e-8 samples of the double positions; the
// indices step in an integer register, the fractions in vector lanes), each neighbour pair comes from one load,
// and the Hann window follows from the angle sum of the stretch's first angle and per-length step tables (cos and
// sin of 2 pi j / length, refreshed when the grain length changes). That first angle is carried from one whole
// stretch to the next by a rotation in double kept in the grain, so the two polynomials (vx::dsp::cos2pi01, error
// below 2e-7) run only where a grain starts or after a partial stretch; inside one half of the grain the triangle
// is a straight line and the whole Hann/triangle blend is four multiply-adds per sample. Other stretches and
// shapes take plain loops with a polynomial per sample. Positions are wrapped incrementally (one compare per
// sample) instead of an fmod per sample. Grains sum in another order than slot by slot per sample, which changes
// only float rounding. A sub-block without a trigger advances the scheduler by one subtraction.
//
// The mixing itself is a kernel chosen at start-up (vx::simd: SSE2, or AVX2 with FMA eight samples wide). The
// grains that play a whole 32-sample sub-block with a table window (at high densities nearly all of them) are
// mixed in batched calls, which for AVX2 keep the sub-block's left and right sums in registers across all of
// them. Most of those are in their steady state (their window angle carried from the last sub-block, reading
// inside the source): the slot walk only collects them, and one kernel call checks that each one reads inside
// the source (handing the few that do not back to renderGrain), sets its stretch up, mixes it and advances the
// grain (vx::SteadyGrains), so nothing is stored per grain in between. The AVX2 kernels read a chunk of eight
// samples stepping less than 1.75 samples from contiguous loads of 16, picking each lane's pair by permutes,
// instead of one load and shuffle per pair. The AVX2 steady-grain kernel works in two passes: the first sets
// the grains' constants up and advances them, four grains at a time in vector lanes; the second only mixes, so
// its loop holds nothing but the mix. A grain's panned gains and fixed-point step, the same for its whole life,
// are kept in the grain by its first render. Reversed and rising or falling grains come in random order, so
// those choices are made without branches.
//
// Invariants a change must keep.
//   - A read index is always inside the source: a wrapped position that rounds up to exactly the length (a
//     reversed grain stepping a hair below zero) is folded back to 0, and the interpolation partner wraps to 0.
//   - The random draws of a trigger are, in order: interval jitter (nextDouble), then only when a slot is free
//     position (nextDouble), direction (nextFloat), pan (nextFloat).
//   - A grain keeps the length, increment, pan and gain it started with; setup() changes only new grains.
//   - No allocation: the slots, the batch of stretches and the steady grains' list are fixed arrays, the window
//     scratch lives on the stack.
//   - A batched stretch is mixed after every grain has rendered; nothing reads the output before that.
//   - The fixed-point path is taken only with a margin of 1e-3 samples to both ends of the source.
//   - A steady grain's gainL, gainR and fixedStep were written by renderGrain: only renderGrain or a steady step
//     makes windowCount equal count, and a new grain starts with windowCount -1.
struct GrainLayer
{
    static constexpr int kMaxGrains = 32;

    // Per sub-block inputs, all plain values (modulated where the parameter is a modulation destination).
    struct Settings
    {
        float start = 0.55f;        // "g_start", 0..1 of the source
        float sizeMs = 80.0f;       // "g_size", milliseconds
        float density = 24.0f;      // "g_dens", grains per second
        float spray = 0.4f;         // "g_spray", 0..1
        float pitch = 0.0f;         // "g_pitch", semitones
        float shape = 0.3f;         // "g_shape", 0 Hann, 0.5 triangle, 1 nearly rectangular
        float width = 0.6f;         // "g_wide", 0..1 random pan spread
        float reverse = 0.0f;       // "g_rev", probability of a reversed grain
        float tune = 0.0f;          // "g_tune", semitones
        float fineCents = 0.0f;     // "g_fine", cents
        float pan = 0.0f;           // "g_pan", -1..1
        float scan = 0.0f;          // "g_scan", 1 moves the read region at the source's real-time speed
        int note = 60;              // MIDI key of the voice (key 60 plays the source at its own pitch)
        int octave = 0;             // "oct", -3..3
        double bend = 1.0;          // pitch-bend factor (glide does not act on grains)
    };

    // Stores the output rate; clears every slot. Allocates nothing.
    void prepare (double newSampleRate) noexcept;

    // All grains inactive, countdown and scan position 0.
    void reset() noexcept;

    // Note start: the next sample triggers a grain and the scan restarts. A fresh voice (not stolen, not a mono
    // re-trigger) also stops every running grain; otherwise running grains play on.
    void startNote (bool freshVoice) noexcept;

    // Once per sub-block of numSamples samples, whatever the layer's gain: takes the settings for the grains that
    // start in this sub-block and advances the scan. Returns the read region's position 0..1 in the source (the
    // value the editor's grain view shows). source may be null or empty.
    float setup (const Settings& settings, const GrainSource* source, int numSamples) noexcept;

    // Writes the layer's output for numSamples samples into left and right (overwriting them), advancing the
    // scheduler and the grains. The voice calls it only while its grain gain exceeds 1e-4; with a null or empty
    // source it writes zeros and nothing advances. random is the voice's generator (deterministic for a seed).
    void process (const GrainSource* source, float* left, float* right, int numSamples, juce::Random& random) noexcept;

    int getActiveGrainCount() const noexcept;

    // position wrapped circularly into [0, length), never exactly length (so trunc of it indexes the source).
    static double wrapPosition (double position, double length) noexcept;

    std::array<Grain, kMaxGrains> grains {};
    double grainCountdown = 0.0;    // samples until the next trigger
    double scanPos = 0.0;           // scan offset 0..1

    // Sub-block values taken by setup().
    int grainLength = 16;
    double rate = 1.0;
    float grainGain = 0.9f;
    float start = 0.0f;
    float spray = 0.0f;
    float density = 1.0f;
    float shape = 0.0f;
    float width = 0.0f;
    float reverse = 0.0f;
    float pan = 0.0f;

    double sampleRate = 48000.0;

    // cos and sin of 2 pi j / stepLength for j = 0..31: the per-sample rotation of the Hann window of grains of
    // that length, refreshed by process() when the grain length changes.
    int stepLength = 0;

    double cachedSemitones = std::numeric_limits<double>::quiet_NaN();   // the input of pitchFactor
    double pitchFactor = 1.0;
    std::array<float, 32> stepCos {};
    std::array<float, 32> stepSin {};
    // cos and sin of 2 pi 32 / stepLength in double: the rotation over one whole stretch.
    double chunkCos = 1.0;
    double chunkSin = 0.0;

private:
    // Stretches kept for one batched mix at the end of process(), and one more entry (the last) as the scratch
    // of a stretch mixed at once: a member, so nothing is cleared per call.
    struct StretchBatch
    {
        std::array<GrainStretch, kMaxGrains + 1> entries;
        int count = 0;
    };
    StretchBatch stretchBatch;
    // The grains in their steady state, set up and mixed by one kernel call at the end of process().
    SteadyGrains steadyGrains;

    // Renders samples from .. to-1 of the sub-block; with batchWhole, a whole-sub-block stretch is only stored
    // in stretchBatch for process() to mix.
    void renderGrain (Grain& grain, const float* src, int srcLength, float* left, float* right,
                      int from, int to, bool batchWhole = false) noexcept;
};

} // namespace vx
