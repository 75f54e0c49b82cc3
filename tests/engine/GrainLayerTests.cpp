#include "engine/GrainLayer.h"
#include "engine/SimdDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kSubBlock = 32;
constexpr double kPi = 3.141592653589793;

std::shared_ptr<vx::GrainSource> makeSource (std::vector<float> samples, double rate = kRate)
{
    auto source = std::make_shared<vx::GrainSource>();
    source->samples = std::make_shared<const std::vector<float>> (std::move (samples));
    source->rate = rate;
    return source;
}

std::vector<float> constant (int n, float v) { return std::vector<float> ((size_t) n, v); }

std::vector<float> sine (int n, double cyclesPerSample)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) std::sin (2.0 * kPi * cyclesPerSample * i);
    return x;
}

// Settings that isolate single grains: no spray, no random pan, a near-rectangular window.
vx::GrainLayer::Settings plainSettings (float density, float sizeMs)
{
    vx::GrainLayer::Settings s;
    s.density = density;
    s.sizeMs = sizeMs;
    s.spray = 0.0f;
    s.width = 0.0f;
    s.shape = 1.0f;
    s.start = 0.0f;
    return s;
}

struct Render
{
    std::vector<float> left, right;
    std::vector<int> activeCounts;  // active grains after each sub-block
};

Render render (vx::GrainLayer& layer, const vx::GrainSource* source, const vx::GrainLayer::Settings& s,
               int numSamples, juce::Random& random)
{
    Render r;
    r.left.resize ((size_t) numSamples);
    r.right.resize ((size_t) numSamples);
    for (int i = 0; i < numSamples; i += kSubBlock)
    {
        const int n = std::min (kSubBlock, numSamples - i);
        layer.setup (s, source, n);
        layer.process (source, r.left.data() + i, r.right.data() + i, n, random);
        r.activeCounts.push_back (layer.getActiveGrainCount());
    }
    return r;
}

// Silence threshold: a window is 0 at a grain's first sample; the polynomial window is within 2e-7 of that.
constexpr float kSilence = 1e-6f;

// The sample indices where the output turns from silence to sound: grain onsets while grains do not overlap.
// A grain's first sound is its second sample.
std::vector<int> onsets (const std::vector<float>& x)
{
    std::vector<int> result;
    for (size_t i = 1; i < x.size(); ++i)
        if (std::abs (x[i]) > kSilence && std::abs (x[i - 1]) <= kSilence)
            result.push_back ((int) i);
    return result;
}

// The granular layer written the plain way: per sample, grains in slot order, fmod reads and library cosines.
struct PlainGrains
{
    vx::Grain grains[32];
    double countdown = 0.0, scanPos = 0.0;

