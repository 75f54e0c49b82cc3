#pragma once

// ECO: a tempo-synced stereo delay with ping-pong feedback and a one-pole tone filter in the feedback path.
//
// The delay time is a note value at the block's tempo (capped at 4 s; tempos below 30 bpm count as 30). A tempo
// or note change glides there with a 60 ms time constant. The glide runs in double precision and lands on the
// target once it is within a millionth of a sample, so a settled delay sits exactly on its target (a float glide
// stalls up to a sample short of it, since the remaining step falls below the float resolution of the time).
//
// Controls: note value (choice 0..8), repeats 0..0.95, ping-pong 0..1, tone -1..1 (low-pass below 0, high-pass
// above), width 0..1.

#include "engine/fx/FxUnit.h"

namespace vx
{

// The target delay in samples for a note-value choice at a tempo.
double echoTargetSamples (float timeChoice, double bpm, double sampleRate) noexcept;

void processEcho (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p, double bpm) noexcept;

} // namespace vx
