#include "engine/SimdDispatch.h"
#include "engine/VoiceFilter.h"
#include "support/KernelCalls.h"
#include "support/SignalMeasure.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

enum Type
{
    lp24 = 0,
    lp12 = 1,
    hp = 2,
    bp = 3,
    notch = 4,
    comb = 5,
    formant = 6
};

// The filter written the plain way: every coefficient, the tan and the tanh evaluated per sample in the order
// the filter's formulas give them. The optimised filter must stay close to it.
struct PlainFilter
{
    float state[6] {};
    std::vector<float> delay;
    int writeIndex = 0;
    float damping = 0.0f;

    explicit PlainFilter (double rate) : delay ((size_t) std::floor (rate / 20.0) + 4, 0.0f) {}

    static void stage (float v, float& m1, float& m2, float g, float k, float& b, float& l)
    {
        const float a1 = 1.0f / (1.0f + g * (g + k));
        const float a2 = g * a1;
        const float a3 = g * a2;
        const float t = v - m2;
        b = a1 * m1 + a2 * t;
        l = m2 + a2 * m1 + a3 * t;
        m1 = 2.0f * b - m1;
        m2 = 2.0f * l - m2;
    }

    float process (float x, int type, float cutoff, float res, float drive, double rate)
    {
        const float fc = cutoff < 20.0f ? 20.0f : std::min (0.45f * (float) rate, cutoff);
        if (drive > 0.001f)
        {
            const float k = 6.0f * drive + 1.0f;
            x = std::tanh (k * x) / std::tanh (k) * (0.5f * drive + 1.0f);
        }
        const float g = (float) std::tan (vxtest::kPi * fc / rate);
        const float k = 2.0f - 1.96f * res;
        float b = 0, l = 0;
        switch (type)
        {
            case lp24:
            {
                stage (x, state[0], state[1], g, 2.0f - 1.2f * res, b, l);
                const float l1 = l;
                stage (l1, state[2], state[3], g, k, b, l);
                return l;
            }
            case lp12: stage (x, state[0], state[1], g, k, b, l); return l;
            case hp: stage (x, state[0], state[1], g, k, b, l); return x - k * b - l;
            case bp: stage (x, state[0], state[1], g, k, b, l); return b * (0.5f * k + 0.5f);
            case notch: stage (x, state[0], state[1], g, k, b, l); return x - k * b;
            case comb:
            {
                const int len = (int) delay.size();
                float d = (float) rate / fc;
                d = d < 2.0f ? 2.0f : std::min ((float) (len - 2), d);
                float p = (float) writeIndex - d;
                while (p < 0.0f)
                    p += (float) len;
                int i = (int) p;
                i = i >= len ? i - len : i;
                const float dl = delay[(size_t) i] + (delay[(size_t) ((i + 1) % len)] - delay[(size_t) i]) * (p - (float) (int) p);
                damping += (dl - damping) * 0.6f;
                const float y = x + (0.78f * res + 0.2f) * damping;
                delay[(size_t) writeIndex] = std::clamp (y, -4.0f, 4.0f);
                writeIndex = (writeIndex + 1) % len;
                return y * 0.6f;
            }
            default:
            {
                static const float f1[] = { 800, 400, 300, 450 };
                static const float f2[] = { 1150, 1600, 2300, 800 };
                const float q = std::clamp (std::log2 (fc / 20.0f) / 10.0f, 0.0f, 1.0f) * 3.0f;
                const int i = std::clamp ((int) q, 0, 2);
                const float u = q - (float) i;
                const float F1 = f1[i] + (f1[i + 1] - f1[i]) * u;
                const float F2 = f2[i] + (f2[i + 1] - f2[i]) * u;
                const float kf = 0.25f - 0.2f * res;
                float b1 = 0, b2 = 0;
                stage (x, state[0], state[1], (float) std::tan (vxtest::kPi * F1 / rate), kf, b1, l);
                stage (x, state[4], state[5], (float) std::tan (vxtest::kPi * F2 / rate), kf, b2, l);
                return (b2 * 0.7f + b1) * kf * 2.0f;
            }
        }
    }
};

vx::VoiceFilter makeFilter (int type, float cutoff, float res, float drive = 0.0f, int note = 60, float key = 0.0f,
                            double rate = kRate)
{
    vx::VoiceFilter f;
    f.prepare (rate);
    f.setup (type, cutoff, res, drive, note, key);
    return f;
}

