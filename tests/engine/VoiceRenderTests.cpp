// The voice render: band-limit level choice, the wavetable oscillator against its plain formulas, the fusion
// pad's equal-power weights, glide, unison panning, the modulation matrix and the filter routing.
#include "EngineTestKit.h"
#include "engine/SimdDispatch.h"
#include "engine/WavetableOsc.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vxtest;
using namespace vx::dest;

namespace
{
constexpr double kRate = 48000.0;

struct VoiceFixture : ::testing::Test
{
    vx::Engine engine;
    vx::EngineParams params = makeParams();

    void SetUp() override { restart(); }

    void restart()
    {
        engine.setVoiceSeed (5);
        engine.prepare (kRate);
        engine.wavetable.store (makeSineTable());
        engine.setGrainSource (makeSineGrains (330.0), kRate);
    }

    Render play (int key, int samples)
    {
        restart();
        return render (engine, params, samples, { noteOn (0, key) });
    }
};

// Mean frequency of x over [from, to) from its rising zero crossings, interpolated between samples.
double frequencyOf (const std::vector<float>& x, size_t from, size_t to)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + (double) x[i - 1] / ((double) x[i - 1] - (double) x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * kRate / (last - first) : 0.0;
}
} // namespace

TEST (WavetableOsc, MipLevelFromTheHarmonicBudget)
{
    struct ShapedCase
    {
        double frequency;
        float detune, fm, warp, fold;
        int level;
    };
    // H = 21600 / reach at 48000 Hz: 440 Hz gives 49 (level 4, 32 harmonics), 55 Hz 393 (level 1), 42 Hz 514.
    // FM 1 widens the reach by 1 + 1.25 * 2.51 = 4.14 (440 Hz: H = 11.9, level 6); a warp of G = 4 or 1/4 by
    // 3 * 4 = 12 (55 Hz: H = 32.7, level 4); fold 1 by 1 + 0.5 * 5 pi/2 * 0.9 = 4.53 (440 Hz: H = 10.8, level 6).
    for (const auto c : { ShapedCase { 440.0, 0, 0, 1, 0, 4 }, ShapedCase { 55.0, 0, 0, 1, 0, 1 },
                          ShapedCase { 42.0, 0, 0, 1, 0, 0 }, ShapedCase { 20.0, 0, 0, 1, 0, 0 },
                          ShapedCase { 10000.0, 0, 0, 1, 0, 8 }, ShapedCase { 440.0, 0, 1, 1, 0, 6 },
                          ShapedCase { 55.0, 1, 0, 1, 0, 1 }, ShapedCase { 55.0, 0, 0, 0.25f, 0, 4 },
                          ShapedCase { 55.0, 0, 0, 4, 0, 4 }, ShapedCase { 440.0, 0, 0, 1, 1.0f, 6 },
                          ShapedCase { 440.0, 0, 0, 1, 0.001f, 4 } })
    {
        const auto h = vx::WavetableOsc::harmonicBudget (kRate, c.frequency, c.detune, c.fm, c.warp, c.fold);
        EXPECT_EQ (vx::WavetableOsc::mipLevel (h), c.level) << c.frequency << " " << c.fm << " " << c.warp << " " << c.fold;
    }
    EXPECT_EQ (vx::WavetableOsc::mipLevel (512.0), 0);
    EXPECT_EQ (vx::WavetableOsc::mipLevel (511.9), 1);
    EXPECT_EQ (vx::WavetableOsc::mipLevel (3.9), 8);
}

