// The drive pass below clamps with comparisons; GCC turns those into vector blends only when it may assume that
// floating-point exceptions are not inspected. That changes no result (this code never reads the exception flags)
// and, unlike fast-math, keeps IEEE arithmetic.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize("no-trapping-math")
// Multiply-adds are fused only where the kernel spells them out (engine/VoiceFilterKernel.inl).
#pragma GCC optimize("fp-contract=off")
#elif defined(__clang__)
#pragma clang fp contract(off)
#endif

#include "engine/VoiceFilter.h"

#include "engine/DspMath.h"
#include "engine/SimdDispatch.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{
// Vowel formants A, E, I, O in Hz.
constexpr float kFormant1[] = { 800.0f, 400.0f, 300.0f, 450.0f };
// Entry i pairs with entry i of kFormant1. Four vowels give three segments to interpolate over,
// which is why design() limits its index to 2.
constexpr float kFormant2[] = { 1150.0f, 1600.0f, 2300.0f, 800.0f };

// The values are the filter-type choice indices. design() tests the range lowPass24 to comb, so
// formant has to stay outside it.
enum FilterType
{
    lowPass24 = 0,
    lowPass12 = 1,
    highPass = 2,
    bandPass = 3,
    notch = 4,
    comb = 5,
    formant = 6
};

struct StageCoefficients
{
    float a1, a2, a3;
};

// With g and k positive the denominator exceeds 1, so the division is always defined. For g = 1, k
// = 2 all three coefficients are 0.25.
StageCoefficients stageFor (float g, float k) noexcept
{
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1;
    return { a1, a2, g * a2 };
}

// Needs hz below half the rate, where tan has its pole; a quarter of the rate gives 1.
float prewarp (double hz, double sampleRate) noexcept
{
    return (float) std::tan (dsp::kPi * hz / sampleRate);
}

// One period of the lowest cutoff, 20 Hz, plus room for interpolation: 2404 samples at 48 kHz,
// where the longest delay needed is 2400.
int combLengthFor (double sampleRate) noexcept
{
    return (int) std::floor (sampleRate / 20.0) + 4;
}
} // namespace

VoiceFilter::Coefficients VoiceFilter::design (int type, float cutoffHz, float resonance, float drive,
                                               int note, float keyTrack, double rate) noexcept
{
    Coefficients c;
    c.type = (type >= lowPass24 && type <= comb) ? type : formant;

    float cutoff = cutoffHz;
    // Full tracking doubles the cutoff per octave: note 72 with keyTrack 1 gives a factor of 2.
    if (keyTrack != 0.0f)
        cutoff *= std::exp2 ((float) (note - 60) * keyTrack / 12.0f);

    const float upper = dsp::highestCutoff ((float) rate);
    // The argument order matters: a NaN cutoff fails both comparisons, and std::min then returns
    // upper.
    const float fc = cutoff < 20.0f ? 20.0f : std::min (upper, cutoff);

    c.driven = drive > 0.001f;
    if (c.driven)
    {
        c.driveK = 6.0f * drive + 1.0f;
        // Dividing by tanh (k) makes an input of 1 leave at 0.5 drive + 1, so 1.5 at full drive.
        c.driveGain = (0.5f * drive + 1.0f) / std::tanh (c.driveK);
    }

    const float g = prewarp (fc, rate);
    c.k = 2.0f - 1.96f * resonance;
    const auto main = stageFor (g, c.k);
    c.a1 = main.a1;
    c.a2 = main.a2;
    c.a3 = main.a3;

    if (c.type == lowPass24)
    {
        // Both stages share g and so the same corner; c1 to c3 run first, a1 to a3 second.
        const auto first = stageFor (g, 2.0f - 1.2f * resonance);
        c.c1 = first.a1;
        c.c2 = first.a2;
        c.c3 = first.a3;
    }
    else if (c.type == comb)
    {
        const float d = (float) (rate / fc);
        const float maxDelay = (float) (combLengthFor (rate) - 2);
        c.combDelay = d < 2.0f ? 2.0f : std::min (maxDelay, d);
        // Stays below 1 even at full resonance, so the loop decays.
        c.combFeedback = 0.78f * resonance + 0.2f;
    }
    else if (c.type == formant)
    {
        // Maps 20 Hz to 0 and 20480 Hz to 3. A cutoff of 640 Hz gives q = 1.5, so i = 1 and u =
        // 0.5, and the bands land at 350 and 1950 Hz.
        const float q = std::clamp (std::log2 (fc / 20.0f) / 10.0f, 0.0f, 1.0f) * 3.0f;
        // At q = 3 the index stays 2 and u becomes 1, which yields the last vowel without reading
        // past the tables.
        const int i = std::clamp ((int) q, 0, 2);
        const float u = q - (float) i;
        // The vowel bands are fixed frequencies (at most 2300 Hz): held under the same limit as the cutoff.
        const float f1 = std::min (upper, kFormant1[i] + (kFormant1[i + 1] - kFormant1[i]) * u);
        const float f2 = std::min (upper, kFormant2[i] + (kFormant2[i + 1] - kFormant2[i]) * u);
        const float kf = 0.25f - 0.2f * resonance;
        const auto band1 = stageFor (prewarp (f1, rate), kf);
        const auto band2 = stageFor (prewarp (f2, rate), kf);
        c.f1a1 = band1.a1;
        c.f1a2 = band1.a2;
        c.f1a3 = band1.a3;
        c.f2a1 = band2.a1;
        c.f2a2 = band2.a2;
        c.f2a3 = band2.a3;
        // A band output peaks at 1 / kf, so this factor keeps the formant level steady as
        // resonance narrows the bands.
        c.formantGain = kf * 2.0f;
    }

    return c;
}