// Settles for a full second: the sharpest comb (feedback 0.98 at 96 samples) rings with a time constant of about
// 4800 samples, and its transient would otherwise leak into the measurement.
double gainAt (int type, float cutoff, float res, double freq, int note = 60, float key = 0.0f)
{
    auto f = makeFilter (type, cutoff, res, 0.0f, note, key);
    return vxtest::sineGain ([&] (float x) { return f.processSample (x); }, freq, kRate, type == comb ? 48000 : 9600);
}

std::vector<float> noise (int n, float amplitude, juce::int64 seed)
{
    juce::Random r (seed);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = (2.0f * r.nextFloat() - 1.0f) * amplitude;
    return x;
}

// Frequencies (stepped by step Hz between lo and hi) where the response has a local maximum.
std::vector<double> responsePeaks (int type, float cutoff, float res, double lo, double hi, double step)
{
    std::vector<double> freqs, gains;
    for (double f = lo; f <= hi; f += step)
    {
        freqs.push_back (f);
        gains.push_back (gainAt (type, cutoff, res, f));
    }
    std::vector<double> peaks;
    for (size_t i = 1; i + 1 < gains.size(); ++i)
        if (gains[i] > gains[i - 1] && gains[i] >= gains[i + 1])
            peaks.push_back (freqs[i]);
    return peaks;
}
} // namespace

// The optimised filter against the plain per-sample formulas, on noise with the settings changing every 32
// samples. Undriven, both evaluate the same float operations (measured: identical), allowed 1e-6 of the signal
// peak. Driven, the rational tanh (error < 1e-5 of its unit output) passes through the filters' gain; allowed
// 1e-5 of the output peak (measured: below 5e-6 absolute at peaks up to 12).
TEST (VoiceFilter, MatchesThePlainFormulasForEveryType)
{
    struct Case { float drive; float tolerance; };
    const Case cases[] = { { 0.0f, 1e-6f }, { 0.7f, 1e-5f } };

    for (const auto& c : cases)
    {
        for (int type = -1; type <= 7; ++type)
        {
            vx::VoiceFilter fast;
            fast.prepare (kRate);
            PlainFilter plain (kRate);
            const auto input = noise (9600, 0.8f, 11 + type);

            juce::Random settings (3);
            float worst = 0.0f, peak = 1e-9f;
            for (size_t s = 0; s < input.size(); s += 32)
            {
                const float cutoff = 20.0f * std::pow (1000.0f, settings.nextFloat()) * 1.2f;
                const float res = settings.nextFloat();
                fast.setup (type, cutoff, res, c.drive);
                for (size_t i = s; i < s + 32; ++i)
                {
                    const float y = fast.processSample (input[i]);
                    const float r = plain.process (input[i], type, cutoff, res, c.drive, kRate);
                    worst = std::max (worst, std::abs (y - r));
                    peak = std::max (peak, std::abs (r));
                }
            }
            EXPECT_LT (worst, c.tolerance * std::max (1.0f, peak)) << "type " << type << " drive " << c.drive;
        }
    }
}

// The block path and the left/right pair path compute exactly what the per-sample path computes on the SSE2
// kernels (the two channels of the pair differ in drive, so each keeps its own coefficients); on the AVX2 kernels
// the pair still equals the block path bit for bit, as the voice relies on either path. Every type, the comb
// included (its pair reads both lines at one position).
TEST (VoiceFilter, BlockPathEqualsPerSample)
{
    for (const auto wanted : { vx::simd::Path::sse2, vx::simd::Path::avx2 })
    {
        if (vx::simd::usePath (wanted) != wanted)
            continue;
        for (int type = lp24; type <= formant + 1; ++type)
        {
            vx::VoiceFilter single[2], block[2], pair[2];
            for (auto* set : { single, block, pair })
                for (int ch = 0; ch < 2; ++ch)
                    set[ch].prepare (kRate);

            auto bufL = noise (4800, 0.9f, 1), bufR = noise (4800, 0.9f, 2);
            auto blockL = bufL, blockR = bufR, pairL = bufL, pairR = bufR;
            for (size_t s = 0; s < bufL.size(); s += 32)
            {
                const float cutoff = 100.0f + (float) s;
                for (auto* set : { single, block, pair })
                    for (int ch = 0; ch < 2; ++ch)
                        set[ch].setup (type, cutoff, 0.8f, ch == 0 ? 0.4f : 0.0f);
                for (size_t i = s; i < s + 32; ++i)
                {
                    bufL[i] = single[0].processSample (bufL[i]);
                    bufR[i] = single[1].processSample (bufR[i]);
                }
                block[0].process (blockL.data() + s, 32);
                block[1].process (blockR.data() + s, 32);
                vx::VoiceFilter::processPair (pair[0], pair[1], pairL.data() + s, pairR.data() + s, 32);
            }
            const char* path = vx::simd::pathName (wanted);
            if (wanted == vx::simd::Path::sse2)
            {
                EXPECT_EQ (blockL, bufL) << type;
                EXPECT_EQ (blockR, bufR) << type;
            }
            EXPECT_EQ (pairL, blockL) << type << " " << path;
            EXPECT_EQ (pairR, blockR) << type << " " << path;
        }
    }
    vx::simd::usePath (vx::simd::startupPath());
}

