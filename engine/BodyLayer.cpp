#include "engine/BodyLayer.h"

#include "engine/DspMath.h"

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
    const double fb = s.frequency * std::exp2 ((double) s.tune / 12.0);
    increment = fb / sampleRate;
    subIncrement = std::ldexp (fb, -s.subOctave) / sampleRate;
    shape = s.shape;
    noise = s.noise;
    sub = s.sub;
    subShape = s.subShape;
    noiseType = s.noiseType;

    const auto onePole = [this] (double hz) { return (float) std::exp (-kTwoPi * hz / sampleRate); };
    highPassCoef = 1.0f - onePole (s.highPassHz);
    lowPassCoef = 1.0f - onePole (s.lowPassHz);
    noiseToneCoef = 1.0f - onePole (400.0 * std::pow (30.0, ((double) s.noiseTone + 1.0) / 2.0));
}

void BodyLayer::process (float* out, int numSamples, juce::Random& random) noexcept
{
    const double dt = increment;
    const float sawGain = (1.0f - shape) * 0.45f;
    const float squareGain = shape * 0.45f;
    const float subGain = sub * 0.8f;
    const bool withNoise = noise > 0.001f;
    const float noiseGain = noise * 0.6f * 1.4f;

    for (int i = 0; i < numSamples; ++i)
    {
        sawPhase = wrapPhase (sawPhase + dt);
        const double t = sawPhase;
        const float blep = (float) polyBlep (t, dt);
        const float saw = (float) (2.0 * t - 1.0) - blep;
        double half = t + 0.5;
        half = half >= 1.0 ? half - 1.0 : half;
        const float square = (t < 0.5 ? 1.0f : -1.0f) + blep - (float) polyBlep (half, dt);
        float x = square * squareGain + saw * sawGain;

        subPhase = wrapPhase (subPhase + subIncrement);
        const float phi = (float) subPhase;
        float subWave;
        if (subShape == 0)
            subWave = dsp::sin2pi01 (phi);
        else if (subShape == 1)
            subWave = 1.0f - 4.0f * std::abs (phi - 0.5f);
        else
            subWave = phi < 0.5f ? 0.8f : -0.8f;
        x += subWave * subGain;

        if (withNoise)
        {
            const float w = 2.0f * random.nextFloat() - 1.0f;
            float v;
            if (noiseType == 0)
            {
                v = w;
            }
            else if (noiseType == 1)
            {
                // Economy pink filter: three leaky integrators at staggered corners, -3 dB per octave.
                pinkState[0] = 0.99765f * pinkState[0] + 0.099046f * w;
                pinkState[1] = 0.963f * pinkState[1] + 0.2965164f * w;
                pinkState[2] = 0.57f * pinkState[2] + 1.0526913f * w;
                v = (pinkState[0] + pinkState[1] + pinkState[2] + 0.1848f * w) * 0.25f;
            }
            else
            {
                float impulse = 0.0f;
                if (random.nextFloat() < 6e-4f)
                    impulse = (2.0f * random.nextFloat() - 1.0f) * 0.9f;
                crackleState = 0.995f * crackleState + impulse;
                v = 0.06f * w + crackleState;
            }
            noiseLowpass += (v - noiseLowpass) * noiseToneCoef;
            x += noiseLowpass * noiseGain;
        }

        toneHighpass += (x - toneHighpass) * highPassCoef;
        x -= toneHighpass;
        toneLowpass += (x - toneLowpass) * lowPassCoef;
        out[i] = toneLowpass;
    }
}

} // namespace vx
