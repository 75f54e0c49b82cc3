/*
 * Sizes and clears the state of one effect slot. prepare turns the sample rate and block size into
 * buffer lengths and fade steps, then ends in reset, which zeroes the signal state but leaves the
 * kind, mix fade, last settings and noise generator as they were.
 */
#include "engine/fx/FxUnit.h"

#include <cmath>

namespace vx
{

namespace
{
    // Line lengths in seconds; the allocation is the next power of two above them.
    constexpr double kLongLineSeconds = 4.2;      // 4 s echo plus modulation headroom
    constexpr double kFeedbackLineSeconds = 0.17; // longest reverb line at full size plus modulation
    constexpr double kDiffuserSeconds = 0.035;

    uint32_t samplesFor (double seconds, double rate) noexcept
    {
        // The cast truncates and the 4 extra samples cover the loss: 0.035 s at 44.1 kHz is
        // 1543.5, so 1547.
        return static_cast<uint32_t> (seconds * rate) + 4;
    }
}

FxUnit::FxUnit() = default;

void FxUnit::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    // Clamped before the cast, since a negative int would become a huge size_t.
    const auto block = static_cast<size_t> (std::max (blockSize, 1));
    dryL.assign (block, 0.0f);
    dryR.assign (block, 0.0f);

    longL.allocate (samplesFor (kLongLineSeconds, sampleRate));
    longR.allocate (samplesFor (kLongLineSeconds, sampleRate));
    for (auto& line : lines)
        line.allocate (samplesFor (kFeedbackLineSeconds, sampleRate));
    for (auto& ap : diffusers)
        ap.allocate (samplesFor (kDiffuserSeconds, sampleRate));

    // One-pole step with a 20 ms time constant: about 0.00104 per sample at 48 kHz.
    fadeCoeff = 1.0f - std::exp (-1.0f / (static_cast<float> (sampleRate) * 0.02f));
    // At least 1, because the ramp's share divides by this length.
    changeLength = std::max (1, (int) std::lround (kKindChangeSeconds * sampleRate));
    // Position at full length means no change is under way.
    changePosition = changeLength;
    reset();
}

void FxUnit::reset() noexcept
{
    longL.clear();
    longR.clear();
    for (auto& line : lines)
        line.clear();
    for (auto& ap : diffusers)
        ap.clear();

    damping.fill (0.0f);
    lineDcIn.fill (0.0f);
    lineDcOut.fill (0.0f);
    modPhase = 0.0;
    modPhase2 = 0.0;
    phaserFeedback[0] = phaserFeedback[1] = 0.0f;
    filterState.fill (0.0f);
    for (auto& channel : phaserState)
        std::fill (std::begin (channel), std::end (channel), 0.0f);
    for (auto& bq : biquads)
        bq.clearState();
    compGainDb = 0.0f;
    lofiHeldL = lofiHeldR = lofiCounter = 0.0f;
    svfIc1[0] = svfIc1[1] = svfIc2[0] = svfIc2[1] = 0.0f;
    for (auto& dc : feedbackDc)
        dc.clear();
    delayTime = -1.0;
    // Without this, getMeter would keep returning the last gain reduction after a reset.
    publishMeter (0.0f);
}

} // namespace vx