// Two voices through the two-voice pass equal each voice through its own pair call, bit for bit, on whichever
// path is in use (the SSE2 path takes the pair calls itself). The four channels differ in drive and the voices in
// cutoff and resonance, so every lane keeps its own coefficients; lengths cover a single sample, odd counts and
// more than one chunk. The comb delays run from 3 to 1200 samples (from reads of the sample just written to reads
// a whole chunk back); the combs run past their lines' length, the second voice 100 samples ahead of the first
// (each voice writes at its own position), and in the "apart" case the second voice's right comb is tuned away
// from its left, so that voice's pair reads at two positions.
TEST (VoiceFilter, TwoVoicePassEqualsPairPerVoice)
{
    for (const auto wanted : { vx::simd::Path::sse2, vx::simd::Path::avx2 })
    {
        if (vx::simd::usePath (wanted) != wanted)
            continue;
        struct Case { int type; bool apart; };
        std::vector<Case> cases;
        for (int type = lp24; type <= formant + 1; ++type)
            cases.push_back ({ type, false });
        cases.push_back ({ comb, true });
        for (const auto& [type, apart] : cases)
        {
            for (const int n : { 1, 7, 32, 45 })
            {
                // On the AVX2 path the pass must be the two-voice kernel's, not a fallback to the pair loop.
                const auto counting = wanted == vx::simd::Path::avx2 ? std::make_unique<fxtest::ScopedKernelCalls>()
                                                                     : nullptr;
                vx::VoiceFilter together[2][2], alone[2][2];
                for (auto* set : { together, alone })
                    for (int v = 0; v < 2; ++v)
                        for (int ch = 0; ch < 2; ++ch)
                            set[v][ch].prepare (kRate);
                if (type == comb)
                {
                    for (auto* set : { together, alone })
                    {
                        auto aheadL = noise (100, 0.9f, 5), aheadR = noise (100, 0.9f, 6);
                        for (auto& f : set[1])
                            f.setup (comb, 300.0f, 0.5f, 0.0f);
                        vx::VoiceFilter::processPair (set[1][0], set[1][1], aheadL.data(), aheadR.data(), 100);
                    }
                }
                const int blocks = type == comb ? 3000 / n + 1 : 40;
                std::vector<float> in[2][2], out[2][2];
                for (int v = 0; v < 2; ++v)
                    for (int ch = 0; ch < 2; ++ch)
                        in[v][ch] = out[v][ch] = noise (blocks * n, 0.9f, 1 + 2 * v + ch);

                juce::Random settings (17);
                for (size_t s = 0; s < in[0][0].size(); s += (size_t) n)
                {
                    for (int v = 0; v < 2; ++v)
                    {
                        const float cutoff = 40.0f * std::pow (400.0f, settings.nextFloat());
                        const float res = 0.95f * settings.nextFloat();
                        for (auto* set : { together, alone })
                            for (int ch = 0; ch < 2; ++ch)
                                set[v][ch].setup (type, apart && v == 1 && ch == 1 ? 1.5f * cutoff : cutoff, res,
                                                  0.3f * (float) (2 * v + ch), 60 + 7 * v, 0.5f);
                    }
                    float* const first[2] = { in[0][0].data() + s, in[0][1].data() + s };
                    float* const second[2] = { in[1][0].data() + s, in[1][1].data() + s };
                    vx::VoiceFilter::processTwoVoices (together[0], together[1], first, second, n);
                    for (int v = 0; v < 2; ++v)
                        vx::VoiceFilter::processPair (alone[v][0], alone[v][1], out[v][0].data() + s,
                                                      out[v][1].data() + s, n);
                }
                if (counting != nullptr)
                    EXPECT_EQ (fxtest::KernelCalls::twoVoices.samples, (long) in[0][0].size())
                        << "type " << type << " n " << n;
                for (int v = 0; v < 2; ++v)
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        EXPECT_EQ (in[v][ch], out[v][ch]) << vx::simd::pathName (wanted) << " type " << type
                                                          << " n " << n << " voice " << v << " channel " << ch;
                        EXPECT_EQ (together[v][ch].state, alone[v][ch].state) << type << " " << n;
                        EXPECT_EQ (together[v][ch].damping, alone[v][ch].damping) << type << " " << n;
                        EXPECT_EQ (together[v][ch].delay, alone[v][ch].delay) << type << " " << n << " " << apart;
                        EXPECT_EQ (together[v][ch].writeIndex, alone[v][ch].writeIndex) << type << " " << n;
                    }
            }
        }
    }
    vx::simd::usePath (vx::simd::startupPath());
}

