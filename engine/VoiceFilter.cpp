// The drive pass below clamps with comparisons; GCC turns those into vector blends only when it may assume that
// floating-point exceptions are not inspected. That changes no result (this code never reads the exception flags)
// and, unlike fast-math, keeps IEEE arithmetic.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#include "engine/VoiceFilter.h"

#include "engine/DspMath.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx
{

namespace
{
constexpr double kPi = 3.141592653589793;

// Vowel formants A, E, I, O in Hz.
constexpr float kFormant1[] = { 800.0f, 400.0f, 300.0f, 450.0f };
constexpr float kFormant2[] = { 1150.0f, 1600.0f, 2300.0f, 800.0f };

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

StageCoefficients stageFor (float g, float k) noexcept
{
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1;
    return { a1, a2, g * a2 };
}

float prewarp (double hz, double sampleRate) noexcept
{
    return (float) std::tan (kPi * hz / sampleRate);
}

int combLengthFor (double sampleRate) noexcept
{
    return (int) std::floor (sampleRate / 20.0) + 4;
}

// One trapezoidal SVF stage; returns the low-pass and writes the band-pass.
inline float svfStage (float v, float& m1, float& m2, float a1, float a2, float a3, float& band) noexcept
{
    const float t = v - m2;
    const float b = a1 * m1 + a2 * t;
    const float l = m2 + a2 * m1 + a3 * t;
    m1 = 2.0f * b - m1;
    m2 = 2.0f * l - m2;
    band = b;
    return l;
}
} // namespace

VoiceFilter::Coefficients VoiceFilter::design (int type, float cutoffHz, float resonance, float drive,
                                               int note, float keyTrack, double rate) noexcept
{
    Coefficients c;
    c.type = (type >= lowPass24 && type <= comb) ? type : formant;

    float cutoff = cutoffHz;
    if (keyTrack != 0.0f)
        cutoff *= std::exp2 ((float) (note - 60) * keyTrack / 12.0f);

    const float upper = 0.45f * (float) rate;
    const float fc = cutoff < 20.0f ? 20.0f : std::min (upper, cutoff);

    c.driven = drive > 0.001f;
    if (c.driven)
    {
        c.driveK = 6.0f * drive + 1.0f;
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
        c.combFeedback = 0.78f * resonance + 0.2f;
    }
    else if (c.type == formant)
    {
        const float q = std::clamp (std::log2 (fc / 20.0f) / 10.0f, 0.0f, 1.0f) * 3.0f;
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
        c.formantGain = kf * 2.0f;
    }

    return c;
}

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
    if (coeffs.combDelay > maxDelay)
        coeffs.combDelay = std::max (2.0f, maxDelay);
}

float VoiceFilter::processComb (float x) noexcept
{
    const int length = (int) delay.size();
    if (length < 4)
        return x;   // not prepared: no line to recirculate through

    float p = (float) writeIndex - coeffs.combDelay;
    if (p < 0.0f)
        p += (float) length;

    int i0 = (int) p;
    const float frac = p - (float) i0;
    // A read position a hair below zero wraps to exactly the length in float; that is position 0.
    if (i0 >= length)
        i0 -= length;
    const int i1 = i0 + 1 < length ? i0 + 1 : 0;

    const float d = delay[(size_t) i0] + (delay[(size_t) i1] - delay[(size_t) i0]) * frac;
    damping += (d - damping) * 0.6f;
    const float y = x + coeffs.combFeedback * damping;
    delay[(size_t) writeIndex] = std::clamp (y, -4.0f, 4.0f);
    writeIndex = writeIndex + 1 < length ? writeIndex + 1 : 0;
    return y * 0.6f;
}

