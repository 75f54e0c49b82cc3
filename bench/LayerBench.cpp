#include <benchmark/benchmark.h>

#include "engine/BodyLayer.h"
#include "engine/GrainLayer.h"
#include "engine/SimdDispatch.h"
#include "engine/VoiceFilter.h"
#include "engine/WavetableOsc.h"

#include <cmath>
#include <memory>
#include <vector>

// Per-voice layer and filter costs, reported as "rtf": seconds of audio rendered per second of wall time for one
// voice channel (divide by the voice count for a polyphonic budget). One second at 48 kHz per iteration, in
// sub-blocks of 32 with the per-sub-block set-up included.

namespace
{
constexpr double kRate = 48000.0;
constexpr int kSubBlock = 32;
constexpr int kSecond = 48000;

void reportRealtime (benchmark::State& state)
{
    state.counters["rtf"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}

std::vector<float> noise (int n)
{
    juce::Random r (1);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = 2.0f * r.nextFloat() - 1.0f;
    return x;
}
} // namespace

// Arguments: filter type, drive (percent). The cutoff moves every sub-block as under modulation.
static void BM_VoiceFilter (benchmark::State& state)
{
    const int type = (int) state.range (0);
    const float drive = (float) state.range (1) / 100.0f;
    vx::VoiceFilter filter;
    filter.prepare (kRate);
    const auto input = noise (kSecond);
    std::vector<float> buffer (kSubBlock);

    for (auto _ : state)
    {
        for (int s = 0; s < kSecond; s += kSubBlock)
        {
            filter.setup (type, 400.0f + (float) (s % 4800), 0.7f, drive, 64, 0.5f);
            std::copy (input.begin() + s, input.begin() + s + kSubBlock, buffer.begin());
            filter.process (buffer.data(), kSubBlock);
            benchmark::DoNotOptimize (buffer.data());
        }
    }
    reportRealtime (state);
}
BENCHMARK (BM_VoiceFilter)->ArgsProduct ({ { 0, 1, 2, 3, 4, 5, 6 }, { 0, 50 } })->ArgNames ({ "type", "drive" });

// The left/right pair of one voice filter (one second of stereo per iteration, shared coefficients). Path 0:
// process() per channel and sub-block; 1: processSample as a per-sample voice loop calls it (always SSE2); 2:
// processPair, as the voice render runs it. Kernels 0: SSE2, 1: the start-up choice.
static void BM_VoiceFilterPair (benchmark::State& state)
{
    const int type = (int) state.range (0);
    const int path = (int) state.range (1);
    const auto kernels = vx::simd::usePath (state.range (2) == 0 ? vx::simd::Path::sse2 : vx::simd::startupPath());
    state.SetLabel (vx::simd::pathName (kernels));
    const bool perSample = path == 1;
    vx::VoiceFilter left, right;
    left.prepare (kRate);
    right.prepare (kRate);
    const auto input = noise (kSecond);
    std::vector<float> l (kSubBlock), r (kSubBlock);

    for (auto _ : state)
    {
        for (int s = 0; s < kSecond; s += kSubBlock)
        {
            const auto coefficients = vx::VoiceFilter::design (type, 400.0f + (float) (s % 4800), 0.7f, 0.3f, 64, 0.5f, kRate);
            left.setup (coefficients);
            right.setup (coefficients);
            std::copy (input.begin() + s, input.begin() + s + kSubBlock, l.begin());
            std::copy (input.begin() + s, input.begin() + s + kSubBlock, r.begin());
            if (perSample)
            {
                for (int i = 0; i < kSubBlock; ++i)
                {
                    l[(size_t) i] = left.processSample (l[(size_t) i]);
                    r[(size_t) i] = right.processSample (r[(size_t) i]);
                }
            }
            else if (path == 2)
            {
                vx::VoiceFilter::processPair (left, right, l.data(), r.data(), kSubBlock);
            }
            else
            {
                left.process (l.data(), kSubBlock);
                right.process (r.data(), kSubBlock);
            }
            benchmark::DoNotOptimize (l.data());
            benchmark::DoNotOptimize (r.data());
        }
    }
    reportRealtime (state);
    vx::simd::usePath (vx::simd::startupPath());
}
BENCHMARK (BM_VoiceFilterPair)->ArgsProduct ({ { 0, 1, 5, 6 }, { 0, 1, 2 }, { 0, 1 } })->ArgNames ({ "type", "path", "kernels" });

// The left/right pairs of two voices (one second of stereo of both per iteration; "rtf" counts seconds of the
// two voices), each voice with its own cutoff. together 0: processPair per voice; 1: processTwoVoices, as the
// voice render runs voices side by side. Kernels 0: SSE2 (which pairs per voice either way), 1: the start-up
// choice.
static void BM_VoiceFilterTwoVoices (benchmark::State& state)
{
    const int type = (int) state.range (0);
    const bool together = state.range (1) != 0;
    const auto kernels = vx::simd::usePath (state.range (2) == 0 ? vx::simd::Path::sse2 : vx::simd::startupPath());
    state.SetLabel (vx::simd::pathName (kernels));
    vx::VoiceFilter filters[2][2];
    for (auto& voice : filters)
        for (auto& f : voice)
            f.prepare (kRate);
    const auto input = noise (kSecond);
    std::vector<float> x[2][2];
    for (auto& voice : x)
        for (auto& channel : voice)
            channel.resize (kSubBlock);

    for (auto _ : state)
    {
        for (int s = 0; s < kSecond; s += kSubBlock)
        {
            for (int v = 0; v < 2; ++v)
            {
                const auto coefficients = vx::VoiceFilter::design (type, 400.0f + (float) (s % 4800), 0.7f, 0.3f,
                                                                   60 + 7 * v, 0.5f, kRate);
                for (int ch = 0; ch < 2; ++ch)
                {
                    filters[v][ch].setup (coefficients);
                    std::copy (input.begin() + s, input.begin() + s + kSubBlock, x[v][ch].begin());
                }
            }
            if (together)
            {
                float* const first[2] = { x[0][0].data(), x[0][1].data() };
                float* const second[2] = { x[1][0].data(), x[1][1].data() };
                vx::VoiceFilter::processTwoVoices (filters[0], filters[1], first, second, kSubBlock);
            }
            else
            {
                for (int v = 0; v < 2; ++v)
                    vx::VoiceFilter::processPair (filters[v][0], filters[v][1], x[v][0].data(), x[v][1].data(),
                                                  kSubBlock);
            }
            for (auto& voice : x)
                for (auto& channel : voice)
                    benchmark::DoNotOptimize (channel.data());
        }
    }
    reportRealtime (state);
    vx::simd::usePath (vx::simd::startupPath());
}
BENCHMARK (BM_VoiceFilterTwoVoices)->ArgsProduct ({ { 0, 1, 2, 5, 6 }, { 0, 1 }, { 0, 1 } })->ArgNames ({ "type", "together", "kernels" });

// Arguments: density (grains per second), size (ms), kernel path (0 SSE2, 1 the one chosen at start-up). 100 / 500
// keeps all 32 slots busy.
static void BM_GrainLayer (benchmark::State& state)
{
    const auto path = vx::simd::usePath (state.range (2) == 0 ? vx::simd::Path::sse2 : vx::simd::startupPath());
    state.SetLabel (vx::simd::pathName (path));
    auto samples = std::make_shared<std::vector<float>> (noise (kSecond * 4));
    vx::GrainSource source;
    source.samples = samples;
    source.rate = 44100.0;

    vx::GrainLayer layer;
    layer.prepare (kRate);
    vx::GrainLayer::Settings settings;
    settings.density = (float) state.range (0);
    settings.sizeMs = (float) state.range (1);
    settings.spray = 0.5f;
    settings.reverse = 0.3f;
    settings.scan = 0.2f;
    settings.pitch = 5.0f;
    juce::Random random (7);
    std::vector<float> left (kSubBlock), right (kSubBlock);

    for (auto _ : state)
    {
        for (int s = 0; s < kSecond; s += kSubBlock)
        {
            layer.setup (settings, &source, kSubBlock);
            layer.process (&source, left.data(), right.data(), kSubBlock, random);
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
        }
    }
    state.counters["grains"] = (double) layer.getActiveGrainCount();
    reportRealtime (state);
    vx::simd::usePath (vx::simd::startupPath());
}
BENCHMARK (BM_GrainLayer)->ArgsProduct ({ { 24, 100 }, { 80, 500 }, { 0, 1 } })->ArgNames ({ "g_dens", "g_size", "path" });

// Arguments: noise type (0 white, 1 pink, 2 vinyl), sub shape, kernel path (0 SSE2, 1 the start-up choice).
static void BM_BodyLayer (benchmark::State& state)
{
    const auto path = vx::simd::usePath (state.range (2) == 0 ? vx::simd::Path::sse2 : vx::simd::startupPath());
    state.SetLabel (vx::simd::pathName (path));
    vx::BodyLayer body;
    body.prepare (kRate);
    vx::BodyLayer::Settings settings;
    settings.frequency = 220.0;
    settings.noise = 0.3f;
    settings.noiseType = (int) state.range (0);
    settings.subShape = (int) state.range (1);
    settings.shape = 0.4f;
    juce::Random random (3);
    std::vector<float> out (kSubBlock);

    for (auto _ : state)
    {
        for (int s = 0; s < kSecond; s += kSubBlock)
        {
            body.setup (settings);
            body.process (out.data(), kSubBlock, random);
            benchmark::DoNotOptimize (out.data());
        }
    }
    reportRealtime (state);
    vx::simd::usePath (vx::simd::startupPath());
}
BENCHMARK (BM_BodyLayer)->ArgsProduct ({ { 0, 1, 2 }, { 0, 2 }, { 0, 1 } })->ArgNames ({ "noise", "sub", "path" });

// Arguments: unison count, shaping (0 none, 1 warp and fold, 2 warp only, 3 fold only), kernel path (0 SSE2, 1 the
// start-up choice). A table of one noisy frame set (the read cost does not
// depend on the content); FM on, as in the heavy engine case.
static void BM_WavetableOsc (benchmark::State& state)
{
    const auto path = vx::simd::usePath (state.range (2) == 0 ? vx::simd::Path::sse2 : vx::simd::startupPath());
    state.SetLabel (vx::simd::pathName (path));
    vx::Wavetable table;
    table.data = noise (vx::Wavetable::kTotal);
    vx::WavetableOsc osc;
    vx::WavetableOsc::Settings settings;
    settings.unison = (int) state.range (0);
    settings.frequency = 220.0;
    settings.sampleRate = kRate;
    settings.position = 0.4f;
    settings.fmDepth = 0.3f;
    settings.detune = 0.5f;
    settings.width = 1.0f;
    const auto shaping = state.range (1);
    settings.morph = shaping == 1 || shaping == 2 ? 0.3f : 0.0f;
    settings.fold = shaping == 1 || shaping == 3 ? 0.3f : 0.0f;
    double phases[vx::WavetableOsc::kMaxUnison] {};
    double fmPhase = 0.0;
    std::vector<float> left (kSubBlock), right (kSubBlock);

    for (auto _ : state)
    {
        for (int s = 0; s < kSecond; s += kSubBlock)
        {
            osc.setup (table, settings);
            osc.render (phases, fmPhase, kSubBlock, left.data(), right.data());
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
        }
    }
    reportRealtime (state);
    vx::simd::usePath (vx::simd::startupPath());
}
BENCHMARK (BM_WavetableOsc)->ArgsProduct ({ { 1, 8 }, { 0, 1, 2, 3 }, { 0, 1 } })->ArgNames ({ "w_uni", "shaping", "path" });
