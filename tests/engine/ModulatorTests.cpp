// The global modulators: LFO shapes and tempo sync, the host-locked phase, sample and hold across sub-block
// boundaries, random modulator timing and smoothing, function curves and the combiners.
#include "EngineTestKit.h"
#include "engine/Modulators.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vxtest;

namespace
{
// Runs the engine in 32-sample blocks and records each block's published LFO 1 and random 1 values.
struct ModulatorRun
{
    std::vector<float> lfo, random;
};

ModulatorRun runBlocks (vx::Engine& engine, const vx::EngineParams& p, int blocks, double bpm, bool playing,
                        double startPpq = 0.0)
{
    ModulatorRun run;
    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        const double ppq = startPpq + (double) b * 32.0 * bpm / 60.0 / engine.getSampleRate();
        engine.renderBlock (buffer, midi, p, bpm, ppq, playing);
        run.lfo.push_back (engine.lfoValues[0].load());
        run.random.push_back (engine.randomValues[0].load());
    }
    return run;
}
} // namespace

TEST (Modulators, SyncBeatsTable)
{
    struct Case
    {
        int index;
        double beats;
    };
    for (const auto c : { Case { -1, 0.0 }, Case { 0, 0.0 }, Case { 1, 4.0 }, Case { 3, 1.0 }, Case { 5, 0.25 },
                          Case { 6, 2.0 / 3.0 }, Case { 7, 1.0 / 3.0 }, Case { 9, 16.0 }, Case { 42, 16.0 } })
        EXPECT_DOUBLE_EQ (vx::syncBeats (c.index), c.beats) << c.index;
}

TEST (Modulators, LfoShapes)
{
    struct Case
    {
        int shape;
        double phase;   // after the run
        float expected;
    };
    // 12000 samples at 1 Hz and 48000 Hz leave the phase at 0.25.
    for (const auto c : { Case { 0, 0.25, 1.0f }, Case { 1, 0.25, 0.0f }, Case { 2, 0.25, -0.5f }, Case { 3, 0.25, 1.0f } })
    {
        vx::LfoState s;
        float out = 0.0f;
        for (int b = 0; b < 375; ++b)
            out = vx::runLfo (s, c.shape, 1.0, 0, false, 0.0, 0.0, 48000.0, 32);
        EXPECT_NEAR (s.phase, c.phase, 1.0e-9);
        EXPECT_NEAR (out, c.expected, 1.0e-5f) << c.shape;
    }
}

TEST (Modulators, SyncedLfoFollowsTheHostPosition)
{
    // "1/4" at 120 bpm and 48000 Hz: 1/24000 per sample; while playing the phase at each sub-block's first
    // sample is the fractional part of the position in beats, whatever happened before.
    vx::Engine engine;
    auto p = makeParams();
    p.lfoSync[0] = 3;
    p.lfoShape[0] = 2;   // saw: 2 phase - 1
    const double bps = 120.0 / 60.0 / 48000.0;
    EXPECT_DOUBLE_EQ (bps / vx::syncBeats (3), 1.0 / 24000.0);

    juce::AudioBuffer<float> buffer (2, 100);
    juce::MidiBuffer midi;
    for (const double ppq : { 0.0, 3.3, 17.75, 2.0, -0.4, 1000.123 })
    {
        engine.renderBlock (buffer, midi, p, 120.0, ppq, true);
        // The published value is the last sample of the last sub-block (sample 99).
        double phase = std::fmod (ppq + 99.0 * bps, 1.0);
        EXPECT_NEAR (engine.lfoValues[0].load(), 2.0 * phase - 1.0, 1.0e-5) << ppq;
    }

    // A sync index without a beat length runs freely at the rate instead of dividing by zero.
    vx::LfoState bad;
    vx::runLfo (bad, 2, 1.0, -3, true, 5.0, bps, 48000.0, 32);
    EXPECT_NEAR (bad.phase, 32.0 / 48000.0, 1.0e-12);

    // Stopped, it runs freely from where it is: one cycle every 24000 samples.
    vx::LfoState s;
    vx::runLfo (s, 2, 0.0, 3, false, 0.0, bps, 48000.0, 32);
    EXPECT_NEAR (s.phase, 32.0 / 24000.0, 1.0e-12);
}

TEST (Modulators, SyncedSampleAndHoldDrawsOncePerCycleAcrossSubBlockBoundaries)
{
    // At 225 bpm a "1/16" cycle is exactly 3200 samples, so every cycle boundary falls between two sub-blocks,
    // where the phase is re-derived from the host position.
    for (const int shape : { 4, 5 })
    {
        vx::Engine engine;
        auto p = makeParams();
        p.lfoSync[0] = 5;
        p.lfoShape[0] = shape;
        const int blocks = 100 * 20;   // 20 cycles
        const auto run = runBlocks (engine, p, blocks, 225.0, true);
        if (shape == 4)
        {
            int changes = 0;
            for (size_t b = 1; b < run.lfo.size(); ++b)
                if (run.lfo[b] != run.lfo[b - 1])
                {
                    ++changes;
                    EXPECT_EQ (b % 100, 0u) << "a new value only at a cycle start";
                }
            EXPECT_EQ (changes, 19);
        }
        else
        {
            // Smooth random moves from one target to the next; per sub-block the step is at most
            // 2 * (pi / 2) * (32 / 3200), and it never jumps back to an older value.
            for (size_t b = 1; b < run.lfo.size(); ++b)
                EXPECT_LT (std::abs (run.lfo[b] - run.lfo[b - 1]), 0.035f) << b;
        }
    }
}

