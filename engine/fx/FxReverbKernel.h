#pragma once

#include <cstdint>

namespace vx
{

// One block of the reverb's network (engine/fx/FxReverb.h) as its kernels take it: plain pointers into the unit's
// lines and the block's constants, so a kernel compiled for AVX2 calls no library code. processReverb fills it,
// the kernel runs the block and leaves the write indices and write counts, the damping and DC-blocker states
// and the modulator phases in it for processReverb to store back. A warm block reads only samples written since
// the lines were cleared; any other block reads older ages as 0 (FxElements.h).
struct ReverbWarmBlock
{
    static constexpr int kLines = 8;
    static constexpr int kDiffusersPerSide = 4;

    float* left = nullptr;
    float* right = nullptr;
    int n = 0;
    bool warm = true;

    // Samples written since the clear (saturating at the length), one count per group of lines.
    uint32_t preFresh = 0, diffuserFresh = 0, lineFresh = 0;

    // Pre-delay lines (one length, written in step).
    float* preL = nullptr;
    float* preR = nullptr;
    uint32_t preMask = 0, preWrite = 0, preWhole = 1;
    float preFracL = 0.0f, preFracR = 0.0f;

    // Diffusers: four left, then four right (one length, written in step).
    float* diffusers[2 * kDiffusersPerSide] {};
    uint32_t diffuserDelay[2 * kDiffusersPerSide] {};
    uint32_t diffuserMask = 0, diffuserWrite = 0;
    float diffuserGain = 0.65f;

    // Feedback lines (one length, written in step); lines 0 and 5 are read at modulated delays, clamped to
    // [1, maxDelay] and split like FxDelayLine::makeTap, the others at their fixed taps.
    float* lines[kLines] {};
    uint32_t lineMask = 0, lineWrite = 0;
    uint32_t tapWhole[kLines] {};
    float tapFrac[kLines] {};
    double length0 = 0.0, length5 = 0.0, maxDelay = 1.0;

    // The two modulators: phases and their increments, and the rotations of their sine and cosine.
    double phase = 0.0, phase2 = 0.0, increment = 0.0, increment2 = 0.0, depth = 0.0;
    double sin1 = 0.0, cos1 = 1.0, stepSin1 = 0.0, stepCos1 = 1.0;
    double sin2 = 0.0, cos2 = 1.0, stepSin2 = 0.0, stepCos2 = 1.0;

    float damping[kLines] {}, dcIn[kLines] {}, dcOut[kLines] {}, gain[kLines] {};
    float a = 0.0f, oneMinusA = 1.0f, dcPole = 0.0f, outScale = 0.0f, inputGain = 0.5f, wetGain = 0.6f,
          width = 1.0f;
};

namespace simd::avx2
{
void reverbWarm (ReverbWarmBlock& block) noexcept;
}

} // namespace vx
