#include <benchmark/benchmark.h>

#include "engine/FxRack.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The effects rack with all nine slots busy on their heaviest settings, at 48 kHz in 512-sample blocks.
// Reported as realtime factor: seconds of audio processed per second of CPU time.
namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

void setSlot (vx::FxRackParams& p, int slot, int kind, vx::FxSlotValues values, float mix)
{
    p.slotKind[(size_t) slot] = kind;
    p.slotOn[(size_t) slot] = true;
    p.slotMix[(size_t) slot] = mix;
    p.slotParam[(size_t) slot] = values;
}

// The heaviest settings of each kind (most voices, stages, sections, longest lines).
const vx::FxSlotValues kHeavy[vx::kFxKindCount] = {
    {},
    { 18.0f, 0.3f, 0.0f, 0.5f, -6.0f },         // SATURA, tanh law
    { 0.9f, 6.0f, 30.0f, 0.5f, 1.0f },          // ESPACIO
    { 3.0f, 0.7f, 0.8f, -0.3f, 1.0f },          // ECO
    { 0.6f, 0.7f, 3.0f, 18.0f, 1.0f },          // CHORUS, four voices
    { 0.3f, 0.8f, 0.8f, 4.0f, 1.0f },           // FLANGER
    { 0.4f, 0.9f, 0.6f, 3.0f, 800.0f },         // PHASER, twelve stages
    { 4.0f, -3.0f, 1500.0f, 3.0f, 80.0f },      // EQ, low cut on
    { -24.0f, 4.0f, 5.0f, 120.0f, 6.0f },       // COMPRESOR
    { 8.0f, 3.5f, 6.0f, 9000.0f, 0.3f },        // LO-FI, drive and noise
    { 0.0f, 1200.0f, 0.5f, 3.0f, 0.7f },        // FILTRO, swept
};

// Nine slots busy: the three reverbs, the twelve-stage phaser and the four-voice chorus dominate.
vx::FxRackParams heavyRack()
{
    vx::FxRackParams p;
    p.sendAmount = 0.5f;
    const int kinds[vx::FxRackParams::kSlots] = { vx::kFxSatura, vx::kFxChorus, vx::kFxEspacio,
                                                  vx::kFxPhaser, vx::kFxFlanger, vx::kFxEco,
                                                  vx::kFxEspacio, vx::kFxEspacio, vx::kFxEco };
    for (int s = 0; s < vx::FxRackParams::kSlots; ++s)
        setSlot (p, s, kinds[s], kHeavy[kinds[s]], s < 6 ? 0.4f : 1.0f);
    return p;
}

void runRack (benchmark::State& state, const vx::FxRackParams& params)
{
    juce::ScopedNoDenormals noDenormals;
    vx::FxRack rack;
    rack.prepare (kRate, kBlock);

    juce::AudioBuffer<float> input (2, kBlock), buffer (2, kBlock);
    juce::Random random (42);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kBlock; ++i)
            input.setSample (ch, i, 0.3f * (2.0f * random.nextFloat() - 1.0f));

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        rack.process (buffer, params, 120.0);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                            benchmark::Counter::kIsRate);
}

void BM_FxRackNineHeavySlots (benchmark::State& state) { runRack (state, heavyRack()); }

void BM_FxRackEmpty (benchmark::State& state) { runRack (state, vx::FxRackParams {}); }

// One heavy slot of the kind given as the argument, the other eight empty.
void BM_FxRackOneSlot (benchmark::State& state)
{
    vx::FxRackParams p;
    const int kind = (int) state.range (0);
    setSlot (p, 0, kind, kHeavy[kind], 0.5f);
    runRack (state, p);
}

} // namespace

BENCHMARK (BM_FxRackNineHeavySlots);
BENCHMARK (BM_FxRackEmpty);
BENCHMARK (BM_FxRackOneSlot)->DenseRange (1, 10);
