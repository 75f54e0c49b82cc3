#pragma once

// ESPACIO: an eight-line feedback delay network.
//
// Signal path per channel: pre-delay (long line) -> four Schroeder all-pass diffusers -> injected into the
// network (left into the even lines, right into the odd ones). Each line's output is damped by a one-pole
// low-pass and scaled by its own feedback gain, chosen so that a recirculation loses 60 dB in the DECAY time
// whatever the line's length; the eight damped outputs are mixed by an unnormalised 8-point Walsh-Hadamard
// transform and written back scaled by 1/sqrt(8), which makes the mixing matrix orthonormal: the loop gain is
// then the largest line gain, always below 1, so the network is stable for every setting.
//
// Two lines (0 and 5) are read at slowly modulated delays to break up metallic ringing. The two modulators run
// on separate phases (0.7 Hz and 1.37 x 0.7 Hz), each wrapping on its own: deriving the faster one from the
// slower one's wrapped phase would make its delay jump at every wrap, a click in long tails every 1.43 s.
//
// Speed. Once every line has been written all the way round, a block runs a warm loop: the eight feedback lines,
// the eight diffusers and the two pre-delay lines each share one length and are written in step, so each group
// keeps a single write index in a register, and the reads skip the freshness test (FxElements.h). Damping, gains
// and the Hadamard mixing run four lines to an SSE register, lane by lane in the scalar order, so the warm loop
// produces exactly the samples of the checked one. Where the processor has AVX2 with FMA (vx::simd) the warm
// block runs in engine/fx/FxReverbAvx2.cpp instead, all eight lines in one register with fused multiply-adds: the
// same network within float rounding.
//
// Controls: size 0..1, decay s, pre-delay ms, damping 0..1, width 0..1.

#include "engine/fx/FxUnit.h"

namespace vx
{

void processReverb (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p) noexcept;

} // namespace vx