TEST (WavetableOsc, MatchesThePlainFormulas)
{
    // The phasor FM, the float warp power and the polynomial fold sine against std::sin / std::pow, with three
    // detuned, spread oscillators. The differences stay near 5e-6 of a peak of about 1.4 (the float phase and
    // the float power dominate); 2e-5 leaves room for rounding without hiding a wrong formula.
    // Frames differ in level (frame f scaled by 1 + f / 20), so the frame interpolation is checked as well.
    auto scaled = std::make_shared<vx::Wavetable> (*makeWavetable ([] (int h) { return h <= 12 ? 1.0f / (float) h : 0.0f; }));
    for (int f = 0; f < vx::Wavetable::kFrames; ++f)
        for (int n = 0; n < vx::Wavetable::kFrameStride; ++n)
            scaled->data[(size_t) (f * vx::Wavetable::kFrameStride + n)] *= 1.0f + (float) f / 20.0f;
    const vx::WavetablePtr table = scaled;
    // Both kernel paths (SSE2 and, where the processor has it, AVX2 with FMA) are held to the same bound.
    for (const auto wanted : { vx::simd::Path::sse2, vx::simd::Path::avx2 })
    {
        const auto path = vx::simd::usePath (wanted);
        if (path != wanted)
            continue;   // no AVX2 on this processor
        for (const auto& [fm, fold, morph] : { std::tuple { 0.0f, 0.0f, 0.0f }, { 0.6f, 0.0f, 0.0f }, { 0.0f, 0.7f, 0.0f },
                                              { 0.0f, 0.0f, 0.8f }, { 0.0f, 0.0f, -0.6f }, { 0.9f, 0.5f, 0.4f } })
        {
            vx::WavetableOsc::Settings s;
            s.unison = 3;
            s.frequency = 523.0;
            s.position = 0.37f;
            s.fmDepth = fm;
            s.fold = fold;
            s.detune = 0.4f;
            s.morph = morph;
            s.width = 0.8f;
            s.pan = 0.1f;
            s.gain = 0.7f;
            vx::WavetableOsc osc;
            osc.setup (*table, s);

            std::array<double, 8> phases { 0.0, 0.137, 0.274 };
            auto refPhases = phases;
            double fmPhase = 0.3, refFm = 0.3;
            const double g = std::pow (2.0, 2.5 * (double) morph);
            double maxError = 0.0;
            for (int block = 0; block < 60; ++block)
            {
                float left[32], right[32];
                osc.render (phases.data(), fmPhase, 32, left, right);
                for (int j = 0; j < 32; ++j)
                {
                    refFm += s.frequency / kRate;
                    if (refFm >= 1.0)
                        refFm -= 1.0;
                    const double o = fm > 1.0e-4f ? std::sin (2.0 * M_PI * refFm) * fm * 0.4 : 0.0;
                    double l = 0.0, r = 0.0;
                    bool nextToKink = false;
                    for (int i = 0; i < 3; ++i)
                    {
                        const double d = i - 1.0;
                        const double inc = std::pow (2.0, d * 0.4 * 0.6 / 12.0) * s.frequency / kRate;
                        refPhases[(size_t) i] += inc;
                        if (refPhases[(size_t) i] >= 1.0)
                            refPhases[(size_t) i] -= 1.0;
                        // A warp above 1 corrects the samples either side of each wrap for the kink there
                        // (WavetableAliasTests measures that); they are left out of this comparison.
                        nextToKink = nextToKink || (g > 1.0 && std::abs (morph) > 0.001f
                                                    && (refPhases[(size_t) i] < inc || refPhases[(size_t) i] + inc >= 1.0));
                        double phi = std::abs (morph) > 0.001f ? std::pow (refPhases[(size_t) i], g) : refPhases[(size_t) i];
                        phi += o;
                        phi -= std::floor (phi);
                        const double x = phi * 2048.0;
                        const int k = std::min ((int) x, 2047);
                        const double u = x - k;
                        const float* ta = table->level (11, osc.level);
                        const float* tb = table->level (12, osc.level);
                        const double va = ta[k] + (ta[k + 1] - ta[k]) * u;
                        const double vb = tb[k] + (tb[k + 1] - tb[k]) * u;
                        double v = va + (vb - va) * (0.37 * 31.0 - 11.0);
                        if (osc.level == 8)
                        {
                            // Past the last level: harmonic 2 is (x(phi) + x(phi + 1/2)) / 2 of the two-harmonic
                            // level, weighted down, and the whole wave by the fundamental's fade.
                            const int h = (k + 1024) % 2048;
                            const double sa = ta[h] + (ta[h + 1] - ta[h]) * u;
                            const double sb = tb[h] + (tb[h + 1] - tb[h]) * u;
                            const double shifted = sa + (sb - sa) * (0.37 * 31.0 - 11.0);
                            v = (v - 0.5 * (1.0 - osc.secondHarmonic) * (v + shifted)) * osc.fundamental;
                        }
                        if (fold > 0.001f)
                            v = std::sin ((4.0 * fold + 1.0) * v * M_PI / 2.0);
                        const double theta = (std::clamp (d * 0.8 + 0.1, -1.0, 1.0) + 1.0) * M_PI / 4.0;
                        l += v * std::cos (theta);
                        r += v * std::sin (theta);
                    }
                    if (nextToKink)
                        continue;
                    maxError = std::max ({ maxError, std::abs (left[j] - l * 0.7 / std::sqrt (3.0)),
                                           std::abs (right[j] - r * 0.7 / std::sqrt (3.0)) });
                }
            }
            EXPECT_LT (maxError, 2.0e-5) << fm << " " << fold << " " << morph << " " << vx::simd::pathName (path);
        }
    }
    vx::simd::usePath (vx::simd::startupPath());
}