// The AVX2 kernels against the SSE2 ones on the same input, every type, driven and not, the settings changing
// every 32 samples: they differ only where a multiply-add is fused, one rounding less per step of the recursion.
// Measured below 1e-6 of the output peak; allowed 1e-5 of the peak (towards self-oscillation, resonance up to
// 0.95, the recursion's gain magnifies the rounding differences, but they stay far below anything audible).
TEST (VoiceFilter, KernelPathsAgree)
{
    if (! vx::simd::avx2Supported())
        GTEST_SKIP() << "no AVX2 with FMA on this processor";
    for (const float drive : { 0.0f, 0.6f })
    {
        for (int type = lp24; type <= formant; ++type)
        {
            std::vector<float> out[2][2];
            for (int p = 0; p < 2; ++p)
            {
                vx::simd::usePath (p == 0 ? vx::simd::Path::sse2 : vx::simd::Path::avx2);
                vx::VoiceFilter left, right;
                left.prepare (kRate);
                right.prepare (kRate);
                auto l = noise (9600, 0.8f, 21 + type), r = noise (9600, 0.8f, 41 + type);
                juce::Random settings (9);
                for (size_t s = 0; s < l.size(); s += 32)
                {
                    const auto c = vx::VoiceFilter::design (type, 20.0f * std::pow (1000.0f, settings.nextFloat()),
                                                            0.95f * settings.nextFloat(), drive, 60, 0.0f, kRate);
                    left.setup (c);
                    right.setup (c);
                    vx::VoiceFilter::processPair (left, right, l.data() + s, r.data() + s, 32);
                }
                out[p][0] = l;
                out[p][1] = r;
            }
            float worst = 0.0f, peak = 1e-9f;
            for (int ch = 0; ch < 2; ++ch)
            {
                for (size_t i = 0; i < out[0][ch].size(); ++i)
                {
                    worst = std::max (worst, std::abs (out[0][ch][i] - out[1][ch][i]));
                    peak = std::max (peak, std::abs (out[0][ch][i]));
                }
            }
            EXPECT_LT (worst, 1e-5f * peak) << "type " << type << " drive " << drive << " peak " << peak;
        }
    }
    vx::simd::usePath (vx::simd::startupPath());
}

