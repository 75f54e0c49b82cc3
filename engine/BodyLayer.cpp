// The oscillator loops below select between values with comparisons; GCC turns those into vector blends only when
// it may assume that floating-point exceptions are not inspected. That changes no result (this code never reads
// the exception flags) and, unlike fast-math, keeps IEEE arithmetic.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#include "engine/BodyLayer.h"

#include "engine/DspMath.h"
#include "engine/InlineRandom.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{
constexpr double kTwoPi = 6.283185307179586;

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
    subIncrement = std::ldexp (fb, -s.subOctave) / sampleRate;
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
        const auto onePole = [this] (double hz) { return (float) std::exp (-kTwoPi * hz / sampleRate); };
        highPassCoef = 1.0f - onePole (s.highPassHz);
        lowPassCoef = 1.0f - onePole (s.lowPassHz);
        noiseToneCoef = 1.0f - onePole (400.0 * std::pow (30.0, ((double) s.noiseTone + 1.0) / 2.0));
    }
}

namespace
{
// The phases of one sub-block after `phase` at one increment per sample, from the sub-block's start rather than
// by a running sum (the same values up to double rounding), so the samples are independent and the oscillator
// loops vectorise. Increments of 1 or more still land in 0..1: the whole cycles are dropped.
inline double phasesFrom (double phase, double inc, int n, double* out) noexcept
{
    // 0 <= x below 2^31 (the clamp only guards absurd increments): truncation through int is the floor, and
    // unlike std::floor it has a packed SSE2 form.
    for (int j = 0; j < n; ++j)
    {
        const double x = std::min (phase + inc * (double) (j + 1), 1.0e9);
        out[j] = x - (double) (int) x;
    }
    const double last = std::min (phase + inc * (double) n, 1.0e9);
    return last - (double) (int) last;
}

} // namespace

void BodyLayer::process (float* out, int numSamples, juce::Random& random) noexcept
{
    constexpr int kChunk = 32;
    const double dt = increment;
    const double subDt = subIncrement;
    const float sawGain = (1.0f - shape) * 0.45f;
    const float squareGain = shape * 0.45f;
    const float subGain = sub * 0.8f;
    const bool withNoise = noise > 0.001f;
    const float noiseGain = noise * 0.6f * 1.4f;
    const float aH = highPassCoef, aL = lowPassCoef, aN = noiseToneCoef;
    const int subKind = subShape, noiseKind = noiseType;

    // Local copies of the memories: writes through out could alias members, which would pin them to memory.
    float pink0 = pinkState[0], pink1 = pinkState[1], pink2 = pinkState[2];
    float crackle = crackleState, noiseLp = noiseLowpass, hp = toneHighpass, lp = toneLowpass;

    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int n = std::min (kChunk, numSamples - start);
        float* y = out + start;

        // The oscillators: independent samples, computed as plain loops.
        alignas (16) double phase[kChunk];
        alignas (16) float x[kChunk];
        sawPhase = phasesFrom (sawPhase, dt, n, phase);
        for (int i = 0; i < n; ++i)
        {
            const double t = phase[i];
            x[i] = (t < 0.5 ? 1.0f : -1.0f) * squareGain + (float) (2.0 * t - 1.0) * sawGain;
        }
        // The band-limiting residuals are non-zero only within one increment of the saw's wrap and of the
        // square's middle edge, a sample or two per cycle: they are added where they apply. The saw takes
        // -blep (t), the square +blep (t) - blep (t + 1/2).
        const float blepGain = squareGain - sawGain;
        for (int i = 0; i < n; ++i)
        {
            const double t = phase[i];
            if (t < dt || t > 1.0 - dt)
                x[i] += blepGain * (float) polyBlep (t, dt);
            double half = t + 0.5;
            half = half >= 1.0 ? half - 1.0 : half;
            if (half < dt || half > 1.0 - dt)
                x[i] -= squareGain * (float) polyBlep (half, dt);
        }

        subPhase = phasesFrom (subPhase, subDt, n, phase);
        if (subKind == 0)
            for (int i = 0; i < n; ++i)
                x[i] += dsp::sin2pi01 ((float) phase[i]) * subGain;
        else if (subKind == 1)
            for (int i = 0; i < n; ++i)
                x[i] += (1.0f - 4.0f * std::abs ((float) phase[i] - 0.5f)) * subGain;
        else
            for (int i = 0; i < n; ++i)
                x[i] += ((float) phase[i] < 0.5f ? 0.8f : -0.8f) * subGain;

        // The noise draws in their order and the recursive filters, sample by sample in one loop, so that the
        // generator's, the noise filter's and the two tone filters' chains overlap. Each one-pole is written as
        // y = pole y + a x: its chain is one multiply and one add (the same filter as y += (x - y) a up to float
        // rounding).
        const float poleN = 1.0f - aN, poleH = 1.0f - aH, poleL = 1.0f - aL;
        auto tone = [&] (float v) noexcept
        {
            hp = hp * poleH + v * aH;
            lp = lp * poleL + (v - hp) * aL;
            return lp;
        };
        if (withNoise)
        {
            InlineRandom rng { random.getSeed() };
            if (noiseKind == 0)
            {
                for (int i = 0; i < n; ++i)
                {
                    const float w = 2.0f * rng.nextFloat() - 1.0f;
                    noiseLp = noiseLp * poleN + w * aN;
                    y[i] = tone (x[i] + noiseLp * noiseGain);
                }
            }
            else if (noiseKind == 1)
            {
                for (int i = 0; i < n; ++i)
                {
                    // Economy pink filter: three leaky integrators at staggered corners, -3 dB per octave.
                    const float w = 2.0f * rng.nextFloat() - 1.0f;
                    pink0 = 0.99765f * pink0 + 0.099046f * w;
                    pink1 = 0.963f * pink1 + 0.2965164f * w;
                    pink2 = 0.57f * pink2 + 1.0526913f * w;
                    const float v = (pink0 + pink1 + pink2 + 0.1848f * w) * 0.25f;
                    noiseLp = noiseLp * poleN + v * aN;
                    y[i] = tone (x[i] + noiseLp * noiseGain);
                }
            }
            else
            {
                for (int i = 0; i < n; ++i)
                {
                    const float w = 2.0f * rng.nextFloat() - 1.0f;
                    float impulse = 0.0f;
                    if (rng.nextFloat() < 6e-4f)
                        impulse = (2.0f * rng.nextFloat() - 1.0f) * 0.9f;
                    crackle = 0.995f * crackle + impulse;
                    const float v = 0.06f * w + crackle;
                    noiseLp = noiseLp * poleN + v * aN;
                    y[i] = tone (x[i] + noiseLp * noiseGain);
                }
            }
            random.setSeed (rng.seed);
        }
        else
        {
            for (int i = 0; i < n; ++i)
                y[i] = tone (x[i]);
        }
    }

    pinkState = { pink0, pink1, pink2 };
    crackleState = crackle;
    noiseLowpass = noiseLp;
    toneHighpass = hp;
    toneLowpass = lp;
}

} // namespace vx
