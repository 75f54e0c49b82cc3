// The window and mixing loops below select between values with comparisons; GCC turns those into vector blends
// only when it may assume that floating-point exceptions are not inspected. That changes no result (this code
// never reads the exception flags) and, unlike fast-math, keeps IEEE arithmetic.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#include "engine/GrainLayer.h"

#include "engine/DspMath.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{
constexpr int kWindowChunk = 32;
constexpr int kMinGrainLength = 16;

double fractionalPart (double x) noexcept
{
    return x - std::floor (x);
}

// One step of a position that moved by less than the length: at most one fold either way.
inline double stepWrap (double q, double length) noexcept
{
    if (q >= length)
        q -= length;
    if (q < 0.0)
    {
        q += length;
        if (q >= length)   // -tiny + length rounds to length
            q -= length;
    }
    return q;
}
} // namespace

double GrainLayer::wrapPosition (double position, double length) noexcept
{
    if (position >= 0.0 && position < length)
        return position;

    double q = position - length * std::floor (position / length);
    if (q < 0.0)
        q += length;
    if (q >= length)
        q -= length;
    return (q >= 0.0 && q < length) ? q : 0.0;
}

void GrainLayer::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
}

void GrainLayer::reset() noexcept
{
    for (auto& g : grains)
        g = Grain {};
    grainCountdown = 0.0;
    scanPos = 0.0;
}

void GrainLayer::startNote (bool freshVoice) noexcept
{
    grainCountdown = 0.0;
    scanPos = 0.0;
    if (freshVoice)
        for (auto& g : grains)
            g.active = false;
}

float GrainLayer::setup (const Settings& s, const GrainSource* source, int numSamples) noexcept
{
    start = s.start;
    spray = s.spray;
    density = s.density;
    shape = s.shape;
    width = s.width;
    reverse = s.reverse;
    pan = s.pan;

    grainLength = std::max (kMinGrainLength, (int) (s.sizeMs * 0.001 * sampleRate));

    const double sourceRate = source != nullptr ? source->rate : sampleRate;
    const double semitones = (double) (s.note + 12 * s.octave - 60) + (double) s.pitch + (double) s.tune
                             + (double) s.fineCents / 100.0;
    rate = std::exp2 (semitones / 12.0) * s.bend * sourceRate / sampleRate;

    grainGain = 0.9f / std::sqrt (std::max (1.0f, s.density * s.sizeMs * 0.001f));

    const size_t length = (source != nullptr && source->samples != nullptr) ? source->samples->size() : 0;
    if (length > 0)
        scanPos = fractionalPart (scanPos + (double) numSamples * (double) s.scan * sourceRate / sampleRate
                                                / (double) length);

    return (float) std::fmod ((double) start + scanPos, 1.0);
}

int GrainLayer::getActiveGrainCount() const noexcept
{
    int n = 0;
    for (const auto& g : grains)
        n += g.active ? 1 : 0;
    return n;
}

