#pragma once

#include <cmath>

namespace vx
{

// One grain slot of a voice's granular layer.
struct Grain
{
    bool active = false;
    double position = 0.0;      // read position in source samples, kept wrapped into [0, source length)
    double increment = 1.0;     // source samples per output sample; negative when the grain plays backwards
    int length = 0;             // grain length in output samples
    int count = 0;              // samples played
    float pan = 0.0f;           // -1..1 before the 0.8 pan law (may exceed 1; clamped when rendered)
    float gain = 1.0f;          // the overlap-compensating gain of the sub-block the grain started in
    // cos and sin of the Hann window's angle at sample windowCount (-1: not known), carried from one stretch to
    // the next by a rotation so the next stretch needs no polynomial.
    int windowCount = -1;
    double windowCos = 1.0;
    double windowSin = 0.0;
    // The panned gains and the increment in 32.32 fixed point (rounded), written by every render outside the
    // steady-grain kernels (GrainLayer::renderGrain). A steady grain had such a render since it started (only
    // that render or a steady step makes windowCount equal count), so the AVX2 kernel takes them as they are.
    float gainL = 0.0f;
    float gainR = 0.0f;
    long long fixedStep = 0;
};

// An increment in 32.32 fixed point, rounded to the nearest 2^-32 samples.
[[gnu::always_inline]] inline long long fixedPointStep (double increment) noexcept
{
    const double scaled = increment * 4294967296.0;   // |increment| < length < 2^31 samples: fits 64 bits
    return (long long) (scaled + (scaled >= 0.0 ? 0.5 : -0.5));
}

// One stretch of a grain as the granular layer's mixing kernels take it (see engine/GrainLayer.h): up to 32
// samples whose read positions q + j inc and their right neighbours all lie inside the source, with the window
// of the stretch in one of three forms.
//
// The window is either precomputed samples, or the Hann / triangle blend from the angle-sum tables
// (window[j] = (0.5 - 0.5 (c0 stepCos[j] - s0 stepSin[j])) hannWeight + (1 - |2 t - 1|) triWeight with
// t = (count0 + j) / length), which the SIMD loops compute on the fly.
//
// Within a stretch that stays on one side of the grain's middle the triangle is a straight line, so the whole
// window collapses to offset + slope j + cosWeight stepCos[j] + sinWeight stepSin[j] (the Hann term expanded by
// the angle sum): four multiply-adds per sample. A stretch across the middle takes the general form.
struct StretchWindow
{
    const float* samples = nullptr;   // used when not null
    const float* stepCos = nullptr;
    const float* stepSin = nullptr;
    float c0 = 1.0f, s0 = 0.0f, hannWeight = 0.0f, triWeight = 0.0f, invLength = 0.0f;
    int count0 = 0;
    bool linear = false;
    float offset = 0.0f, slope = 0.0f, cosWeight = 0.0f, sinWeight = 0.0f;

    [[gnu::always_inline]] void makeLinear (int m) noexcept
    {
        const float first = (float) count0 * invLength;
        const float last = (float) (count0 + m - 1) * invLength;
        const bool rising = last <= 0.5f;
        if (! rising && first < 0.5f)
            return;   // crosses the middle
        linear = true;
        const float triOffset = rising ? 2.0f * first : 2.0f - 2.0f * first;
        const float triSlope = rising ? 2.0f * invLength : -2.0f * invLength;
        offset = 0.5f * hannWeight + triWeight * triOffset;
        slope = triWeight * triSlope;
        cosWeight = -0.5f * hannWeight * c0;
        sinWeight = 0.5f * hannWeight * s0;
    }

