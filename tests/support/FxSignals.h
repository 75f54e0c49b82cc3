#pragma once

// Signals, a one-slot rig and measurements for the effects tests.

#include "engine/fx/FxRack.h"
#include "engine/SimdDispatch.h"
#include "support/KernelCalls.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace fxtest
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

using Signal = std::vector<float>;

struct Stereo
{
    Signal left, right;
};

inline Signal silence (int n) { return Signal ((size_t) n, 0.0f); }

inline Signal sine (int n, double freq, float amplitude = 0.5f, double rate = kRate)
{
    Signal s ((size_t) n);
    for (int i = 0; i < n; ++i)
        s[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * freq * i / rate);
    return s;
}

inline Signal noise (int n, float amplitude, juce::int64 seed)
{
    juce::Random r (seed);
    Signal s ((size_t) n);
    for (auto& x : s)
        x = amplitude * (2.0f * r.nextFloat() - 1.0f);
    return s;
}

inline Signal slice (const Signal& s, int start, int length)
{
    return Signal (s.begin() + start, s.begin() + start + length);
}

inline double toDb (double linear) { return 20.0 * std::log10 (std::max (linear, 1e-12)); }

inline double rms (const Signal& s, int start = 0, int length = -1)
{
    if (length < 0)
        length = (int) s.size() - start;
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += (double) s[(size_t) i] * s[(size_t) i];
    return std::sqrt (sum / std::max (length, 1));
}

inline float peak (const Signal& s)
{
    float m = 0.0f;
    for (auto x : s)
        m = std::max (m, std::abs (x));
    return m;
}

inline bool allFinite (const Signal& s)
{
    return std::all_of (s.begin(), s.end(), [] (float x) { return std::isfinite (x); });
}

// |sum x[n] e^(-j w n)|: the magnitude response at freq when x is an impulse response.
inline double responseAt (const Signal& x, double freq, double rate = kRate)
{
    const double w = juce::MathConstants<double>::twoPi * freq / rate;
    std::complex<double> sum {};
    const std::complex<double> step = std::polar (1.0, -w);
    std::complex<double> rot = 1.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        sum += (double) x[i] * rot;
        rot *= step;
        if ((i & 1023) == 1023)
            rot /= std::abs (rot);
    }
    return std::abs (sum);
}

// Amplitude of the sinusoid at freq in x (a whole number of periods gives an exact reading).
inline double amplitudeAt (const Signal& x, double freq, double rate = kRate)
{
    return 2.0 * responseAt (x, freq, rate) / (double) x.size();
}

// RMS envelope in windows of `window` samples.
inline std::vector<double> envelope (const Signal& s, int window)
{
    std::vector<double> env;
    for (int start = 0; start + window <= (int) s.size(); start += window)
        env.push_back (rms (s, start, window));
    return env;
}

// Strongest frequency of an envelope (mean removed) between lo and hi Hz.
inline double dominantFrequency (const std::vector<double>& env, double envRate, double lo, double hi, double step)
{
    double mean = 0.0;
    for (auto v : env)
        mean += v;
    mean /= (double) env.size();

    double best = lo, bestMag = -1.0;
    for (double f = lo; f <= hi; f += step)
    {
        std::complex<double> sum {};
        for (size_t i = 0; i < env.size(); ++i)
            sum += (env[i] - mean) * std::polar (1.0, -juce::MathConstants<double>::twoPi * f * (double) i / envRate);
        if (std::abs (sum) > bestMag)
        {
            bestMag = std::abs (sum);
            best = f;
        }
    }
    return best;
}

// Rate in Hz of a slowly varying quantity sampled at `times` (in samples), from the mean spacing of its upward
// crossings of the level halfway between its extremes.
inline double crossingRate (const std::vector<double>& times, const std::vector<double>& values, double rate = kRate)
{
    const auto [lo, hi] = std::minmax_element (values.begin(), values.end());
    const double mid = 0.5 * (*lo + *hi);
    std::vector<double> crossings;
    for (size_t i = 1; i < values.size(); ++i)
        if (values[i - 1] < mid && values[i] >= mid)
        {
            const double f = (mid - values[i - 1]) / (values[i] - values[i - 1]);
            crossings.push_back (times[i - 1] + f * (times[i] - times[i - 1]));
        }
    if (crossings.size() < 2)
        return 0.0;
    return rate * (double) (crossings.size() - 1) / (crossings.back() - crossings.front());
}

// One slot of a rack driven directly through FxRack::processSlot in host-sized blocks, so the slot's own output
// (before bus gains, limiter and clamp) is what the tests measure.
struct SlotRig
{
    vx::FxRack rack;
    vx::FxRackParams params;
    int slot = 0;
    double bpm = 120.0;

    void set (int kind, vx::FxSlotValues values, float mix = 1.0f, bool on = true)
    {
        params.slotKind[(size_t) slot] = kind;
        params.slotParam[(size_t) slot] = values;
        params.slotMix[(size_t) slot] = mix;
        params.slotOn[(size_t) slot] = on;
    }

    Stereo run (const Signal& left, const Signal& right, int block = kBlock)
    {
        Stereo out { left, right };
        for (int start = 0; start < (int) left.size(); start += block)
        {
            const int n = std::min (block, (int) left.size() - start);
            rack.processSlot (slot, out.left.data() + start, out.right.data() + start, n, params, bpm);
        }
        return out;
    }

    Stereo run (const Signal& mono) { return run (mono, mono); }

    // One second of silence: the fade reaches its target, so measurements see the settled dry/wet balance.
    void settle() { run (silence ((int) kRate)); }
};

// Impulse response of one slot of the given kind after its dry/wet fade has settled.
inline Stereo slotImpulseResponse (int kind, vx::FxSlotValues values, int length, float mix = 1.0f)
{
    SlotRig rig;
    rig.set (kind, values, mix);
    rig.settle();
    Signal impulse = silence (length);
    impulse[0] = 1.0f;
    return rig.run (impulse);
}

// The same stereo input through one fresh slot on the SSE2 kernels and on the AVX2 ones, in blocks of `block`
// samples at `bpm`: the largest difference between the two outputs and the outputs' peak, from sample `from` on.
// The lines start cleared, so the first seconds cover the kernels' reads of lines not yet written round.
struct PathComparison
{
    float worst = 0.0f, peak = 0.0f;
    long kernelSamples = 0;     // samples the effect's AVX2 kernel did in the AVX2 run (support/KernelCalls.h)
};

inline PathComparison comparePaths (int kind, vx::FxSlotValues values, const Signal& left, const Signal& right,
                                    int block = kBlock, int from = 0, double bpm = 120.0)
{
    Stereo out[2];
    PathComparison c;
    for (int p = 0; p < 2; ++p)
    {
        vx::simd::usePath (vx::simd::Path::sse2);
        const auto counting = p == 1 ? std::make_unique<ScopedKernelCalls>() : nullptr;
        SlotRig rig;
        rig.bpm = bpm;
        rig.set (kind, values);
        out[p] = rig.run (left, right, block);
        if (p == 1)
            c.kernelSamples = KernelCalls::totalSamples();
    }
    vx::simd::usePath (vx::simd::startupPath());

    for (size_t i = (size_t) from; i < left.size(); ++i)
    {
        c.peak = std::max ({ c.peak, std::abs (out[0].left[i]), std::abs (out[0].right[i]) });
        c.worst = std::max ({ c.worst, std::abs (out[0].left[i] - out[1].left[i]),
                              std::abs (out[0].right[i] - out[1].right[i]) });
    }
    return c;
}

} // namespace fxtest
