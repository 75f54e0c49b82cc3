// The body of vx::BodyLayer::process, compiled once per instruction set: included by engine/BodyLayer.cpp (SSE2)
// and engine/BodyLayerAvx2.cpp (AVX2 with FMA) with VX_BODY_KERNEL_NS naming the namespace of that copy. Its
// helpers live in an anonymous namespace, so each unit keeps its own; the inline functions of the headers it
// calls are always inlined (see engine/SimdDispatch.h).

#include "engine/BodyLayer.h"
#include "engine/DspMath.h"
#include "engine/InlineRandom.h"
#include "engine/SimdDispatch.h"

namespace vx::simd::VX_BODY_KERNEL_NS
{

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
        const double u = phase + inc * (double) (j + 1);
        const double x = u < 1.0e9 ? u : 1.0e9;
        out[j] = x - (double) (int) x;
    }
    const double end = phase + inc * (double) n;
    const double last = end < 1.0e9 ? end : 1.0e9;
    return last - (double) (int) last;
}

} // namespace

void processBody (BodyLayer& body, float* out, int numSamples, int64_t& seed) noexcept
{
    constexpr int kChunk = 32;
    const double dt = body.increment;
    const double subDt = body.subIncrement;
    const float sawGain = (1.0f - body.shape) * 0.45f;
    const float squareGain = body.shape * 0.45f;
    const float subGain = body.sub * 0.8f;
    const bool withNoise = body.noise > 0.001f;
    const float noiseGain = body.noise * 0.6f * 1.4f;
    const float aH = body.highPassCoef, aL = body.lowPassCoef, aN = body.noiseToneCoef;
    const int subKind = body.subShape, noiseKind = body.noiseType;

    // Local copies of the memories: writes through out could alias members, which would pin them to memory.
    float pink0 = body.pinkState[0], pink1 = body.pinkState[1], pink2 = body.pinkState[2];
    float crackle = body.crackleState, noiseLp = body.noiseLowpass, hp = body.toneHighpass, lp = body.toneLowpass;

    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int n = numSamples - start < kChunk ? numSamples - start : kChunk;
        float* y = out + start;

        // The oscillators: independent samples, computed as plain loops.
        alignas (16) double phase[kChunk];
        alignas (16) float x[kChunk];
        body.sawPhase = phasesFrom (body.sawPhase, dt, n, phase);
        for (int i = 0; i < n; ++i)
        {
            const double t = phase[i];
            x[i] = (t < 0.5 ? 1.0f : -1.0f) * squareGain + (float) (2.0 * t - 1.0) * sawGain;
        }
        // The band-limiting residuals are non-zero only within one body.increment of the saw's wrap and of the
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

        body.subPhase = phasesFrom (body.subPhase, subDt, n, phase);
        if (subKind == 0)
            for (int i = 0; i < n; ++i)
                x[i] += dsp::sin2pi01 ((float) phase[i]) * subGain;
        else if (subKind == 1)
            for (int i = 0; i < n; ++i)
                x[i] += (1.0f - 4.0f * std::abs ((float) phase[i] - 0.5f)) * subGain;
        else
            for (int i = 0; i < n; ++i)
                x[i] += ((float) phase[i] < 0.5f ? 0.8f : -0.8f) * subGain;

        // The body.noise draws in their order and the recursive filters, sample by sample in one loop, so that the
        // generator's, the body.noise filter's and the two tone filters' chains overlap. Each one-pole is written as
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
            InlineRandom rng { seed };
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
            seed = rng.seed;
        }
        else
        {
            for (int i = 0; i < n; ++i)
                y[i] = tone (x[i]);
        }
    }

    body.pinkState[0] = pink0;
    body.pinkState[1] = pink1;
    body.pinkState[2] = pink2;
    body.crackleState = crackle;
    body.noiseLowpass = noiseLp;
    body.toneHighpass = hp;
    body.toneLowpass = lp;
}

} // namespace vx::simd::VX_BODY_KERNEL_NS
