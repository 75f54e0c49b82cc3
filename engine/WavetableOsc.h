#pragma once

#include "engine/Wavetable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <bit>
#include <cstdint>
#include <limits>

namespace vx
{

// The wavetable layer of a voice: up to eight unison oscillators reading one band-limited level of two adjacent
// morph frames.
//
// Per sub-block `setup` turns the modulated parameters into plain per-oscillator numbers (phase increments, pan
// gains already scaled by the layer gain and 1/sqrt(N)), picks the mip level and the two frames; per sample
// `render` only moves phases and reads the table. The inner loop runs one oscillator over the whole sub-block at
// a time, so its two table rows stay in cache; its phases are computed from the sub-block's start (phase +
// (j + 1) increment, less whole cycles), which leaves the samples independent, so every step but the table
// reads vectorises, and the reads take each neighbour pair in one load, four samples at a time (one frame only
// when the position sits on a frame). A voice keeps its oscillator between sub-blocks: setup() recomputes the
// detune spread and the pan gains only when their inputs change.
//
// Band limit: the harmonic budget H = 0.45 * rate / (widest pitch the oscillator can reach, allowing for detune,
// FM, warp and fold) is compared with the powers of two 512 .. 4; level L keeps 512 >> L harmonics, so every
// partial of the chosen level stays below 0.45 * rate. FM, warp and fold spread each table partial over a band
// of its own, so their factors are the width of that band rather than the peak instantaneous pitch: FM with an
// offset of up to 0.4 M cycles has a phase-modulation index of 2.51 M per harmonic, and its sidebands reach
// about 1 + 1.25 times that index; the warp phi^G runs up to max (G, 1/G) times as fast and adds a kink at the
// wrap, counted as three times that; the fold sin ((4D + 1) pi/2 s) of a wave of peak 0.9 acts like a
// modulation of index (4D + 1) pi/2 * 0.9, of which half is counted. The factors were set by measuring the
// folded partials (tests/engine/WavetableAliasTests).
//
// Past the last level (two harmonics, H < 4) no table partial may cross the Nyquist frequency: as H falls from 2
// to 1.8 the second harmonic (then between 0.45 and 0.5 of the rate) fades out, leaving the fundamental alone;
// as the fundamental itself goes from 0.45 to 0.5 of the rate it fades to silence. Level 8 holds exactly
// harmonics 1 and 2, so the fundamental alone is (x(phi) - x(phi + 1/2)) / 2 and the second harmonic
// (x(phi) + x(phi + 1/2)) / 2: a second read half a table away gives both, with no table of its own.
//
// A warp above 1 leaves a corner at every wrap (the warped phase runs G times as fast just before it and stands
// still just after), whose partials decay only as 1 / k^2 whatever the level: a two-point polyBLAMP at each wrap
// rounds that corner off (smoothKinks).
//
// Speed against the plain formulas: the FM sine comes from a polynomial (error below 3e-7), the warp power from a
// float log2/exp2 pair (both series in Estrin's form) and the fold sine from a reduced, fitted polynomial, each
// within about 1e-6 of the library function. The oscillator phases stay in double precision as the layer's state; each
// sample reads them as float (the AVX2 kernel: as 32-bit fixed point, finer still, within one sub-block). The output agrees with the plain double-precision formulas to about 5e-6
// (tests/engine/VoiceRenderTests checks 2e-5 away from the corrected wraps).
//
// Invariants: increments stay below one cycle per sample (so a sub-block's phases, the FM phase too, stay below
// 33 cycles, truncation through int drops their whole cycles, and they stay in the polynomial's 0..1) and the
// FM offset below 0.4 cycles, so each wrap of phase plus offset is a single step and the table index stays in
// 0..2047 (the guard sample serves index + 1).
struct WavetableOsc
{
    static constexpr int kMaxUnison = 8;
    static constexpr int kMaxBlock = 32;
    static constexpr double kMaxIncrement = 0.99;   // cycles per sample

    struct Settings
    {
        int unison = 1;          // 1..8
        double frequency = 440.0; // Hz, after tune and fine
        double sampleRate = 48000.0;
        float position = 0.0f;   // morph 0..1
        float fmDepth = 0.0f;
        float fold = 0.0f;
        float detune = 0.0f;
        float morph = 0.0f;      // warp -1..1
        float width = 0.0f;      // stereo spread 0..1
        float pan = 0.0f;        // -1..1
        float gain = 1.0f;       // layer gain before the unison normalisation
    };

    int count = 1;
    std::array<double, kMaxUnison> increment {};
    std::array<float, kMaxUnison> gainLeft {};
    std::array<float, kMaxUnison> gainRight {};
    double fmIncrement = 0.0;
    float fmScale = 0.0f;       // depth * 0.4 in cycles, 0 when FM is off
    bool warp = false;
    float warpExponent = 1.0f;
    bool fold = false;
    float foldScale = 0.0f;      // (4D + 1) * pi / 2
    int level = 0;
    float secondHarmonic = 1.0f;   // level 8 only: weight of harmonic 2 (1 keeps the level as it is)
    float fundamental = 1.0f;      // level 8 only: overall weight, 0 once the fundamental reaches Nyquist
    const float* frameA = nullptr;
    const float* frameB = nullptr;
    float frameMix = 0.0f;