    void block (const vx::GrainLayer::Settings& s, const std::vector<float>& src, double srcRate, float* left,
                float* right, int n, juce::Random& random)
    {
        const double L = (double) src.size();
        const int len = std::max (16, (int) (s.sizeMs * 0.001 * kRate));
        const double rate = std::pow (2.0, ((double) (s.note + 12 * s.octave - 60) + s.pitch + s.tune + s.fineCents / 100.0) / 12.0)
                            * s.bend * srcRate / kRate;
        const float gain = 0.9f / std::sqrt (std::max (1.0f, s.density * s.sizeMs * 0.001f));
        scanPos = scanPos + n * s.scan * srcRate / kRate / L;
        scanPos -= std::floor (scanPos);

        for (int j = 0; j < n; ++j)
        {
            countdown -= 1.0;
            if (countdown <= 0.0)
            {
                countdown += kRate / std::max (s.density, 1.0f) * (0.8 + 0.4 * random.nextDouble());
                for (auto& g : grains)
                {
                    if (g.active)
                        continue;
                    double p = (2.0 * random.nextDouble() - 1.0) * s.spray * 0.5 + s.start + scanPos;
                    p -= std::floor (p);
                    const bool back = s.reverse > random.nextFloat();
                    g.active = true;
                    g.count = 0;
                    g.length = len;
                    g.increment = back ? -rate : rate;
                    g.position = back ? L * p + len * rate : L * p;
                    g.pan = (2.0f * random.nextFloat() - 1.0f) * s.width + s.pan;
                    g.gain = gain;
                    break;
                }
            }
            float l = 0.0f, r = 0.0f;
            for (auto& g : grains)
            {
                if (! g.active)
                    continue;
                const float t = (float) g.count / (float) g.length;
                const float hann = 0.5f - 0.5f * std::cos (2.0f * (float) kPi * t);
                const float tri = 1.0f - std::abs (2.0f * t - 1.0f);
                const float fade = t < 0.1f ? 0.5f - 0.5f * std::cos (2.0f * (float) kPi * 5.0f * t)
                                 : t > 0.9f ? 0.5f - 0.5f * std::cos (2.0f * (float) kPi * 5.0f * (1.0f - t)) : 1.0f;
                const float w = s.shape < 0.5f ? hann + (tri - hann) * 2.0f * s.shape
                                               : tri + (fade - tri) * 2.0f * (s.shape - 0.5f);
                double q = std::fmod (g.position, L);
                if (q < 0.0)
                    q += L;
                if (q >= L)
                    q -= L;
                const int k = (int) q;
                const float v = (src[(size_t) k] + (src[(size_t) ((k + 1) % (int) L)] - src[(size_t) k]) * (float) (q - k)) * w * g.gain;
                g.count += 1;
                g.position += g.increment;
                const float c = std::clamp (g.pan, -1.0f, 1.0f) * 0.8f;
                l += (1.0f - c) * v;
                r += (1.0f + c) * v;
                if (g.count >= g.length)
                    g.active = false;
            }
            left[j] = l;
            right[j] = r;
        }
    }
};
} // namespace

// The optimised layer against the plain per-sample form, same seed, with settings changing per sub-block and
// sub-blocks of 32 and 17 samples. The draws come in the same order, so the grains are the same; the output
// differs by the polynomial window (error < 2e-7 per grain), the summation order and positions wrapped
// incrementally instead of by fmod: allowed 2e-5 of full scale with up to 32 grains summing. Both kernel paths
// (SSE2 and, where the processor has it, AVX2 with FMA) are held to it.
TEST (GrainLayer, MatchesThePlainFormulas)
{
    for (const auto wanted : { vx::simd::Path::sse2, vx::simd::Path::avx2 })
    {
        const auto path = vx::simd::usePath (wanted);
        if (path != wanted)
            continue;   // no AVX2 on this processor
        struct Case { int srcLength; double srcRate; float pitch; float reverse; float shape; float scan; float density; float size; };
        const Case cases[] = {
            { 48000, 48000.0, 0.0f, 0.0f, 0.0f, 0.0f, 24.0f, 80.0f },
            { 48000, 44100.0, 7.0f, 0.5f, 0.3f, 0.5f, 60.0f, 200.0f },
            { 96000, 44100.0, 5.0f, 0.3f, 0.3f, 0.2f, 100.0f, 500.0f },   // long Hann grains: the window's angle carried over many stretches
            { 300, 48000.0, 24.0f, 1.0f, 0.8f, 1.0f, 100.0f, 500.0f },     // short source: every grain wraps often
            { 1000, 96000.0, -24.0f, 0.3f, 1.0f, 0.2f, 5.0f, 10.0f },
        };

        for (const auto& c : cases)
        {
            const auto samples = sine (c.srcLength, 3.7 / c.srcLength * 11.0);
            const auto source = makeSource (samples, c.srcRate);
            vx::GrainLayer layer;
            layer.prepare (kRate);
            PlainGrains plain;
            juce::Random fastRandom (42), plainRandom (42), settings (7);

            float worst = 0.0f;
            std::vector<float> l1 (32), r1 (32), l2 (32), r2 (32);
            for (int block = 0; block < 1500; ++block)
            {
                vx::GrainLayer::Settings s;
                s.start = settings.nextFloat();
                s.spray = settings.nextFloat();
                s.width = settings.nextFloat();
                s.pan = 2.0f * settings.nextFloat() - 1.0f;
                s.pitch = c.pitch;
                s.reverse = c.reverse;
                s.shape = c.shape;
                s.scan = c.scan;
                s.density = c.density;
                s.sizeMs = c.size;
                s.note = 64;
                s.fineCents = 13.0f;
                s.bend = 1.02;
                const int n = block % 3 == 2 ? 17 : 32;

                layer.setup (s, source.get(), n);
                layer.process (source.get(), l1.data(), r1.data(), n, fastRandom);
                plain.block (s, samples, c.srcRate, l2.data(), r2.data(), n, plainRandom);
                for (int j = 0; j < n; ++j)
                    worst = std::max ({ worst, std::abs (l1[(size_t) j] - l2[(size_t) j]), std::abs (r1[(size_t) j] - r2[(size_t) j]) });
            }
            EXPECT_LT (worst, 2e-5f) << "source " << c.srcLength << " pitch " << c.pitch << " " << vx::simd::pathName (path);
            EXPECT_EQ (fastRandom.nextInt(), plainRandom.nextInt()) << "the same number of draws";
        }
    }
    vx::simd::usePath (vx::simd::startupPath());
}