void GrainLayer::renderGrain (Grain& grain, const float* src, int srcLength, float* left, float* right,
                              int from, int to) const noexcept
{
    // Window blend weights: shape 0..0.5 morphs Hann -> triangle, 0.5..1 triangle -> fades.
    const float wHann = shape < 0.5f ? 1.0f - 2.0f * shape : 0.0f;
    const float wTri = shape < 0.5f ? 2.0f * shape : 1.0f - 2.0f * (shape - 0.5f);
    const float wFade = shape < 0.5f ? 0.0f : 2.0f * (shape - 0.5f);

    const float c = std::clamp (grain.pan, -1.0f, 1.0f) * 0.8f;
    const float gainL = (1.0f - c) * grain.gain;
    const float gainR = (1.0f + c) * grain.gain;

    const double length = (double) srcLength;
    const double inc = grain.increment;
    const bool smallStep = std::abs (inc) < length;
    const float grainLen = (float) grain.length;
    double q = wrapPosition (grain.position, length);

    alignas (16) float window[kWindowChunk];
    for (int s = from; s < to; s += kWindowChunk)
    {
        const int m = std::min (kWindowChunk, to - s);
        const int count0 = grain.count + (s - from);

        // Only the two windows the shape blends are computed: Hann and triangle below shape 0.5, triangle and
        // fades from 0.5 up.
        if (wFade == 0.0f)
        {
            for (int j = 0; j < m; ++j)
            {
                const float t = (float) (count0 + j) / grainLen;
                const float hann = 0.5f - 0.5f * dsp::cos2pi01 (t);
                const float tri = 1.0f - std::abs (2.0f * t - 1.0f);
                window[j] = hann * wHann + tri * wTri;
            }
        }
        else
        {
            for (int j = 0; j < m; ++j)
            {
                const float t = (float) (count0 + j) / grainLen;
                const float tri = 1.0f - std::abs (2.0f * t - 1.0f);
                const float edge = std::min (t, 1.0f - t);
                const float fadeCos = dsp::cos2pi01 (std::min (5.0f * edge, 1.0f));
                const float fade = edge < 0.1f ? 0.5f - 0.5f * fadeCos : 1.0f;
                window[j] = tri * wTri + fade * wFade;
            }
        }

        const double last = q + inc * (double) (m - 1);
        if (q >= 0.0 && last >= 0.0 && q < length - 1.0 && last < length - 1.0)
        {
            // The whole stretch reads inside the source without wrapping: the read positions are independent,
            // so the index arithmetic, the gather and the mix run as three separate loops; the first and the
            // last vectorise, only the two table reads per sample stay scalar.
            alignas (16) int index[kWindowChunk];
            alignas (16) float frac[kWindowChunk];
            for (int j = 0; j < m; ++j)
            {
                const double qj = q + inc * (double) j;
                const int k = (int) qj;
                index[j] = k;
                frac[j] = (float) (qj - (double) k);
            }
            alignas (16) float base[kWindowChunk];
            alignas (16) float slope[kWindowChunk];
            for (int j = 0; j < m; ++j)
            {
                const float a = src[index[j]];
                base[j] = a;
                slope[j] = src[index[j] + 1] - a;
            }
            float* outL = left + s;
            float* outR = right + s;
            for (int j = 0; j < m; ++j)
            {
                const float v = (base[j] + slope[j] * frac[j]) * window[j];
                outL[j] += gainL * v;
                outR[j] += gainR * v;
            }
            q = q + inc * (double) m;
            q = smallStep ? stepWrap (q, length) : wrapPosition (q, length);

        }
        else
        {
            for (int j = 0; j < m; ++j)
            {
                const int k = (int) q;
                const int k1 = k + 1 < srcLength ? k + 1 : 0;
                const float u = (float) (q - (double) k);
                const float a = src[k];
                const float v = (a + (src[k1] - a) * u) * window[j];
                left[s + j] += gainL * v;
                right[s + j] += gainR * v;
                q = smallStep ? stepWrap (q + inc, length) : wrapPosition (q + inc, length);
            }
        }
    }

    grain.position = q;
    grain.count += to - from;
    if (grain.count >= grain.length)
        grain.active = false;
}

void GrainLayer::process (const GrainSource* source, float* left, float* right, int numSamples,
                          juce::Random& random) noexcept
{
    std::fill (left, left + numSamples, 0.0f);
    std::fill (right, right + numSamples, 0.0f);

    if (source == nullptr || source->samples == nullptr || source->samples->empty())
        return;

    const float* src = source->samples->data();
    const int srcLength = (int) source->samples->size();
    const double length = (double) srcLength;

    // Per slot: the first sample of this sub-block the slot's grain renders and the sample it is free from.
    std::array<int, kMaxGrains> segmentStart {};
    std::array<int, kMaxGrains> freeFrom {};
    for (int i = 0; i < kMaxGrains; ++i)
    {
        auto& g = grains[(size_t) i];
        if (g.active && g.count >= g.length)
            g.active = false;
        freeFrom[(size_t) i] = g.active ? g.length - g.count : 0;
    }

    const double meanInterval = sampleRate / std::max (density, 1.0f);

    for (int j = 0; j < numSamples; ++j)
    {
        grainCountdown -= 1.0;
        if (grainCountdown > 0.0)
            continue;

        grainCountdown += meanInterval * (0.8 + 0.4 * random.nextDouble());

        int slot = -1;
        for (int i = 0; i < kMaxGrains; ++i)
        {
            if (! grains[(size_t) i].active || freeFrom[(size_t) i] <= j)
            {
                slot = i;
                break;
            }
        }
        if (slot < 0)
            continue;

        auto& g = grains[(size_t) slot];
        if (g.active)   // its grain ended earlier in this sub-block: play out its last samples first
            renderGrain (g, src, srcLength, left, right, segmentStart[(size_t) slot], freeFrom[(size_t) slot]);

        const double p = fractionalPart ((2.0 * random.nextDouble() - 1.0) * (double) spray * 0.5
                                         + (double) start + scanPos);
        const bool backwards = reverse > random.nextFloat();
        const float grainPan = (2.0f * random.nextFloat() - 1.0f) * width + pan;

        g.active = true;
        g.count = 0;
        g.length = grainLength;
        g.increment = backwards ? -rate : rate;
        g.position = wrapPosition (backwards ? length * p + (double) grainLength * rate : length * p, length);
        g.pan = grainPan;
        g.gain = grainGain;

        segmentStart[(size_t) slot] = j;
        freeFrom[(size_t) slot] = j + grainLength;
    }

    for (int i = 0; i < kMaxGrains; ++i)
    {
        auto& g = grains[(size_t) i];
        if (g.active)
            renderGrain (g, src, srcLength, left, right, segmentStart[(size_t) i],
                         std::min (numSamples, freeFrom[(size_t) i]));
    }
}

} // namespace vx
