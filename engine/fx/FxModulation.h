#pragma once

// Modulated-delay and all-pass effects sharing the unit's oscillator phase.
//
// CHORUS: one to four voices read the long lines at a base delay swept by sines spread evenly over the cycle;
// even voices read the left line, odd ones the right, and the voices are panned across the width.
// Controls: rate Hz, depth 0..1, voices (choice 0..3 = 1..4), base delay ms, width 0..1.
//
// FLANGER: a short delay swept between the base delay and nearly zero, with tanh-bounded feedback; the comb
// arises in the slot's dry/wet mix. The right channel's sweep leads by up to a quarter cycle (width).
// Controls: rate Hz, depth 0..1, feedback -0.95..0.95, sweep range ms, width 0..1.
//
// PHASER: 4, 6, 8 or 12 first-order all-pass stages per channel whose break frequency sweeps exponentially
// around the centre (up to 2.5 octaves either way), with tanh-bounded feedback; the right channel's sweep leads
// by a quarter cycle. N stages give N/2 notches once the slot mixes the all-passed signal with the dry one.
// Controls: rate Hz, depth 0..1, feedback 0..0.9, stages (choice 0..3), centre Hz.

#include "engine/fx/FxUnit.h"

namespace vx
{

void processChorus (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p) noexcept;
void processFlanger (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p) noexcept;
void processPhaser (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p) noexcept;

} // namespace vx
