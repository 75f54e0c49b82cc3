#pragma once

#include "processor/VelqoraProcessor.h"

#include <gtest/gtest.h>

#include <memory>

// A real processor, prepared like a host would, plus a scratch stereo buffer and MIDI buffer.
struct ProcessorFixture : public ::testing::Test
{
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 512;

    std::unique_ptr<VelqoraProcessor> processor;
    juce::AudioBuffer<float> buffer { 2, kBlock };
    juce::MidiBuffer midi;

    void SetUp() override
    {
        processor = std::make_unique<VelqoraProcessor>();
        processor->setRateAndBufferSizeDetails (kRate, kBlock);
        processor->prepareToPlay (kRate, kBlock);
    }

    void render (int numSamples = kBlock)
    {
        buffer.setSize (2, numSamples, false, false, true);
        processor->processBlock (buffer, midi);
    }
};
