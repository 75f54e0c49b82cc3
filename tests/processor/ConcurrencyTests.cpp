// The processor under what hosts do around the audio thread: parameter writes and state restores from the
// message thread while blocks render, and several instances in one process.
#include "engine/sources/GrainSourceBuilder.h"
#include "support/MessagePump.h"
#include "support/ProcessorFixture.h"

#include <array>
#include <atomic>
#include <memory>
#include <cmath>
#include <thread>
#include <vector>

namespace
{

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

void playChord (juce::MidiBuffer& midi)
{
    for (int note : { 48, 55, 60, 64, 67 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
}

using Concurrency = ProcessorFixture;

} // namespace

TEST_F (Concurrency, MessageThreadWritesWhileTheAudioThreadRenders)
{
    std::atomic<bool> finite { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buf (2, kBlock);
        juce::MidiBuffer m;
        for (int b = 0; b < 500; ++b)
        {
            m.clear();
            if (b % 50 == 0)
                playChord (m);
            buf.clear();
            processor->processBlock (buf, m);
            if (! allFinite (buf))
                finite = false;
            blocks = b + 1;
        }
    });

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    juce::Random rng (7);
    const auto& params = processor->getParameters();
    std::vector<std::weak_ptr<const vx::Wavetable>> tables;
    std::vector<std::weak_ptr<const vx::GrainSource>> grains;
    while (blocks.load() < 500)
    {
        tables.push_back (processor->engine.wavetable.load());
        grains.push_back (processor->engine.grainSource.load());
        for (int k = 0; k < 20; ++k)
            params[rng.nextInt (params.size())]->setValueNotifyingHost (rng.nextFloat());
        if (rng.nextInt (10) == 0)
            processor->setStateInformation (state.getData(), (int) state.getSize());
        if (rng.nextInt (40) == 0)
            processor->rebuildWavetable (rng.nextInt (8));
        if (rng.nextInt (40) == 0)
            processor->rebuildGrainSource (rng.nextInt (5));
        if (rng.nextInt (10) == 0)
            processor->setFunctionCurve (rng.nextInt (3), { vx::CurvePoint { 0.0f, rng.nextFloat() },
                                                            vx::CurvePoint { 1.0f, rng.nextFloat() } });
        std::this_thread::yield();
    }
    audio.join();

    // Every source replaced during the run is released once the renders are over (the processor's timer frees
    // retired sources); only the ones still published stay alive.
    pumpMessages (300);
    EXPECT_TRUE (finite.load());
    const auto table = processor->engine.wavetable.load();
    const auto grain = processor->engine.grainSource.load();
    for (const auto& t : tables)
        if (const auto held = t.lock())
            EXPECT_EQ (held, table) << "a replaced wavetable is still alive";
    for (const auto& g : grains)
        if (const auto held = g.lock())
            EXPECT_EQ (held, grain) << "a replaced grain source is still alive";
}

TEST (Instances, RenderIndependently)
{
    constexpr int kInstances = 3;
    std::vector<std::unique_ptr<VelqoraProcessor>> instances;
    for (int i = 0; i < kInstances; ++i)
    {
        instances.push_back (std::make_unique<VelqoraProcessor>());
        instances.back()->setRateAndBufferSizeDetails (48000.0, 512);
        instances.back()->prepareToPlay (48000.0, 512);
    }

    // Instance 0 and 1 play the same chord; instance 2 gets nothing and must stay silent throughout.
    std::vector<juce::AudioBuffer<float>> out (kInstances, juce::AudioBuffer<float> (2, 512));
    float silentPeak = 0.0f;
    for (int b = 0; b < 40; ++b)
    {
        for (int i = 0; i < kInstances; ++i)
        {
            juce::MidiBuffer midi;
            if (b == 0 && i < 2)
                playChord (midi);
            out[(size_t) i].clear();
            instances[(size_t) i]->processBlock (out[(size_t) i], midi);
        }
        silentPeak = std::max (silentPeak, out[2].getMagnitude (0, 512));
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < 512; ++s)
                ASSERT_EQ (out[0].getSample (ch, s), out[1].getSample (ch, s)) << "block " << b;
    }
    EXPECT_EQ (silentPeak, 0.0f);
}