// Leaves coeffs alone, so a setup() has to follow before samples are processed.
void VoiceFilter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    delay.assign ((size_t) combLengthFor (newSampleRate), 0.0f);
    writeIndex = 0;
    state.fill (0.0f);
    damping = 0.0f;
}

void VoiceFilter::reset() noexcept
{
    state.fill (0.0f);
    damping = 0.0f;
    // With the whole line at zero, the write position makes no difference to the sound.
    std::fill (delay.begin(), delay.end(), 0.0f);
}

void VoiceFilter::setup (int type, float cutoffHz, float resonance, float drive, int note, float keyTrack) noexcept
{
    setup (design (type, cutoffHz, resonance, drive, note, keyTrack, sampleRate));
}

void VoiceFilter::setup (const Coefficients& newCoefficients) noexcept
{
    coeffs = newCoefficients;
    // Coefficients designed for another rate than this line was sized for must still read inside the line.
    const float maxDelay = (float) ((int) delay.size() - 2);
    // The size is cast to int before subtracting, so an empty line gives -2 rather than wrapping,
    // and the delay becomes 2.
    if (coeffs.combDelay > maxDelay)
        coeffs.combDelay = std::max (2.0f, maxDelay);
}

VoiceFilterChannel VoiceFilter::channel() noexcept
{
    // The pointers refer to this filter's own members and buffer, so the channel is built afresh
    // for each call and not kept across prepare().
    return { &coeffs, state.data(), delay.data(), (int) delay.size(), &writeIndex, &damping };
}

float VoiceFilter::processSample (float x) noexcept
{
    // The by-value parameter serves as a one-sample buffer that the kernel overwrites.
    simd::sse2::filterBlock (channel(), &x, 1);
    return x;
}

void VoiceFilter::process (float* samples, int numSamples) noexcept
{
    simd::kernels().filterBlock (channel(), samples, numSamples);
}

void VoiceFilter::processPair (VoiceFilter& left, VoiceFilter& right, float* l, float* r, int n) noexcept
{
    simd::kernels().filterPair (left.channel(), right.channel(), l, r, n);
}

void VoiceFilter::processTwoVoices (VoiceFilter* first, VoiceFilter* second, float* const* firstLR,
                                    float* const* secondLR, int n) noexcept
{
    const auto& k = simd::kernels();
    // A null entry means the chosen kernels have no two-voice pass.
    if (k.filterTwoVoices == nullptr)
    {
        k.filterPair (first[0].channel(), first[1].channel(), firstLR[0], firstLR[1], n);
        k.filterPair (second[0].channel(), second[1].channel(), secondLR[0], secondLR[1], n);
        return;
    }
    const VoiceFilterChannel channels[4] = { first[0].channel(), first[1].channel(), second[0].channel(),
                                             second[1].channel() };
    float* const samples[4] = { firstLR[0], firstLR[1], secondLR[0], secondLR[1] };
    k.filterTwoVoices (channels, samples, n);
}

} // namespace vx

// Names the namespace for the included kernels, the one processSample() calls directly.
#define VX_FILTER_KERNEL_NS sse2
#include "engine/VoiceFilterKernel.inl"