namespace
{
inline float applyDrive (float x, const VoiceFilter::Coefficients& c) noexcept
{
    return c.driven ? dsp::fastTanh (c.driveK * x) * c.driveGain : x;
}

// One sample of a state-variable type (every type but the comb) on the memories st (the six `state` slots).
template <int filterType>
inline float svfTick (float x, const VoiceFilter::Coefficients& c, float* st) noexcept
{
    float band = 0.0f;
    if constexpr (filterType == lowPass24)
    {
        const float low1 = svfStage (x, st[0], st[1], c.c1, c.c2, c.c3, band);
        return svfStage (low1, st[2], st[3], c.a1, c.a2, c.a3, band);
    }
    else if constexpr (filterType == lowPass12)
    {
        return svfStage (x, st[0], st[1], c.a1, c.a2, c.a3, band);
    }
    else if constexpr (filterType == highPass)
    {
        const float low = svfStage (x, st[0], st[1], c.a1, c.a2, c.a3, band);
        return x - c.k * band - low;
    }
    else if constexpr (filterType == bandPass)
    {
        svfStage (x, st[0], st[1], c.a1, c.a2, c.a3, band);
        return band * (0.5f * c.k + 0.5f);
    }
    else if constexpr (filterType == notch)
    {
        svfStage (x, st[0], st[1], c.a1, c.a2, c.a3, band);
        return x - c.k * band;
    }
    else
    {
        float band2 = 0.0f;
        svfStage (x, st[0], st[1], c.f1a1, c.f1a2, c.f1a3, band);
        svfStage (x, st[4], st[5], c.f2a1, c.f2a2, c.f2a3, band2);
        return (band2 * 0.7f + band) * c.formantGain;
    }
}
} // namespace

namespace
{
// The drive stage over a whole stretch, ahead of the recursive loop: it depends only on the input, so it runs as
// its own loop, which the compiler vectorises.
inline void driveStretch (float* x, int n, const VoiceFilter::Coefficients& c) noexcept
{
    if (! c.driven)
        return;
    const float k = c.driveK, gain = c.driveGain;
    for (int i = 0; i < n; ++i)
        x[i] = dsp::fastTanh (k * x[i]) * gain;
}
} // namespace

template <int filterType>
void VoiceFilter::processBlock (float* samples, int numSamples) noexcept
{
    // Local copies: the compiler cannot keep members in registers while writing through a float pointer that
    // might alias them.
    const Coefficients c = coeffs;
    driveStretch (samples, numSamples, c);
    if constexpr (filterType == comb)
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = processComb (samples[i]);
    }
    else
    {
        float st[6];
        std::copy (state.begin(), state.end(), st);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = svfTick<filterType> (samples[i], c, st);
        std::copy (st, st + 6, state.begin());
    }
}

#if defined(__SSE2__)
namespace
{
// The pair path keeps the left filter in lane 0 and the right one in lane 1 of each SSE register (lanes 2 and 3
// run on zeros). Every lane performs exactly the float operations, in the same order, of svfStage / svfTick, so
// each channel's result is bit for bit that of its own process() call.
struct StageLanes
{
    __m128 a1, a2, a3;
};

inline __m128 lanes (float left, float right) noexcept { return _mm_setr_ps (left, right, 0.0f, 0.0f); }

inline __m128 svfStageLanes (__m128 v, __m128& m1, __m128& m2, const StageLanes& c, __m128& band) noexcept
{
    const __m128 two = _mm_set1_ps (2.0f);
    const __m128 t = _mm_sub_ps (v, m2);
    const __m128 b = _mm_add_ps (_mm_mul_ps (c.a1, m1), _mm_mul_ps (c.a2, t));
    const __m128 l = _mm_add_ps (_mm_add_ps (m2, _mm_mul_ps (c.a2, m1)), _mm_mul_ps (c.a3, t));
    m1 = _mm_sub_ps (_mm_mul_ps (two, b), m1);
    m2 = _mm_sub_ps (_mm_mul_ps (two, l), m2);
    band = b;
    return l;
}
} // namespace
#endif

