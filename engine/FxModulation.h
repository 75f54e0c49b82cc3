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

#include "engine/FxUnit.h"

namespace vx
{

void processChorus (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p) noexcept;
void processFlanger (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p) noexcept;

} // namespace vx
