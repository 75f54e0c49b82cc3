#include <benchmark/benchmark.h>

#include "engine/FxUnit.h"
#include "processor/VelqoraProcessor.h"

// Realtime factor of the whole synthesizer through processBlock (sequencer, voices and effects rack):
// audio seconds rendered per CPU second ("realtime" counter), 48 kHz, 512-sample blocks, one core.
namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

void runProcessor (benchmark::State& state, VelqoraProcessor& processor, const std::vector<int>& keys)
{
    processor.setRateAndBufferSizeDetails (kRate, kBlock);
    processor.prepareToPlay (kRate, kBlock);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (const int k : keys)
        midi.addEvent (juce::MidiMessage::noteOn (1, k, (juce::uint8) 100), 0);
    for (int b = 0; b < 20; ++b)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                     benchmark::Counter::kIsRate);
    state.counters["voices"] = (double) processor.engine.activeVoices.load();
}

VelqoraProcessor& freshProcessor()
{
    static juce::ScopedJuceInitialiser_GUI juce;
    static std::unique_ptr<VelqoraProcessor> processor;
    processor = std::make_unique<VelqoraProcessor>();
    return *processor;
}
} // namespace

// Factory preset 0 with an 8-note chord, effects as the preset sets them.
static void BM_SynthPresetZeroChord (benchmark::State& state)
{
    auto& p = freshProcessor();
    p.loadFactoryPreset (0);
    runProcessor (state, p, { 48, 52, 55, 59, 60, 64, 67, 71 });
}
BENCHMARK (BM_SynthPresetZeroChord);

// Everything at once: 16 voices, 8 unison oscillators, densest grains, body with noise, both filters with drive,
// and all nine effect slots filled with heavy units.
static void BM_SynthHeavy (benchmark::State& state)
{
    auto& p = freshProcessor();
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
    runProcessor (state, p, keys);
}
BENCHMARK (BM_SynthHeavy);