TEST (Modulators, SampleAndHoldSequenceMatchesSeed77)
{
    vx::LfoState s;
    juce::Random reference (77);
    for (int cycle = 0; cycle < 5; ++cycle)
    {
        vx::runLfo (s, 4, 1.0, 0, false, 0.0, 0.0, 32.0, 32);   // one cycle per sub-block
        EXPECT_EQ (s.value, 2.0f * reference.nextFloat() - 1.0f);
    }
}

TEST (Modulators, RandomModulatorTimingAndSmoothing)
{
    // "LIBRE" means half a beat: at 130 bpm a new target every 11076.9 samples, taken at once when the
    // smoothing is below 0.01. Targets arrive at samples 11077, 22154 and 33231: blocks 346, 692 and 1038.
    vx::Engine engine;
    auto p = makeParams();
    p.rndSync[0] = 0;
    p.rndSmooth[0] = 0.0f;
    const auto run = runBlocks (engine, p, 1100, 130.0, false);
    std::vector<size_t> changes;
    for (size_t b = 1; b < run.random.size(); ++b)
        if (run.random[b] != run.random[b - 1])
            changes.push_back (b);
    EXPECT_EQ (changes, (std::vector<size_t> { 346, 692, 1038 }));
    juce::Random reference (77);
    EXPECT_EQ (run.random[400], 2.0f * reference.nextFloat() - 1.0f);

    // Smoothing 1: a one-pole glide with a 0.3 s time constant toward the target. At 31 bpm the first target
    // arrives at sample 46452 (block 1451); 450 blocks (0.3 s) later the value has covered 1 - 1/e of it.
    vx::Engine smoothEngine;
    p.rndSmooth[0] = 1.0f;
    const auto smooth = runBlocks (smoothEngine, p, 1901, 31.0, false);
    EXPECT_EQ (smooth.random[1450], 0.0f);
    EXPECT_NEAR (smooth.random[1900] / run.random[400], 1.0 - std::exp (-1.0), 0.005);
}

TEST (Modulators, FunctionModulatorReadsItsCurve)
{
    vx::Engine engine;
    auto p = makeParams();
    p.funcSync = { 1, 3, 4 };   // 4 beats, 1 beat, half a beat
    auto table = std::make_shared<vx::FunctionCurveTable>();
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 256; ++j)
            table->values[(size_t) (c * 256 + j)] = (float) j / 255.0f;   // a ramp: value = phase
    engine.curveTable.store (vx::FunctionCurveTablePtr (table));

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    engine.renderBlock (buffer, midi, p, 120.0, 5.5, true);
    // Playing at 5.5 beats, the last sub-block starts 32 samples later: position 5.5 + 32 / 24000.
    const double pos = 5.5 + 32.0 / 24000.0;
    EXPECT_NEAR (engine.funcPhases[0].load(), std::fmod (pos / 4.0, 1.0), 1.0e-6);
    EXPECT_NEAR (engine.funcPhases[1].load(), std::fmod (pos, 1.0), 1.0e-6);
    EXPECT_NEAR (engine.funcPhases[2].load(), std::fmod (pos / 0.5, 1.0), 1.0e-5);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR (engine.funcValues[k].load(), engine.funcPhases[k].load(), 1.0e-5);

    // Without a table the function modulators give 0.
    engine.curveTable.store (vx::FunctionCurveTablePtr());
    engine.renderBlock (buffer, midi, p, 120.0, 5.5, true);
    EXPECT_EQ (engine.funcValues[0].load(), 0.0f);
}

TEST (Modulators, CombinersShowValuesWithoutVoices)
{
    struct Case
    {
        int op;
        float a, b, expected;
    };
    for (const auto c : { Case { 0, 0.5f, -0.5f, -0.25f }, Case { 1, 0.8f, 0.7f, 1.0f }, Case { 2, 0.3f, -0.2f, -0.2f },
                          Case { 3, 0.3f, -0.2f, 0.3f }, Case { 4, -0.8f, 0.7f, -1.0f }, Case { 9, 0.5f, 0.25f, 0.25f } })
        EXPECT_FLOAT_EQ (vx::combineMod (c.a, c.b, c.op), c.expected) << c.op;

    // No voice sounds: combiner 1 = M1 + M2 is shown, combiner 2 reading combiner 1 shows 0 + M1.
    vx::Engine engine;
    auto p = makeParams();
    p.macro = { 0.25f, 0.5f, 0.0f, 0.0f };
    p.combA = { 21, 18, 0 };
    p.combB = { 22, 21, 0 };
    p.combOp = { 1, 1, 1 };
    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    engine.renderBlock (buffer, midi, p, 120.0, 0.0, false);
    EXPECT_FLOAT_EQ (engine.combValues[0].load(), 0.75f);
    EXPECT_FLOAT_EQ (engine.combValues[1].load(), 0.25f);
}
