#include "engine/BodyLayer.h"
#include "engine/SimdDispatch.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kSubBlock = 32;

vx::BodyLayer::Settings quiet (double frequency)
{
    vx::BodyLayer::Settings s;
    s.frequency = frequency;
    s.noise = 0.0f;
    s.sub = 0.0f;
    s.shape = 0.0f;
    return s;
}

std::vector<float> render (vx::BodyLayer& body, const vx::BodyLayer::Settings& s, int numSamples, juce::Random& random)
{
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; i += kSubBlock)
    {
        const int n = std::min (kSubBlock, numSamples - i);
        body.setup (s);
        body.process (out.data() + i, n, random);
    }
    return out;
}

std::vector<float> render (const vx::BodyLayer::Settings& s, int numSamples, juce::int64 seed = 1)
{
    vx::BodyLayer body;
    body.prepare (kRate);
    juce::Random random (seed);
    return render (body, s, numSamples, random);
}

// The body layer written the plain way: library sine, per-sample coefficients, double-precision polyBLEP.
struct PlainBody
{
    double saw = 0, subPh = 0;
    float pink[3] {}, crackle = 0, noiseLp = 0, hpMem = 0, lpMem = 0;

    static double blep (double t, double dt)
    {
        if (t < dt) { const double x = t / dt; return 2 * x - x * x - 1; }
        if (t > 1 - dt) { const double x = (t - 1) / dt; return x * x + 2 * x + 1; }
        return 0;
    }

    float sample (const vx::BodyLayer::Settings& s, juce::Random& random)
    {
        const double fb = s.frequency * std::pow (2.0, s.tune / 12.0);
        const double dt = fb / kRate;
        const double subDt = fb / std::pow (2.0, s.subOctave) / kRate;
        const float aH = (float) std::exp (-2.0 * vxtest::kPi * s.highPassHz / kRate);
        const float aL = (float) std::exp (-2.0 * vxtest::kPi * s.lowPassHz / kRate);
        const float aN = (float) std::exp (-2.0 * vxtest::kPi * 400.0 * std::pow (30.0, (s.noiseTone + 1.0) / 2.0) / kRate);

        saw += dt;
        saw -= std::floor (saw);
        const double t = saw;
        const float sawWave = (float) (2 * t - 1) - (float) blep (t, dt);
        const float square = (t < 0.5 ? 1.0f : -1.0f) + (float) blep (t, dt) - (float) blep (std::fmod (t + 0.5, 1.0), dt);
        const float osc = (square * s.shape + sawWave * (1 - s.shape)) * 0.45f;

        subPh += subDt;
        subPh -= std::floor (subPh);
        const float phi = (float) subPh;
        const float subWave = s.subShape == 0 ? (float) std::sin (2 * vxtest::kPi * phi)
                            : s.subShape == 1 ? 1 - 4 * std::abs (phi - 0.5f) : (phi < 0.5f ? 0.8f : -0.8f);

        float noiseValue = 0;
        if (s.noise > 0.001f)
        {
            const float w = 2 * random.nextFloat() - 1;
            float v;
            if (s.noiseType == 0)
                v = w;
            else if (s.noiseType == 1)
            {
                pink[0] = 0.99765f * pink[0] + 0.099046f * w;
                pink[1] = 0.963f * pink[1] + 0.2965164f * w;
                pink[2] = 0.57f * pink[2] + 1.0526913f * w;
                v = (pink[0] + pink[1] + pink[2] + 0.1848f * w) * 0.25f;
            }
            else
            {
                float impulse = 0;
                if (random.nextFloat() < 6e-4f)
                    impulse = (2 * random.nextFloat() - 1) * 0.9f;
                crackle = 0.995f * crackle + impulse;
                v = 0.06f * w + crackle;
            }
            noiseLp += (v - noiseLp) * (1 - aN);
            noiseValue = noiseLp * 1.4f;
        }

        float x = osc + subWave * s.sub * 0.8f + noiseValue * s.noise * 0.6f;
        hpMem += (x - hpMem) * (1 - aH);
        x -= hpMem;
        lpMem += (x - lpMem) * (1 - aL);
        return lpMem;
    }
};
} // namespace

