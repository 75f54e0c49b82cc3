// The processor under what hosts do around the audio thread: parameter writes and state restores from the
// message thread while blocks render, and several instances in one process.
#include "support/MessagePump.h"
#include "support/ProcessorFixture.h"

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
