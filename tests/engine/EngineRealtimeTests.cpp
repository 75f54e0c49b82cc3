// The audio thread's promise: after prepare, renderBlock allocates nothing, whatever the patch and the MIDI.
#include "EngineTestKit.h"

#include <gtest/gtest.h>

#include "support/AllocationCounter.h"

#include <vector>

using namespace vxtest;

// Proves its own allocation counter works, then loads an engine with a heavy patch and crowded
// MIDI and counts allocations across renderBlock calls in three modes. Tables, grains, MIDI blocks
// and the output buffer are all built before counting starts, so their allocations stay out of the
// total.
TEST (EngineRealtime, RenderBlockAllocatesNothing)
{
    // The counter itself sees allocations: the vector and its storage.
    {
        // Volatile keeps the compiler from eliding the new/delete pair, which would leave nothing
        // to count.
        std::vector<float>* volatile probe = nullptr;
        long seen = 0;
        {
            const ScopedAllocationCount count;
            probe = new std::vector<float> (16);
            seen = count.count();
        }
        delete probe;
        ASSERT_EQ (seen, 2);
    }

    using namespace vx::dest;
    vx::Engine engine;
    engine.prepare (44100.0);
    engine.wavetable.store (makeSawTable());
    engine.setGrainSource (makeSineGrains(), 48000.0);
    auto curves = std::make_shared<vx::FunctionCurveTable>();
    engine.curveTable.store (vx::FunctionCurveTablePtr (curves));

    auto p = makeParams();
    p.w_uni = 8;
    p.f2_on = true;
    p.f1_mix = p.f2_mix = 1.0f;
    p.lfoShape = { 4, 5, 0 };
    p.lfoSync = { 3, 0, 5 };
    p.modSrc[0] = 9;
    p.modDst[0] = f1Cut;
    p.modAmt[0] = 0.3f;
    setDest (p, fx, 0.5f);
    setDest (p, fy, 0.5f);
    setDest (p, gDens, 100.0f);
    setDest (p, cNoise, 0.4f);

    // Every mode, with far more notes than voices and a held-note stack pushed to its capacity.
    std::vector<juce::MidiBuffer> blocks (40);
    for (size_t b = 0; b < blocks.size(); ++b)
        for (int i = 0; i < 20; ++i)
        {
            // Keys stay within 30 to 89; b = 1, i = 2 gives 30 + 17 = 47. Within a block keys
            // repeat after twelve notes.
            const int key = 30 + (int) ((b * 7 + (size_t) i * 5) % 60);
            blocks[b].addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), i * 20);
            // Only 7 of the 20 notes get a note-off, so held notes pile up from block to block.
            if (i % 3 == 0)
                blocks[b].addEvent (juce::MidiMessage::noteOff (1, key), i * 20 + 7);
        }
    blocks[20].addEvent (juce::MidiMessage::allNotesOff (16), 100);
    juce::AudioBuffer<float> buffer (2, 512);

    long allocations = 0;
    for (int mode = 0; mode < 3; ++mode)
    {
        p.mode = mode;
        for (size_t b = 0; b < blocks.size(); ++b)
        {
            // A fresh scope per block confines the count to renderBlock.
            const ScopedAllocationCount count;
            engine.renderBlock (buffer, blocks[b], p, 128.0, (double) b * 0.5, b % 2 == 0);
            allocations += count.count();
        }
        // The next renderBlock carries out the reset, so that work is counted too. After the last
        // mode none follows, leaving the held notes for the final check.
        engine.requestReset();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_GT (engine.heldNoteCount(), 0);
}
