#include <benchmark/benchmark.h>

#include "engine/fx/FxRack.h"
#include "engine/SimdDispatch.h"
#include "tests/support/FxHeavySlots.h"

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


// Nine slots busy: the three reverbs, the twelve-stage phaser and the four-voice chorus dominate.
vx::FxRackParams heavyRack()
{
    vx::FxRackParams p;
    p.sendAmount = 0.5f;
    const int kinds[vx::FxRackParams::kSlots] = { vx::kFxEspacio, vx::kFxEco, vx::kFxChorus,
                                                  vx::kFxFlanger, vx::kFxPhaser, vx::kFxEq,
                                                  vx::kFxCompresor, vx::kFxEspacio, vx::kFxEspacio };
    for (int s = 0; s < vx::FxRackParams::kSlots; ++s)
        setSlot (p, s, kinds[s], kHeavySlotValues[kinds[s]], s < 6 ? 0.4f : 1.0f);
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

// One heavy slot of the kind given as the first argument, the other eight empty; the second argument takes the
// SSE2 kernels (0) or the start-up choice (1).
void BM_FxRackOneSlot (benchmark::State& state)
{
    const auto path = vx::simd::usePath (state.range (1) == 0 ? vx::simd::Path::sse2 : vx::simd::startupPath());
    state.SetLabel (vx::simd::pathName (path));
    vx::FxRackParams p;
    const int kind = (int) state.range (0);
    setSlot (p, 0, kind, kHeavySlotValues[kind], 0.5f);
    runRack (state, p);
    vx::simd::usePath (vx::simd::startupPath());
}

} // namespace

BENCHMARK (BM_FxRackNineHeavySlots);
BENCHMARK (BM_FxRackEmpty);
BENCHMARK (BM_FxRackOneSlot)->ArgsProduct ({ benchmark::CreateDenseRange (1, 10, 1), { 0, 1 } })->ArgNames ({ "kind", "kernels" });

// The rack's output high-pass alone on one 512-sample stereo block of noise.
static void BM_SubAudioFilter (benchmark::State& state)
{
    vx::SubAudioFilter filter;
    filter.prepare (kRate);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kBlock; ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);
    for (auto _ : state)
        benchmark::DoNotOptimize (filter.process (buffer.getWritePointer (0), buffer.getWritePointer (1), kBlock));
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK (BM_SubAudioFilter);
