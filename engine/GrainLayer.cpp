// The window and mixing loops below select between values with comparisons; GCC turns those into vector blends
// only when it may assume that floating-point exceptions are not inspected. That changes no result (this code
// never reads the exception flags) and, unlike fast-math, keeps IEEE arithmetic.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#include "engine/GrainLayer.h"

#include "engine/DspMath.h"
#include "engine/SimdDispatch.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx
{

namespace
{
constexpr int kWindowChunk = 32;
constexpr int kMinGrainLength = 16;

// Bounds for the settings before they become lengths, steps and positions: the shifts are the ranges of "g_pitch",
// "g_tune" and "oct"; the size, density, pitch-bend factor and read step bounds lie beyond anything the parameters
// reach (the step keeps 32 of them, in 32.32 fixed point, far inside 64 bits).
constexpr float kMinSizeMs = 0.0f, kMaxSizeMs = 10000.0f;
constexpr float kMinDensity = 0.0f, kMaxDensity = 10000.0f;
constexpr float kMaxShiftSemitones = 24.0f;
constexpr int kMaxOctaves = 3;
constexpr double kMinBend = 1.0 / 16.0, kMaxBend = 16.0;
constexpr double kMaxRate = 16777216.0;

// How a stretch's window is formed; mixStretchOf is compiled once per kind, so its loop carries no test of the kind
// and keeps only the constants that kind needs in registers.
enum class WindowKind
{
    samples,   // precomputed samples
    linear,    // offset + slope j + the two angle-sum terms
    general    // the Hann / triangle blend across the grain's middle
};

// The SSE2 kernel (the reference; engine/GrainLayerAvx2.cpp has the AVX2 one). With SSE2 four samples go
// together: the positions relative to the first whole sample are 32.32 fixed-point numbers, stepped by an
// increment rounded to 2^-32 samples (a drift below 1e-8 samples over a stretch, far below what the float
// interpolation resolves), so the whole part is the high word and the fraction the low word of each lane; each
// pair of neighbours comes from one 8-byte load. Without SSE2 the same reads run in plain loops from the double
// positions.
template <WindowKind kind>
inline void mixStretchOf (const float* src, double q, double inc, const StretchWindow& window, int m, float* outL,
                          float* outR, float gainL, float gainR) noexcept
{
    int j = 0;
#if defined(__SSE2__)
    const int whole = (int) q;
    constexpr double kOne = 4294967296.0;   // 2^32
    const auto start = (long long) ((q - (double) whole) * kOne);
    const double scaledStep = inc * kOne;   // |inc| < length < 2^31 samples: fits the 64-bit product
    const auto step = (long long) (scaledStep + (scaledStep >= 0.0 ? 0.5 : -0.5));
    __m128i p01 = _mm_set_epi64x (start + step, start);
    __m128i p23 = _mm_set_epi64x (start + 3 * step, start + 2 * step);
    const __m128i step4 = _mm_set1_epi64x (4 * step);
    // Whole sample in the high word, fraction in the low one (an arithmetic shift keeps the sign of reversed
    // grains' steps).
    long long scalarPos = (long long) ((unsigned long long) (long long) whole << 32) + start;
    const __m128 fracScale = _mm_set1_ps (1.0f / 16777216.0f);   // 2^-24
    const __m128 gl = _mm_set1_ps (gainL), gr = _mm_set1_ps (gainR);
    const __m128i countBase = _mm_setr_epi32 (window.count0, window.count0 + 1, window.count0 + 2, window.count0 + 3);
    const __m128 invLength = _mm_set1_ps (window.invLength);
    const __m128 one = _mm_set1_ps (1.0f), half = _mm_set1_ps (0.5f), signMask = _mm_set1_ps (-0.0f);
    const __m128 c0 = _mm_set1_ps (window.c0), s0 = _mm_set1_ps (window.s0);
    const __m128 hannWeight = _mm_set1_ps (window.hannWeight), triWeight = _mm_set1_ps (window.triWeight);
    const __m128 offset = _mm_set1_ps (window.offset), slope = _mm_set1_ps (window.slope);
    const __m128 cosWeight = _mm_set1_ps (window.cosWeight), sinWeight = _mm_set1_ps (window.sinWeight);
    // The straight part of the linear window, offset + slope j, stepped by one addition per four samples.
    __m128 line = _mm_add_ps (offset, _mm_mul_ps (slope, _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f)));
    const __m128 lineStep = _mm_mul_ps (slope, _mm_set1_ps (4.0f));
    for (; j + 4 <= m; j += 4)
    {
        const __m128 lanes01 = _mm_castsi128_ps (p01);
        const __m128 lanes23 = _mm_castsi128_ps (p23);
        // Low words: the fractions in units of 2^-32.
        const __m128i lo = _mm_castps_si128 (_mm_shuffle_ps (lanes01, lanes23, _MM_SHUFFLE (2, 0, 2, 0)));
        const __m128 u = _mm_mul_ps (_mm_cvtepi32_ps (_mm_srli_epi32 (lo, 8)), fracScale);
        // The read indices come from the same fixed-point positions stepped in a general-purpose register:
        // integer additions and shifts there are cheaper than moving four lanes out of a vector register.
        const auto k0 = (ptrdiff_t) (scalarPos >> 32);
        const auto k1 = (ptrdiff_t) ((scalarPos + step) >> 32);
        const auto k2 = (ptrdiff_t) ((scalarPos + 2 * step) >> 32);
        const auto k3 = (ptrdiff_t) ((scalarPos + 3 * step) >> 32);
        scalarPos += 4 * step;
        const __m128 n0 = dsp::loadFloatPair (src + k0);
        const __m128 n1 = dsp::loadFloatPair (src + k1);
        const __m128 n2 = dsp::loadFloatPair (src + k2);
        const __m128 n3 = dsp::loadFloatPair (src + k3);
        const __m128 n01 = _mm_movelh_ps (n0, n1);   // a0 b0 a1 b1
        const __m128 n23 = _mm_movelh_ps (n2, n3);   // a2 b2 a3 b3
        const __m128 a = _mm_shuffle_ps (n01, n23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 b = _mm_shuffle_ps (n01, n23, _MM_SHUFFLE (3, 1, 3, 1));
        __m128 w;
        if constexpr (kind == WindowKind::samples)
        {
            w = _mm_loadu_ps (window.samples + j);
        }
        else if constexpr (kind == WindowKind::linear)
        {
            w = _mm_add_ps (line, _mm_add_ps (_mm_mul_ps (cosWeight, _mm_loadu_ps (window.stepCos + j)),
                                              _mm_mul_ps (sinWeight, _mm_loadu_ps (window.stepSin + j))));
            line = _mm_add_ps (line, lineStep);
        }
        else
        {
            const __m128 t = _mm_mul_ps (_mm_cvtepi32_ps (_mm_add_epi32 (countBase, _mm_set1_epi32 (j))), invLength);
            const __m128 tri = _mm_sub_ps (one, _mm_andnot_ps (signMask, _mm_sub_ps (_mm_add_ps (t, t), one)));
            const __m128 rot = _mm_sub_ps (_mm_mul_ps (c0, _mm_loadu_ps (window.stepCos + j)),
                                           _mm_mul_ps (s0, _mm_loadu_ps (window.stepSin + j)));
            const __m128 hann = _mm_sub_ps (half, _mm_mul_ps (half, rot));
            w = _mm_add_ps (_mm_mul_ps (hann, hannWeight), _mm_mul_ps (tri, triWeight));
        }
        const __m128 v = _mm_mul_ps (_mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), u)), w);
        _mm_storeu_ps (outL + j, _mm_add_ps (_mm_loadu_ps (outL + j), _mm_mul_ps (gl, v)));
        _mm_storeu_ps (outR + j, _mm_add_ps (_mm_loadu_ps (outR + j), _mm_mul_ps (gr, v)));
        p01 = _mm_add_epi64 (p01, step4);
        p23 = _mm_add_epi64 (p23, step4);
    }
