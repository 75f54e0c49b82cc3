#pragma once

// EQ: low shelf at 120 Hz, a peaking band (Q 0.9) at an adjustable frequency, high shelf at 8 kHz and an
// optional second-order low cut (Q 0.707), in that order. The sections are the Audio EQ Cookbook's, with shelf
// slope 1; the coefficient functions are also what the editor uses to draw the curve (any thread: they touch
// only the section they are given).
// Controls: low dB, mid dB, mid Hz, high dB, low cut Hz (off at 21 Hz and below).

#include "engine/fx/FxUnit.h"

namespace vx
{

void lowShelfCoeffs (Biquad& bq, double sampleRate, double frequency, double gainDb) noexcept;
void highShelfCoeffs (Biquad& bq, double sampleRate, double frequency, double gainDb) noexcept;
void peakCoeffs (Biquad& bq, double sampleRate, double frequency, double q, double gainDb) noexcept;
void highPassCoeffs (Biquad& bq, double sampleRate, double frequency, double q) noexcept;

// Magnitude of a section's response at a frequency (linear).
double biquadMagnitude (const Biquad& bq, double sampleRate, double frequency) noexcept;

void processEq (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p) noexcept;

} // namespace vx
