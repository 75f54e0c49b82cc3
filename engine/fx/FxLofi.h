#pragma once

// LO-FI: sample-and-hold at a fractional period (rate reduction), optional tanh drive, quantisation to
// 2^(bits - 1) steps per unit, added noise and a two-pole tone low-pass that smooths the steps.
// Controls: bits, hold period in samples, drive dB (on above 0.1 dB), tone Hz, noise 0..1.

#include "engine/fx/FxUnit.h"

namespace vx
{

// The value LO-FI holds for one input sample under controls p: the drive (when on), then the quantisation to
// 2^(bits - 1) steps per unit, halves rounded away from zero. The editor draws its picture with it. Any thread.
float lofiQuantise (const FxSlotValues& p, float x) noexcept;

void processLofi (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p) noexcept;

} // namespace vx