// The two kernel paths against each other where the plain comparison cannot look: eight detuned oscillators,
// every shaping at once (including the corrected kinks of a warp above 1), frames mixed, on a frame, the last
// level near Nyquist (on the table's last frame too, where the AVX2 path cannot read past its guard sample),
// phases a hair below a whole cycle, and sub-blocks of every length the AVX2 path splits differently (whole
// groups of eight, a remainder, a single sample). Same phases in, the same sound out within the plain-formula
// tolerance (the AVX2 path reads at 32-bit fixed-point phases, finer than the SSE2 path's float ones); the double
// phases may differ by the rounding of a fused multiply-add per sub-block (about 1e-16 of a cycle).
TEST (WavetableOsc, KernelPathsAgree)
{
    if (! vx::simd::avx2Supported())
        GTEST_SKIP() << "no AVX2 with FMA on this processor";
    const vx::WavetablePtr table = makeWavetable ([] (int h) { return 1.0f / (float) h; });
    struct Case { double frequency; float fm, fold, morph, position; int unison; };
    const Case cases[] = { { 110.0, 0.0f, 0.0f, 0.0f, 0.0f, 8 }, { 261.6, 0.7f, 0.6f, 0.8f, 0.37f, 8 },
                           { 523.0, 0.3f, 0.0f, -0.6f, 0.5f, 5 }, { 15000.0, 0.0f, 0.0f, 0.0f, 0.9f, 3 },
                           { 3000.0, 0.9f, 1.0f, 0.4f, 1.0f, 7 }, { 16000.0, 0.2f, 0.0f, 0.0f, 1.0f, 2 },
                           { 880.0, 0.5f, 0.3f, 0.0f, 0.6f, 1 } };
    const int blockSizes[] = { 32, 19, 1, 8, 7, 32, 25 };
    for (const auto& c : cases)
    {
        vx::WavetableOsc::Settings s;
        s.unison = c.unison;
        s.frequency = c.frequency;
        s.position = c.position;
        s.fmDepth = c.fm;
        s.fold = c.fold;
        s.detune = 0.5f;
        s.morph = c.morph;
        s.width = 0.9f;
        s.gain = 0.8f;
        vx::WavetableOsc osc;
        osc.setup (*table, s);

        std::array<double, 8> phases[2] = { { 0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 1.0 - 1.0e-12 },
                                            { 0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 1.0 - 1.0e-12 } };
        double fmPhase[2] = { 0.25, 0.25 };
        double worst = 0.0, peak = 0.0;
        for (int block = 0; block < 200; ++block)
        {
            const int n = blockSizes[block % 7];
            float left[2][32], right[2][32];
            for (int p = 0; p < 2; ++p)
            {
                vx::simd::usePath (p == 0 ? vx::simd::Path::sse2 : vx::simd::Path::avx2);
                osc.render (phases[p].data(), fmPhase[p], n, left[p], right[p]);
            }
            for (int j = 0; j < n; ++j)
            {
                worst = std::max ({ worst, (double) std::abs (left[0][j] - left[1][j]), (double) std::abs (right[0][j] - right[1][j]) });
                peak = std::max (peak, (double) std::abs (left[0][j]));
            }
            for (size_t i = 0; i < 8; ++i)
                EXPECT_NEAR (phases[0][i], phases[1][i], 1e-12);
            EXPECT_NEAR (fmPhase[0], fmPhase[1], 1e-12);
        }
        EXPECT_LT (worst, 2.0e-5) << c.frequency << " " << c.fm << " " << c.fold << " " << c.morph;
        EXPECT_GT (peak, 0.05) << c.frequency << ": the oscillators sound";
    }
    vx::simd::usePath (vx::simd::startupPath());
}

