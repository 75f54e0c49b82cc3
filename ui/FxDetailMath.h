#pragma once

// Value texts and response curves of the EFECTOS slot detail (FxSlotDetail.cpp), free of any component so the
// tests can check them as numbers.

#include <juce_graphics/juce_graphics.h>

namespace vx
{
struct FxParamSpec;
}

namespace vxui
{

// A slot control's plain value as text, by its format code (dB, ms, s, Hz, bits, choice, ratio, divisor,
// percent); the unit is added when withUnit is set.
juce::String fxValueText (const vx::FxParamSpec& control, float x, bool withUnit);

// |H(e^jw)| of a normalised biquad (a0 = 1) at frequency f for sample rate sr; NaN when an intermediate is not
// finite.
double biquadMagnitude (double b0, double b1, double b2, double a1, double a2, double f, double sr);

// The FILTRO picture's response over r: type 0 low-pass, 1 high-pass, 2 band-pass at cutoff Hz and resonance 0..1,
// FILTRO's own response at 48 kHz (vx::filterResponse), -36..18 dB over the height less 44, 20 Hz to 20 kHz
// across the width less 40.
juce::Path filterResponsePath (juce::Rectangle<float> r, int type, double cutoff, double resonance);

} // namespace vxui