template <int filterType>
void VoiceFilter::processPairBlock (VoiceFilter& left, VoiceFilter& right, float* l, float* r, int n) noexcept
{
    // Both channels in one loop: each channel's recursion is a chain of dependent multiply-adds, and running two
    // independent chains side by side (in two SIMD lanes where SSE2 is there) lets the processor overlap them.
    // Every channel computes exactly the operations of its own process() call.
    if (n <= 0)
        return;   // the skewed cascade below assumes at least one sample
    const Coefficients cl = left.coeffs;
    const Coefficients cr = right.coeffs;
    driveStretch (l, n, cl);
    driveStretch (r, n, cr);
#if defined(__SSE2__)
    auto& sl = left.state;
    auto& sr = right.state;
    __m128 m[6];
    for (size_t k = 0; k < 6; ++k)
        m[k] = lanes (sl[k], sr[k]);
    const StageLanes main { lanes (cl.a1, cr.a1), lanes (cl.a2, cr.a2), lanes (cl.a3, cr.a3) };
    const StageLanes first { lanes (cl.c1, cr.c1), lanes (cl.c2, cr.c2), lanes (cl.c3, cr.c3) };
    const StageLanes band1 { lanes (cl.f1a1, cr.f1a1), lanes (cl.f1a2, cr.f1a2), lanes (cl.f1a3, cr.f1a3) };
    const StageLanes band2 { lanes (cl.f2a1, cr.f2a1), lanes (cl.f2a2, cr.f2a2), lanes (cl.f2a3, cr.f2a3) };
    const __m128 k = lanes (cl.k, cr.k);
    const __m128 bandGain = lanes (0.5f * cl.k + 0.5f, 0.5f * cr.k + 0.5f);
    const __m128 formantGain = lanes (cl.formantGain, cr.formantGain);
    const __m128 point7 = _mm_set1_ps (0.7f);
    if constexpr (filterType == lowPass24)
    {
        // The cascade's two stages share one register as well, skewed by a sample: lanes 0-1 run the first
        // stage of both channels on sample i while lanes 2-3 run the second stage on the first stage's output
        // of sample i - 1. One step of four lanes then does the work of four scalar stages. The first step
        // updates only the first stage and one extra step at the end only the second, so both stages see
        // exactly the samples, and the memories end exactly as in the sample-by-sample order.
        __m128 m1 = _mm_setr_ps (sl[0], sr[0], sl[2], sr[2]);
        __m128 m2 = _mm_setr_ps (sl[1], sr[1], sl[3], sr[3]);
        const StageLanes both { _mm_setr_ps (cl.c1, cr.c1, cl.a1, cr.a1), _mm_setr_ps (cl.c2, cr.c2, cl.a2, cr.a2),
                                _mm_setr_ps (cl.c3, cr.c3, cl.a3, cr.a3) };
        const __m128 firstLanes = _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, 0, 0));
        __m128 low = _mm_setzero_ps();   // lanes 0-1: the first stage's output of the previous step
        for (int i = 0; i <= n; ++i)
        {
            const __m128 x = i < n ? _mm_unpacklo_ps (_mm_load_ss (l + i), _mm_load_ss (r + i)) : _mm_setzero_ps();
            const __m128 v = _mm_movelh_ps (x, low);   // x_L, x_R, low1_L (i - 1), low1_R (i - 1)
            __m128 n1 = m1, n2 = m2, band;
            const __m128 out = svfStageLanes (v, n1, n2, both, band);
            if (i == 0)
            {
                // Only the first stage has a sample yet.
                m1 = _mm_or_ps (_mm_and_ps (firstLanes, n1), _mm_andnot_ps (firstLanes, m1));
                m2 = _mm_or_ps (_mm_and_ps (firstLanes, n2), _mm_andnot_ps (firstLanes, m2));
            }
            else if (i == n)
            {
                // Only the second stage has a sample left.
                m1 = _mm_or_ps (_mm_andnot_ps (firstLanes, n1), _mm_and_ps (firstLanes, m1));
                m2 = _mm_or_ps (_mm_andnot_ps (firstLanes, n2), _mm_and_ps (firstLanes, m2));
            }
            else
            {
                m1 = n1;
                m2 = n2;
            }
            if (i > 0)
            {
                _mm_store_ss (l + i - 1, _mm_movehl_ps (out, out));
                _mm_store_ss (r + i - 1, _mm_shuffle_ps (out, out, _MM_SHUFFLE (3, 3, 3, 3)));
            }
            low = out;
        }
        alignas (16) float a[4], b[4];
        _mm_store_ps (a, m1);
        _mm_store_ps (b, m2);
        sl[0] = a[0]; sr[0] = a[1]; sl[2] = a[2]; sr[2] = a[3];
        sl[1] = b[0]; sr[1] = b[1]; sl[3] = b[2]; sr[3] = b[3];
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const __m128 x = _mm_unpacklo_ps (_mm_load_ss (l + i), _mm_load_ss (r + i));
        __m128 band, y;
        if constexpr (filterType == lowPass24)
        {
            const __m128 low1 = svfStageLanes (x, m[0], m[1], first, band);
            y = svfStageLanes (low1, m[2], m[3], main, band);
        }
        else if constexpr (filterType == lowPass12)
        {
            y = svfStageLanes (x, m[0], m[1], main, band);
        }
        else if constexpr (filterType == highPass)
        {
            const __m128 low = svfStageLanes (x, m[0], m[1], main, band);
            y = _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (k, band)), low);
        }
        else if constexpr (filterType == bandPass)
        {
            svfStageLanes (x, m[0], m[1], main, band);
            y = _mm_mul_ps (band, bandGain);
        }
        else if constexpr (filterType == notch)
        {
            svfStageLanes (x, m[0], m[1], main, band);
            y = _mm_sub_ps (x, _mm_mul_ps (k, band));
        }
        else
        {
            __m128 secondBand;
            svfStageLanes (x, m[0], m[1], band1, band);
            svfStageLanes (x, m[4], m[5], band2, secondBand);
            y = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (secondBand, point7), band), formantGain);
        }
        _mm_store_ss (l + i, y);
        _mm_store_ss (r + i, _mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
    }
    for (size_t s = 0; s < 6; ++s)
    {
        alignas (16) float v[4];
        _mm_store_ps (v, m[s]);
        sl[s] = v[0];
        sr[s] = v[1];
    }
