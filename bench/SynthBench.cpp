#include <benchmark/benchmark.h>

#include "engine/fx/FxUnit.h"
#include "engine/SimdDispatch.h"
#include "processor/VelqoraProcessor.h"

// Realtime factor of the whole synthesizer through processBlock (sequencer, voices and effects rack):
// audio seconds rendered per CPU second ("realtime" counter), 48 kHz, 512-sample blocks, one core.
//
// Every case runs twice in one process: "/sse2" with the SSE2 kernels forced, "/dispatched" with the kernels the
// start-up check chose (the label names them). "voices" is the number of voices that really sounded: the most
// active at the end of any block.
namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

enum class Kernels
{
    sse2,
    dispatched
};

void runProcessor (benchmark::State& state, VelqoraProcessor& processor, const std::vector<int>& keys,
                   Kernels kernels)
{
    const auto path = vx::simd::usePath (kernels == Kernels::sse2 ? vx::simd::Path::sse2 : vx::simd::startupPath());
    state.SetLabel (vx::simd::pathName (path));

    processor.setRateAndBufferSizeDetails (kRate, kBlock);
    processor.prepareToPlay (kRate, kBlock);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (const int k : keys)
        midi.addEvent (juce::MidiMessage::noteOn (1, k, (juce::uint8) 100), 0);
    int sounding = 0;
    for (int b = 0; b < 20; ++b)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
        sounding = std::max (sounding, (int) processor.engine.activeVoices.load());
    }

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        sounding = std::max (sounding, (int) processor.engine.activeVoices.load());
    }
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                     benchmark::Counter::kIsRate);
    state.counters["voices"] = (double) sounding;
    vx::simd::usePath (vx::simd::startupPath());
}

// A processor with JUCE initialised around it for one benchmark: both go when the benchmark ends, in that order.
// (Kept alive in statics until exit instead, JUCE's shutdown ran after the statics it relies on were gone and
// crashed the program on its way out.)
struct FreshProcessor
{
    juce::ScopedJuceInitialiser_GUI juce;
    VelqoraProcessor processor;
};

const std::vector<int> kChord { 48, 52, 55, 59, 60, 64, 67, 71 };

// The first pad of the factory bank that plays all three layers (grains included).
constexpr int kPadPreset = 67;
} // namespace

// Factory preset 0 as shipped: a mono lead, so the 8-note chord sounds one voice.
static void BM_SynthPresetZeroChord (benchmark::State& state, Kernels kernels)
{
    auto fresh = std::make_unique<FreshProcessor>();
    auto& p = fresh->processor;
    p.loadFactoryPreset (0);
    runProcessor (state, p, kChord, kernels);
}
BENCHMARK_CAPTURE (BM_SynthPresetZeroChord, sse2, Kernels::sse2);
BENCHMARK_CAPTURE (BM_SynthPresetZeroChord, dispatched, Kernels::dispatched);

// Factory preset 0 switched to POLI with eight voices: the 8-note chord sounds all eight, with the preset's
// 5-voice unison wave, body, filter drive and effects.
static void BM_SynthPresetZeroPoly (benchmark::State& state, Kernels kernels)
{
    auto fresh = std::make_unique<FreshProcessor>();
    auto& p = fresh->processor;
    p.loadFactoryPreset (0);
    p.setParamPlain ("mode", 0.0f);
    p.setParamPlain ("voices", 8.0f);
    runProcessor (state, p, kChord, kernels);
}
BENCHMARK_CAPTURE (BM_SynthPresetZeroPoly, sse2, Kernels::sse2);
BENCHMARK_CAPTURE (BM_SynthPresetZeroPoly, dispatched, Kernels::dispatched);

// A factory pad ("Altar Neón": 7-voice unison wave, grains, body, reverb send) with the 8-note chord.
static void BM_SynthPadChord (benchmark::State& state, Kernels kernels)
{
    auto fresh = std::make_unique<FreshProcessor>();
    auto& p = fresh->processor;
    p.loadFactoryPreset (kPadPreset);
    runProcessor (state, p, kChord, kernels);
}
BENCHMARK_CAPTURE (BM_SynthPadChord, sse2, Kernels::sse2);
BENCHMARK_CAPTURE (BM_SynthPadChord, dispatched, Kernels::dispatched);

// Everything at once: 16 voices, 8 unison oscillators, densest grains, body with noise, both filters with drive,
// and all nine effect slots filled with heavy units. The "untracked" case leaves each voice's offset tracker out,
// the "unfiltered" case the rack's sub-audio filter, the "bare" case both, so one run shows what each costs.
static void BM_SynthHeavy (benchmark::State& state, Kernels kernels, bool offsetTracking = true,
                           bool subAudioFiltering = true)
{
    auto fresh = std::make_unique<FreshProcessor>();
    auto& p = fresh->processor;
    p.engine.setVoiceOffsetTracking (offsetTracking);
    p.fxRack.setSubAudioFiltering (subAudioFiltering);
    p.loadFactoryPreset (0);
    p.setParamPlain ("seq_on", 0.0f);
    p.setParamPlain ("mode", 0.0f);
    p.setParamPlain ("voices", 16.0f);
    p.setParamPlain ("w_on", 1.0f);
    p.setParamPlain ("w_uni", 8.0f);
    p.setParamPlain ("g_on", 1.0f);
    p.setParamPlain ("g_vol", 0.5f);
    p.setParamPlain ("g_dens", 100.0f);
    p.setParamPlain ("g_size", 500.0f);
    p.setParamPlain ("c_on", 1.0f);
    p.setParamPlain ("c_noise", 0.5f);
    p.setParamPlain ("f1_type", 0.0f);
    p.setParamPlain ("f1_drive", 0.5f);
    p.setParamPlain ("f2_on", 1.0f);
    p.setParamPlain ("e1_s", 1.0f);

    const int kinds[] = { vx::kFxEspacio, vx::kFxEspacio, vx::kFxEspacio, vx::kFxEco, vx::kFxChorus,
                          vx::kFxFlanger, vx::kFxPhaser, vx::kFxEq, vx::kFxCompresor };
    for (int slot = 0; slot < 9; ++slot)
        p.applyFxPreset (slot, kinds[slot], 0);

    std::vector<int> keys;
    for (int i = 0; i < 16; ++i)
        keys.push_back (36 + 3 * i);
    runProcessor (state, p, keys, kernels);
}
BENCHMARK_CAPTURE (BM_SynthHeavy, sse2, Kernels::sse2);
BENCHMARK_CAPTURE (BM_SynthHeavy, dispatched, Kernels::dispatched);
BENCHMARK_CAPTURE (BM_SynthHeavy, dispatched_untracked, Kernels::dispatched, false);
BENCHMARK_CAPTURE (BM_SynthHeavy, dispatched_unfiltered, Kernels::dispatched, true, false);
BENCHMARK_CAPTURE (BM_SynthHeavy, dispatched_bare, Kernels::dispatched, false, false);
