#pragma once

#include "engine/Wavetable.h"

#include <array>

// Builds the eight morphing wavetables of the wavetable layer.
//
// Algorithm: every one of the 32 frames is described by a harmonic spectrum A[1..512] (sine phase) that a recipe
// per kind computes from the frame's morph position e = frame / 31. Each frame is then rendered nine times, once
// per band-limit level L, keeping only the first 512 >> L harmonics: the spectrum is placed in the bins i and
// 2048 - i of a 2048-point complex inverse FFT as (0, -A/2) and (0, +A/2), so that the real part of the result is
// x[n] = sum A[i] sin(2 pi i n / 2048) exactly, with no energy above the level's harmonic limit.
//
// Why: an FFT renders a 512-partial frame in O(N log N) instead of 2048 x 512 sine evaluations, which keeps a
// whole table (288 transforms) far below the time a host tolerates on its message thread. The voices pick the
// level whose harmonic limit stays under 0.45 of their sample rate, so the oscillator never aliases and needs no
// run-time filtering.
//
// Invariants a change must keep:
//  - one gain per frame: all nine levels of a frame are scaled by 0.9 / (peak of level 0), so switching levels
//    changes only the brightness of a note, not its loudness, and max |level 0| = 0.9 for every frame;
//  - sample 2048 of every level equals sample 0 (the guard that lets the interpolating reader skip wrapping);
//  - builds are deterministic (no random source; the "DIGITAL" spectra come from a fixed integer hash);
//  - a built table is never modified after it is handed out.
namespace vx
{

static constexpr int kWavetableKinds = 8;
static constexpr int kWavetableHarmonics = 512;

// The harmonic amplitudes of one frame: entry i is harmonic i (entry 0 is unused and 0).
using HarmonicSpectrum = std::array<float, kWavetableHarmonics + 1>;

// The spectrum of `frame` (0..31) of wavetable `kind` (clamped to 0..7).
HarmonicSpectrum wavetableSpectrum (int kind, int frame);

// A complete table for `kind`, clamped to 0..7 (the stored `kind` is the clamped one). Message thread: allocates.
WavetablePtr buildWavetable (int kind);

} // namespace vx