#else
    float sl[6], sr[6];
    std::copy (left.state.begin(), left.state.end(), sl);
    std::copy (right.state.begin(), right.state.end(), sr);
    for (int i = 0; i < n; ++i)
    {
        l[i] = svfTick<filterType> (l[i], cl, sl);
        r[i] = svfTick<filterType> (r[i], cr, sr);
    }
    std::copy (sl, sl + 6, left.state.begin());
    std::copy (sr, sr + 6, right.state.begin());
#endif
}

void VoiceFilter::processPair (VoiceFilter& left, VoiceFilter& right, float* l, float* r, int n) noexcept
{
    const int type = left.coeffs.type;
    if (type != right.coeffs.type || type == comb)
    {
        left.process (l, n);
        right.process (r, n);
        return;
    }
    switch (type)
    {
        case lowPass24: processPairBlock<lowPass24> (left, right, l, r, n); break;
        case lowPass12: processPairBlock<lowPass12> (left, right, l, r, n); break;
        case highPass:  processPairBlock<highPass> (left, right, l, r, n); break;
        case bandPass:  processPairBlock<bandPass> (left, right, l, r, n); break;
        case notch:     processPairBlock<notch> (left, right, l, r, n); break;
        default:        processPairBlock<formant> (left, right, l, r, n); break;
    }
}

float VoiceFilter::processSample (float x) noexcept
{
    x = applyDrive (x, coeffs);
    switch (coeffs.type)
    {
        case lowPass24: return svfTick<lowPass24> (x, coeffs, state.data());
        case lowPass12: return svfTick<lowPass12> (x, coeffs, state.data());
        case highPass:  return svfTick<highPass> (x, coeffs, state.data());
        case bandPass:  return svfTick<bandPass> (x, coeffs, state.data());
        case notch:     return svfTick<notch> (x, coeffs, state.data());
        case comb:      return processComb (x);
        default:        return svfTick<formant> (x, coeffs, state.data());
    }
}

void VoiceFilter::process (float* samples, int numSamples) noexcept
{
    switch (coeffs.type)
    {
        case lowPass24: processBlock<lowPass24> (samples, numSamples); break;
        case lowPass12: processBlock<lowPass12> (samples, numSamples); break;
        case highPass:  processBlock<highPass> (samples, numSamples); break;
        case bandPass:  processBlock<bandPass> (samples, numSamples); break;
        case notch:     processBlock<notch> (samples, numSamples); break;
        case comb:      processBlock<comb> (samples, numSamples); break;
        default:        processBlock<formant> (samples, numSamples); break;
    }
}

} // namespace vx
