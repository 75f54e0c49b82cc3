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
    const double subDt = subIncrement;
    const float sawGain = (1.0f - shape) * 0.45f;
    const float squareGain = shape * 0.45f;
    const float subGain = sub * 0.8f;
    const bool withNoise = noise > 0.001f;
    const float noiseGain = noise * 0.6f * 1.4f;
    const float aH = highPassCoef, aL = lowPassCoef, aN = noiseToneCoef;
    const int subKind = subShape, noiseKind = noiseType;

    // Local copies of the memories: writes through out could alias members, which would pin them to memory.
    double saw = sawPhase, subPh = subPhase;
    float pink0 = pinkState[0], pink1 = pinkState[1], pink2 = pinkState[2];
    float crackle = crackleState, noiseLp = noiseLowpass, hp = toneHighpass, lp = toneLowpass;

    for (int i = 0; i < numSamples; ++i)
    {
        saw = wrapPhase (saw + dt);
        const double t = saw;
        const float blep = (float) polyBlep (t, dt);
        const float sawWave = (float) (2.0 * t - 1.0) - blep;
        double half = t + 0.5;
        half = half >= 1.0 ? half - 1.0 : half;
        const float square = (t < 0.5 ? 1.0f : -1.0f) + blep - (float) polyBlep (half, dt);
        float x = square * squareGain + sawWave * sawGain;

        subPh = wrapPhase (subPh + subDt);
        const float phi = (float) subPh;
        float subWave;
        if (subKind == 0)
            subWave = dsp::sin2pi01 (phi);
        else if (subKind == 1)
            subWave = 1.0f - 4.0f * std::abs (phi - 0.5f);
        else
            subWave = phi < 0.5f ? 0.8f : -0.8f;
        x += subWave * subGain;

        if (withNoise)
        {
            const float w = 2.0f * random.nextFloat() - 1.0f;
            float v;
            if (noiseKind == 0)
            {
                v = w;
            }
            else if (noiseKind == 1)
            {
                // Economy pink filter: three leaky integrators at staggered corners, -3 dB per octave.
                pink0 = 0.99765f * pink0 + 0.099046f * w;
                pink1 = 0.963f * pink1 + 0.2965164f * w;
                pink2 = 0.57f * pink2 + 1.0526913f * w;
                v = (pink0 + pink1 + pink2 + 0.1848f * w) * 0.25f;
            }
            else
            {
                float impulse = 0.0f;
                if (random.nextFloat() < 6e-4f)
                    impulse = (2.0f * random.nextFloat() - 1.0f) * 0.9f;
                crackle = 0.995f * crackle + impulse;
                v = 0.06f * w + crackle;
            }
            noiseLp += (v - noiseLp) * aN;
            x += noiseLp * noiseGain;
        }

        hp += (x - hp) * aH;
        x -= hp;
        lp += (x - lp) * aL;
        out[i] = lp;
    }

    sawPhase = saw;
    subPhase = subPh;
    pinkState = { pink0, pink1, pink2 };
    crackleState = crackle;
    noiseLowpass = noiseLp;
    toneHighpass = hp;
    toneLowpass = lp;
}

} // namespace vx
