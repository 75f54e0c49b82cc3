// The per-sample loops of vx::VoiceFilter (process, processPair), compiled once per instruction set: included by
// engine/VoiceFilter.cpp (SSE2) and engine/VoiceFilterAvx2.cpp (AVX2 with FMA) with VX_FILTER_KERNEL_NS naming
// the namespace of that copy. Its helpers live in an anonymous namespace, so each unit keeps its own; the inline
// functions of the headers it calls are always inlined (see engine/SimdDispatch.h).
//
// Both units compile with floating-point contraction off and spell every fused multiply-add out through madd():
// a plain multiply and add for SSE2, one fused operation for AVX2 with FMA. The recursions of the state-variable
// stages and of the comb loop are chains of dependent multiply-adds, so fusing them shortens the chain that
// bounds the loop; spelling them out makes the block path and the pair path of one copy perform exactly the same
// operations (bit for bit equal), which compiler-chosen contraction would not promise.

#include "engine/DspMath.h"
#include "engine/SimdDispatch.h"
#include "engine/VoiceFilter.h"

#include <algorithm>

#include <emmintrin.h>
#if defined(__FMA__)
#include <immintrin.h>
#endif

namespace vx::simd::VX_FILTER_KERNEL_NS
{

namespace
{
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

using Coefficients = VoiceFilter::Coefficients;

[[gnu::always_inline]] inline float madd (float a, float b, float c) noexcept
{
#if defined(__FMA__)
    return __builtin_fmaf (a, b, c);
#else
    return a * b + c;
#endif
}

[[gnu::always_inline]] inline __m128 madd (__m128 a, __m128 b, __m128 c) noexcept
{
#if defined(__FMA__)
    return _mm_fmadd_ps (a, b, c);
#else
    return _mm_add_ps (_mm_mul_ps (a, b), c);
#endif
}

// One trapezoidal SVF stage; returns the low-pass and writes the band-pass. 2 b - m1 is one rounding either way
// (doubling is exact), so its fused form changes nothing.
[[gnu::always_inline]] inline float svfStage (float v, float& m1, float& m2, float a1, float a2, float a3,
                                              float& band) noexcept
{
    const float t = v - m2;
    const float b = madd (a1, m1, a2 * t);
    const float l = madd (a3, t, madd (a2, m1, m2));
    m1 = madd (2.0f, b, -m1);
    m2 = madd (2.0f, l, -m2);
    band = b;
    return l;
}

// One sample of a state-variable type (every type but the comb) on the memories st (the six `state` slots).
template <int filterType>
[[gnu::always_inline]] inline float svfTick (float x, const Coefficients& c, float* st) noexcept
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
        return madd (band2, 0.7f, band) * c.formantGain;
    }
}

// The drive stage over a whole stretch, ahead of the recursive loop: it depends only on the input, so it runs as
// its own loop, which the compiler vectorises.
[[gnu::always_inline]] inline void driveStretch (float* x, int n, const Coefficients& c) noexcept
{
    if (! c.driven)
        return;
    const float k = c.driveK, gain = c.driveGain;
    for (int i = 0; i < n; ++i)
        x[i] = dsp::fastTanh (k * x[i]) * gain;
}

// Where the comb reads at write position w: the line index of the newer neighbour, its partner and the fraction.
struct CombRead
{
    int i0, i1;
    float frac;
};

[[gnu::always_inline]] inline CombRead combReadAt (int w, float delaySamples, int length) noexcept
{
    float p = (float) w - delaySamples;
    if (p < 0.0f)
        p += (float) length;
    int i0 = (int) p;
    const float frac = p - (float) i0;
    // A read position a hair below zero wraps to exactly the length in float; that is position 0.
    if (i0 >= length)
        i0 -= length;
    return { i0, i0 + 1 < length ? i0 + 1 : 0, frac };
}

