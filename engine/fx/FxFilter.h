#pragma once

// FILTRO: a topology-preserving-transform state-variable filter (trapezoidal integrators, so the response holds
// its shape up to the 0.45 x rate cutoff limit and the cutoff can move without blowing up) with low-pass,
// high-pass and band-pass outputs. A free-running sine at a note value of the tempo sweeps the cutoff up to
// three octaves either way; the coefficients are refreshed every 16 samples, which keeps the tangent off the
// per-sample path while the sweep stays smooth.
// Controls: response (choice 0..2), cutoff Hz, resonance 0..1, LFO note value (choice 0 = off, 1/1 .. 1/16),
// LFO depth 0..1.

#include "engine/fx/FxUnit.h"

#include <complex>

namespace vx
{

// The filter at one cutoff: its damping k (2 at no resonance, 0.06 at full) and the trapezoidal integrators'
// coefficients for g = tan (pi fc / rate), the cutoff clamped to [20 Hz, the engine's ceiling] first.
struct FilterCoefficients
{
    float g = 0.0f, k = 2.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
};

FilterCoefficients filterCoefficients (float cutoffHz, float resonance, double sampleRate) noexcept;

// The complex gain at `frequency` of the output `response` (0 low-pass, 1 high-pass, 2 band-pass) of a filter
// with these coefficients: the analogue prototype through the bilinear transform the integrators make, so what
// the editor draws is what the filter does. Any thread.
std::complex<double> filterResponse (int response, const FilterCoefficients& coefficients, double frequency,
                                     double sampleRate) noexcept;

void processFilter (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p, double bpm) noexcept;

} // namespace vx
