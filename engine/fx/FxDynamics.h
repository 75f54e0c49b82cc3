#pragma once

// COMPRESOR: a stereo-linked feed-forward compressor. The detector is the per-sample peak of both channels in
// dB; the gain computer has a 6 dB soft knee around the threshold; the gain is smoothed in the dB domain with
// separate attack and release time constants, so the attack and release times are the time constants of the
// gain curve itself. The unit publishes the deepest gain reduction of each call as its meter.
// Controls: threshold dB, ratio, attack ms, release ms, make-up dB.

#include "engine/fx/FxUnit.h"

namespace vx
{

// Static gain change in dB for a level over the threshold (level minus threshold, in dB) at a ratio.
float compressorGainDb (float overDb, float ratio) noexcept;

void processCompressor (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p) noexcept;

} // namespace vx