#endif
    for (; j < m; ++j)
    {
        const double qj = q + inc * (double) j;
        const int k = (int) qj;
        const float u = (float) (qj - (double) k);
        const float a = src[k];
        const float v = (a + (src[k + 1] - a) * u) * window.at (j);
        outL[j] += gainL * v;
        outR[j] += gainR * v;
    }
}

double fractionalPart (double x) noexcept
{
    return x - std::floor (x);
}

} // namespace

namespace simd::sse2
{
void mixGrainStretch (const GrainStretch& a) noexcept
{
    const StretchWindow& window = a.window;
    if (window.samples != nullptr)
        mixStretchOf<WindowKind::samples> (a.src, a.q, a.inc, window, a.m, a.outL, a.outR, a.gainL, a.gainR);
    else if (window.linear)
        mixStretchOf<WindowKind::linear> (a.src, a.q, a.inc, window, a.m, a.outL, a.outR, a.gainL, a.gainR);
    else
        mixStretchOf<WindowKind::general> (a.src, a.q, a.inc, window, a.m, a.outL, a.outR, a.gainL, a.gainR);
}

void mixGrainBatch (const GrainStretch* stretches, int count, float* left, float* right) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const GrainStretch& a = stretches[i];
        if (a.window.linear)
            mixStretchOf<WindowKind::linear> (a.src, a.q, a.inc, a.window, kStretchBatchLength, left, right, a.gainL, a.gainR);
        else
            mixStretchOf<WindowKind::general> (a.src, a.q, a.inc, a.window, kStretchBatchLength, left, right, a.gainL, a.gainR);
    }
}
void mixSteadyGrains (SteadyGrains& batch, float* left, float* right) noexcept
{
    batch.outsideCount = 0;
    for (int i = 0; i < batch.count; ++i)
    {
        Grain& grain = *batch.grains[i];
        if (! steadyReadsInside (grain, batch.length))
        {
            batch.outside[batch.outsideCount++] = &grain;
            continue;
        }
        const GrainStretch a = steadyStretch (grain, batch);
        if (a.window.linear)
            mixStretchOf<WindowKind::linear> (a.src, a.q, a.inc, a.window, kStretchBatchLength, left, right, a.gainL, a.gainR);
        else
            mixStretchOf<WindowKind::general> (a.src, a.q, a.inc, a.window, kStretchBatchLength, left, right, a.gainL, a.gainR);
        advanceSteadyGrain (grain, batch);
    }
}
} // namespace simd::sse2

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

