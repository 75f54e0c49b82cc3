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

vx::FxRackParams heavyRack()
{
    vx::FxRackParams p;
    p.sendAmount = 0.5f;
    setSlot (p, 0, vx::kFxSatura, { 18.0f, 0.3f, 0.0f, 0.5f, -6.0f }, 1.0f);
    setSlot (p, 1, vx::kFxChorus, { 0.6f, 0.7f, 3.0f, 18.0f, 1.0f }, 0.5f);
    setSlot (p, 2, vx::kFxEspacio, { 0.9f, 6.0f, 30.0f, 0.5f, 1.0f }, 0.3f);
    setSlot (p, 3, vx::kFxFlanger, { 0.3f, 0.8f, 0.8f, 4.0f, 1.0f }, 0.5f);
    setSlot (p, 4, vx::kFxEco, { 3.0f, 0.7f, 0.8f, -0.3f, 1.0f }, 0.3f);
    setSlot (p, 5, vx::kFxChorus, { 1.2f, 0.5f, 3.0f, 10.0f, 0.8f }, 0.4f);
    setSlot (p, 6, vx::kFxEspacio, { 1.0f, 12.0f, 60.0f, 0.3f, 1.0f }, 1.0f);
    setSlot (p, 7, vx::kFxEspacio, { 0.5f, 2.0f, 10.0f, 0.7f, 1.0f }, 1.0f);
    setSlot (p, 8, vx::kFxEco, { 5.0f, 0.9f, 1.0f, 0.3f, 1.0f }, 1.0f);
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
    const auto heavy = heavyRack();
    vx::FxRackParams p;
    const int kind = (int) state.range (0);
    for (int s = 0; s < vx::FxRackParams::kSlots; ++s)
        if (heavy.slotKind[(size_t) s] == kind)
        {
            setSlot (p, 0, kind, heavy.slotParam[(size_t) s], 0.5f);
            break;
        }
    runRack (state, p);
}

} // namespace

BENCHMARK (BM_FxRackNineHeavySlots);
BENCHMARK (BM_FxRackEmpty);
BENCHMARK (BM_FxRackOneSlot)->DenseRange (1, 5);
