#pragma once

// Measurement helpers for DSP tests: sine gains, power spectra, spectral slopes.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace vxtest
{

constexpr double kPi = 3.141592653589793;

inline double toDb (double gain)
{
    return 20.0 * std::log10 (std::max (gain, 1e-30));
}

// Steady-state gain of a single-sample processor at freq: a unit sine runs for settle samples, then the output is
// projected onto the sine and cosine at freq over measure samples (measure covering many periods keeps the leakage
// of a non-integer number of periods below 0.5 %).
template <typename Process>
double sineGain (Process&& process, double freq, double sampleRate, int settle = 9600, int measure = 19200)
{
    const double w = 2.0 * kPi * freq / sampleRate;
    for (int n = 0; n < settle; ++n)
        process ((float) std::sin (w * n));

    double re = 0.0, im = 0.0;
    for (int n = settle; n < settle + measure; ++n)
    {
        const double y = process ((float) std::sin (w * n));
        re += y * std::cos (w * n);
        im += y * std::sin (w * n);
    }
    return 2.0 * std::sqrt (re * re + im * im) / measure;
}

// In-place radix-2 FFT; size must be a power of two.
inline void fft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double ang = -2.0 * kPi / (double) len;
        const std::complex<double> wl (std::cos (ang), std::sin (ang));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0, 0.0);
            for (size_t j = 0; j < len / 2; ++j)
            {
                const auto u = a[i + j];
                const auto v = a[i + j + len / 2] * w;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// Averaged power spectrum (Welch, Blackman-Harris windows, half overlap) of x with frames of fftSize samples.
// Entry k is the power at k * sampleRate / fftSize.
inline std::vector<double> powerSpectrum (const std::vector<float>& x, size_t fftSize)
{
    std::vector<double> window (fftSize);
    for (size_t i = 0; i < fftSize; ++i)
    {
        const double t = 2.0 * kPi * (double) i / (double) fftSize;
        window[i] = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
    }

    std::vector<double> psd (fftSize / 2 + 1, 0.0);
    std::vector<std::complex<double>> frame (fftSize);
    int frames = 0;
    for (size_t start = 0; start + fftSize <= x.size(); start += fftSize / 2)
    {
        for (size_t i = 0; i < fftSize; ++i)
            frame[i] = { x[start + i] * window[i], 0.0 };
        fft (frame);
        for (size_t k = 0; k < psd.size(); ++k)
            psd[k] += std::norm (frame[k]);
        ++frames;
    }
    for (auto& p : psd)
        p /= std::max (frames, 1);
    return psd;
}

// Least-squares slope of the power spectrum in dB per octave between loHz and hiHz.
inline double slopeDbPerOctave (const std::vector<double>& psd, double sampleRate, double loHz, double hiHz)
{
    const size_t fftSize = (psd.size() - 1) * 2;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (size_t k = 1; k < psd.size(); ++k)
    {
        const double f = (double) k * sampleRate / (double) fftSize;
        if (f < loHz || f > hiHz)
            continue;
        const double x = std::log2 (f);
        const double y = 10.0 * std::log10 (std::max (psd[k], 1e-300));
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        ++n;
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

} // namespace vxtest