float GrainLayer::setup (const Settings& settings, const GrainSource* source, int numSamples) noexcept
{
    // Every setting is brought inside its parameter's range first: the read positions, steps and lengths below
    // become integers and indices, which no value a parameter or modulation holds may push out of bounds.
    using dsp::clampSetting;
    Settings s = settings;
    s.start = clampSetting (s.start, 0.0f, 1.0f);
    s.sizeMs = clampSetting (s.sizeMs, kMinSizeMs, kMaxSizeMs);
    s.density = clampSetting (s.density, kMinDensity, kMaxDensity);
    s.spray = clampSetting (s.spray, 0.0f, 1.0f);
    s.pitch = clampSetting (s.pitch, -kMaxShiftSemitones, kMaxShiftSemitones);
    s.shape = clampSetting (s.shape, 0.0f, 1.0f);
    s.width = clampSetting (s.width, 0.0f, 1.0f);
    s.reverse = clampSetting (s.reverse, 0.0f, 1.0f);
    s.tune = clampSetting (s.tune, -kMaxShiftSemitones, kMaxShiftSemitones);
    s.fineCents = clampSetting (s.fineCents, -100.0f, 100.0f);
    s.pan = clampSetting (s.pan, -1.0f, 1.0f);
    s.scan = clampSetting (s.scan, 0.0f, 1.0f);
    s.note = std::clamp (s.note, 0, 127);
    s.octave = std::clamp (s.octave, -kMaxOctaves, kMaxOctaves);
    s.bend = clampSetting (s.bend, kMinBend, kMaxBend);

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
    // The pitch power follows the key and plain parameters; it is recomputed only when they change.
    if (semitones != cachedSemitones)
    {
        cachedSemitones = semitones;
        pitchFactor = std::exp2 (semitones / 12.0);
    }
    rate = pitchFactor * s.bend * sourceRate / sampleRate;
    if (! (rate > 0.0 && rate <= kMaxRate))
        rate = std::isfinite (rate) && rate > kMaxRate ? kMaxRate : 1.0;

    grainGain = 0.9f / std::sqrt (std::max (1.0f, s.density * s.sizeMs * 0.001f));

    const size_t length = (source != nullptr && source->samples != nullptr) ? source->samples->size() : 0;
    if (length > 0)
        scanPos = fractionalPart (scanPos + (double) numSamples * (double) s.scan * sourceRate / sampleRate
                                                / (double) length);

    // start and scanPos lie in 0..1, so one subtraction is the fmod (and exact); fmod covers anything else.
    const double shown = (double) start + scanPos;
    return (float) (shown >= 0.0 && shown < 2.0 ? (shown >= 1.0 ? shown - 1.0 : shown) : std::fmod (shown, 1.0));
}

int GrainLayer::getActiveGrainCount() const noexcept
{
    int n = 0;
    for (const auto& g : grains)
        n += g.active ? 1 : 0;
    return n;
}