// One comb sample at a read already located: the interpolated read, the loop's low-pass, the feedback, the
// clamped write. Returns the output.
[[gnu::always_inline]] inline float combTick (float x, const CombRead& r, float* line, int w, float& damping,
                                              float feedback) noexcept
{
    const float a = line[r.i0];
    const float d = madd (line[r.i1] - a, r.frac, a);
    damping = madd (d - damping, 0.6f, damping);
    const float y = madd (feedback, damping, x);
    line[w] = std::clamp (y, -4.0f, 4.0f);
    return y * 0.6f;
}

template <int filterType>
void blockOf (const VoiceFilterChannel& ch, float* samples, int n) noexcept
{
    // Local copies: the compiler cannot keep members in registers while writing through a float pointer that
    // might alias them.
    const Coefficients c = *ch.coefficients;
    driveStretch (samples, n, c);
    if constexpr (filterType == comb)
    {
        const int length = ch.lineLength;
        if (length < 4)
            return;   // not prepared: no line to recirculate through
        int w = *ch.writeIndex;
        float damping = *ch.damping;
        for (int i = 0; i < n; ++i)
        {
            samples[i] = combTick (samples[i], combReadAt (w, c.combDelay, length), ch.line, w, damping,
                                   c.combFeedback);
            w = w + 1 < length ? w + 1 : 0;
        }
        *ch.writeIndex = w;
        *ch.damping = damping;
    }
    else
    {
        float st[6];
        std::copy (ch.state, ch.state + 6, st);
        for (int i = 0; i < n; ++i)
            samples[i] = svfTick<filterType> (samples[i], c, st);
        std::copy (st, st + 6, ch.state);
    }
}

// The pair path keeps the left filter in lane 0 and the right one in lane 1 of each SSE register (lanes 2 and 3
// run on zeros). Every lane performs exactly the float operations, in the same order, of svfStage / svfTick, so
// each channel's result is bit for bit that of its own block call.
struct StageLanes
{
    __m128 a1, a2, a3;
};

[[gnu::always_inline]] inline __m128 lanes (float left, float right) noexcept
{
    return _mm_setr_ps (left, right, 0.0f, 0.0f);
}

[[gnu::always_inline]] inline __m128 svfStageLanes (__m128 v, __m128& m1, __m128& m2, const StageLanes& c,
                                                    __m128& band) noexcept
{
    const __m128 two = _mm_set1_ps (2.0f);
    const __m128 t = _mm_sub_ps (v, m2);
    const __m128 b = madd (c.a1, m1, _mm_mul_ps (c.a2, t));
    const __m128 l = madd (c.a3, t, madd (c.a2, m1, m2));
    const __m128 negM1 = _mm_xor_ps (m1, _mm_set1_ps (-0.0f));
    const __m128 negM2 = _mm_xor_ps (m2, _mm_set1_ps (-0.0f));
    m1 = madd (two, b, negM1);
    m2 = madd (two, l, negM2);
    band = b;
    return l;
}

