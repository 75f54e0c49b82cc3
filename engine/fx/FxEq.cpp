/*
 * Runs a stereo block through a serial chain of low shelf, peak, high shelf and low cut. On each
 * call processEq redesigns the four sections from the slot values, lists the ones that take part,
 * and filters the block either through a dispatched kernel or through Biquad::process. The design
 * functions write only coefficients, so the filter states in the unit carry on from block to block
 * while the controls move.
 */
#include "engine/fx/FxEq.h"

#include "engine/fx/FxKernels.h"
#include "engine/SimdDispatch.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace vx
{

namespace
{
    constexpr double kLowShelfHz = 120.0;
    constexpr double kHighShelfHz = 8000.0;
    constexpr double kMidQ = 0.9;
    constexpr double kLowCutQ = 0.707;
    constexpr double kLowCutMinHz = 20.0;
    // The test against this is strict: a control at 21 Hz still leaves the low cut out, while 22
    // Hz runs it with its corner at 22 Hz.
    constexpr float kLowCutOffBelowHz = 21.0f;

    // Divides by a0 because Biquad::process and biquadMagnitude both take the leading denominator
    // coefficient as 1. The states s1 and s2 stay untouched.
    void store (Biquad& bq, double b0, double b1, double b2, double a0, double a1, double a2) noexcept
    {
        bq.b0 = b0 / a0;
        bq.b1 = b1 / a0;
        bq.b2 = b2 / a0;
        bq.a1 = a1 / a0;
        bq.a2 = a2 / a0;
    }

    // Corner in radians per sample: 12 kHz at 48 kHz gives pi / 2.
    double omega (double sampleRate, double frequency) noexcept
    {
        return dsp::kTwoPi * frequency / sampleRate;
    }
}

void lowShelfCoeffs (Biquad& bq, double sampleRate, double frequency, double gainDb) noexcept
{
    // A is the square root of the linear gain, since the shelf reaches A * A at 0 Hz: +12 dB gives
    // A = 1.995 and a gain of 3.98. At 0 dB, A is 1, numerator and denominator match and the
    // section passes its input unchanged.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = omega (sampleRate, frequency);
    const double cw = std::cos (w);
    const double beta = std::sin (w) * std::sqrt (2.0) * std::sqrt (A);   // 2 sqrt(A) alpha with slope 1
    store (bq,
           A * ((A + 1.0) - (A - 1.0) * cw + beta),
           2.0 * A * ((A - 1.0) - (A + 1.0) * cw),
           A * ((A + 1.0) - (A - 1.0) * cw - beta),
           (A + 1.0) + (A - 1.0) * cw + beta,
           -2.0 * ((A - 1.0) + (A + 1.0) * cw),
           (A + 1.0) + (A - 1.0) * cw - beta);
}

void highShelfCoeffs (Biquad& bq, double sampleRate, double frequency, double gainDb) noexcept
{
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = omega (sampleRate, frequency);
    const double cw = std::cos (w);
    const double beta = std::sin (w) * std::sqrt (2.0) * std::sqrt (A);
    store (bq,
           A * ((A + 1.0) + (A - 1.0) * cw + beta),
           -2.0 * A * ((A - 1.0) + (A + 1.0) * cw),
           A * ((A + 1.0) + (A - 1.0) * cw - beta),
           (A + 1.0) - (A - 1.0) * cw + beta,
           2.0 * ((A - 1.0) - (A + 1.0) * cw),
           (A + 1.0) - (A - 1.0) * cw - beta);
}

void peakCoeffs (Biquad& bq, double sampleRate, double frequency, double q, double gainDb) noexcept
{
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = omega (sampleRate, frequency);
    const double cw = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);
    // At the centre frequency the response is (alpha A) / (alpha / A) = A * A, so +6 dB gives
    // about 1.995 there; 0 Hz keeps a gain of 1.
    store (bq, 1.0 + alpha * A, -2.0 * cw, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cw, 1.0 - alpha / A);
}

