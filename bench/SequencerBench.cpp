#include <benchmark/benchmark.h>

#include "engine/Sequencer.h"

// One busy sequencer block after another: 1/32 steps at 180 bpm, an up-down arpeggio over four octaves of eight
// held keys, full humanise and long gates, so the schedule carries overlapping notes between blocks. Reported as
// the realtime factor (seconds of audio handled per second of wall time).
static void BM_SequencerArpeggioBlock (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    vx::Sequencer seq;
    seq.prepare (rate);

    vx::SequencerSettings settings;
    settings.on = true;
    settings.mode = (int) state.range (0);
    settings.arpMode = 2;
    settings.arpOctaves = 4;
    settings.rate = 5;
    settings.human = 1.0f;
    settings.gate = 1.0f;
    settings.evolve = 0.5f;

    vx::SeqPattern pattern;
    juce::MidiBuffer midi;
    midi.ensureSize (16384);
    for (int i = 0; i < 8; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * i, (juce::uint8) 100), i);

    bool changed = false;
    for (auto _ : state)
    {
        seq.process (midi, block, settings, pattern, 180.0, 0.0, false, changed);
        benchmark::DoNotOptimize (midi.getNumEvents());
        midi.clear();
    }

    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * block / rate,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK (BM_SequencerArpeggioBlock)->Arg (0)->Arg (2);