template <int filterType>
void pairOf (const VoiceFilterChannel& left, const VoiceFilterChannel& right, float* l, float* r, int n) noexcept
{
    // Both channels in one loop: each channel's recursion is a chain of dependent multiply-adds, and running two
    // independent chains side by side in two SIMD lanes lets the processor overlap them.
    if (n <= 0)
        return;   // the skewed cascade below assumes at least one sample
    const Coefficients cl = *left.coefficients;
    const Coefficients cr = *right.coefficients;
    driveStretch (l, n, cl);
    driveStretch (r, n, cr);
    float* const sl = left.state;
    float* const sr = right.state;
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
    else
    {
        __m128 m[6];
        for (size_t k = 0; k < 6; ++k)
            m[k] = lanes (sl[k], sr[k]);
        const StageLanes main { lanes (cl.a1, cr.a1), lanes (cl.a2, cr.a2), lanes (cl.a3, cr.a3) };
        const StageLanes band1 { lanes (cl.f1a1, cr.f1a1), lanes (cl.f1a2, cr.f1a2), lanes (cl.f1a3, cr.f1a3) };
        const StageLanes band2 { lanes (cl.f2a1, cr.f2a1), lanes (cl.f2a2, cr.f2a2), lanes (cl.f2a3, cr.f2a3) };
        const __m128 k = lanes (cl.k, cr.k);
        const __m128 bandGain = lanes (0.5f * cl.k + 0.5f, 0.5f * cr.k + 0.5f);
        const __m128 formantGain = lanes (cl.formantGain, cr.formantGain);
        const __m128 point7 = _mm_set1_ps (0.7f);
        for (int i = 0; i < n; ++i)
        {
            const __m128 x = _mm_unpacklo_ps (_mm_load_ss (l + i), _mm_load_ss (r + i));
            __m128 band, y;
            if constexpr (filterType == lowPass12)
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
                y = _mm_mul_ps (madd (secondBand, point7, band), formantGain);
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
    }
}

// Whether a voice's left and right combs read at one position (same delay, line length and write position), so
// their pair locates the read once for the two.
bool combsReadTogether (const VoiceFilterChannel& left, const VoiceFilterChannel& right) noexcept
{
    return left.lineLength >= 4 && left.lineLength == right.lineLength && *left.writeIndex == *right.writeIndex
           && left.coefficients->combDelay == right.coefficients->combDelay;
}

// The comb pair: both channels read at one position, so the read is located once for the two, and their two loop
// recursions interleave.
void combPair (const VoiceFilterChannel& left, const VoiceFilterChannel& right, float* l, float* r, int n) noexcept
{
    const Coefficients cl = *left.coefficients;
    const Coefficients cr = *right.coefficients;
    driveStretch (l, n, cl);
    driveStretch (r, n, cr);
    const int length = left.lineLength;
    int w = *left.writeIndex;
    float dampingL = *left.damping, dampingR = *right.damping;
    for (int i = 0; i < n; ++i)
    {
        const CombRead at = combReadAt (w, cl.combDelay, length);
        l[i] = combTick (l[i], at, left.line, w, dampingL, cl.combFeedback);
        r[i] = combTick (r[i], at, right.line, w, dampingR, cr.combFeedback);
        w = w + 1 < length ? w + 1 : 0;
    }
    *left.writeIndex = w;
    *right.writeIndex = w;
    *left.damping = dampingL;
    *right.damping = dampingR;
}

#if defined(__AVX2__)
// The two-voice pass (AVX2 only): the left and right filters of two voices in one loop. Channels 0-1 are the
// first voice's left and right, 2-3 the second's. Each voice's recursions are a chain of dependent multiply-adds
// that one voice alone cannot keep the processor busy with; side by side, two voices' chains advance in one step.
// Every lane performs exactly the operations of pairOf / svfStageLanes above, so each channel's result equals
// that voice's filterPair bit for bit. The samples move through small interleaved blocks (one row per sample,
// one lane per channel), so the recursion reads and writes one register per step.
constexpr int kTwoVoiceChunk = 32;

[[gnu::always_inline]] inline __m256 madd (__m256 a, __m256 b, __m256 c) noexcept
{
    return _mm256_fmadd_ps (a, b, c);
}

struct StageLanes8
{
    __m256 a1, a2, a3;
};

[[gnu::always_inline]] inline __m256 svfStageLanes (__m256 v, __m256& m1, __m256& m2, const StageLanes8& c) noexcept
{
    const __m256 two = _mm256_set1_ps (2.0f);
    const __m256 t = _mm256_sub_ps (v, m2);
    const __m256 b = madd (c.a1, m1, _mm256_mul_ps (c.a2, t));
    const __m256 l = madd (c.a3, t, madd (c.a2, m1, m2));
    const __m256 negM1 = _mm256_xor_ps (m1, _mm256_set1_ps (-0.0f));
    const __m256 negM2 = _mm256_xor_ps (m2, _mm256_set1_ps (-0.0f));
    m1 = madd (two, b, negM1);
    m2 = madd (two, l, negM2);
    return l;
}

// The 24 dB cascade of two voices: each 128-bit half holds one voice in pairOf's skewed layout (left and right
// of the first stage on sample i, of the second stage on sample i - 1), so the eight lanes run the four channels'
// two stages, on the rows of cascadeRowsIn (below); the second stage's output of sample i - 1 comes back in
// lanes 2-3 and 6-7 of row i - 1.
void cascadeTwoVoices (const Coefficients* const* c, float* const* state, float* rows, int n) noexcept
{
    const auto of = [c] (float Coefficients::*first, float Coefficients::*second) {
        return _mm256_setr_ps (c[0]->*first, c[1]->*first, c[0]->*second, c[1]->*second,
                               c[2]->*first, c[3]->*first, c[2]->*second, c[3]->*second);
    };
    const StageLanes8 both { of (&Coefficients::c1, &Coefficients::a1), of (&Coefficients::c2, &Coefficients::a2),
                             of (&Coefficients::c3, &Coefficients::a3) };
    const auto slots = [state] (int first, int second) {
        return _mm256_setr_ps (state[0][first], state[1][first], state[0][second], state[1][second],
                               state[2][first], state[3][first], state[2][second], state[3][second]);
    };
    __m256 m1 = slots (0, 2), m2 = slots (1, 3);
    constexpr int firstLanes = 0x33;   // lanes 0-1 and 4-5: the first stage of each voice

    // Sample 0: only the first stage has a sample yet.
    __m256 n1 = m1, n2 = m2;
    __m256 low = svfStageLanes (_mm256_shuffle_ps (_mm256_load_ps (rows), _mm256_setzero_ps(), _MM_SHUFFLE (1, 0, 1, 0)),
                                n1, n2, both);
    m1 = _mm256_blend_ps (m1, n1, firstLanes);
    m2 = _mm256_blend_ps (m2, n2, firstLanes);
    for (int i = 1; i < n; ++i)
    {
        const __m256 v = _mm256_shuffle_ps (_mm256_load_ps (rows + 8 * i), low, _MM_SHUFFLE (1, 0, 1, 0));
        low = svfStageLanes (v, m1, m2, both);
        _mm256_store_ps (rows + 8 * (i - 1), low);
    }
    // One step more: only the second stage has a sample left.
    n1 = m1;
    n2 = m2;
    const __m256 out = svfStageLanes (_mm256_shuffle_ps (_mm256_load_ps (rows + 8 * n), low, _MM_SHUFFLE (1, 0, 1, 0)),
                                      n1, n2, both);
    _mm256_store_ps (rows + 8 * (n - 1), out);
    m1 = _mm256_blend_ps (n1, m1, firstLanes);
    m2 = _mm256_blend_ps (n2, m2, firstLanes);

    alignas (32) float a[8], b[8];
    _mm256_store_ps (a, m1);
    _mm256_store_ps (b, m2);
    for (int ch = 0; ch < 4; ++ch)
    {
        const int lane = (ch & 1) + 4 * (ch >> 1);
        state[ch][0] = a[lane];
        state[ch][2] = a[lane + 2];
        state[ch][1] = b[lane];
        state[ch][3] = b[lane + 2];
    }
}

// The one-stage types and the formant of two voices: one lane per channel (rows of four), as pairOf's lanes 0-1
// are per voice.
template <int filterType>
void stagesTwoVoices (const Coefficients* const* c, float* const* state, float* rows, int n) noexcept
{
    const auto of = [c] (auto get) { return _mm_setr_ps (get (*c[0]), get (*c[1]), get (*c[2]), get (*c[3])); };
    __m128 m[6];
    for (int k = 0; k < 6; ++k)
        m[k] = _mm_setr_ps (state[0][k], state[1][k], state[2][k], state[3][k]);
    const StageLanes main { of ([] (const Coefficients& x) { return x.a1; }), of ([] (const Coefficients& x) { return x.a2; }),
                            of ([] (const Coefficients& x) { return x.a3; }) };
    const StageLanes band1 { of ([] (const Coefficients& x) { return x.f1a1; }), of ([] (const Coefficients& x) { return x.f1a2; }),
                             of ([] (const Coefficients& x) { return x.f1a3; }) };
    const StageLanes band2 { of ([] (const Coefficients& x) { return x.f2a1; }), of ([] (const Coefficients& x) { return x.f2a2; }),
                             of ([] (const Coefficients& x) { return x.f2a3; }) };
    const __m128 k = of ([] (const Coefficients& x) { return x.k; });
    const __m128 bandGain = of ([] (const Coefficients& x) { return 0.5f * x.k + 0.5f; });
    const __m128 formantGain = of ([] (const Coefficients& x) { return x.formantGain; });
    const __m128 point7 = _mm_set1_ps (0.7f);
    for (int i = 0; i < n; ++i)
    {
        const __m128 x = _mm_load_ps (rows + 4 * i);
        __m128 band, y;
        if constexpr (filterType == lowPass12)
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
            y = _mm_mul_ps (madd (secondBand, point7, band), formantGain);
        }
        _mm_store_ps (rows + 4 * i, y);
    }
    for (int s = 0; s < 6; ++s)
    {
        alignas (16) float v[4];
        _mm_store_ps (v, m[s]);
        for (int ch = 0; ch < 4; ++ch)
            state[ch][s] = v[ch];
    }
}