// The optimised layer against the plain per-sample form with the same seed: the sub sine polynomial (< 3e-7)
// and regrouped gains differ only in float rounding; allowed 2e-5 absolute on an output near unit scale.
TEST (BodyLayer, MatchesThePlainFormulas)
{
    struct Case { double freq; float tune; int subOct; int subShape; float shape; float noise; float sub; int noiseType; float tone; float hp; float lp; };
    const Case cases[] = {
        { 110.0, 0.0f, 1, 0, 0.0f, 0.0f, 0.4f, 0, 0.0f, 20.0f, 20000.0f },
        { 440.0, 7.0f, 2, 1, 0.5f, 0.3f, 1.0f, 0, -1.0f, 100.0f, 5000.0f },
        { 1000.0, -12.0f, 1, 2, 1.0f, 1.0f, 0.0f, 1, 0.5f, 20.0f, 20000.0f },
        { 65.4, 24.0f, 2, 5, 0.3f, 0.8f, 0.6f, 2, 1.0f, 2000.0f, 200.0f },
        { 50000.0, 24.0f, 1, 0, 0.7f, 0.5f, 0.5f, 2, 0.0f, 20.0f, 20000.0f },   // increments above 1
    };
    // Both kernel paths (SSE2 and, where the processor has it, AVX2 with FMA) are held to the same bound.
    for (const auto wanted : { vx::simd::Path::sse2, vx::simd::Path::avx2 })
    {
        const auto path = vx::simd::usePath (wanted);
        if (path != wanted)
            continue;   // no AVX2 on this processor
        for (const auto& c : cases)
        {
            vx::BodyLayer::Settings s { c.freq, c.tune, c.subOct, c.subShape, c.shape, c.noise, c.sub, c.noiseType, c.tone, c.hp, c.lp };
            vx::BodyLayer body;
            body.prepare (kRate);
            PlainBody plain;
            juce::Random fastRandom (11), plainRandom (11);
            const auto out = render (body, s, 48000, fastRandom);
            float worst = 0.0f;
            for (float y : out)
                worst = std::max (worst, std::abs (y - plain.sample (s, plainRandom)));
            EXPECT_LT (worst, 2e-5f) << c.freq << " " << c.noiseType << " " << vx::simd::pathName (path);
            EXPECT_EQ (fastRandom.nextInt(), plainRandom.nextInt()) << "the same number of draws";
        }
    }
    vx::simd::usePath (vx::simd::startupPath());
}

// The two kernel paths against each other, same seed, over every noise colour and sub shape, in sub-blocks of
// every length the kernels split differently (whole groups of eight, a remainder, a single sample, more than one
// chunk): the same draws, block by block, and the same sound within the plain-formula tolerance (the AVX2 path
// fuses multiply-adds and sums its recursive filters in a different order). Loud vinyl noise over a second has
// some twenty crackles, so the chunks drawn again one by one are compared too; a 20 kHz body puts a band-limiting
// residual on nearly every sample.
TEST (BodyLayer, KernelPathsAgree)
{
    if (! vx::simd::avx2Supported())
        GTEST_SKIP() << "no AVX2 with FMA on this processor";
    const int blockSizes[] = { 32, 19, 8, 1, 45, 7, 64, 33 };
    for (const double frequency : { 220.0, 20000.0 })
    {
        for (int noiseType = 0; noiseType < 3; ++noiseType)
        {
            for (int subShape = 0; subShape < 3; ++subShape)
            {
                const vx::BodyLayer::Settings s { frequency, 3.0f, 1, subShape, 0.4f, 0.7f, 0.6f, noiseType, 0.2f, 60.0f, 9000.0f };
                vx::BodyLayer body[2];
                juce::Random random[2] = { juce::Random (5), juce::Random (5) };
                for (auto& b : body)
                    b.prepare (kRate);
                float worst = 0.0f;
                bool sameDraws = true;
                for (int block = 0; block < 1500; ++block)
                {
                    const int n = blockSizes[block % 8];
                    float out[2][64];
                    for (int p = 0; p < 2; ++p)
                    {
                        vx::simd::usePath (p == 0 ? vx::simd::Path::sse2 : vx::simd::Path::avx2);
                        body[p].setup (s);
                        body[p].process (out[p], n, random[p]);
                    }
                    for (int i = 0; i < n; ++i)
                        worst = std::max (worst, std::abs (out[0][i] - out[1][i]));
                    sameDraws = sameDraws && random[0].getSeed() == random[1].getSeed();
                }
                EXPECT_LT (worst, 2e-5f) << frequency << " Hz, noise " << noiseType << " sub " << subShape;
                EXPECT_TRUE (sameDraws) << frequency << " Hz, noise " << noiseType << " sub " << subShape;
                EXPECT_NEAR (body[0].crackleState, body[1].crackleState, 1e-6f);
            }
        }
    }
    vx::simd::usePath (vx::simd::startupPath());
}