void highPassCoeffs (Biquad& bq, double sampleRate, double frequency, double q) noexcept
{
    const double w = omega (sampleRate, frequency);
    const double cw = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);
    // The numerator coefficients sum to zero, which blocks 0 Hz completely.
    store (bq, (1.0 + cw) / 2.0, -(1.0 + cw), (1.0 + cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
}

// Linear gain, not dB, evaluated on the unit circle from the coefficients alone; the running
// states play no part.
double biquadMagnitude (const Biquad& bq, double sampleRate, double frequency) noexcept
{
    const auto z1 = std::polar (1.0, -omega (sampleRate, frequency));
    const auto z2 = z1 * z1;
    return std::abs ((bq.b0 + bq.b1 * z1 + bq.b2 * z2) / (1.0 + bq.a1 * z1 + bq.a2 * z2));
}

void processEq (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p) noexcept
{
    const double rate = unit.sampleRate;
    const double highest = dsp::highestCutoff (rate);
    auto& bq = unit.biquads;
    lowShelfCoeffs (bq[0], rate, std::min (kLowShelfHz, highest), p[0]);
    peakCoeffs (bq[1], rate, std::min (static_cast<double> (p[2]), highest), kMidQ, p[1]);
    highShelfCoeffs (bq[2], rate, kHighShelfHz, p[3]);
    // The upper limit is applied last, so it wins over the 20 Hz floor.
    highPassCoeffs (bq[3], rate, std::min (std::max (static_cast<double> (p[4]), kLowCutMinHz), highest), kLowCutQ);

    // A design above 0.45 fs puts its poles on or outside the unit circle. The adjustable bands are held at that
    // limit; the fixed high shelf cannot move, so at rates where its corner does not fit (below about 17.8 kHz)
    // it is left out, as is the low cut while it is off. Skipped sections keep their states.
    const bool highShelf = kHighShelfHz <= highest;
    const bool lowCut = p[4] > kLowCutOffBelowHz;
    // Packs the indices of the running sections without gaps: with the high shelf out and the low
    // cut in, it holds 0, 1, 3 and sections is 3.
    int active[4] {};
    int sections = 0;
    active[sections++] = 0;
    active[sections++] = 1;
    if (highShelf)
        active[sections++] = 2;
    if (lowCut)
        active[sections++] = 3;

    if (const auto kernel = simd::kernels().eq; kernel != nullptr)
    {
        simd::EqBlock block;
        block.left = left;
        block.right = right;
        block.n = n;
        block.sections = sections;
        for (int k = 0; k < sections; ++k)
        {
            const auto& section = bq[(size_t) active[k]];
            block.b0[k] = section.b0;
            block.b1[k] = section.b1;
            block.b2[k] = section.b2;
            block.a1[k] = section.a1;
            block.a2[k] = section.a2;
            for (int c = 0; c < 2; ++c)
            {
                block.s1[c][k] = section.s1[c];
                block.s2[c][k] = section.s2[c];
            }
        }
        // The kernel is relied on for all n samples, as the return below skips the scalar loop.
        // Its states must be copied back first, or the next block would start from stale ones.
        kernel (block);
        for (int k = 0; k < sections; ++k)
        {
            auto& section = bq[(size_t) active[k]];
            for (int c = 0; c < 2; ++c)
            {
                section.s1[c] = block.s1[c][k];
                section.s2[c] = block.s2[c][k];
            }
        }
        return;
    }

    // The channels can be filtered one after the other because each section keeps a separate state
    // per channel.
    float* channels[2] = { left, right };
    for (int c = 0; c < 2; ++c)
    {
        float* x = channels[c];
        for (int i = 0; i < n; ++i)
        {
            float y = x[i];
            for (int k = 0; k < sections; ++k)
                y = bq[(size_t) active[k]].process (y, c);
            x[i] = y;
        }
    }
}

} // namespace vx
