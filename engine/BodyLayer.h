#pragma once

// The AVX2 kernel unit (engine/BodyLayerAvx2.cpp) includes this header but must stay free of JUCE's headers:
// their static objects would be constructed by AVX2 code on every processor. It needs no more than the name.
#if defined(VX_SIMD_KERNEL_UNIT)
namespace juce
{
class Random;
}
#else
#include <juce_core/juce_core.h>
#endif

#include <array>
#include <limits>

namespace vx
{

// PolyBLEP residual of a unit step at phase 0 for phase t (0..1) and increment dt: the band-limiting correction
// subtracted from a naive saw near its wrap (and used twice for the square).
double polyBlep (double t, double dt) noexcept;

// BodyLayer: the body generator of one voice: a band-limited saw/square oscillator, a sub oscillator (sine,
// triangle or square one or two octaves down, fewer where that would put it under kLowestSubHz) and white, pink or vinyl noise with a one-pole tone control, the
// sum shaped by a one-pole high-pass and low-pass. Mono: the voice adds the same value to both channels.
//
// The oscillator phases of a sub-block are computed from its start (phase + (j + 1) increment, less its whole
// cycles), so increments of 1 or more (a very high key with the octave raised) keep the phase in 0..1 and the
// naive waves run as vector loops; the PolyBLEP residuals are added only on the samples where they are non-zero.
// The sub sine is a polynomial (vx::dsp::sin2pi01, error below 3e-7). The noise draws (juce::Random's sequence,
// run inline by vx::InlineRandom) and the recursive filters share one sample loop; the AVX2 kernel draws the same
// sequence eight lanes wide and runs the filters as eight-sample scans. Every exponential coefficient is computed
// by setup(), and only when its parameter changed.
struct BodyLayer
{
    // Per sub-block inputs, all plain values (modulated where the parameter is a modulation destination).
    struct Settings
    {
        double frequency = 440.0;   // the voice's pitch in Hz, glided and bent
        float tune = 0.0f;          // "c_tune", semitones
        int subOctave = 1;          // octaves below the body pitch: 1 or 2 (the snapshot's c_suboct)
        int subShape = 0;           // "c_subshape": 0 sine, 1 triangle, 2 (and others) square
        float shape = 0.4f;         // "c_shape": 0 saw .. 1 square
        float noise = 0.05f;        // "c_noise": noise level; at 0.001 or below no noise and no random draws
        float sub = 0.4f;           // "c_sub": sub oscillator level
        int noiseType = 2;          // "c_ntype": 0 white, 1 pink, 2 (and others) vinyl
        float noiseTone = 0.0f;     // "c_ntone": -1 (400 Hz) .. +1 (12000 Hz) noise low-pass
        float highPassHz = 20.0f;   // "c_hp"
        float lowPassHz = 20000.0f; // "c_lp"
        double keyFrequency = 0.0;  // the key's pitch in Hz, unglided and unbent (0: frequency): the sub's octave
    };

    // A sub that would sound under this (on its key's pitch) rises by octaves, up to the body's own pitch: under
    // it a speaker gives nothing but the offset it pushes.
    static constexpr double kLowestSubHz = 25.0;

    // Stores the output rate; clears every memory and phase.
    void prepare (double newSampleRate) noexcept;

    // Phases and every memory to 0.
    void reset() noexcept;

    // The fresh-voice clear: only the two tone filter memories; phases and noise memories run on.
    void clearToneFilters() noexcept;

    // Once per sub-block, before the samples.
    void setup (const Settings& settings) noexcept;

    // Writes numSamples samples of the layer's output (overwriting). The voice calls it only while its body gain
    // exceeds 1e-4. random is the voice's generator (noise draws only).
    void process (float* out, int numSamples, juce::Random& random) noexcept;

    double sawPhase = 0.0;
    double subPhase = 0.0;
    std::array<float, 3> pinkState {};
    float crackleState = 0.0f;
    float noiseLowpass = 0.0f;
    float toneHighpass = 0.0f;
    float toneLowpass = 0.0f;

    // Sub-block values taken by setup().
    double increment = 0.0;         // body oscillator phase increment per sample
    double subIncrement = 0.0;
    float shape = 0.0f;
    float noise = 0.0f;
    float sub = 0.0f;
    int subShape = 0;
    int noiseType = 0;
    float highPassCoef = 0.0f;      // 1 - aH
    float lowPassCoef = 1.0f;       // 1 - aL
    float noiseToneCoef = 1.0f;     // 1 - aN

    double sampleRate = 48000.0;

    // The inputs of the cached set-up values (NaN or another rate forces a recomputation).
    float cachedTune = std::numeric_limits<float>::quiet_NaN();
    double tuneFactor = 1.0;
    float cachedHighPassHz = std::numeric_limits<float>::quiet_NaN();
    float cachedLowPassHz = 0.0f, cachedNoiseTone = 0.0f;
    double cachedRate = 0.0;
};

} // namespace vx