// Rows of eight for the cascade: row i holds sample i of the first voice's left and right in lanes 0-1 and of
// the second voice's in lanes 4-5 (lanes 2-3 and 6-7 are ignored); row n is zero, the step that only finishes
// the second stage.
void cascadeRowsIn (float* const* x, float* rows, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 al = _mm_loadu_ps (x[0] + i), ar = _mm_loadu_ps (x[1] + i);
        const __m128 bl = _mm_loadu_ps (x[2] + i), br = _mm_loadu_ps (x[3] + i);
        const __m128 a01 = _mm_unpacklo_ps (al, ar), a23 = _mm_unpackhi_ps (al, ar);
        const __m128 b01 = _mm_unpacklo_ps (bl, br), b23 = _mm_unpackhi_ps (bl, br);
        _mm256_store_ps (rows + 8 * i, _mm256_set_m128 (b01, a01));
        _mm256_store_ps (rows + 8 * i + 8, _mm256_set_m128 (_mm_movehl_ps (b01, b01), _mm_movehl_ps (a01, a01)));
        _mm256_store_ps (rows + 8 * i + 16, _mm256_set_m128 (b23, a23));
        _mm256_store_ps (rows + 8 * i + 24, _mm256_set_m128 (_mm_movehl_ps (b23, b23), _mm_movehl_ps (a23, a23)));
    }
    for (; i < n; ++i)
        _mm256_store_ps (rows + 8 * i, _mm256_setr_ps (x[0][i], x[1][i], 0.0f, 0.0f, x[2][i], x[3][i], 0.0f, 0.0f));
    _mm256_store_ps (rows + 8 * n, _mm256_setzero_ps());
}