    float at (int j) const noexcept
    {
        if (samples != nullptr)
            return samples[j];
        if (linear)
            return offset + slope * (float) j + cosWeight * stepCos[j] + sinWeight * stepSin[j];
        const float t = (float) (count0 + j) * invLength;
        const float hann = 0.5f - 0.5f * (c0 * stepCos[j] - s0 * stepSin[j]);
        return hann * hannWeight + (1.0f - std::abs (2.0f * t - 1.0f)) * triWeight;
    }
};

// Adds window[j] times the source read at q + j inc, linearly interpolated, into outL and outR (with their gains)
// for j = 0 .. m-1.
struct GrainStretch
{
    const float* src = nullptr;
    double q = 0.0;
    double inc = 1.0;
    StretchWindow window;
    int m = 0;
    float* outL = nullptr;
    float* outR = nullptr;
    float gainL = 0.0f;
    float gainR = 0.0f;
    // Set for a batched stretch whose step is below kWideReadStep samples and whose reads stay kWideReadMargin
    // samples clear of the source's end: a kernel may then load 16 contiguous samples from any chunk's lowest
    // read index.
    bool wideReads = false;
};

constexpr double kWideReadStep = 1.75;
constexpr double kWideReadMargin = 16.0;

// The grains that play a whole sub-block of kStretchBatchLength samples are mixed in one call: their stretches
// (window not from samples; outL and outR unused) all start at the sub-block's first sample and add into left
// and right. The AVX2 kernel keeps the sub-block's sums in registers across the grains.
constexpr int kStretchBatchLength = 32;

// The stretches of the mixing kernels read inside the source with this margin (in samples) to both ends, which
// keeps their fixed-point positions (within 1e-8 samples of the double ones) inside too.
constexpr double kReadMargin = 1.0e-3;

// The grains of one sub-block that may be in their steady state: each plays the whole sub-block
// (kStretchBatchLength samples) with the table window, its first angle carried from the last sub-block
// (windowCount == count). The kernel checks the rest of the steady state (steadyReadsInside) and leaves the
// grains that miss it untouched in `outside`, for the layer to render; the others it sets up itself, mixes into
// the sub-block's sums and advances past the sub-block (advanceSteadyGrain), so no stretch is stored between the
// two.
struct SteadyGrains
{
    static constexpr int kMax = 32;
    Grain* grains[kMax] {};
    int count = 0;
    const float* src = nullptr;
    double length = 0.0;                // source samples
    const float* stepCos = nullptr;     // the layer's angle-sum tables for this grain length
    const float* stepSin = nullptr;
    double chunkCos = 1.0, chunkSin = 0.0;
    float hannWeight = 0.0f, triWeight = 0.0f, invLength = 0.0f;
    Grain* outside[kMax] {};            // written by the kernel
    int outsideCount = 0;
};

// The rest of a steady grain's state: its reads over the sub-block stay inside the source with the read margin,
// and it steps less than the source's length per sample.
[[gnu::always_inline]] inline bool steadyReadsInside (const Grain& grain, double length) noexcept
{
    const double q = grain.position, inc = grain.increment;
    const double last = q + inc * (double) (kStretchBatchLength - 1);
    const double absInc = inc < 0.0 ? -inc : inc;
    return absInc < length && (q < last ? q : last) >= kReadMargin && (q > last ? q : last) < length - 1.0 - kReadMargin;
}

// The stretch of a steady grain for this sub-block.
[[gnu::always_inline]] inline GrainStretch steadyStretch (const Grain& grain, const SteadyGrains& batch) noexcept
{
    GrainStretch stretch;
    const float pan = grain.pan < -1.0f ? -1.0f : (grain.pan > 1.0f ? 1.0f : grain.pan);
    const float c = pan * 0.8f;
    stretch.src = batch.src;
    stretch.q = grain.position;   // kept wrapped: the stretch's start as it is
    stretch.inc = grain.increment;
    stretch.m = kStretchBatchLength;
    stretch.gainL = (1.0f - c) * grain.gain;
    stretch.gainR = (1.0f + c) * grain.gain;
    const double last = stretch.q + stretch.inc * (double) (kStretchBatchLength - 1);
    const double inc = stretch.inc;
    stretch.wideReads = (inc < 0.0 ? -inc : inc) < kWideReadStep
                        && (stretch.q > last ? stretch.q : last) + kWideReadMargin < batch.length;
    StretchWindow& window = stretch.window;
    window.stepCos = batch.stepCos;
    window.stepSin = batch.stepSin;
    window.c0 = (float) grain.windowCos;
    window.s0 = (float) grain.windowSin;
    window.hannWeight = batch.hannWeight;
    window.triWeight = batch.triWeight;
    window.invLength = batch.invLength;
    window.count0 = grain.count;
    window.makeLinear (kStretchBatchLength);
    return stretch;
}

// One step of a position that moved by less than the length: at most one fold either way.
[[gnu::always_inline]] inline double stepWrap (double q, double length) noexcept
{
    if (q >= length)
        q -= length;
    if (q < 0.0)
    {
        q += length;
        if (q >= length)   // -tiny + length rounds to length
            q -= length;
    }
    return q;
}

// A steady grain past the sub-block: its window angle by the rotation over the sub-block, its count, its
// position (stepped less than the length, so at most one fold either way), and its end.
[[gnu::always_inline]] inline void advanceSteadyGrain (Grain& grain, const SteadyGrains& batch) noexcept
{
    const double cosNow = grain.windowCos, sinNow = grain.windowSin;
    grain.windowCos = cosNow * batch.chunkCos - sinNow * batch.chunkSin;
    grain.windowSin = sinNow * batch.chunkCos + cosNow * batch.chunkSin;
    grain.count += kStretchBatchLength;
    grain.windowCount = grain.count;
    grain.position = stepWrap (grain.position + grain.increment * (double) kStretchBatchLength, batch.length);
    if (grain.count >= grain.length)
        grain.active = false;
}

namespace simd::sse2
{
void mixGrainStretch (const GrainStretch& stretch) noexcept;
void mixGrainBatch (const GrainStretch* stretches, int count, float* left, float* right) noexcept;
void mixSteadyGrains (SteadyGrains& batch, float* left, float* right) noexcept;
}

namespace simd::avx2
{
void mixGrainStretch (const GrainStretch& stretch) noexcept;
void mixGrainBatch (const GrainStretch* stretches, int count, float* left, float* right) noexcept;
void mixSteadyGrains (SteadyGrains& batch, float* left, float* right) noexcept;
}

} // namespace vx