// A key high enough (key 115 with the octave raised by 3, tuned up) gives a phase increment of 1 or more: the
// phases must still wrap into [0, 1) after every sample and the output stay finite.
TEST (BodyLayer, PhaseStaysInRangeAtHugeIncrements)
{
    const double key115oct3 = 440.0 * std::pow (2.0, (115 + 36 - 69) / 12.0);   // 50.2 kHz
    struct Case { double frequency; float tune; };
    const Case cases[] = { { key115oct3, 0.0f }, { key115oct3, 24.0f }, { 48000.0, 0.0f }, { 1e7, 0.0f } };
    for (const auto& c : cases)
    {
        vx::BodyLayer body;
        body.prepare (kRate);
        auto s = quiet (c.frequency);
        s.tune = c.tune;
        s.sub = 1.0f;
        s.shape = 0.5f;
        body.setup (s);
        EXPECT_GE (body.increment, 1.0) << c.frequency;
        juce::Random random (2);
        for (int i = 0; i < 5000; ++i)
        {
            float y = 0.0f;
            body.process (&y, 1, random);
            ASSERT_TRUE (std::isfinite (y)) << c.frequency;
            ASSERT_GE (body.sawPhase, 0.0);
            ASSERT_LT (body.sawPhase, 1.0) << c.frequency << " sample " << i;
            ASSERT_GE (body.subPhase, 0.0);
            ASSERT_LT (body.subPhase, 1.0) << c.frequency << " sample " << i;
        }
    }
}

// Aliasing of the band-limited saw: at 2345.6 Hz (48 kHz) the strongest component that is not a harmonic (within
// 6 bins) must lie far below the fundamental, and far below the aliases of a naive saw at the same pitch.
TEST (BodyLayer, BandLimitedSawHasNoStrongAliasing)
{
    const double f0 = 2345.6;
    const size_t fftSize = 16384;
    const auto spectrumOf = [&] (const std::vector<float>& x) { return vxtest::powerSpectrum (x, fftSize); };

    const auto blep = render (quiet (f0), 48000 * 2);
    std::vector<float> naive (blep.size());
    double phase = 0.0;
    for (auto& v : naive)
    {
        phase += f0 / kRate;
        phase -= std::floor (phase);
        v = (float) (2.0 * phase - 1.0) * 0.45f;
    }

    const auto worstAlias = [&] (const std::vector<double>& psd, double maxHz)
    {
        const double binHz = kRate / (double) fftSize;
        double fundamental = 0.0, alias = 0.0;
        for (size_t k = 1; k < psd.size(); ++k)
        {
            const double f = (double) k * binHz;
            const double harmonic = std::round (f / f0);
            const bool nearHarmonic = harmonic >= 1.0 && std::abs (f - harmonic * f0) < 6.0 * binHz;
            if (std::abs (f - f0) < 6.0 * binHz)
                fundamental = std::max (fundamental, psd[k]);
            else if (! nearHarmonic && f > 50.0 && f < maxHz)
                alias = std::max (alias, psd[k]);
        }
        return 10.0 * std::log10 (alias / fundamental);
    };

    // PolyBLEP suppresses aliases most where they fold far below Nyquist (measured: -53 dB below 10 kHz against
    // -24 dB for the naive saw; -31 dB against -20 dB over the whole band, the residue folding back just below
    // Nyquist).
    struct Band { double maxHz; double limitDb; double betterThanNaiveDb; };
    const Band bands[] = { { 24000.0, -27.0, 8.0 }, { 10000.0, -45.0, 20.0 } };
    const auto blepPsd = spectrumOf (std::vector<float> (blep.begin() + 4800, blep.end()));
    const auto naivePsd = spectrumOf (std::vector<float> (naive.begin() + 4800, naive.end()));
    for (const auto& band : bands)
    {
        const double blepAlias = worstAlias (blepPsd, band.maxHz);
        EXPECT_LT (blepAlias, band.limitDb) << band.maxHz;
        EXPECT_LT (blepAlias, worstAlias (naivePsd, band.maxHz) - band.betterThanNaiveDb) << band.maxHz;
    }
}

