// Loads the built VELQORA.vst3 through JUCE's VST3 hosting, the way a host does, and checks what a host sees.
#include "host/HostedPlugin.h"

#include <cmath>
#include <memory>

namespace
{

struct HostedPlugin : public ::testing::Test
{
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 512;

    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    void SetUp() override
    {
        ASSERT_TRUE (juce::File (VELQORA_VST3_BUNDLE).isDirectory()) << VELQORA_VST3_BUNDLE;
        instance = loadVelqora (kRate, kBlock, &description);
        ASSERT_NE (instance, nullptr);
    }

    float renderAndPeak (int blocks)
    {
        instance->setPlayConfigDetails (0, 2, kRate, kBlock);
        instance->prepareToPlay (kRate, kBlock);
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            midi.clear();
            instance->processBlock (buffer, midi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const float s = buffer.getSample (ch, i);
                    if (! std::isfinite (s))
                        return INFINITY;
                    peak = std::max (peak, std::abs (s));
                }
        }
        instance->releaseResources();
        return peak;
    }
};

TEST_F (HostedPlugin, DescribesItselfAsAStereoInstrument)
{
    EXPECT_EQ (description.name, "VELQORA");
    EXPECT_EQ (description.manufacturerName, "KOVIX");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_TRUE (description.category.contains ("Instrument"));
    EXPECT_TRUE (description.category.contains ("Synth"));
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 2);

    EXPECT_EQ (instance->getBusCount (true), 0);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_DOUBLE_EQ (instance->getTailLengthSeconds(), 2.0);
}

TEST_F (HostedPlugin, ProgramIsNamedAfterTheCurrentPreset)
{
    // JUCE's VST3 wrapper publishes a program list only for more than one program; a single program reaches the
    // host, when it does, under the current preset's name.
    EXPECT_LE (instance->getNumPrograms(), 1);
    if (instance->getNumPrograms() == 1)
        EXPECT_EQ (instance->getProgramName (0), juce::String::fromUTF8 ("Neón de Medianoche"));
}

TEST_F (HostedPlugin, RendersFiniteBlocksWithoutInput)
{
    const float peak = renderAndPeak (20);
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_LE (peak, 1.0f);
}

TEST_F (HostedPlugin, StateRoundTripsThroughTheWrapper)
{
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    instance->setStateInformation (state.getData(), (int) state.getSize());

    juce::MemoryBlock again;
    instance->getStateInformation (again);
    EXPECT_EQ (state, again);
    EXPECT_TRUE (std::isfinite (renderAndPeak (2)));
}

} // namespace