    std::array<double, kMaxUnison> spread {};   // detune factor of each oscillator's pitch

    // The inputs the increments and the pan gains were last computed from (setup skips what did not change).
    int spreadCount = 0;
    float spreadDetune = 0.0f;
    double spreadFrequency = -1.0;
    double spreadRate = 0.0;
    float panWidth = 0.0f, panCentre = 0.0f, panGain = -1.0f;
    float warpMorph = std::numeric_limits<float>::quiet_NaN();   // the morph warpExponent was computed from

    // Whether 16 bytes may be read from every table index of both frames (k .. k + 3): true unless frameB is the
    // table's last row, whose guard sample ends the data.
    bool quadReads = false;

    static constexpr int kLastLevel = 8;   // two harmonics

    static int mipLevel (double harmonicBudget) noexcept;
    static double harmonicBudget (double sampleRate, double frequency, float detune, float fmDepth, float warpExponent,
                                  float fold = 0.0f) noexcept;

    void setup (const Wavetable& table, const Settings& s) noexcept;

    // Writes n samples (n <= kMaxBlock) of the layer into outLeft / outRight (not added) and moves the phases.
    void render (double* phases, double& fmPhase, int n, float* outLeft, float* outRight) const noexcept;

    // Rounds off the corners the warp leaves at each wrap (used by the render kernels).
    void smoothKinks (float startPhase, const float* unwarped, const float* offset, float increment, int n,
                      float* sample) const noexcept;

private:
    float shapedRead (float tablePhase) const noexcept;
};

// x^y for 0 <= x < 1 and 0.1 < y < 10 in float: log2 from the exponent bits and an atanh series, 2^t from the
// bits and a fitted polynomial; absolute error below 3e-7 (relative below 7e-6 down to results of 1e-30, the
// log2 rounding magnified by y). Free of branches and selects but the last, so the unison lanes vectorise.
[[gnu::always_inline]] inline float fastPowUnitF (float x, float y) noexcept
{
    // The exponent is taken after adding the bit distance from sqrt(1/2) up to 1, so the mantissa that remains
    // lies in [sqrt(1/2), sqrt(2)) without a compare and select, and the atanh argument stays below 0.172.
    const auto bits = std::bit_cast<int32_t> (x);
    const int32_t e = ((bits + (0x3f800000 - 0x3f3504f3)) >> 23) - 127;
    const float m = std::bit_cast<float> (bits - (e << 23));
    // Both series are evaluated in Estrin's form (powers of the argument multiplied into pairs of terms): the
    // same polynomials as Horner's nesting to within float rounding, with about half the dependent steps, which
    // is what limits a loop of them.
    const float z = (m - 1.0f) / (m + 1.0f);
    const float z2 = z * z;
    const float z4 = z2 * z2;
    // log2 m = 2 atanh (z) / ln 2, the 1 / ln 2 taken into the coefficients.
    const float log2m = z * ((2.88539008f + z2 * 0.961796694f) + z4 * (0.577078016f + z2 * 0.412198583f));
    const float t = std::max (((float) e + log2m) * y, -126.0f);
    // Rounded to the nearest integer by adding and removing 1.5 * 2^23 (t lies in [-126, 0]); the integer is
    // read from the low mantissa bits of the sum.
    const float shifted = t + 12582912.0f;
    const int32_t whole = std::bit_cast<int32_t> (shifted) - 0x4b400000;
    // 2^f for |f| <= 1/2 by a fifth-degree polynomial fitted to that interval (relative error about 1e-7).
    const float f = t - (shifted - 12582912.0f);
    const float f2 = f * f;
    const float er = ((1.0f + f * 0.693146884f) + f2 * (0.24022238f + f * 0.0555089302f))
                     + (f2 * f2) * (0.00967169832f + f * 0.00132186722f);
    const float result = er * std::bit_cast<float> ((whole + 127) << 23);
    return x > 0.0f ? result : 0.0f;
}

// sin x for |x| up to a few hundred: reduced to [-pi/2, pi/2] by the nearest whole multiple of pi, then an odd
// polynomial of the ninth degree fitted to the interval (its own error below 5e-8); absolute error below 2e-7.
[[gnu::always_inline]] inline float fastSin (float x) noexcept
{
    // The nearest multiple by adding 1.5 * 2^23 to x / pi: the sum's low mantissa bits hold the rounded integer,
    // its bit 0 the parity that sets the sign (1.5 * 2^23 itself is even), with no conversion to int and back.
    const float shifted = x * 0.318309886f + 12582912.0f;
    const int32_t q = std::bit_cast<int32_t> (shifted);
    const float qq = shifted - 12582912.0f;
    float r = x - qq * 3.140625f;
    r -= qq * 9.67653589793e-4f;
    const float r2 = r * r;
    const float r4 = r2 * r2;
    const float s = r + r * r2 * ((-1.66666493e-1f + r2 * 8.33292678e-3f)
                                  + r4 * (-1.98022564e-4f + r2 * 2.59281842e-6f));
    return std::bit_cast<float> (std::bit_cast<int32_t> (s) ^ (q << 31));
}

} // namespace vx