// The two kernel paths against each other at the densest setting (32 grains over long Hann/triangle windows, a
// quarter reversed, three pitches), same seed: they differ only by fused multiply-adds and summation width, so they must agree
// within the tolerance the plain-formula comparison allows, grain for grain.
TEST (GrainLayer, KernelPathsAgree)
{
    if (! vx::simd::avx2Supported())
        GTEST_SKIP() << "no AVX2 with FMA on this processor";

    const auto samples = sine (96000, 0.0123);
    const auto source = makeSource (samples, 44100.0);
    vx::GrainLayer::Settings s;
    s.density = 100.0f;
    s.sizeMs = 500.0f;
    s.spray = 0.5f;
    s.reverse = 0.3f;
    s.scan = 0.2f;
    // Pitch +5, +9.5 (a step of 1.59 samples, near the 1.75 limit of the AVX2 kernel's contiguous reads), -12
    // and -36 (eight lanes within two samples) read each chunk of eight from contiguous loads in the AVX2 kernel,
    // +12 (a step of 2.45 samples) from one load per neighbour pair.
    for (const float pitch : { 5.0f, 9.5f, 12.0f, -12.0f, -36.0f })
    for (const float shape : { 0.0f, 0.3f, 0.5f, 0.8f })
    {
        s.pitch = pitch;
        s.shape = shape;
        Render out[2];
        int grains[2] = { 0, 0 };
        for (int p = 0; p < 2; ++p)
        {
            vx::simd::usePath (p == 0 ? vx::simd::Path::sse2 : vx::simd::Path::avx2);
            vx::GrainLayer layer;
            layer.prepare (kRate);
            juce::Random random (99);
            out[p] = render (layer, source.get(), s, 48000, random);
            grains[p] = layer.getActiveGrainCount();
        }
        float worst = 0.0f, peak = 0.0f;
        for (size_t i = 0; i < out[0].left.size(); ++i)
        {
            worst = std::max ({ worst, std::abs (out[0].left[i] - out[1].left[i]), std::abs (out[0].right[i] - out[1].right[i]) });
            peak = std::max (peak, std::abs (out[0].left[i]));
        }
        EXPECT_LT (worst, 2e-5f) << "shape " << shape << " pitch " << pitch;
        EXPECT_GT (peak, 0.1f) << "shape " << shape << " pitch " << pitch << ": the grains sound";
        EXPECT_EQ (grains[0], grains[1]);
        EXPECT_EQ (out[0].activeCounts, out[1].activeCounts);
    }
    vx::simd::usePath (vx::simd::startupPath());
}

