#include "engine/sources/WavetableBuilder.h"

#include "engine/DspMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vx
{
namespace
{

constexpr int kLog2Size = 11;
static_assert ((1 << kLog2Size) == Wavetable::kSize);


// In-place radix-2 inverse transform of 2048 points in single precision, unscaled: x[n] = sum X[k] e^(+2 pi i k n / N).
// Real and imaginary parts live in separate arrays and each stage reads its twiddles from a contiguous run
// (entries half .. 2 half - 1 hold e^(i pi k / half)), so the butterfly loops vectorise. The tables are computed
// once in double and rounded, and shared by every build.
class InverseFft2048
{
public:
    static constexpr int kN = Wavetable::kSize;

    InverseFft2048()
    {
        for (int half = 1; half < kN; half *= 2)
        {
            for (int k = 0; k < half; ++k)
            {
                const double angle = dsp::kPi * k / half;
                twiddleRe[(size_t) (half + k)] = (float) std::cos (angle);
                twiddleIm[(size_t) (half + k)] = (float) std::sin (angle);
            }
        }

        for (int i = 0; i < kN; ++i)
        {
            int r = 0;
            for (int b = 0; b < kLog2Size; ++b)
                r |= ((i >> b) & 1) << (kLog2Size - 1 - b);
            reversed[(size_t) i] = r;
        }
    }

    void perform (float* re, float* im) const noexcept
    {
        for (int i = 0; i < kN; ++i)
        {
            if (const int r = reversed[(size_t) i]; r > i)
            {
                std::swap (re[i], re[r]);
                std::swap (im[i], im[r]);
            }
        }

        for (int half = 1; half < kN; half *= 2)
        {
            const float* wr = twiddleRe.data() + half;
            const float* wi = twiddleIm.data() + half;
            for (int start = 0; start < kN; start += 2 * half)
            {
                float* ar = re + start;
                float* ai = im + start;
                float* br = ar + half;
                float* bi = ai + half;
                for (int k = 0; k < half; ++k)
                {
                    const float tr = br[k] * wr[k] - bi[k] * wi[k];
                    const float ti = br[k] * wi[k] + bi[k] * wr[k];
                    br[k] = ar[k] - tr;
                    bi[k] = ai[k] - ti;
                    ar[k] += tr;
                    ai[k] += ti;
                }
            }
        }
    }

private:
    std::array<float, kN> twiddleRe {}, twiddleIm {};
    std::array<int, kN> reversed {};
};

const InverseFft2048& sharedFft()
{
    static const InverseFft2048 fft;
    return fft;
}

// Vowel formants (F1, F2, F3) in Hz, "a e i o u".
constexpr float kVowelFormants[5][3] = {
    { 800.0f, 1150.0f, 2900.0f }, { 400.0f, 1600.0f, 2700.0f }, { 300.0f, 2300.0f, 3000.0f },
    { 450.0f, 800.0f, 2830.0f },  { 325.0f, 700.0f, 2530.0f },
};

// Drawbar levels for the harmonics below, four registrations crossfaded across the frames.
constexpr int kDrawbarHarmonics[9] = { 1, 2, 3, 4, 6, 8, 10, 12, 16 };
constexpr float kRegistrations[4][9] = {
    { 1.0f, 0.0f, 0.6f, 0.0f, 0.3f, 0.0f, 0.0f, 0.2f, 0.0f },
    { 1.0f, 0.8f, 0.6f, 0.5f, 0.0f, 0.4f, 0.0f, 0.3f, 0.2f },
    { 0.6f, 1.0f, 0.0f, 0.8f, 0.6f, 0.0f, 0.5f, 0.0f, 0.4f },
    { 1.0f, 0.9f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.5f, 0.4f },
};

// xorshift32 of the key, folded to 0..0.9999: the "DIGITAL" spectra must be the same on every build and machine,
// so they come from integer arithmetic (wrapping modulo 2^32) rather than a random generator.
float hashUnit (uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return (float) (x % 10000u) / 10000.0f;
}

float digitalKeyframe (uint32_t key, int harmonic) noexcept
{
    constexpr uint32_t kKeyPrime = 19349663u;
    const uint32_t h = (uint32_t) harmonic * 73856093u;
    const float level = hashUnit (h ^ (key * kKeyPrime));
    const bool loud = hashUnit (h ^ ((key + 99u) * kKeyPrime)) > 0.55f;
    return level * (loud ? 1.0f : 0.15f);
}

void fillCristal (HarmonicSpectrum& a, float e)
{
    a[1] = 1.0f;
    for (int i = 2; i <= kWavetableHarmonics; ++i)
    {
        const float fi = (float) i;
        a[(size_t) i] = (0.6f + 0.4f * std::cos (1.7f * e * fi)) * std::exp (-0.35f * (1.4f - 1.25f * e) * fi)
                        * ((i & 1) != 0 ? 1.0f : 0.55f);
    }
}

// Sine, then triangle, saw and square, each pair crossfaded over a third of the frames.
void fillAnalog (HarmonicSpectrum& a, float e)
{
    const float m = 3.0f * e;
    for (int i = 1; i <= kWavetableHarmonics; ++i)
    {
        const float fi = (float) i;
        const bool odd = (i & 1) != 0;
        const float sine = i == 1 ? 1.0f : 0.0f;
        const float triangle = odd ? 0.8105694f * 1.2f * ((i % 4) == 1 ? 1.0f : -1.0f) / (fi * fi) : 0.0f;
        const float saw = 0.6f / fi;
        const float square = odd ? 0.8f / fi : 0.0f;

        float v;
        if (m < 1.0f)
            v = sine + (triangle - sine) * m;
        else if (m < 2.0f)
            v = triangle + (saw - triangle) * (m - 1.0f);
        else
            v = saw + (square - saw) * (m - 2.0f);
        a[(size_t) i] = v;
    }
}

// Harmonics of a 130 Hz voice weighted by three Gaussian formants gliding through the five vowels.
void fillVocal (HarmonicSpectrum& a, float e)
{
    const float v = 4.0f * e;
    const int row = std::clamp ((int) v, 0, 3);
    const float u = v - (float) row;
    constexpr float weights[3] = { 1.0f, 0.6f, 0.3f };

    float centres[3], widths[3];
    for (int j = 0; j < 3; ++j)
    {
        centres[j] = kVowelFormants[row][j] + (kVowelFormants[row + 1][j] - kVowelFormants[row][j]) * u;
        widths[j] = 80.0f + 40.0f * (float) j;
    }

    for (int i = 1; i <= kWavetableHarmonics; ++i)
    {
        const float f = 130.0f * (float) i;
        float sum = 0.0f;
        for (int j = 0; j < 3; ++j)
        {
            const float d = f - centres[j];
            sum += weights[j] * std::exp (-(d * d) / (2.0f * widths[j] * widths[j]));
        }
        a[(size_t) i] = sum / std::sqrt ((float) i) + (i == 1 ? 0.3f : 0.0f);
    }
}

void fillMetal (HarmonicSpectrum& a, float e)
{
    for (int i = 1; i <= kWavetableHarmonics; ++i)
    {
        const float c = std::cos ((float) i * (1.6f * e + 0.15f));
        a[(size_t) i] = c * c / std::pow ((float) i, 0.8f);
    }
}

// A pulse whose width narrows from 50% to 2%.
void fillPulse (HarmonicSpectrum& a, float e)
{
    for (int i = 1; i <= kWavetableHarmonics; ++i)
        a[(size_t) i] = std::sin (dsp::kPiF * (float) i * (0.5f - 0.46f * e)) / (float) i;
}

// Eight hashed keyframes crossfaded over the frames; frame 31 is keyframe 7 alone.
void fillDigital (HarmonicSpectrum& a, float e)
{
    const int key = std::clamp ((int) (7.0f * e), 0, 6);
    const float u = 7.0f * e - (float) key;
    for (int i = 1; i <= kWavetableHarmonics; ++i)
    {
        const float from = digitalKeyframe ((uint32_t) key, i);
        const float to = digitalKeyframe ((uint32_t) key + 1u, i);
        a[(size_t) i] = (from + (to - from) * u) / std::pow ((float) i, 0.7f) * (i <= 64 ? 1.0f : 0.3f);
    }
}

void fillSoft (HarmonicSpectrum& a, float e)
{
    for (int i = 1; i <= kWavetableHarmonics; ++i)
        a[(size_t) i] = std::exp (-(float) (i - 1) / (7.0f * e + 0.6f)) / (float) i * (i == 1 ? 1.0f : 1.4f);
}

void fillOrgan (HarmonicSpectrum& a, float e)
{
    const float m = 3.0f * e;
    const int row = std::clamp ((int) m, 0, 2);
    const float u = m - (float) row;
    for (int d = 0; d < 9; ++d)
        a[(size_t) kDrawbarHarmonics[d]] =
            0.6f * (kRegistrations[row][d] + (kRegistrations[row + 1][d] - kRegistrations[row][d]) * u);
}

} // namespace

HarmonicSpectrum wavetableSpectrum (int kind, int frame)
{
    HarmonicSpectrum a {};
    const float e = (float) std::clamp (frame, 0, Wavetable::kFrames - 1) / (float) (Wavetable::kFrames - 1);

    switch (std::clamp (kind, 0, kWavetableKinds - 1))
    {
        case 0:  fillCristal (a, e); break;
        case 1:  fillAnalog (a, e); break;
        case 2:  fillVocal (a, e); break;
        case 3:  fillMetal (a, e); break;
        case 4:  fillPulse (a, e); break;
        case 5:  fillDigital (a, e); break;
        case 6:  fillSoft (a, e); break;
        default: fillOrgan (a, e); break;
    }

    // The exponential recipes fall far below audibility within a few hundred harmonics and then underflow into
    // subnormal floats, which would slow every transform and could leave subnormal samples in the table.
    for (auto& amplitude : a)
        if (std::abs (amplitude) < 1.0e-20f)
            amplitude = 0.0f;
    return a;
}

WavetablePtr buildWavetable (int kind)
{
    auto table = std::make_shared<Wavetable>();
    table->kind = std::clamp (kind, 0, kWavetableKinds - 1);
    table->data.assign ((size_t) Wavetable::kTotal, 0.0f);

    const auto& fft = sharedFft();
    std::vector<float> binsRe ((size_t) Wavetable::kSize), binsIm ((size_t) Wavetable::kSize);

    for (int frame = 0; frame < Wavetable::kFrames; ++frame)
    {
        const auto spectrum = wavetableSpectrum (table->kind, frame);
        float* const frameStart = table->data.data() + (size_t) frame * Wavetable::kFrameStride;

        for (int level = 0; level < Wavetable::kLevels; ++level)
        {
            const int harmonics = kWavetableHarmonics >> level;
            std::fill (binsRe.begin(), binsRe.end(), 0.0f);
            std::fill (binsIm.begin(), binsIm.end(), 0.0f);
            for (int i = 1; i <= harmonics; ++i)
            {
                const float half = 0.5f * spectrum[(size_t) i];
                binsIm[(size_t) i] = -half;
                binsIm[(size_t) (Wavetable::kSize - i)] = half;
            }

            fft.perform (binsRe.data(), binsIm.data());

            float* const out = frameStart + (size_t) level * Wavetable::kLevelStride;
            std::copy (binsRe.begin(), binsRe.end(), out);
        }

        float peak = 1.0e-6f;
        for (int n = 0; n < Wavetable::kSize; ++n)
            peak = std::max (peak, std::abs (frameStart[n]));

        const float gain = 0.9f / peak;
        for (int level = 0; level < Wavetable::kLevels; ++level)
        {
            float* const out = frameStart + (size_t) level * Wavetable::kLevelStride;
            for (int n = 0; n < Wavetable::kSize; ++n)
                out[n] *= gain;
            out[Wavetable::kSize] = out[0];
        }
    }

    return table;
}

} // namespace vx