void GrainLayer::renderGrain (Grain& grain, const float* src, int srcLength, float* left, float* right,
                              int from, int to, bool batchWhole) noexcept
{
    // Window blend weights: shape 0..0.5 morphs Hann -> triangle, 0.5..1 triangle -> fades.
    const float wHann = shape < 0.5f ? 1.0f - 2.0f * shape : 0.0f;
    const float wTri = shape < 0.5f ? 2.0f * shape : 1.0f - 2.0f * (shape - 0.5f);
    const float wFade = shape < 0.5f ? 0.0f : 2.0f * (shape - 0.5f);

    const float c = std::clamp (grain.pan, -1.0f, 1.0f) * 0.8f;
    const float gainL = (1.0f - c) * grain.gain;
    const float gainR = (1.0f + c) * grain.gain;
    grain.gainL = gainL;
    grain.gainR = gainR;
    grain.fixedStep = fixedPointStep (grain.increment);

    const double length = (double) srcLength;
    const double inc = grain.increment;
    const bool smallStep = std::abs (inc) < length;
    const float invLength = 1.0f / (float) grain.length;
    double q = wrapPosition (grain.position, length);

    const auto mixGrainStretch = simd::kernels().mixGrainStretch;
    alignas (16) float window[kWindowChunk];
    for (int s = from; s < to; s += kWindowChunk)
    {
        const int m = std::min (kWindowChunk, to - s);
        const int count0 = grain.count + (s - from);

        // A whole sub-block of a grain whose window comes from the angle-sum tables is written straight into the
        // next batch entry (taken only when the stretch also reads inside the source); filling the entry in place
        // rather than copying a finished one keeps the stores and the kernel's loads apart.
        const bool batchable = batchWhole && s == 0 && m == kStretchBatchLength && wFade == 0.0f
                               && grain.length == stepLength;
        GrainStretch& stretch = stretchBatch.entries[(size_t) (batchable ? stretchBatch.count : kMaxGrains)];
        StretchWindow& stretchWindow = stretch.window;
        stretchWindow.linear = false;

        // Only the two windows the shape blends are computed: Hann and triangle below shape 0.5, triangle and
        // fades from 0.5 up.
        stretchWindow.samples = window;
        if (wFade == 0.0f && grain.length == stepLength)
        {
            // cos 2 pi (t0 + j / L) by the angle sum from the stretch's first angle and the per-sample step
            // tables of this grain length: two polynomials per stretch instead of one per sample.
            // After a whole stretch the angle comes from the previous one by the rotation over 32 samples (in
            // double: its rounding stays far below float resolution over the longest grain).
            if (grain.windowCount != count0)
            {
                const float t0 = (float) count0 * invLength;
                grain.windowCos = (double) dsp::cos2pi01 (t0);
                grain.windowSin = (double) dsp::sin2pi01 (t0);
            }
            stretchWindow.samples = nullptr;
            stretchWindow.stepCos = stepCos.data();
            stretchWindow.stepSin = stepSin.data();
            stretchWindow.c0 = (float) grain.windowCos;
            stretchWindow.s0 = (float) grain.windowSin;
            if (m == kWindowChunk)
            {
                const double cosNow = grain.windowCos, sinNow = grain.windowSin;
                grain.windowCos = cosNow * chunkCos - sinNow * chunkSin;
                grain.windowSin = sinNow * chunkCos + cosNow * chunkSin;
                grain.windowCount = count0 + m;
            }
            else
            {
                grain.windowCount = -1;
            }
            stretchWindow.hannWeight = wHann;
            stretchWindow.triWeight = wTri;
            stretchWindow.invLength = invLength;
            stretchWindow.count0 = count0;
            stretchWindow.makeLinear (m);
        }
        else if (wFade == 0.0f)
        {
            grain.windowCount = -1;
            for (int j = 0; j < m; ++j)
            {
                const float t = (float) (count0 + j) * invLength;
                const float hann = 0.5f - 0.5f * dsp::cos2pi01 (t);
                const float tri = 1.0f - std::abs (2.0f * t - 1.0f);
                window[j] = hann * wHann + tri * wTri;
            }
        }
        else
        {
            grain.windowCount = -1;
            for (int j = 0; j < m; ++j)
            {
                const float t = (float) (count0 + j) * invLength;
                const float tri = 1.0f - std::abs (2.0f * t - 1.0f);
                const float edge = std::min (t, 1.0f - t);
                const float fadeCos = dsp::cos2pi01 (std::min (5.0f * edge, 1.0f));
                const float fade = edge < 0.1f ? 0.5f - 0.5f * fadeCos : 1.0f;
                window[j] = tri * wTri + fade * wFade;
            }
        }

        // The margin keeps the fixed-point positions of the mixing kernels (within 1e-8 of the double ones) inside too.
        const double last = q + inc * (double) (m - 1);
        if (std::min (q, last) >= kReadMargin && std::max (q, last) < length - 1.0 - kReadMargin)
        {
            // The whole stretch reads inside the source without wrapping: the read positions are independent.
            stretch.src = src;
            stretch.q = q;
            stretch.inc = inc;
            stretch.m = m;
            stretch.outL = left + s;
            stretch.outR = right + s;
            stretch.gainL = gainL;
            stretch.gainR = gainR;
            stretch.wideReads = batchable && std::abs (inc) < kWideReadStep
                                && std::max (q, last) + kWideReadMargin < length;
            if (batchable)
                ++stretchBatch.count;
            else
                mixGrainStretch (stretch);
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
                const float v = (a + (src[k1] - a) * u) * stretchWindow.at (j);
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

    const double meanInterval = sampleRate / std::max (density, 1.0f);

    if (stepLength != grainLength)
    {
        stepLength = grainLength;
        const float delta = 1.0f / (float) grainLength;
        for (int j = 0; j < kWindowChunk; ++j)
        {
            const float t = std::min ((float) j * delta, 0.999999f);
            stepCos[(size_t) j] = dsp::cos2pi01 (t);
            stepSin[(size_t) j] = dsp::sin2pi01 (t);
        }
        const double chunkAngle = 2.0 * juce::MathConstants<double>::pi * (double) kWindowChunk / (double) grainLength;
        chunkCos = std::cos (chunkAngle);
        chunkSin = std::sin (chunkAngle);
    }

    // Grains playing the whole sub-block go to one batched call; the rest mix as they render. A grain in its
    // steady state (the whole sub-block, its window angle carried from the last one, reading inside the source)
    // is only collected here for the kernel, which sets it up with the sub-block's shape weights; the others
    // take renderGrain.
    stretchBatch.count = 0;
    const bool wholeSubBlock = numSamples == kStretchBatchLength;
    const float wFade = shape < 0.5f ? 0.0f : 2.0f * (shape - 0.5f);
    const bool steadyShape = wholeSubBlock && wFade == 0.0f;
    SteadyGrains& steady = steadyGrains;
    steady.count = 0;
    steady.src = src;
    steady.length = length;
    steady.stepCos = stepCos.data();
    steady.stepSin = stepSin.data();
    steady.chunkCos = chunkCos;
    steady.chunkSin = chunkSin;
    steady.hannWeight = shape < 0.5f ? 1.0f - 2.0f * shape : 0.0f;
    steady.triWeight = shape < 0.5f ? 2.0f * shape : 1.0f - 2.0f * (shape - 0.5f);
    steady.invLength = 1.0f / (float) stepLength;
    // A candidate's reads are checked by the kernel, which hands back the ones outside the source's margins.
    const auto collect = [&] (Grain& g, int from, int to)
    {
        if (steadyShape && from == 0 && to == kStretchBatchLength && g.windowCount == g.count && g.length == stepLength)
            steady.grains[steady.count++] = &g;
        else
            renderGrain (g, src, srcLength, left, right, from, to, wholeSubBlock);
    };

    // No trigger in this sub-block: one subtraction instead of one per sample (above 1 every step of the
    // per-sample countdown is exact, so the result is the same number), and one walk over the slots.
    if (grainCountdown > (double) numSamples + 1.0)
    {
        grainCountdown -= (double) numSamples;
        for (auto& g : grains)
        {
            if (! g.active)
                continue;
            const int remaining = g.length - g.count;
            if (remaining <= 0)
                g.active = false;
            else
                collect (g, 0, std::min (numSamples, remaining));
        }
    }
    else
    {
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
            g.windowCount = -1;

            segmentStart[(size_t) slot] = j;
            freeFrom[(size_t) slot] = j + grainLength;
        }

        for (int i = 0; i < kMaxGrains; ++i)
        {
            auto& g = grains[(size_t) i];
            if (g.active)
                collect (g, segmentStart[(size_t) i], std::min (numSamples, freeFrom[(size_t) i]));
        }
    }

    const auto& kernels = simd::kernels();
    if (steady.count > 0)
    {
        kernels.mixSteadyGrains (steady, left, right);
        for (int i = 0; i < steady.outsideCount; ++i)
            renderGrain (*steady.outside[i], src, srcLength, left, right, 0, kStretchBatchLength, true);
    }
    if (stretchBatch.count > 0)
        kernels.mixGrainBatch (stretchBatch.entries.data(), stretchBatch.count, left, right);
}

} // namespace vx