// Noise colours by the slope of their power spectrum between 200 Hz and 4 kHz, with the oscillator at 0 Hz
// (a constant the 20 Hz high-pass removes) and the tone wide open. White is flat and pink falls 3 dB per octave
// (the economy filter is within 0.5 dB of that across the band), both within 1 dB per octave; the noise tone at -1
// (a 400 Hz one-pole) falls towards 6 dB per octave above 2 kHz; vinyl is decaying clicks, falling steeply.
TEST (BodyLayer, NoiseColoursBySpectralSlope)
{
    struct Case { int type; float tone; double lo; double hi; double slope; double tolerance; };
    const Case cases[] = {
        { 0, 1.0f, 200.0, 4000.0, 0.0, 1.0 },
        { 1, 1.0f, 200.0, 4000.0, -3.0, 1.0 },
        { 0, -1.0f, 2000.0, 8000.0, -6.0, 1.0 },
        { 2, 1.0f, 200.0, 1000.0, -6.0, 1.5 },
    };
    for (const auto& c : cases)
    {
        auto s = quiet (0.0);
        s.noise = 1.0f;
        s.noiseType = c.type;
        s.noiseTone = c.tone;
        const auto out = render (s, 48000 * 20, 31);
        const auto psd = vxtest::powerSpectrum (std::vector<float> (out.begin() + 4800, out.end()), 4096);
        EXPECT_NEAR (vxtest::slopeDbPerOctave (psd, kRate, c.lo, c.hi), c.slope, c.tolerance) << "type " << c.type << " tone " << c.tone;
    }
}

// Noise at 0.001 or below makes no sound and draws nothing from the voice's generator.
TEST (BodyLayer, NoNoiseMeansNoDraws)
{
    for (float level : { 0.0f, 0.001f })
    {
        vx::BodyLayer body;
        body.prepare (kRate);
        auto s = quiet (220.0);
        s.noise = level;
        s.noiseType = 2;
        juce::Random random (9);
        const auto seed = random.getSeed();
        render (body, s, 4800, random);
        EXPECT_EQ (random.getSeed(), seed) << level;
    }
}

// The sub oscillator sounds one or two octaves down: the strongest partial of a sine sub at full level (0.8)
// outweighs the saw's fundamental (0.45 * 2 / pi).
TEST (BodyLayer, SubOscillatorOctave)
{
    struct Case { int subOctave; int subShape; double expectedHz; };
    const Case cases[] = { { 1, 0, 220.0 }, { 2, 0, 110.0 }, { 1, 2, 220.0 }, { 2, 1, 110.0 } };
    for (const auto& c : cases)
    {
        auto s = quiet (440.0);
        s.sub = 1.0f;
        s.subOctave = c.subOctave;
        s.subShape = c.subShape;
        const auto out = render (s, 65536 + 4800);
        const auto psd = vxtest::powerSpectrum (std::vector<float> (out.begin() + 4800, out.end()), 65536);
        const auto peak = std::max_element (psd.begin() + 1, psd.end()) - psd.begin();
        EXPECT_NEAR ((double) peak * kRate / 65536.0, c.expectedHz, 1.0) << c.subOctave << " " << c.subShape;
    }
}

// A fresh voice clears only the tone filter memories; phases and noise memories run on.
TEST (BodyLayer, FreshVoiceClearsOnlyTheToneFilters)
{
    vx::BodyLayer body;
    body.prepare (kRate);
    auto s = quiet (333.0);
    s.noise = 1.0f;
    s.noiseType = 1;
    s.sub = 0.5f;
    juce::Random random (5);
    render (body, s, 1001, random);
    const auto before = body;
    body.clearToneFilters();
    EXPECT_EQ (body.toneHighpass, 0.0f);
    EXPECT_EQ (body.toneLowpass, 0.0f);
    EXPECT_EQ (body.sawPhase, before.sawPhase);
    EXPECT_EQ (body.subPhase, before.subPhase);
    EXPECT_EQ (body.pinkState, before.pinkState);
    EXPECT_EQ (body.noiseLowpass, before.noiseLowpass);
    EXPECT_NE (before.toneLowpass, 0.0f);
}

// The default tone filters (20 Hz high-pass, 20 kHz low-pass) leave a 1 kHz square nearly untouched.
TEST (BodyLayer, DefaultToneFiltersAreNearlyTransparent)
{
    auto s = quiet (1000.0);
    s.shape = 1.0f;
    const auto out = render (s, 48000);
    float peak = 0.0f;
    for (size_t i = 24000; i < out.size(); ++i)
        peak = std::max (peak, std::abs (out[i]));
    EXPECT_NEAR (peak, 0.45f, 0.45f * 0.05f);
}