// The cascade's output back to the channels: sample i in lanes 2-3 and 6-7 of row i.
void cascadeRowsOut (const float* rows, float* const* x, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m256 r01 = _mm256_shuffle_ps (_mm256_load_ps (rows + 8 * i), _mm256_load_ps (rows + 8 * i + 8),
                                              _MM_SHUFFLE (3, 2, 3, 2));
        const __m256 r23 = _mm256_shuffle_ps (_mm256_load_ps (rows + 8 * i + 16), _mm256_load_ps (rows + 8 * i + 24),
                                              _MM_SHUFFLE (3, 2, 3, 2));
        const __m256 lefts = _mm256_shuffle_ps (r01, r23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m256 rights = _mm256_shuffle_ps (r01, r23, _MM_SHUFFLE (3, 1, 3, 1));
        _mm_storeu_ps (x[0] + i, _mm256_castps256_ps128 (lefts));
        _mm_storeu_ps (x[1] + i, _mm256_castps256_ps128 (rights));
        _mm_storeu_ps (x[2] + i, _mm256_extractf128_ps (lefts, 1));
        _mm_storeu_ps (x[3] + i, _mm256_extractf128_ps (rights, 1));
    }
    for (; i < n; ++i)
    {
        x[0][i] = rows[8 * i + 2];
        x[1][i] = rows[8 * i + 3];
        x[2][i] = rows[8 * i + 6];
        x[3][i] = rows[8 * i + 7];
    }
}

