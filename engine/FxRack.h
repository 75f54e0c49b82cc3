/*
 * Keeps the sample rate and block size last given to prepare, reporting 48000 Hz and 512 samples
 * until then.
 */
#pragma once

namespace vx
{

// Placeholder: the nine-slot effects rack.
class FxRack
{
public:
    void prepare (double newSampleRate, int newMaxBlock) { sampleRate = newSampleRate; maxBlock = newMaxBlock; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getMaxBlock() const noexcept { return maxBlock; }

private:
    double sampleRate = 48000.0;
    int maxBlock = 512;
};

} // namespace vx
