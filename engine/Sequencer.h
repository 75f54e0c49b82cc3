#pragma once

namespace vx
{

// Placeholder: the arpeggiator / step sequencer.
class Sequencer
{
public:
    void prepare (double newSampleRate) { sampleRate = newSampleRate; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    double sampleRate = 48000.0;
};

} // namespace vx