// Rows of four for the one-stage types: row i holds sample i of the four channels; the same transpose takes
// them back.
void stageRowsIn (float* const* x, float* rows, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        __m128 r0 = _mm_loadu_ps (x[0] + i), r1 = _mm_loadu_ps (x[1] + i);
        __m128 r2 = _mm_loadu_ps (x[2] + i), r3 = _mm_loadu_ps (x[3] + i);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        _mm_store_ps (rows + 4 * i, r0);
        _mm_store_ps (rows + 4 * i + 4, r1);
        _mm_store_ps (rows + 4 * i + 8, r2);
        _mm_store_ps (rows + 4 * i + 12, r3);
    }
    for (; i < n; ++i)
        _mm_store_ps (rows + 4 * i, _mm_setr_ps (x[0][i], x[1][i], x[2][i], x[3][i]));
}

void stageRowsOut (const float* rows, float* const* x, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        __m128 r0 = _mm_load_ps (rows + 4 * i), r1 = _mm_load_ps (rows + 4 * i + 4);
        __m128 r2 = _mm_load_ps (rows + 4 * i + 8), r3 = _mm_load_ps (rows + 4 * i + 12);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        _mm_storeu_ps (x[0] + i, r0);
        _mm_storeu_ps (x[1] + i, r1);
        _mm_storeu_ps (x[2] + i, r2);
        _mm_storeu_ps (x[3] + i, r3);
    }
    for (; i < n; ++i)
        for (int ch = 0; ch < 4; ++ch)
            x[ch][i] = rows[4 * i + ch];
}

// The combs of two voices whose pairs each read at one position: one loop steps both voices, the four channels in
// four lanes (the samples in rows of four, as for the one-stage types). Each voice locates its read once for its
// two channels; the four interpolated reads, the loop's low-pass, the feedback, the clamp and the output scale
// then run as one four-lane step. Each lane performs combTick's operations in combTick's order (the clamp as
// max (-4, min (4, y)), which keeps a NaN as std::clamp does), so each voice's result equals its combPair bit for
// bit.
// combReadAt for count (at most kTwoVoiceChunk) successive write positions from w, eight at a time: the same
// operations in the same order in every lane, so each read is combReadAt's. The reads depend only on the write
// position and the delay, not on the line, so they are located ahead of the loop that reads the line.
struct CombReads
{
    alignas (32) int i0[kTwoVoiceChunk];
    alignas (32) int i1[kTwoVoiceChunk];
    alignas (32) float frac[kTwoVoiceChunk];
};

void combReadsAt (int w, float delaySamples, int length, int count, CombReads& reads) noexcept
{
    alignas (32) int positions[kTwoVoiceChunk];
    const int rounded = (count + 7) & ~7;
    for (int i = 0; i < rounded; ++i)
    {
        positions[i] = w;
        w = w + 1 < length ? w + 1 : 0;
    }
    const __m256 delay = _mm256_set1_ps (delaySamples), lengthF = _mm256_set1_ps ((float) length);
    const __m256i lengthI = _mm256_set1_epi32 (length), lastI = _mm256_set1_epi32 (length - 1);
    const __m256i one = _mm256_set1_epi32 (1);
    for (int i = 0; i < rounded; i += 8)
    {
        __m256 p = _mm256_sub_ps (_mm256_cvtepi32_ps (_mm256_load_si256 ((const __m256i*) (positions + i))), delay);
        p = _mm256_blendv_ps (p, _mm256_add_ps (p, lengthF), _mm256_cmp_ps (p, _mm256_setzero_ps(), _CMP_LT_OQ));
        __m256i i0 = _mm256_cvttps_epi32 (p);
        const __m256 frac = _mm256_sub_ps (p, _mm256_cvtepi32_ps (i0));
        i0 = _mm256_sub_epi32 (i0, _mm256_andnot_si256 (_mm256_cmpgt_epi32 (lengthI, i0), lengthI));
        // i0 + 1 < length, that is i0 < length - 1: the next sample, else the line's start.
        const __m256i i1 = _mm256_and_si256 (_mm256_add_epi32 (i0, one), _mm256_cmpgt_epi32 (lastI, i0));
        _mm256_store_si256 ((__m256i*) (reads.i0 + i), i0);
        _mm256_store_si256 ((__m256i*) (reads.i1 + i), i1);
        _mm256_store_ps (reads.frac + i, frac);
    }
}

