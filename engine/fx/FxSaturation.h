#pragma once

#include "engine/fx/FxUnit.h"

namespace vx
{

// SATURA: drive into one of four shaping laws with a bias, DC blocker, tilt tone around 900 Hz and level
// compensation. Controls: drive dB, tone -1..1, law (tube, tape, hard, fold), bias 0..1, output dB.
// The static curve of controls p on one input sample: the drive, then the law at its bias, less the law's output at
// zero input (so silence stays silent); the DC blocker and the tilt tone come after it. The editor draws its
// picture with it. Any thread.
float saturationCurve (const FxSlotValues& p, float x) noexcept;

void processSaturation (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p) noexcept;

} // namespace vx
