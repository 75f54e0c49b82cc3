#pragma once

// Building blocks of the effect units: power-of-two delay lines, Schroeder all-passes and biquad sections.
//
// Clearing without touching memory. A unit is reset whenever its slot changes kind, and one unit owns several
// megabytes of delay lines; zeroing all of that inside an audio callback (nine slots can change kind in the same
// block when a preset loads) would stall the callback. Instead each line counts how many samples were written
// since it was last cleared (`fresh`, saturating at the line length). A tap older than that count was written
// before the clear, so it reads as 0. The output is therefore exactly that of a zero-filled line, while the clear
// itself only resets two integers. Once a line has been written all the way round, every read takes the fast
// path with a single well-predicted comparison.
//
// Read positions. The interpolated read splits the delay into its whole and fractional parts in double
// precision before subtracting it from the write index, so the fraction is exact however far the write index
// has advanced (a float position would lose the fraction near the top of a 4 s line).
//
// Warm reads. A line that has been written all the way round (`isWarm`) has no tap older than its count, so
// a unit that finds all its lines warm at the start of a block runs that block with `readWarm`, which skips
// the freshness test; the result is the same, the count only grows within the block.

#include "engine/DspMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vx
{

inline uint32_t nextPowerOfTwoAtLeast (uint32_t n) noexcept
{
    uint32_t length = 1;
    while (length < n)
        length <<= 1;
    return length;
}

// A delay line whose length is a power of two, so every wrap is an AND with the mask.
struct FxDelayLine
{
    std::vector<float> data;
    uint32_t writeIndex = 0;
    uint32_t mask = 0;
    uint32_t fresh = 0;     // samples written since the last clear, at most the length

    // Allocates; message thread or prepare only.
    void allocate (uint32_t minLength)
    {
        const auto length = nextPowerOfTwoAtLeast (std::max<uint32_t> (minLength, 4));
        data.assign (length, 0.0f);
        mask = length - 1;
        clear();
    }

    uint32_t length() const noexcept { return mask + 1; }

    // Logically zero: older contents are never read again (see the header note).
    void clear() noexcept
    {
        writeIndex = 0;
        fresh = 0;
    }

    void write (float x) noexcept
    {
        data[writeIndex] = x;
        writeIndex = (writeIndex + 1) & mask;
        fresh += (fresh <= mask) ? 1u : 0u;
    }

    // Linear interpolation at d samples behind the write index; d is clamped to [1, length - 3]. A delay of 1 is
    // the sample written last.
    float read (double d) const noexcept
    {
        const auto tap = makeTap (d);
        return read (tap);
    }

    // A delay split once into whole samples and fraction, for taps that stay put for a whole block.
    struct Tap
    {
        uint32_t whole = 1;
        float frac = 0.0f;
    };

    Tap makeTap (double d) const noexcept
    {
        d = std::clamp (d, 1.0, static_cast<double> (mask - 2));
        const auto whole = static_cast<uint32_t> (d);
        return { whole, static_cast<float> (d - static_cast<double> (whole)) };
    }

    bool isWarm() const noexcept { return fresh > mask; }

    // Whether every sample up to `age` behind the write index was written since the clear: a block whose reads
    // reach no further back reads the same through readWarm as through read, before the line is warm.
    bool holdsAges (uint32_t age) const noexcept { return age <= fresh; }

    // The count after n writes that bypassed write() (a warm loop storing into `data` itself).
    void countWrites (uint32_t n) noexcept { fresh = std::min (fresh + std::min (n, mask + 1), mask + 1); }

    // For a warm line only: the same result as read (tap) without the freshness test.
    float readWarm (Tap tap) const noexcept
    {
        const float newer = data[(writeIndex - tap.whole) & mask];
        const float older = data[(writeIndex - tap.whole - 1) & mask];
        return newer + (older - newer) * tap.frac;
    }

    float readWarm (double d) const noexcept { return readWarm (makeTap (d)); }

    // Reads in the warm or the checked form, chosen once per block by the caller.
    template <bool Warm>
    float readAs (Tap tap) const noexcept
    {
        if constexpr (Warm)
            return readWarm (tap);
        else
            return read (tap);
    }

    template <bool Warm>
    float readAs (double d) const noexcept { return readAs<Warm> (makeTap (d)); }

    float read (Tap tap) const noexcept
    {
        const auto whole = tap.whole;
        const auto frac = tap.frac;
        const float newer = data[(writeIndex - whole) & mask];          // age `whole`
        const float older = data[(writeIndex - whole - 1) & mask];      // age `whole + 1`

        if (whole + 1 <= fresh)
            return newer + (older - newer) * frac;

        const float n = whole <= fresh ? newer : 0.0f;
        return n + (0.0f - n) * frac;
    }
};

// Schroeder all-pass on its own power-of-two line: v = line[w - delay], w = x + g v, output v - g w.
struct FxAllpass
{
    std::vector<float> data;
    uint32_t writeIndex = 0;
    uint32_t mask = 0;
    uint32_t fresh = 0;
    int delay = 1;
    float gain = 0.7f;

    void allocate (uint32_t minLength)
    {
        const auto length = nextPowerOfTwoAtLeast (std::max<uint32_t> (minLength, 4));
        data.assign (length, 0.0f);
        mask = length - 1;
        clear();
    }

    void clear() noexcept
    {
        writeIndex = 0;
        fresh = 0;
    }

    bool isWarm() const noexcept { return fresh > mask; }
    bool holdsAges (uint32_t age) const noexcept { return age <= fresh; }
    void countWrites (uint32_t n) noexcept { fresh = std::min (fresh + std::min (n, mask + 1), mask + 1); }

    float process (float x) noexcept
    {
        const auto d = static_cast<uint32_t> (delay);
        const float v = d <= fresh ? data[(writeIndex - d) & mask] : 0.0f;
        const float w = x + gain * v;
        data[writeIndex] = w;
        writeIndex = (writeIndex + 1) & mask;
        fresh += (fresh <= mask) ? 1u : 0u;
        return v - gain * w;
    }
};

// Sine and cosine of an advancing phase (in cycles) by rotation: exact sin and cos at the start of each call,
// then one complex multiplication per step. In double precision the rotation drifts by about 1e-16 per step,
// far below the float results it feeds, and it needs no wrap (the phase's own wrap is a whole turn).
struct FxRotor
{
    double s = 0.0, c = 1.0, ds = 0.0, dc = 1.0;

    FxRotor (double phase, double increment) noexcept
        : s (std::sin (dsp::kTwoPi * phase)), c (std::cos (dsp::kTwoPi * phase)),
          ds (std::sin (dsp::kTwoPi * increment)), dc (std::cos (dsp::kTwoPi * increment))
    {
    }

    void step() noexcept
    {
        const double ns = s * dc + c * ds;
        c = c * dc - s * ds;
        s = ns;
    }
};

// First-order DC blocker, y = x - x[-1] + pole y[-1], for the feedback loops whose saturation turns an
// asymmetric signal into an offset that the loop would then build up.
struct DcBlocker
{
    float in = 0.0f, out = 0.0f;

    static float poleFor (double sampleRate) noexcept
    {
        return static_cast<float> (std::exp (-dsp::kTwoPi * kCornerHz / sampleRate));
    }

    float process (float x, float pole) noexcept
    {
        out = x - in + pole * out;
        in = x;
        return out;
    }

    void clear() noexcept { in = out = 0.0f; }

    static constexpr double kCornerHz = 5.0;
};

// One biquad section with normalised coefficients (already divided by a0) and a stereo pair of transposed
// direct form II states. The arithmetic runs in double, the states are kept as floats.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    float s1[2] {};
    float s2[2] {};

    void clearState() noexcept
    {
        s1[0] = s1[1] = s2[0] = s2[1] = 0.0f;
    }

    float process (float in, int channel) noexcept
    {
        const double x = in;
        const auto y = static_cast<float> (b0 * x + s1[channel]);
        s1[channel] = static_cast<float> (b1 * x - a1 * y + s2[channel]);
        s2[channel] = static_cast<float> (b2 * x - a2 * y);
        return y;
    }
};

} // namespace vx