void combTwoVoices (const VoiceFilterChannel* channels, float* const* samples, int n) noexcept
{
    float* line[4];
    for (int ch = 0; ch < 4; ++ch)
    {
        line[ch] = channels[ch].line;
        driveStretch (samples[ch], n, *channels[ch].coefficients);
    }
    const float delayA = channels[0].coefficients->combDelay, delayB = channels[2].coefficients->combDelay;
    const int lengthA = channels[0].lineLength, lengthB = channels[2].lineLength;
    int wA = *channels[0].writeIndex, wB = *channels[2].writeIndex;
    __m128 damping = _mm_setr_ps (*channels[0].damping, *channels[1].damping, *channels[2].damping,
                                  *channels[3].damping);
    const __m128 feedback = _mm_setr_ps (channels[0].coefficients->combFeedback, channels[1].coefficients->combFeedback,
                                         channels[2].coefficients->combFeedback, channels[3].coefficients->combFeedback);
    const __m128 loopGain = _mm_set1_ps (0.6f), outputGain = _mm_set1_ps (0.6f);
    const __m128 low = _mm_set1_ps (-4.0f), high = _mm_set1_ps (4.0f);
    alignas (16) float rows[4 * kTwoVoiceChunk];
    CombReads readA, readB;
    for (int s = 0; s < n; s += kTwoVoiceChunk)
    {
        const int count = n - s < kTwoVoiceChunk ? n - s : kTwoVoiceChunk;
        float* const x[4] = { samples[0] + s, samples[1] + s, samples[2] + s, samples[3] + s };
        stageRowsIn (x, rows, count);
        combReadsAt (wA, delayA, lengthA, count, readA);
        combReadsAt (wB, delayB, lengthB, count, readB);
        for (int i = 0; i < count; ++i)
        {
            const int a0 = readA.i0[i], a1 = readA.i1[i], b0 = readB.i0[i], b1 = readB.i1[i];
            const float fa = readA.frac[i], fb = readB.frac[i];
            const __m128 older = _mm_setr_ps (line[0][a0], line[1][a0], line[2][b0], line[3][b0]);
            const __m128 newer = _mm_setr_ps (line[0][a1], line[1][a1], line[2][b1], line[3][b1]);
            const __m128 d = madd (_mm_sub_ps (newer, older), _mm_setr_ps (fa, fa, fb, fb), older);
            damping = madd (_mm_sub_ps (d, damping), loopGain, damping);
            const __m128 y = madd (feedback, damping, _mm_load_ps (rows + 4 * i));
            const __m128 held = _mm_max_ps (low, _mm_min_ps (high, y));
            _mm_store_ss (line[0] + wA, held);
            _mm_store_ss (line[1] + wA, _mm_shuffle_ps (held, held, _MM_SHUFFLE (1, 1, 1, 1)));
            _mm_store_ss (line[2] + wB, _mm_movehl_ps (held, held));
            _mm_store_ss (line[3] + wB, _mm_shuffle_ps (held, held, _MM_SHUFFLE (3, 3, 3, 3)));
            _mm_store_ps (rows + 4 * i, _mm_mul_ps (y, outputGain));
            wA = wA + 1 < lengthA ? wA + 1 : 0;
            wB = wB + 1 < lengthB ? wB + 1 : 0;
        }
        stageRowsOut (rows, x, count);
    }
    alignas (16) float d[4];
    _mm_store_ps (d, damping);
    for (int ch = 0; ch < 4; ++ch)
    {
        *channels[ch].writeIndex = ch < 2 ? wA : wB;
        *channels[ch].damping = d[ch];
    }
}

