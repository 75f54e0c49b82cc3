// The effects rack's per-sample mixing loops (engine/FxRack.cpp), compiled once per instruction set: included by
// engine/FxRack.cpp (SSE2) and engine/FxRackAvx2.cpp (AVX2) with VX_RACK_KERNEL_NS naming the namespace of that
// copy, so the compiler gives the same loops four or eight lanes. Nothing here is a recursion; the peaks are
// kept in eight partial maxima so that they vectorise too (a maximum is exact in any order). Both units compile
// with floating-point contraction off: the two copies give the same samples bit for bit.
//
// This text includes nothing: the units that include it provide the argument struct (engine/FxKernels.h).

namespace vx::simd::VX_RACK_KERNEL_NS
{

namespace
{
constexpr int kLanes = 8;

[[gnu::always_inline]] inline float magnitude (float x) noexcept
{
    return x < 0.0f ? -x : x;
}

[[gnu::always_inline]] inline float larger (float a, float b) noexcept
{
    return a < b ? b : a;
}

[[gnu::always_inline]] inline float reduce (const float* part) noexcept
{
    float m = 0.0f;
    for (int k = 0; k < kLanes; ++k)
        m = larger (m, part[k]);
    return m;
}
} // namespace

// In place on (left, right): dry + (wet - dry) mix, times gain; returns the result's peak.
float mixBus (const float* dryL, const float* dryR, float* left, float* right, int n, float mix, float gain) noexcept
{
    float part[kLanes] {};
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int k = 0; k < kLanes; ++k)
        {
            const float l = (dryL[i + k] + (left[i + k] - dryL[i + k]) * mix) * gain;
            const float r = (dryR[i + k] + (right[i + k] - dryR[i + k]) * mix) * gain;
            left[i + k] = l;
            right[i + k] = r;
            part[k] = larger (part[k], larger (magnitude (l), magnitude (r)));
        }
    for (; i < n; ++i)
    {
        const float l = (dryL[i] + (left[i] - dryL[i]) * mix) * gain;
        const float r = (dryR[i] + (right[i] - dryR[i]) * mix) * gain;
        left[i] = l;
        right[i] = r;
        part[0] = larger (part[0], larger (magnitude (l), magnitude (r)));
    }
    return reduce (part);
}

// The output before the limiter, in place on bus B: (bus + send level x send) x volume, summed to mono when
// asked. Returns the peaks of the scaled send and of the output.
RackPeaks mixOutput (float* busL, float* busR, const float* sendL, const float* sendR, int n, float sendLevel,
                     float volume, bool mono) noexcept
{
    float partSend[kLanes] {}, partOut[kLanes] {};
    auto one = [&] (int i, int k)
    {
        const float sL = sendLevel * sendL[i];
        const float sR = sendLevel * sendR[i];
        partSend[k] = larger (partSend[k], larger (magnitude (sL), magnitude (sR)));
        float oL = (busL[i] + sL) * volume;
        float oR = (busR[i] + sR) * volume;
        if (mono)
            oL = oR = (oL + oR) * 0.5f;
        busL[i] = oL;
        busR[i] = oR;
        partOut[k] = larger (partOut[k], larger (magnitude (oL), magnitude (oR)));
    };
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int k = 0; k < kLanes; ++k)
            one (i + k, k);
    for (; i < n; ++i)
        one (i, 0);
    return { reduce (partSend), reduce (partOut) };
}

// Clamps both channels to [-1, 1] in place and returns the clamped peak.
float clampOutput (float* left, float* right, int n) noexcept
{
    float part[kLanes] {};
    auto one = [&] (int i, int k)
    {
        const float l = left[i] < -1.0f ? -1.0f : (left[i] > 1.0f ? 1.0f : left[i]);
        const float r = right[i] < -1.0f ? -1.0f : (right[i] > 1.0f ? 1.0f : right[i]);
        left[i] = l;
        right[i] = r;
        part[k] = larger (part[k], larger (magnitude (l), magnitude (r)));
    };
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int k = 0; k < kLanes; ++k)
            one (i + k, k);
    for (; i < n; ++i)
        one (i, 0);
    return reduce (part);
}

} // namespace vx::simd::VX_RACK_KERNEL_NS