TEST_F (VoiceFixture, MipLevelKeepsPartialsWithinTheBudget)
{
    // A full 512-harmonic saw at 440 Hz: level 4 keeps 32 harmonics (up to 14080 Hz). Everything above the 33rd
    // harmonic's frequency must stay 60 dB below the fundamental. The level is kept low so that the soft clip
    // adds no distortion of its own.
    engine.wavetable.store (makeSawTable());
    setDest (params, wVol, 0.02f);
    restart();
    engine.wavetable.store (makeSawTable());
    const auto r = render (engine, params, 12288, { noteOn (0, 69) });
    const auto mag = spectrum (r.left, 4096, 8192);
    const double binHz = kRate / 8192.0;
    const double fundamental = mag[(size_t) std::lround (440.0 / binHz)];
    ASSERT_GT (fundamental, 0.0);
    double worst = 0.0;
    for (size_t k = (size_t) (33.0 * 440.0 / binHz); k < mag.size(); ++k)
        worst = std::max (worst, mag[k]);
    EXPECT_LT (20.0 * std::log10 (worst / fundamental), -60.0);
    // The 32nd harmonic is still there (1/32 of the fundamental: -30 dB).
    EXPECT_NEAR (20.0 * std::log10 (mag[(size_t) std::lround (32.0 * 440.0 / binHz)] / fundamental), -30.1, 1.0);
}

TEST (VoiceRender, FusionPadWeights)
{
    struct Case
    {
        float x, y, wave, grain, body;   // power shares
    };
    for (const auto c : { Case { 0, 1, 1, 0, 0 }, Case { 1, 1, 0, 1, 0 }, Case { 0.5f, 0, 0, 0, 1 },
                          Case { 0.5f, 0.5f, 0.25f, 0.25f, 0.5f }, Case { 0, 0, 1.0f / 3, 0, 2.0f / 3 },
                          Case { 1, 0, 0, 1.0f / 3, 2.0f / 3 } })
    {
        const auto w = vx::fusionWeights (c.x, c.y);
        EXPECT_NEAR (w.wave * w.wave, c.wave, 1.0e-6f) << c.x << "," << c.y;
        EXPECT_NEAR (w.grain * w.grain, c.grain, 1.0e-6f) << c.x << "," << c.y;
        EXPECT_NEAR (w.body * w.body, c.body, 1.0e-6f) << c.x << "," << c.y;
    }
}

TEST_F (VoiceFixture, FusionPadCornersAndCentreInRenderedAudio)
{
    // Low layer levels keep the soft clip linear, so level ratios are the gain ratios.
    setDest (params, wVol, 0.05f);
    setDest (params, gVol, 0.05f);
    setDest (params, cVol, 0.05f);
    auto levelOf = [this] (bool waveOn, bool grainOn, bool bodyOn, float x, float y)
    {
        params.w_on = waveOn;
        params.g_on = grainOn;
        params.c_on = bodyOn;
        setDest (params, fx, x);
        setDest (params, fy, y);
        return rms (play (57, 9600).left, 2400);
    };
    struct Corner
    {
        float x, y;
        int layer;   // 0 wave, 1 grain, 2 body
        double centreShare;
    };
    for (const auto c : { Corner { 0, 1, 0, 0.25 }, Corner { 1, 1, 1, 0.25 }, Corner { 0.5f, 0, 2, 0.5 } })
    {
        const bool on[3] { c.layer == 0, c.layer == 1, c.layer == 2 };
        const double alone = levelOf (on[0], on[1], on[2], c.x, c.y);
        ASSERT_GT (alone, 1.0e-3) << c.layer;
        // At its corner the layer is the whole sound: the other two contribute nothing.
        EXPECT_NEAR (levelOf (true, true, true, c.x, c.y), alone, alone * 1.0e-6) << c.layer;
        EXPECT_EQ (levelOf (! on[0], ! on[1], ! on[2], c.x, c.y), 0.0) << c.layer;
        // At (0.5, 0.5) its amplitude is the square root of its power share.
        EXPECT_NEAR (levelOf (on[0], on[1], on[2], 0.5f, 0.5f) / alone, std::sqrt (c.centreShare), 1.0e-3) << c.layer;
    }
}

TEST_F (VoiceFixture, AllLayersOffRendersSilenceAndStillEnds)
{
    params.w_on = params.g_on = params.c_on = false;
    restart();
    const auto r = render (engine, params, 9600, { noteOn (0, 60), noteOff (1000, 60) });
    EXPECT_EQ (rms (r.left), 0.0);
    EXPECT_EQ (engine.activeVoices.load(), 0);
    EXPECT_FALSE (engine.getVoice (0).active);
}