// Onset counting on a constant source with non-overlapping grains: the onsets come at the density (intervals
// jitter within +-20 % of the mean, plus one sample for the countdown's rounding) and each grain sounds for its
// length minus the silent first sample of the window.
TEST (GrainLayer, DensityAndSizeFromOnsets)
{
    struct Case { float density; float sizeMs; int seconds; };
    const Case cases[] = { { 1.0f, 100.0f, 30 }, { 10.0f, 50.0f, 20 }, { 4.0f, 10.0f, 20 } };

    for (const auto& c : cases)
    {
        const auto source = makeSource (constant (4800, 1.0f));
        vx::GrainLayer layer;
        layer.prepare (kRate);
        juce::Random random (1234);
        const auto out = render (layer, source.get(), plainSettings (c.density, c.sizeMs), c.seconds * 48000, random);
        const auto starts = onsets (out.left);

        const double expected = c.density * c.seconds;
        EXPECT_NEAR ((double) starts.size(), expected, std::max (2.0, expected * 0.05)) << c.density;

        const double mean = kRate / c.density;
        for (size_t i = 1; i < starts.size(); ++i)
        {
            const int gap = starts[i] - starts[i - 1];
            EXPECT_GE (gap, mean * 0.8 - 1.0) << c.density << " onset " << i;
            EXPECT_LE (gap, mean * 1.2 + 1.0) << c.density << " onset " << i;
        }

        const int length = (int) (c.sizeMs * 0.001 * kRate);
        for (size_t i = 0; i + 1 < starts.size(); ++i)
        {
            int run = 0;
            while (std::abs (out.left[(size_t) (starts[i] + run)]) > kSilence)
                ++run;
            EXPECT_EQ (run, length - 1) << c.density << " grain " << i;
        }
    }
}

// Overlap compensation: gain 0.9 / sqrt (max (1, density * size)). A single Hann grain on a constant source
// peaks at its gain; at 100 grains/s of 500 ms the 32 slots fill up and further triggers are dropped.
TEST (GrainLayer, GainAndSlotLimit)
{
    const auto source = makeSource (constant (48000, 1.0f));
    {
        vx::GrainLayer layer;
        layer.prepare (kRate);
        juce::Random random (5);
        auto s = plainSettings (1.0f, 500.0f);
        s.shape = 0.0f;
        const auto out = render (layer, source.get(), s, 24000, random);
        EXPECT_NEAR (*std::max_element (out.left.begin(), out.left.end()), 0.9f, 1e-4f);
        EXPECT_FLOAT_EQ (layer.grainGain, 0.9f);
    }
    {
        vx::GrainLayer layer;
        layer.prepare (kRate);
        juce::Random random (5);
        const auto out = render (layer, source.get(), plainSettings (100.0f, 500.0f), 96000, random);
        EXPECT_FLOAT_EQ (layer.grainGain, 0.9f / std::sqrt (50.0f));
        EXPECT_EQ (*std::max_element (out.activeCounts.begin(), out.activeCounts.end()), 32);
        EXPECT_EQ (out.activeCounts.back(), 32);
        // 32 flat-topped grains of gain 0.9 / sqrt (50) overlap at most.
        EXPECT_LE (*std::max_element (out.left.begin(), out.left.end()), 32.0f * 0.9f / std::sqrt (50.0f) + 1e-4f);
    }
}

TEST (GrainLayer, ShortestGrainIsSixteenSamples)
{
    struct Case { double rate; float sizeMs; int length; };
    const Case cases[] = { { 8000.0, 1.0f, 16 }, { 8000.0, 10.0f, 80 }, { 48000.0, 10.0f, 480 }, { 48000.0, 0.0f, 16 } };
    for (const auto& c : cases)
    {
        vx::GrainLayer layer;
        layer.prepare (c.rate);
        layer.setup (plainSettings (10.0f, c.sizeMs), nullptr, 32);
        EXPECT_EQ (layer.grainLength, c.length) << c.rate << " " << c.sizeMs;
    }
}

