#pragma once

#include "engine/GrainSource.h"

#include <vector>

// The five generated sources of the granular layer: three seconds of mono sound at 48 kHz each, synthesised
// (a breathy sung vowel, FM bells, plucked strings, swept air noise, a detuned digital choir), freed of their mean
// and normalised to a 0.9 peak. Every random draw comes from one juce::Random seeded with the source index + 1234,
// in a fixed order, so a source is the same sound on every build and machine. Message thread: these allocate.
namespace vx
{

static constexpr int kGrainSourceKinds = 5;
static constexpr int kGeneratedGrainLength = 144000;
static constexpr double kGeneratedGrainRate = 48000.0;
static constexpr float kGrainSourcePeak = 0.9f;

// Generated source `source`, clamped to 0..4; its rate is kGeneratedGrainRate.
GrainBuffer buildGrainSource (int source);

// Removes the samples' mean, then scales them so that their largest magnitude is kGrainSourcePeak; a silent
// buffer stays silent (the peak is floored at 1e-6).
void normaliseGrainSamples (std::vector<float>& samples) noexcept;

} // namespace vx