TEST_F (VoiceFixture, GlideCoversOneTimeConstantInGSeconds)
{
    // Poly with one voice: key 60 steals key 48's voice and glides from 130.8 Hz toward 261.6 Hz with a 0.2 s
    // time constant; after 0.2 s it has covered 1 - 1/e = 63.2 % of the interval.
    params.voices = 1;
    params.glide = 0.2f;
    restart();
    const auto r = render (engine, params, 19200 + 2400, { noteOn (0, 48), noteOn (9600, 60) }, 9600);
    const double f48 = vx::Engine::noteFrequency (48, 0), f60 = vx::Engine::noteFrequency (60, 0);
    EXPECT_NEAR (frequencyOf (r.left, 4800, 9600), f48, f48 * 1.0e-3);
    EXPECT_NEAR ((engine.getVoice (0).currentFreq - f60) / (f48 - f60), std::exp (-1.0) * std::exp (-0.25), 1.0e-6);

    // From the audio: the mean pitch over 10 ms around t = 0.2 s after the second note.
    restart();
    const auto g = render (engine, params, 19200 + 240, { noteOn (0, 48), noteOn (9600, 60) });
    const double covered = (frequencyOf (g.left, 19200 - 240, 19200 + 240) - f48) / (f60 - f48);
    EXPECT_NEAR (covered, 1.0 - std::exp (-1.0), 0.01);

    // Glide off: the pitch jumps.
    params.glide = 0.0f;
    restart();
    const auto j = render (engine, params, 14400, { noteOn (0, 48), noteOn (9600, 60) });
    EXPECT_NEAR (frequencyOf (j.left, 9600 + 960, 14400), f60, f60 * 1.0e-3);
}

TEST_F (VoiceFixture, UnisonTwoAtFullWidthIsHardLeftAndRight)
{
    setDest (params, wWide, 1.0f);
    params.w_uni = 1;
    // The voice's offset tracker starts as a high-pass gliding down from 120 Hz over the first 50 ms, which
    // moves these levels by about 1e-4 with the start phases: it is left out of this measure of the gains.
    engine.setVoiceOffsetTracking (false);
    const auto single = play (69, 4800);
    // 1200..4800 holds exactly 33 periods of 440 Hz, so the levels do not depend on the start phases.
    const double centred = rms (single.left, 1200);
    EXPECT_EQ (single.left, single.right);   // one centred oscillator: 0.7071 of the wave gain on both sides

    params.w_uni = 2;
    const auto pair = play (69, 4800);
    // Each oscillator alone on its side at 1/sqrt(2) of the wave gain: the same level as the centred single one.
    EXPECT_NEAR (rms (pair.left, 1200) / centred, 1.0, 1.0e-4);
    EXPECT_NEAR (rms (pair.right, 1200) / centred, 1.0, 1.0e-4);
    EXPECT_NE (pair.left, pair.right);   // the two start 0.137 of a cycle apart

    vx::WavetableOsc osc;
    vx::WavetableOsc::Settings s;
    s.unison = 2;
    s.width = 1.0f;
    osc.setup (*makeSineTable(), s);
    EXPECT_NEAR (osc.gainLeft[0], 1.0f / std::sqrt (2.0f), 1.0e-6f);
    EXPECT_NEAR (osc.gainRight[0], 0.0f, 1.0e-6f);
    EXPECT_NEAR (osc.gainLeft[1], 0.0f, 1.0e-6f);
    EXPECT_NEAR (osc.gainRight[1], 1.0f / std::sqrt (2.0f), 1.0e-6f);
}

