// The oscillator loops below select between values with comparisons; GCC turns those into vector blends only when
// it may assume that floating-point exceptions are not inspected. That changes no result (this code never reads
// the exception flags) and, unlike fast-math, keeps IEEE arithmetic.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#include "engine/BodyLayer.h"

#include <juce_core/juce_core.h>

#include "engine/DspMath.h"
#include "engine/SimdDispatch.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{

inline double wrapPhase (double phase) noexcept
{
    return phase >= 1.0 ? phase - std::floor (phase) : phase;
}
} // namespace

double polyBlep (double t, double dt) noexcept
{
    if (t < dt)
    {
        const double x = t / dt;
        return 2.0 * x - x * x - 1.0;
    }
    if (t > 1.0 - dt)
    {
        const double x = (t - 1.0) / dt;
        return x * x + 2.0 * x + 1.0;
    }
    return 0.0;
}

void BodyLayer::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
}

void BodyLayer::reset() noexcept
{
    sawPhase = 0.0;
    subPhase = 0.0;
    pinkState.fill (0.0f);
    crackleState = 0.0f;
    noiseLowpass = 0.0f;
    toneHighpass = 0.0f;
    toneLowpass = 0.0f;
}

void BodyLayer::clearToneFilters() noexcept
{
    toneHighpass = 0.0f;
    toneLowpass = 0.0f;
}

void BodyLayer::setup (const Settings& s) noexcept
{
    // The tune factor and the three one-pole coefficients cost a library call each; they follow plain
    // parameters, so they are recomputed only when those change.
    if (s.tune != cachedTune)
    {
        cachedTune = s.tune;
        tuneFactor = std::exp2 ((double) s.tune / 12.0);
    }
    const double fb = s.frequency * tuneFactor;
    increment = fb / sampleRate;
    int subOctave = s.subOctave;
    const double keyBody = (s.keyFrequency > 0.0 ? s.keyFrequency : s.frequency) * tuneFactor;
    while (subOctave > 0 && std::ldexp (keyBody, -subOctave) < kLowestSubHz)
        --subOctave;
    subIncrement = std::ldexp (fb, -subOctave) / sampleRate;
    shape = s.shape;
    noise = s.noise;
    sub = s.sub;
    subShape = s.subShape;
    noiseType = s.noiseType;

    if (s.highPassHz != cachedHighPassHz || s.lowPassHz != cachedLowPassHz || s.noiseTone != cachedNoiseTone
        || sampleRate != cachedRate)
    {
        cachedHighPassHz = s.highPassHz;
        cachedLowPassHz = s.lowPassHz;
        cachedNoiseTone = s.noiseTone;
        cachedRate = sampleRate;
        const auto onePole = [this] (double hz) { return (float) std::exp (-dsp::kTwoPi * hz / sampleRate); };
        highPassCoef = 1.0f - onePole (s.highPassHz);
        lowPassCoef = 1.0f - onePole (s.lowPassHz);
        noiseToneCoef = 1.0f - onePole (400.0 * std::pow (30.0, ((double) s.noiseTone + 1.0) / 2.0));
    }
}

void BodyLayer::process (float* out, int numSamples, juce::Random& random) noexcept
{
    // The kernel draws from the generator's state directly (the same sequence juce::Random gives).
    int64_t seed = random.getSeed();
    simd::kernels().processBody (*this, out, numSamples, seed);
    random.setSeed (seed);
}

} // namespace vx

// The SSE2 kernel of process(), the reference and the fallback; engine/BodyLayerAvx2.cpp compiles the same text
// for AVX2 with FMA.
#define VX_BODY_KERNEL_NS sse2
#include "engine/BodyLayerKernel.inl"
