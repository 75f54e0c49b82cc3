#include <benchmark/benchmark.h>

#include "tests/engine/EngineTestKit.h"

// Realtime factor of the voice engine: audio seconds rendered per CPU second ("realtime" counter).
namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

struct BenchPatch
{
    vx::EngineParams params = vxtest::makeParams();
    std::vector<int> keys;
};

void runEngine (benchmark::State& state, const BenchPatch& patch)
{
    vx::Engine engine;
    engine.setVoiceSeed (3);
    engine.prepare (kRate);
    static const auto table = vxtest::makeSawTable();
    engine.wavetable.store (table);
    engine.setGrainSource (vxtest::makeSineGrains(), kRate);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (const int k : patch.keys)
        midi.addEvent (juce::MidiMessage::noteOn (1, k, (juce::uint8) 100), 0);
    engine.renderBlock (buffer, midi, patch.params, 120.0, 0.0, false);
    midi.clear();

    for (auto _ : state)
    {
        engine.renderBlock (buffer, midi, patch.params, 120.0, 0.0, false);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                     benchmark::Counter::kIsRate);
    state.counters["voices"] = (double) engine.activeVoices.load();
}

std::vector<int> keys (int count, int from = 36, int step = 3)
{
    std::vector<int> k;
    for (int i = 0; i < count; ++i)
        k.push_back (from + i * step);
    return k;
}
} // namespace

// Sixteen held voices of the neutral patch: wave layer with one oscillator, filter 1 (24 dB low-pass) running dry.
static void BM_EngineSixteenVoices (benchmark::State& state)
{
    BenchPatch patch;
    patch.params.voices = 16;
    patch.keys = keys (16);
    runEngine (state, patch);
}
BENCHMARK (BM_EngineSixteenVoices);

// A preset-like patch: three unison oscillators with detune and FM, all three layers, filter 1 wet, an LFO on
// the cutoff, an eight-note chord.
static void BM_EnginePresetChord (benchmark::State& state)
{
    using namespace vx::dest;
    BenchPatch patch;
    auto& p = patch.params;
    p.voices = 8;
    p.w_uni = 3;
    vxtest::setDest (p, wDet, 0.18f);
    vxtest::setDest (p, wFm, 0.1f);
    vxtest::setDest (p, wPos, 0.42f);
    vxtest::setDest (p, wWide, 0.7f);
    vxtest::setDest (p, fx, 0.42f);
    vxtest::setDest (p, fy, 0.7f);
    vxtest::setDest (p, f1Res, 0.45f);
    vxtest::setDest (p, f1Drive, 0.3f);
    vxtest::setDest (p, cNoise, 0.05f);
    vxtest::setDest (p, cSub, 0.4f);
    vxtest::setDest (p, cShape, 0.4f);
    p.f1_mix = 1.0f;
    p.lfoRate[0] = 0.5f;
    p.modSrc[0] = 9;
    p.modDst[0] = f1Cut;
    p.modAmt[0] = 0.2f;
    patch.keys = { 48, 52, 55, 59, 60, 64, 67, 71 };
    runEngine (state, patch);
}
BENCHMARK (BM_EnginePresetChord);

// The heaviest voice load: 16 voices, 8 unison oscillators with warp, fold and FM, the densest shortest grains,
// the body layer with noise, both filters on.
static void BM_EngineHeavyVoices (benchmark::State& state)
{
    using namespace vx::dest;
    BenchPatch patch;
    auto& p = patch.params;
    p.voices = 16;
    p.w_uni = 8;
    vxtest::setDest (p, wDet, 0.5f);
    vxtest::setDest (p, wFm, 0.3f);
    vxtest::setDest (p, wFold, 0.3f);
    vxtest::setDest (p, wMorph, 0.3f);
    vxtest::setDest (p, wWide, 1.0f);
    vxtest::setDest (p, fx, 0.5f);
    vxtest::setDest (p, fy, 0.5f);
    vxtest::setDest (p, gDens, 100.0f);
    vxtest::setDest (p, gSize, 500.0f);
    vxtest::setDest (p, gSpray, 0.5f);
    vxtest::setDest (p, cNoise, 0.3f);
    vxtest::setDest (p, cSub, 0.5f);
    vxtest::setDest (p, f1Res, 0.5f);
    vxtest::setDest (p, f1Drive, 0.5f);
    vxtest::setDest (p, f2Res, 0.5f);
    vxtest::setDest (p, route, 0.5f);
    p.f1_mix = 1.0f;
    p.f2_on = true;
    p.f2_mix = 1.0f;
    p.f2_drive = 0.4f;
    p.g_froute = 3;
    p.c_ntype = 1;
    patch.keys = keys (16);
    runEngine (state, patch);
}
BENCHMARK (BM_EngineHeavyVoices);