TEST_F (VoiceFixture, ModulationAddsInTheNormalisedDomain)
{
    // Macro 1 at 0.25 into "w_tune" (-24..24, base 0 = normalised 0.5) with amount 1: normalised 0.75 is +12
    // semitones, so A3 sounds as A4.
    params.macro[0] = 0.25f;
    params.modSrc[3] = 21;
    params.modDst[3] = wTune;
    params.modAmt[3] = 1.0f;
    EXPECT_NEAR (frequencyOf (play (57, 4800).left, 960, 4800), 440.0, 0.5);

    // "amp" pulled to 0 silences the voice without ending it; slots with source or destination 0 do nothing.
    params.modDst[3] = amp;
    params.modAmt[3] = -1.0f;
    params.macro[0] = 1.0f;
    params.modSrc[4] = 0;
    params.modDst[4] = wVol;
    params.modAmt[4] = 1.0f;
    params.modSrc[5] = 21;
    params.modDst[5] = 0;
    params.modAmt[5] = 1.0f;
    const auto silent = play (57, 4800);
    EXPECT_EQ (rms (silent.left), 0.0);
    EXPECT_TRUE (engine.getVoice (0).active);
}

TEST_F (VoiceFixture, SerialAndParallelRouting)
{
    // Filter 2 on with level 0 and both filters dry: serial ("route" 0) passes filter 1 through filter 2, so
    // nothing is heard; parallel ("route" 1) lets filter 1's output around filter 2.
    params.f2_on = true;
    params.f2_vol = 0.0f;
    params.w_froute = 0;   // wave into filter 1 only
    setDest (params, route, 0.0f);
    EXPECT_EQ (rms (play (69, 2400).left), 0.0);
    setDest (params, route, 1.0f);
    const double parallel = rms (play (69, 2400).left, 480);
    params.f2_on = false;
    const double filter1Only = rms (play (69, 2400).left, 480);
    EXPECT_GT (parallel, 0.01);
    EXPECT_NEAR (parallel, filter1Only, filter1Only * 1.0e-6);

    // With a real low-pass as filter 2 (12 dB at 100 Hz) and a 1760 Hz wave: in series the wave is cut by
    // more than 40 dB, in parallel filter 1's output passes untouched.
    params.f2_on = true;
    params.f2_vol = 1.0f;
    params.f2_mix = 1.0f;
    params.f2_type = 1;
    setDest (params, f2Cut, 100.0f);
    setDest (params, f2Res, 0.0f);
    params.f2_on = false;
    const double dry = rms (play (93, 4800).left, 2400);
    params.f2_on = true;
    setDest (params, route, 0.0f);
    EXPECT_LT (20.0 * std::log10 (rms (play (93, 4800).left, 2400) / dry), -40.0);
    setDest (params, route, 1.0f);
    EXPECT_NEAR (rms (play (93, 4800).left, 2400), dry, dry * 1.0e-6);
    params.f2_on = false;

    // Filter 2 off: a layer routed to filter 2 reaches the output unfiltered, without filter 1's level.
    params.f1_vol = 0.0f;
    params.w_froute = 1;
    EXPECT_GT (rms (play (69, 2400).left, 480), 0.01);
    params.w_froute = 0;
    EXPECT_EQ (rms (play (69, 2400).left, 480), 0.0);
}

namespace
{
// Share of x's power under 22 Hz over a 2^17-sample stretch (2.7 s, 0.37 Hz bins), in dB.
double subAudioShareDb (const std::vector<float>& x, size_t from)
{
    constexpr size_t length = (size_t) 1 << 17;
    const auto s = spectrum (x, from, length);
    double low = 0.0, all = 0.0;
    for (size_t k = 1; k < s.size(); ++k)
    {
        all += s[k] * s[k];
        if ((double) k * kRate / (double) length < 22.0)
            low += s[k] * s[k];
    }
    return 10.0 * std::log10 (low / all + 1e-30);
}

// A sine table with a steady offset in every frame, as pulse shapes, FM or drive leave one.
vx::WavetablePtr makeOffsetSineTable (float offset)
{
    auto table = std::make_shared<vx::Wavetable> (*makeSineTable());
    for (auto& x : table->data)
        x = 0.7f * x + offset;
    return table;
}
} // namespace

TEST_F (VoiceFixture, AVoiceOffsetLeavesNoThumpUnderTheNotes)
{
    // Plucks (1 ms attack, 0.25 s decay to silence) on a wave that carries an offset of a third of its peak:
    // envelope 1 would turn the offset into a thump under every note. The voice takes it out before the
    // envelope, so what lies under 22 Hz stays 30 dB under the sound, where without it it lies about 10 dB
    // under.
    for (auto& e : params.env)
        e = { 0.001f, 0.25f, 0.0f, 0.05f, 0.0f };
    std::vector<Event> events;
    for (int k = 0; k < 6; ++k)
    {
        const int key = 60 + (k * 5) % 12;
        events.push_back (noteOn (k * 24000, key));
        events.push_back (noteOff (k * 24000 + 5760, key));
    }
    auto take = [&] (bool tracking)
    {
        restart();
        engine.wavetable.store (makeOffsetSineTable (0.25f));
        engine.setVoiceOffsetTracking (tracking);
        return render (engine, params, 144000, events).left;
    };
    const double without = subAudioShareDb (take (false), 0);
    const double with = subAudioShareDb (take (true), 0);
    EXPECT_GT (without, -20.0) << "the fixture's offset makes a thump";
    EXPECT_LT (with, -30.0) << "without the tracker " << without << " dB";
}