namespace
{

// A saved state of a processor whose "w_tab", "g_src" and first function curve are set as given. It carries no
// text for curves 2 and 3, so restoring it leaves those as they are.
juce::MemoryBlock stateWithSources (int wavetableKind, int grainSource, float curveLevel)
{
    VelqoraProcessor donor;
    donor.setParamPlain ("w_tab", (float) wavetableKind);
    donor.setParamPlain ("g_src", (float) grainSource);
    donor.setFunctionCurve (0, { vx::CurvePoint { 0.0f, curveLevel }, vx::CurvePoint { 1.0f, curveLevel } });
    juce::MemoryBlock state;
    donor.getStateInformation (state);

    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    xml->removeAttribute ("func1");
    xml->removeAttribute ("func2");
    juce::AudioProcessor::copyXmlToBinary (*xml, state);
    return state;
}

} // namespace

// A VST3 host restores state on its own thread while the processor's timer runs on the message thread and the
// audio thread renders: the restores, the timer's releases and the message thread's curve edits all retire and
// release sources, and none of them may see the others' half-done work.
TEST_F (Concurrency, RestoresFromAHostThreadWhileTheTimerRuns)
{
    struct Target { int wavetable, grain; };
    const Target targets[] = { { 3, 1 }, { 6, 2 }, { 0, 4 } };
    std::vector<juce::MemoryBlock> states;
    for (int i = 0; i < 3; ++i)
        states.push_back (stateWithSources (targets[i].wavetable, targets[i].grain, 0.2f + 0.3f * (float) i));

    constexpr int kRestores = 150;
    std::atomic<bool> restoring { true };
    std::atomic<bool> finite { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buf (2, kBlock);
        juce::MidiBuffer m;
        for (int b = 0; restoring.load(); ++b)
        {
            m.clear();
            if (b % 40 == 0)
                playChord (m);
            processor->processBlock (buf, m);
            if (! allFinite (buf))
                finite = false;
            blocks.fetch_add (1);
        }
    });

    std::thread host ([&]
    {
        for (int i = 0; i < kRestores; ++i)
        {
            const auto& state = states[(size_t) (i % 3)];
            processor->setStateInformation (state.getData(), (int) state.getSize());
        }
        restoring = false;
    });

    // The message thread: its timer fires while it pumps, and the curve editor publishes bursts of flat curves
    // 2 and 3 between the pumps.
    juce::Random rng (17);
    std::array<float, 3> editedLevel { 0.0f, -1.0f, -1.0f };
    while (restoring.load())
    {
        pumpMessages (1);
        for (int k = 0; k < 20; ++k)
        {
            const int curve = 1 + rng.nextInt (2);
            const float level = rng.nextFloat();
            processor->setFunctionCurve (curve, { vx::CurvePoint { 0.0f, level }, vx::CurvePoint { 1.0f, level } });
            editedLevel[(size_t) curve] = level;
        }
    }
    host.join();
    audio.join();
    pumpMessages (300);

    EXPECT_TRUE (finite.load());
    EXPECT_GT (blocks.load(), 0);

    // The last restore's sources are what plays, and what the processor says it built.
    const auto& last = targets[(kRestores - 1) % 3];
    EXPECT_EQ ((int) processor->getParamValue ("w_tab"), last.wavetable);
    EXPECT_EQ (processor->loadedWavetableKind, last.wavetable);
    EXPECT_EQ (processor->engine.wavetable.get()->kind, last.wavetable);
    EXPECT_EQ (std::atomic_load (&processor->wavetable)->kind, last.wavetable);
    EXPECT_EQ (processor->loadedGrainSource, last.grain);
    EXPECT_EQ (*processor->engine.grainSource.get()->samples, *vx::buildGrainSource (last.grain));

    // The published curve table holds the last restored curve 1 and the last edits of curves 2 and 3: no
    // publication was built from points that another thread had already replaced.
    const auto* table = processor->engine.curveTable.get();
    EXPECT_FLOAT_EQ (table->at (0, 128), 0.2f + 0.3f * (float) ((kRestores - 1) % 3));
    for (int c = 1; c < 3; ++c)
    {
        if (editedLevel[(size_t) c] >= 0.0f)
            EXPECT_FLOAT_EQ (table->at (c, 128), editedLevel[(size_t) c]) << c;
    }
}