// Response at the cutoff and slope an octave pair above (or below) it, from steady sine measurements.
// SVF gains at the cutoff: low-pass 1/k, band-pass (1/k)(0.5k + 0.5), 24 dB cascade 1/(k1 k). Tolerance 0.15 dB
// at the cutoff (the bilinear transform is exact there); slopes +-1.5 dB of the asymptote an octave or more
// past the corner.
TEST (VoiceFilter, ResponseAtCutoffAndSlopes)
{
    struct Case { int type; float res; double atCutoffDb; double slopeDb; double f1; double f2; };
    const float fc = 500.0f;
    const Case cases[] = {
        { lp24, 0.0f, vxtest::toDb (0.25), -24.0, 2000.0, 4000.0 },
        { lp24, 1.0f, vxtest::toDb (1.0 / (0.8 * 0.04)), -24.0, 2000.0, 4000.0 },
        { lp12, 0.0f, vxtest::toDb (0.5), -12.0, 2000.0, 4000.0 },
        { lp12, 1.0f, vxtest::toDb (25.0), -12.0, 2000.0, 4000.0 },
        { hp, 0.0f, vxtest::toDb (0.5), -12.0, 125.0, 62.5 },
        { hp, 1.0f, vxtest::toDb (25.0), -12.0, 125.0, 62.5 },
        { bp, 0.0f, vxtest::toDb (0.75), -6.0, 2000.0, 4000.0 },
        { bp, 1.0f, vxtest::toDb (25.0 * 0.52), -6.0, 2000.0, 4000.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (vxtest::toDb (gainAt (c.type, fc, c.res, fc)), c.atCutoffDb, 0.15) << "type " << c.type << " res " << c.res;
        const double slope = vxtest::toDb (gainAt (c.type, fc, c.res, c.f2)) - vxtest::toDb (gainAt (c.type, fc, c.res, c.f1));
        EXPECT_NEAR (slope, c.slopeDb, 1.5) << "type " << c.type << " res " << c.res;
    }
}

TEST (VoiceFilter, NotchIsDeepAtCutoffAndTransparentFarAway)
{
    for (float res : { 0.0f, 0.5f, 1.0f })
    {
        EXPECT_LT (vxtest::toDb (gainAt (notch, 1000.0f, res, 1000.0)), -40.0) << res;
        EXPECT_NEAR (vxtest::toDb (gainAt (notch, 1000.0f, res, 60.0)), 0.0, 0.2) << res;
        EXPECT_NEAR (vxtest::toDb (gainAt (notch, 1000.0f, res, 15000.0)), 0.0, 0.2) << res;
    }
}

// Feedback 0.98 at resonance 1: peaks near every multiple of fs / D. The loop's one-pole low-pass adds about
// 0.7 samples of delay, pulling the peaks down by under 1 % at 500 Hz, so each must lie within 1.5 %.
TEST (VoiceFilter, CombPeaksSitAtMultiplesOfTheTunedFrequency)
{
    const float tuned = 500.0f;
    for (int h = 1; h <= 4; ++h)
    {
        const double expected = tuned * h;
        const auto peaks = responsePeaks (comb, tuned, 1.0f, expected * 0.96, expected * 1.04, 1.0);
        ASSERT_EQ (peaks.size(), 1u) << "harmonic " << h;
        EXPECT_NEAR (peaks[0], expected, expected * 0.015) << "harmonic " << h;

        const double between = vxtest::toDb (gainAt (comb, tuned, 1.0f, expected + tuned * 0.5));
        EXPECT_GT (vxtest::toDb (gainAt (comb, tuned, 1.0f, peaks[0])) - between, 20.0) << "harmonic " << h;
    }
}

TEST (VoiceFilter, CombDelayIsClampedToTheLine)
{
    struct Case { float cutoff; float delay; };
    const Case cases[] = { { 20.0f, 2400.0f }, { 5.0f, 2400.0f }, { 30000.0f, 48000.0f / 21600.0f }, { 1000.0f, 48.0f } };
    for (const auto& c : cases)
    {
        auto f = makeFilter (comb, c.cutoff, 0.5f);
        EXPECT_NEAR (f.getCoefficients().combDelay, c.delay, 1e-3) << c.cutoff;
    }
    EXPECT_EQ (makeFilter (comb, 100.0f, 0.5f).getCombLength(), 2404);
    vx::VoiceFilter at44;
    at44.prepare (44100.0);
    EXPECT_EQ (at44.getCombLength(), 2209);
}

// Formant bands: with resonance 1 the bands are narrow (damping 0.05), so the response has one local maximum
// near each formant; within 3 % (the other band's skirt shifts the summed peak slightly).
TEST (VoiceFilter, FormantPeaksFollowTheVowel)
{
    struct Case { float cutoff; double f1; double f2; };
    const Case cases[] = {
        { 20.0f, 800.0, 1150.0 },       // A
        { 640.0f, 350.0, 1950.0 },      // halfway between E and I
        { 30000.0f, 450.0, 800.0 },     // clamped to 21600 Hz: O
    };
    for (const auto& c : cases)
    {
        const auto peaks = responsePeaks (formant, c.cutoff, 1.0f, 200.0, 3000.0, 5.0);
        ASSERT_EQ (peaks.size(), 2u) << c.cutoff;
        EXPECT_NEAR (peaks[0], c.f1, c.f1 * 0.03) << c.cutoff;
        EXPECT_NEAR (peaks[1], c.f2, c.f2 * 0.03) << c.cutoff;
    }
    // Out-of-range types are the formant type.
    for (int type : { 7, -1, 100 })
        EXPECT_EQ (vx::VoiceFilter::design (type, 1000.0f, 0.5f, 0.0f, 60, 0.0f, kRate).type, formant);
}

// Key tracking moves the cutoff by 2^((note - 60) key / 12): the 12 dB low-pass at resonance 0 is at -6.02 dB
// exactly at its (tracked) cutoff.
TEST (VoiceFilter, KeyTrackingMovesTheCutoff)
{
    struct Case { int note; float key; double trackedHz; };
    const Case cases[] = { { 72, 1.0f, 2000.0 }, { 48, 1.0f, 500.0 }, { 72, 0.5f, 1414.2136 },
                           { 84, -1.0f, 250.0 }, { 96, 0.0f, 1000.0 } };
    for (const auto& c : cases)
        EXPECT_NEAR (vxtest::toDb (gainAt (lp12, 1000.0f, 0.0f, c.trackedHz, c.note, c.key)), vxtest::toDb (0.5), 0.1)
            << c.note << " " << c.key;
}

// Drive: untouched at 0.001 and below; a DC input through the unity-DC-gain low-pass settles at
// tanh (k x) / tanh (k) (0.5 drive + 1).
TEST (VoiceFilter, DriveSaturatesAndBoosts)
{
    struct Case { float drive; float input; };
    const Case cases[] = { { 1.0f, 1.0f }, { 1.0f, 0.1f }, { 0.5f, 0.25f }, { 0.001f, 0.8f }, { 0.0f, 3.0f } };
    for (const auto& c : cases)
    {
        auto f = makeFilter (lp12, 2000.0f, 0.0f, c.drive);
        float y = 0.0f;
        for (int i = 0; i < 4800; ++i)
            y = f.processSample (c.input);
        const float k = 6.0f * c.drive + 1.0f;
        const float expected = c.drive > 0.001f ? std::tanh (k * c.input) / std::tanh (k) * (0.5f * c.drive + 1.0f) : c.input;
        EXPECT_NEAR (y, expected, 2e-5f * std::max (1.0f, expected)) << c.drive << " " << c.input;
    }
}

// A fresh note clears the memories and the comb line: afterwards the filter answers exactly like a new one,
// though its comb write position moved on (300 Hz gives a whole-sample comb delay of 160, so the different write
// position does not even change the rounding of the read position).
TEST (VoiceFilter, ResetClearsStateForAFreshNote)
{
    for (int type = lp24; type <= formant; ++type)
    {
        auto used = makeFilter (type, 300.0f, 0.95f, 0.5f);
        auto fresh = makeFilter (type, 300.0f, 0.95f, 0.5f);
        for (float x : noise (3001, 1.0f, 5))
            used.processSample (x);
        used.reset();

        if (type == comb)
        {
            EXPECT_NE (used.writeIndex, fresh.writeIndex);
        }
        const auto probe = noise (4000, 0.5f, 9);
        for (size_t i = 0; i < probe.size(); ++i)
            ASSERT_EQ (used.processSample (probe[i]), fresh.processSample (probe[i])) << "type " << type << " sample " << i;
    }
}

// Extreme settings with loud noise, DC and impulses: everything stays finite and bounded; the comb never lets
// more than 4 into its line (so its output is at most 0.6 (|x| + 0.98 * 4)).
TEST (VoiceFilter, StaysFiniteAtExtremeSettings)
{
    const float cutoffs[] = { -100.0f, 0.0f, 20.0f, 21599.0f, 1e7f };
    const float resonances[] = { 0.0f, 1.0f };
    const float drives[] = { 0.0f, 1.0f };
    const auto loud = noise (24000, 10.0f, 21);

    for (int type = lp24; type <= formant; ++type)
        for (float cutoff : cutoffs)
            for (float res : resonances)
                for (float drive : drives)
                {
                    auto f = makeFilter (type, cutoff, res, drive);
                    float peak = 0.0f;
                    for (size_t i = 0; i < loud.size(); ++i)
                    {
                        const float x = i < 8000 ? loud[i] : (i < 16000 ? 10.0f : (i % 977 == 0 ? 10.0f : 0.0f));
                        const float y = f.processSample (x);
                        ASSERT_TRUE (std::isfinite (y)) << type << " " << cutoff << " " << res << " " << drive;
                        peak = std::max (peak, std::abs (y));
                    }
                    EXPECT_LT (peak, 2000.0f) << type << " " << cutoff << " " << res << " " << drive;
                    if (type == comb)
                    {
                        EXPECT_LE (peak, 0.6f * (15.0f + 0.98f * 4.0f) + 1e-3f);
                        for (float v : f.delay)
                            ASSERT_LE (std::abs (v), 4.0f);
                    }
                }
}

// Filter 1 and filter 2 share this filter; their catalogue extremes (cutoff 20 Hz to 20 kHz, key tracking -1 at
// key 0 and +1 at key 127, resonance and drive 0 and 1) at the lowest and highest rates a host may run.
TEST (VoiceFilter, StaysFiniteAndStableAtEveryRate)
{
    struct Tracking { int note; float key; };
    const Tracking trackings[] = { { 60, 0.0f }, { 0, -1.0f }, { 127, 1.0f } };
    for (const double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 192000.0 })
    {
        const auto input = noise ((int) rate, 1.0f, 5);
        for (int type = lp24; type <= formant; ++type)
            for (const float cutoff : { 20.0f, 20000.0f })
                for (const auto t : trackings)
                    for (const float res : { 0.0f, 1.0f })
                        for (const float drive : { 0.0f, 1.0f })
                        {
                            auto f = makeFilter (type, cutoff, res, drive, t.note, t.key, rate);
                            float peak = 0.0f;
                            bool finite = true;
                            for (const float x : input)
                            {
                                const float y = f.processSample (x);
                                finite = finite && std::isfinite (y);
                                peak = std::max (peak, std::abs (y));
                            }
                            // Bounded: the sharpest resonance gains about 30 dB at its peak.
                            ASSERT_TRUE (finite) << rate << " Hz, type " << type << " " << cutoff << " " << res;
                            EXPECT_LT (peak, 200.0f) << rate << " Hz, type " << type << " " << cutoff << " " << res;
                            // Every designed frequency stays at or below 0.45 fs: g = tan (pi fc / fs) <= tan (0.45 pi).
                            const auto& c = f.getCoefficients();
                            const double limit = std::tan (0.45 * M_PI) * 1.0001;
                            EXPECT_LE (c.a2 / c.a1, limit) << rate << " Hz, type " << type;
                            if (type == formant)
                            {
                                EXPECT_LE (std::max (c.f1a2 / c.f1a1, c.f2a2 / c.f2a1), limit) << rate << " Hz";
                            }
                        }
    }
}

// A comb read position just below zero rounds up to the line length in float; the read must wrap to the line's
// first sample instead of reading past its end. Poisoning the element behind the line makes such a read visible.
TEST (VoiceFilter, CombReadNeverLeavesTheLine)
{
    vx::VoiceFilter f;
    f.prepare (kRate);
    const int length = f.getCombLength();
    f.delay.reserve ((size_t) length + 1);
    f.delay.push_back (std::numeric_limits<float>::quiet_NaN());
    f.delay.pop_back();

    vx::VoiceFilter::Coefficients c = vx::VoiceFilter::design (comb, 1000.0f, 1.0f, 0.0f, 60, 0.0f, kRate);
    c.combDelay = 2.0001f;      // at write index 2 the read position is 2404 - 0.0001, which is 2404.0f
    f.setup (c);
    for (int i = 0; i < 3 * length; ++i)
        ASSERT_TRUE (std::isfinite (f.processSample (i == 0 ? 1.0f : 0.0f))) << i;
}

TEST (VoiceFilter, UnpreparedCombPassesTheInput)
{
    vx::VoiceFilter f;
    f.setup (comb, 1000.0f, 1.0f, 0.0f);
    EXPECT_EQ (f.processSample (0.25f), 0.25f);
}
