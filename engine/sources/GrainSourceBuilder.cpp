#include "engine/sources/GrainSourceBuilder.h"

#include "engine/DspMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace vx
{
namespace
{

constexpr float kRate = (float) kGeneratedGrainRate;

float bipolar (juce::Random& random) noexcept { return 2.0f * random.nextFloat() - 1.0f; }

// Vowel formants (F1, F2, F3) in Hz; the sung vowel cycles through the first four.
constexpr float kVowelFormants[4][3] = {
    { 800.0f, 1150.0f, 2900.0f }, { 400.0f, 1600.0f, 2700.0f }, { 300.0f, 2300.0f, 3000.0f }, { 450.0f, 800.0f, 2830.0f },
};

// A 220 Hz pulse train with vibrato and breath noise through three two-pole formant resonators.
void renderVoice (std::vector<float>& x, juce::Random& random)
{
    double phase = 0.0;
    float y1[3] {}, y2[3] {};
    float radius[3];
    for (int j = 0; j < 3; ++j)
        radius[j] = std::exp (-dsp::kPiF * (70.0f + 50.0f * (float) j) / kRate);

    for (size_t i = 0; i < x.size(); ++i)
    {
        const float t = (float) i / kRate;
        phase += (1.0f + 0.012f * std::sin (32.67256f * t)) * 220.0f / kRate;
        float excitation = 0.0f;
        if (phase >= 1.0)
        {
            phase -= 1.0;
            excitation = 1.0f;
        }
        excitation += bipolar (random) * 0.02f;

        const float g = std::fmod (1.3f * t, 4.0f);
        const int vowel = std::clamp ((int) g, 0, 3);
        const float u = g - std::floor (g);
        const int next = (vowel + 1) % 4;

        float out = 0.0f;
        constexpr float mix[3] = { 1.0f, 0.5f, 0.25f };
        for (int j = 0; j < 3; ++j)
        {
            const float centre = kVowelFormants[vowel][j] + (kVowelFormants[next][j] - kVowelFormants[vowel][j]) * u;
            const float r = radius[j];
            const float y = 2.0f * r * std::cos (2.0f * dsp::kPiF * centre / kRate) * y1[j] - r * r * y2[j] + excitation;
            y2[j] = y1[j];
            y1[j] = y;
            out += mix[j] * y;
        }
        x[i] = out;
    }
}

// Eight FM bell strikes, modulator at 3.5 times the carrier, index and level decaying together.
void renderBells (std::vector<float>& x)
{
    const int length = (int) x.size();
    for (int k = 0; k < 8; ++k)
    {
        const int start = (int) ((float) length * 0.125f * (float) k);
        const float omega = std::pow (2.0f, (float) ((5 * k) % 12) / 12.0f) * 220.0f * (k % 3 == 0 ? 2.0f : 1.0f)
                            * dsp::kTwoPiF;
        for (int n = start; n < length; ++n)
        {
            const float tau = (float) (n - start) / kRate;
            const float env = std::exp (-2.2f * tau);
            x[(size_t) n] += std::sin (2.5f * env * std::sin (3.5f * omega * tau) + omega * tau) * env * 0.6f;
        }
    }
}

// Six Karplus-Strong plucks, each two seconds long or cut at the buffer's end.
void renderStrings (std::vector<float>& x, juce::Random& random)
{
    const int length = (int) x.size();
    std::vector<float> line;
    for (int k = 0; k < 6; ++k)
    {
        const int start = k * length / 6;
        const int end = std::min (start + 96000, length);
        const float frequency = 110.0f * std::pow (2.0f, (float) ((7 * k) % 12) / 12.0f);
        const int delay = std::max (2, (int) (kRate / frequency));

        line.resize ((size_t) delay);
        for (auto& s : line)
            s = bipolar (random);

        int p = 0;
        float previous = 0.0f;
        for (int n = start; n < end; ++n)
        {
            const float g = line[(size_t) p];
            const float h = (g + previous) * 0.5f * 0.996f;
            line[(size_t) p] = h;
            x[(size_t) n] += 0.8f * h;
            p = (p + 1) % delay;
            previous = g;
        }
    }
}

// White noise through a Chamberlin state-variable band-pass swept by a 0.4 Hz sine.
void renderAir (std::vector<float>& x, juce::Random& random)
{
    float low = 0.0f, band = 0.0f;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float t = (float) i / kRate;
        const float cutoff = (0.5f * std::sin (2.5132742f * t) + 0.5f) * 3000.0f + 400.0f;
        const float c = 2.0f * std::sin (dsp::kPiF * cutoff / kRate);
        const float noise = bipolar (random);
        low += c * band;
        band += (noise - low - 0.25f * band) * c;
        x[i] = 0.9f * band;
    }
}

// Four chord notes, three copies each detuned by +-0.4%, each note swelling at its own slow rate. The sixteen
// sines run as rotating phasors in double precision: the same waves as evaluating sin() per sample, at a fraction
// of the cost and without the phase rounding a float argument would add after a few seconds.
void renderChoir (std::vector<float>& x)
{
    constexpr double chord[4] = { 220.0, 277.18, 329.63, 415.3 };

    struct Phasor
    {
        double re, im, stepRe, stepIm;
        float next() noexcept
        {
            const float value = (float) im;
            const double r = re * stepRe - im * stepIm;
            im = re * stepIm + im * stepRe;
            re = r;
            return value;
        }
    };
    const auto makePhasor = [] (double frequency, double phase)
    {
        const double step = dsp::kTwoPi * frequency / kGeneratedGrainRate;
        return Phasor { std::cos (phase), std::sin (phase), std::cos (step), std::sin (step) };
    };

    Phasor swell[4], voices[4][3];
    for (int j = 0; j < 4; ++j)
    {
        swell[j] = makePhasor (0.3 + 0.1 * j, 0.0);
        for (int d = -1; d <= 1; ++d)
            voices[j][d + 1] = makePhasor (chord[j] * (1.0 + 0.004 * d), (double) j);
    }

    for (auto& out : x)
    {
        float sum = 0.0f;
        for (int j = 0; j < 4; ++j)
        {
            const float level = 0.6f + 0.4f * swell[j].next();
            sum += level * (voices[j][0].next() + voices[j][1].next() + voices[j][2].next());
        }
        out = 0.08f * sum;
    }
}

} // namespace

void normaliseGrainSamples (std::vector<float>& samples) noexcept
{
    // The mean goes first: a grain cut from a source with an offset carries that offset under its window, and
    // dense clouds of such grains add up to a large DC level.
    if (! samples.empty())
    {
        double sum = 0.0;
        for (const float s : samples)
            sum += (double) s;
        const auto mean = (float) (sum / (double) samples.size());
        for (auto& s : samples)
            s -= mean;
    }

    float peak = 1.0e-6f;
    for (const float s : samples)
        peak = std::max (peak, std::abs (s));

    const float gain = kGrainSourcePeak / peak;
    for (auto& s : samples)
        s *= gain;
}

GrainBuffer buildGrainSource (int source)
{
    const int kind = std::clamp (source, 0, kGrainSourceKinds - 1);
    juce::Random random (kind + 1234);
    auto samples = std::make_shared<std::vector<float>> ((size_t) kGeneratedGrainLength, 0.0f);

    switch (kind)
    {
        case 0:  renderVoice (*samples, random); break;
        case 1:  renderBells (*samples); break;
        case 2:  renderStrings (*samples, random); break;
        case 3:  renderAir (*samples, random); break;
        default: renderChoir (*samples); break;
    }

    normaliseGrainSamples (*samples);
    return samples;
}

} // namespace vx