// The audio thread holds the sources it read at the start of a render as plain pointers, without a reference
// count. A source replaced (and released by the next publication) while that render is still running must stay
// alive until the render has ended, and be released once it has.
TEST_F (Concurrency, ReplacedSourcesOutliveTheRenderThatReadThem)
{
    processor->setParamPlain ("voices", 16.0f);
    processor->setParamPlain ("w_uni", 8.0f);

    // The render must still be running after the replacements; a machine fast enough to finish it first gets a
    // longer render on the next attempt.
    bool checkedWhileOpen = false;
    for (int attempt = 0, seconds = 2; attempt < 5 && ! checkedWhileOpen; ++attempt, seconds *= 2)
    {
        juce::AudioBuffer<float> longBlock (2, (int) kRate * seconds);
        juce::MidiBuffer notes;
        for (int note = 40; note < 56; ++note)
            notes.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        const auto epochBefore = processor->engine.currentRenderEpoch();
        std::thread audio ([&] { processor->processBlock (longBlock, notes); });

        // The epoch moves on from the (even) value before as the render starts, to an odd value while it runs.
        uint64_t open = epochBefore;
        while ((open = processor->engine.currentRenderEpoch()) == epochBefore)
            std::this_thread::yield();
        if ((open & 1) == 0)
        {
            audio.join();   // over before it was seen running
            continue;
        }

        const std::weak_ptr<const vx::Wavetable> table = processor->engine.wavetable.load();
        auto grainSource = processor->engine.grainSource.load();
        const std::weak_ptr<const vx::GrainSource> grain = grainSource;
        const std::weak_ptr<const std::vector<float>> samples = grainSource->samples;
        const std::weak_ptr<const vx::FunctionCurveTable> curves = processor->engine.curveTable.load();
        EXPECT_FALSE (table.expired());
        EXPECT_FALSE (curves.expired());
        // Only the render's plain pointers are left on the replaced sources once this goes.
        grainSource.reset();

        processor->rebuildWavetable (processor->loadedWavetableKind == 3 ? 4 : 3);
        processor->rebuildGrainSource (processor->loadedGrainSource == 2 ? 1 : 2);
        using P = vx::CurvePoint;
        processor->setFunctionCurve (0, { P { 0.0f, 0.3f }, P { 1.0f, 0.3f } });
        // A further publication releases whatever no render can still be reading.
        processor->setFunctionCurve (0, { P { 0.0f, 0.6f }, P { 1.0f, 0.6f } });

        if (processor->engine.currentRenderEpoch() == open)
        {
            checkedWhileOpen = true;
            EXPECT_FALSE (table.expired());
            EXPECT_FALSE (grain.expired());
            EXPECT_FALSE (samples.expired());
            EXPECT_FALSE (curves.expired());
        }
        audio.join();

        // The render has ended: the timer's next pass releases them.
        pumpMessages (300);
        EXPECT_TRUE (table.expired());
        EXPECT_TRUE (grain.expired());
        EXPECT_TRUE (samples.expired());
        EXPECT_TRUE (curves.expired());
    }
    EXPECT_TRUE (checkedWhileOpen) << "every render ended before its sources were replaced";
}
