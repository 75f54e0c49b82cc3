#pragma once

#include "engine/FxUnit.h"

namespace vx
{

// SATURA: drive into one of four shaping laws with a bias, DC blocker, tilt tone around 900 Hz and level
// compensation. Controls: drive dB, tone -1..1, law (tube, tape, hard, fold), bias 0..1, output dB.
void processSaturation (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p) noexcept;

} // namespace vx