// Up to kTwoVoiceChunk samples of the four channels: drive, rows, recursion, back to the channels.
template <int filterType>
void twoVoicesOf (const VoiceFilterChannel* channels, float* const* x, int n) noexcept
{
    const Coefficients* c[4];
    float* state[4];
    for (int ch = 0; ch < 4; ++ch)
    {
        c[ch] = channels[ch].coefficients;
        state[ch] = channels[ch].state;
        driveStretch (x[ch], n, *c[ch]);
    }
    if constexpr (filterType == lowPass24)
    {
        alignas (32) float rows[8 * (kTwoVoiceChunk + 1)];
        cascadeRowsIn (x, rows, n);
        cascadeTwoVoices (c, state, rows, n);
        cascadeRowsOut (rows, x, n);
    }
    else
    {
        alignas (16) float rows[4 * kTwoVoiceChunk];
        stageRowsIn (x, rows, n);
        stagesTwoVoices<filterType> (c, state, rows, n);
        stageRowsOut (rows, x, n);
    }
}
#endif
} // namespace

void filterBlock (const VoiceFilterChannel& channel, float* samples, int n) noexcept
{
    switch (channel.coefficients->type)
    {
        case lowPass24: blockOf<lowPass24> (channel, samples, n); break;
        case lowPass12: blockOf<lowPass12> (channel, samples, n); break;
        case highPass:  blockOf<highPass> (channel, samples, n); break;
        case bandPass:  blockOf<bandPass> (channel, samples, n); break;
        case notch:     blockOf<notch> (channel, samples, n); break;
        case comb:      blockOf<comb> (channel, samples, n); break;
        default:        blockOf<formant> (channel, samples, n); break;
    }
}

void filterPair (const VoiceFilterChannel& left, const VoiceFilterChannel& right, float* l, float* r, int n) noexcept
{
    const Coefficients& cl = *left.coefficients;
    const Coefficients& cr = *right.coefficients;
    const int type = cl.type;
    if (type != cr.type)
    {
        filterBlock (left, l, n);
        filterBlock (right, r, n);
        return;
    }
    switch (type)
    {
        case lowPass24: pairOf<lowPass24> (left, right, l, r, n); break;
        case lowPass12: pairOf<lowPass12> (left, right, l, r, n); break;
        case highPass:  pairOf<highPass> (left, right, l, r, n); break;
        case bandPass:  pairOf<bandPass> (left, right, l, r, n); break;
        case notch:     pairOf<notch> (left, right, l, r, n); break;
        case comb:
            if (combsReadTogether (left, right))
            {
                combPair (left, right, l, r, n);
            }
            else
            {
                filterBlock (left, l, n);
                filterBlock (right, r, n);
            }
            break;
        default:        pairOf<formant> (left, right, l, r, n); break;
    }
}


#if defined(__AVX2__)
void filterTwoVoices (const VoiceFilterChannel* channels, float* const* samples, int n) noexcept
{
    const int type = channels[0].coefficients->type;
    bool together = n > 0;
    for (int ch = 1; ch < 4; ++ch)
        together = together && channels[ch].coefficients->type == type;
    if (together && type == comb && combsReadTogether (channels[0], channels[1])
        && combsReadTogether (channels[2], channels[3]))
    {
        combTwoVoices (channels, samples, n);
        return;
    }
    if (! together || type == comb)
    {
        // Different types, and combs whose pair reads at two positions: the per-voice pair it is.
        filterPair (channels[0], channels[1], samples[0], samples[1], n);
        filterPair (channels[2], channels[3], samples[2], samples[3], n);
        return;
    }
    for (int s = 0; s < n; s += kTwoVoiceChunk)
    {
        float* const x[4] = { samples[0] + s, samples[1] + s, samples[2] + s, samples[3] + s };
        const int count = n - s < kTwoVoiceChunk ? n - s : kTwoVoiceChunk;
        switch (type)
        {
            case lowPass24: twoVoicesOf<lowPass24> (channels, x, count); break;
            case lowPass12: twoVoicesOf<lowPass12> (channels, x, count); break;
            case highPass:  twoVoicesOf<highPass> (channels, x, count); break;
            case bandPass:  twoVoicesOf<bandPass> (channels, x, count); break;
            case notch:     twoVoicesOf<notch> (channels, x, count); break;
            default:        twoVoicesOf<formant> (channels, x, count); break;
        }
    }
}
#endif

} // namespace vx::simd::VX_FILTER_KERNEL_NS
