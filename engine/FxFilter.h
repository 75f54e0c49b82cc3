#pragma once

// FILTRO: a topology-preserving-transform state-variable filter (trapezoidal integrators, so the response holds
// its shape up to the 0.45 x rate cutoff limit and the cutoff can move without blowing up) with low-pass,
// high-pass and band-pass outputs. A free-running sine at a note value of the tempo sweeps the cutoff up to
// three octaves either way; the coefficients are refreshed every 16 samples, which keeps the tangent off the
// per-sample path while the sweep stays smooth.
// Controls: response (choice 0..2), cutoff Hz, resonance 0..1, LFO note value (choice 0 = off, 1/1 .. 1/16),
// LFO depth 0..1.

#include "engine/FxUnit.h"

namespace vx
{

void processFilter (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p, double bpm) noexcept;

} // namespace vx