// "g_rev" is the probability of a reversed grain: on a rising ramp a forward grain's samples rise, a reversed
// grain's fall.
TEST (GrainLayer, ReverseProbability)
{
    std::vector<float> ramp (48000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i / 48000.0f;
    const auto source = makeSource (ramp);

    struct Case { float reverse; double reversedShare; double tolerance; };
    const Case cases[] = { { 0.0f, 0.0, 0.0 }, { 1.0f, 1.0, 0.0 }, { 0.5f, 0.5, 0.12 } };
    for (const auto& c : cases)
    {
        vx::GrainLayer layer;
        layer.prepare (kRate);
        juce::Random random (99);
        auto s = plainSettings (20.0f, 20.0f);
        s.start = 0.3f;
        s.spray = 0.2f;
        s.reverse = c.reverse;

        int reversed = 0, total = 0;
        std::vector<float> l (kSubBlock), r (kSubBlock);
        for (int block = 0; block < 48000 * 5 / kSubBlock; ++block)
        {
            layer.setup (s, source.get(), kSubBlock);
            layer.process (source.get(), l.data(), r.data(), kSubBlock, random);
            for (const auto& g : layer.grains)
                if (g.active && g.count <= kSubBlock)   // counted once, in the sub-block it started
                {
                    ++total;
                    reversed += g.increment < 0.0 ? 1 : 0;
                }
        }
        ASSERT_GT (total, 60);
        EXPECT_NEAR ((double) reversed / total, c.reversedShare, c.tolerance) << c.reverse;
    }

    // The audible direction, from the middle of one non-overlapping grain.
    for (float reverse : { 0.0f, 1.0f })
    {
        vx::GrainLayer layer;
        layer.prepare (kRate);
        juce::Random random (3);
        auto s = plainSettings (1.0f, 100.0f);
        s.start = 0.5f;
        s.reverse = reverse;
        const auto out = render (layer, source.get(), s, 4800, random);
        const float slope = out.left[3000] - out.left[2000];
        EXPECT_TRUE (reverse > 0.5f ? slope < 0.0f : slope > 0.0f) << reverse << " " << slope;
    }
}

// A reversed grain stepping a hair below position 0 wraps to length - tiny, which is exactly the length in
// double; the read must start at sample 0 then, never at the element behind the buffer. The element behind the
// samples is poisoned with NaN so that such a read would show in the output.
TEST (GrainLayer, ReversedGrainNeverReadsPastTheBufferEnd)
{
    struct Case { double position; double length; double expected; };
    const Case cases[] = {
        { -2.7755575615628914e-17, 1000.0, 0.0 }, { 1000.0, 1000.0, 0.0 }, { -0.5, 1000.0, 999.5 },
        { 2500.25, 1000.0, 500.25 }, { -2500.25, 1000.0, 499.75 }, { 999.999, 1000.0, 999.999 },
    };
    for (const auto& c : cases)
    {
        const double q = vx::GrainLayer::wrapPosition (c.position, c.length);
        EXPECT_GE (q, 0.0) << c.position;
        EXPECT_LT (q, c.length) << c.position;
        EXPECT_NEAR (q, c.expected, 1e-9) << c.position;
    }

    auto samples = std::make_shared<std::vector<float>> (1001, std::numeric_limits<float>::quiet_NaN());
    samples->resize (1000);     // the NaN stays in the capacity behind the last sample
    std::fill (samples->begin(), samples->end(), 0.5f);
    vx::GrainSource source;
    source.samples = samples;

    vx::GrainLayer layer;
    layer.prepare (kRate);
    layer.grainCountdown = 1e9;     // no new grains: only the planted one plays
    auto& g = layer.grains[0];
    g.active = true;
    g.position = 0.3;               // 0.3 - 0.1 - 0.1 - 0.1 is -2.8e-17 in double
    g.increment = -0.1;
    g.length = 64;
    g.count = 0;
    g.gain = 1.0f;

    juce::Random random (1);
    std::vector<float> l (kSubBlock), r (kSubBlock);
    for (int block = 0; block < 2; ++block)
    {
        layer.setup (plainSettings (1.0f, 100.0f), &source, kSubBlock);
        layer.process (&source, l.data(), r.data(), kSubBlock, random);
        for (int j = 0; j < kSubBlock; ++j)
            ASSERT_TRUE (std::isfinite (l[(size_t) j]) && std::isfinite (r[(size_t) j])) << block << " " << j;
    }
    EXPECT_FALSE (g.active);
}

// The steady-grain kernels take the grains that read inside the source; those near its ends are handed back
// to the wrapping loop. The 64 elements behind a short source are NaN, so a sample read past its end would
// show in the output: dense Hann/triangle grains over the whole source, forwards and backwards, at three steps
// (contiguous reads, pairs read one by one, a step below one sample), on both kernel paths.
TEST (GrainLayer, SteadyGrainsNeverReadPastTheBufferEnd)
{
    constexpr int kLength = 3000;
    auto samples = std::make_shared<std::vector<float>> (kLength + 64, std::numeric_limits<float>::quiet_NaN());
    samples->resize (kLength);     // the NaNs stay in the capacity behind the last sample
    for (int i = 0; i < kLength; ++i)
        (*samples)[(size_t) i] = (float) std::sin (0.01 * i);
    vx::GrainSource source;
    source.samples = samples;
    source.rate = 44100.0;

    for (const auto wanted : { vx::simd::Path::sse2, vx::simd::Path::avx2 })
    {
        if (vx::simd::usePath (wanted) != wanted)
            continue;   // no AVX2 on this processor
        for (const float pitch : { 5.0f, 12.0f, -12.0f })
        {
            vx::GrainLayer layer;
            layer.prepare (kRate);
            vx::GrainLayer::Settings s;
            s.density = 100.0f;
            s.sizeMs = 40.0f;
            s.spray = 1.0f;
            s.reverse = 0.5f;
            s.shape = 0.3f;
            s.pitch = pitch;
            juce::Random random (11);
            const auto out = render (layer, &source, s, 48000, random);
            bool finite = true;
            for (size_t i = 0; i < out.left.size(); ++i)
                finite = finite && std::isfinite (out.left[i]) && std::isfinite (out.right[i]);
            EXPECT_TRUE (finite) << "pitch " << pitch << " " << vx::simd::pathName (wanted);
            EXPECT_GT (*std::max_element (out.left.begin(), out.left.end()), 0.1f) << "the grains sound";
        }
    }
    vx::simd::usePath (vx::simd::startupPath());
}

TEST (GrainLayer, PanAndWidth)
{
    const auto source = makeSource (constant (48000, 1.0f));
    vx::GrainLayer layer;
    layer.prepare (kRate);
    juce::Random random (8);
    auto s = plainSettings (10.0f, 50.0f);
    s.pan = 1.0f;
    const auto out = render (layer, source.get(), s, 48000, random);
    int checked = 0;
    for (size_t i = 0; i < out.left.size(); ++i)
        if (out.left[i] > 1e-3f)
        {
            EXPECT_NEAR (out.right[i] / out.left[i], 1.8f / 0.2f, 1e-3f);
            ++checked;
        }
    EXPECT_GT (checked, 1000);

    // With full width the grains spread: some lean left, some right.
    s.pan = 0.0f;
    s.width = 1.0f;
    const auto wide = render (layer, source.get(), s, 48000, random);
    int leftHeavy = 0, rightHeavy = 0;
    for (size_t i = 0; i < wide.left.size(); i += 100)
    {
        leftHeavy += wide.left[i] > wide.right[i] * 1.5f ? 1 : 0;
        rightHeavy += wide.right[i] > wide.left[i] * 1.5f ? 1 : 0;
    }
    EXPECT_GT (leftHeavy, 10);
    EXPECT_GT (rightHeavy, 10);
}

// Scan 1 moves the read region at the source's own speed; the returned display position follows it.
TEST (GrainLayer, ScanAndDisplayPosition)
{
    struct Case { double srcRate; float scan; int samples; double expectedScan; };
    const Case cases[] = { { 48000.0, 1.0f, 24000, 0.5 }, { 24000.0, 1.0f, 24000, 0.25 }, { 48000.0, 0.5f, 48000 * 3, 0.5 } };
    for (const auto& c : cases)
    {
        const auto source = makeSource (constant (48000, 0.0f), c.srcRate);
        vx::GrainLayer layer;
        layer.prepare (kRate);
        auto s = plainSettings (10.0f, 50.0f);
        s.scan = c.scan;
        s.start = 0.75f;
        float shown = 0.0f;
        for (int i = 0; i < c.samples; i += kSubBlock)
            shown = layer.setup (s, source.get(), kSubBlock);
        EXPECT_NEAR (layer.scanPos, c.expectedScan, 1e-6) << c.srcRate << " " << c.scan;
        const double off = std::abs (shown - std::fmod (0.75 + c.expectedScan, 1.0));
        EXPECT_LT (std::min (off, 1.0 - off), 1e-6) << "circular distance of the shown position";
    }
}

TEST (GrainLayer, NoSourceGivesSilenceAndNothingAdvances)
{
    const auto empty = makeSource ({});
    for (const vx::GrainSource* source : { (const vx::GrainSource*) nullptr, (const vx::GrainSource*) empty.get() })
    {
        vx::GrainLayer layer;
        layer.prepare (kRate);
        auto s = plainSettings (100.0f, 50.0f);
        s.scan = 1.0f;
        juce::Random random (4);
        const auto seed = random.getSeed();
        std::vector<float> l (kSubBlock, 1.0f), r (kSubBlock, 1.0f);
        for (int block = 0; block < 10; ++block)
        {
            layer.setup (s, source, kSubBlock);
            layer.process (source, l.data(), r.data(), kSubBlock, random);
        }
        EXPECT_EQ (*std::max_element (l.begin(), l.end()), 0.0f);
        EXPECT_EQ (*std::max_element (r.begin(), r.end()), 0.0f);
        EXPECT_EQ (layer.grainCountdown, 0.0);
        EXPECT_EQ (layer.scanPos, 0.0);
        EXPECT_EQ (layer.getActiveGrainCount(), 0);
        EXPECT_EQ (random.getSeed(), seed);
    }
}

// Identical seeds give identical output; a fresh note stops running grains, a re-trigger keeps them.
TEST (GrainLayer, DeterministicAndNoteStarts)
{
    const auto source = makeSource (sine (10000, 0.01));
    auto s = plainSettings (50.0f, 100.0f);
    s.spray = 1.0f;
    s.width = 1.0f;
    s.reverse = 0.5f;

    vx::GrainLayer a, b, c;
    for (auto* layer : { &a, &b, &c })
        layer->prepare (kRate);
    juce::Random ra (77), rb (77), rc (78);
    const auto outA = render (a, source.get(), s, 9600, ra);
    const auto outB = render (b, source.get(), s, 9600, rb);
    const auto outC = render (c, source.get(), s, 9600, rc);
    EXPECT_EQ (outA.left, outB.left);
    EXPECT_EQ (outA.right, outB.right);
    EXPECT_NE (outA.left, outC.left);

    ASSERT_GT (a.getActiveGrainCount(), 1);
    const int running = a.getActiveGrainCount();
    a.startNote (false);
    EXPECT_EQ (a.getActiveGrainCount(), running);
    EXPECT_EQ (a.grainCountdown, 0.0);
    a.startNote (true);
    EXPECT_EQ (a.getActiveGrainCount(), 0);

    // The first sample after a note start triggers a grain.
    std::vector<float> l (kSubBlock), r (kSubBlock);
    a.setup (s, source.get(), kSubBlock);
    a.process (source.get(), l.data(), r.data(), kSubBlock, ra);
    EXPECT_EQ (a.getActiveGrainCount(), 1);
    EXPECT_EQ (a.grains[0].count, kSubBlock);
}
