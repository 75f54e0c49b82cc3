#pragma once

#include <cmath>

namespace vx
{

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

    void makeLinear (int m) noexcept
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
};

// The grains that play a whole sub-block of kStretchBatchLength samples are mixed in one call: their stretches
// (window not from samples; outL and outR unused) all start at the sub-block's first sample and add into left
// and right. The AVX2 kernel keeps the sub-block's sums in registers across the grains.
constexpr int kStretchBatchLength = 32;

namespace simd::sse2
{
void mixGrainStretch (const GrainStretch& stretch) noexcept;
void mixGrainBatch (const GrainStretch* stretches, int count, float* left, float* right) noexcept;
}

namespace simd::avx2
{
void mixGrainStretch (const GrainStretch& stretch) noexcept;
void mixGrainBatch (const GrainStretch* stretches, int count, float* left, float* right) noexcept;
}

} // namespace vx