TEST_F (VoiceFixture, TheOffsetTrackerKeepsThePartialsAboveThirtyHertz)
{
    // A plain saw voice held at C1 and at C4: every partial above 30 Hz within 0.5 dB of the same voice without
    // the tracker (C1's fundamental at 32.7 Hz is the one nearest its corner). Levels stay low, so the soft
    // clip is linear.
    setDest (params, wVol, 0.1f);
    for (const int key : { 24, 60 })
    {
        auto take = [&] (bool tracking)
        {
            restart();
            engine.wavetable.store (makeSawTable());
            engine.setVoiceOffsetTracking (tracking);
            return render (engine, params, 48000 + (1 << 16), { noteOn (0, key) }).left;
        };
        constexpr size_t length = (size_t) 1 << 16;
        const auto with = spectrum (take (true), 48000, length);
        const auto without = spectrum (take (false), 48000, length);
        const double f0 = vx::Engine::noteFrequency (key, 0);
        for (int h = 1; h <= 8; ++h)
        {
            const auto bin = (size_t) std::lround (h * f0 * (double) length / kRate);
            auto around = [bin] (const std::vector<double>& s) { return std::max ({ s[bin - 1], s[bin], s[bin + 1] }); };
            ASSERT_GT (around (without), 1.0e-3 * around (spectrum (take (false), 48000, length))) << key << " " << h;
            EXPECT_NEAR (20.0 * std::log10 (around (with) / around (without)), 0.0, 0.5) << "key " << key << " partial " << h;
        }
    }
}

TEST_F (VoiceFixture, NothingSoundsUnderTwentyFiveHertzFromC1Up)
{
    // An octave shift down gives up whole octaves where a key would sound under 25 Hz; keys that lie under it
    // unshifted keep their pitch.
    EXPECT_NEAR (vx::Engine::noteFrequency (24, -1), vx::Engine::noteFrequency (24, 0), 1e-9);   // C1: 32.7 Hz
    EXPECT_NEAR (vx::Engine::noteFrequency (36, -1), vx::Engine::noteFrequency (24, 0), 1e-9);   // C2 down: C1
    EXPECT_NEAR (vx::Engine::noteFrequency (36, -3), vx::Engine::noteFrequency (24, 0), 1e-9);
    EXPECT_NEAR (vx::Engine::noteFrequency (60, -2), vx::Engine::noteFrequency (36, 0), 1e-9);   // untouched
    EXPECT_NEAR (vx::Engine::noteFrequency (12, 0), 16.3516, 1e-3);                             // C0 is C0

    // The body's sub one octave down at C1 would be 16.4 Hz: it sounds on the key instead, while at C2 it
    // still sounds an octave down (32.7 Hz).
    params.c_suboct = 1;
    setDest (params, fx, 0.5f);
    setDest (params, fy, 0.0f);   // body layer only
    setDest (params, cShape, 0.0f);
    setDest (params, cSub, 1.0f);
    setDest (params, cNoise, 0.0f);
    setDest (params, cVol, 0.1f);
    for (const auto& [key, lowest] : { std::pair { 24, 32.70 }, std::pair { 36, 32.70 } })
    {
        constexpr size_t length = (size_t) 1 << 16;
        const auto s = spectrum (play (key, 9600 + (int) length).left, 9600, length);
        const double top = *std::max_element (s.begin() + 1, s.end());
        size_t first = 0;
        for (size_t k = 2; k + 1 < s.size() && first == 0; ++k)
            if (s[k] > 0.1 * top && s[k] >= s[k - 1] && s[k] >= s[k + 1])
                first = k;
        EXPECT_NEAR ((double) first * kRate / (double) length, lowest, 1.0) << "key " << key;
    }
}
