// The per-sample loops below select between values with comparisons; GCC turns those into vector blends only
// when it may assume that floating-point exceptions are not inspected. That changes no result (this code never
// reads the exception flags) and, unlike fast-math, keeps IEEE arithmetic.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#include "engine/WavetableOsc.h"

#include "engine/DspMath.h"

#include <algorithm>
#include <array>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx
{

namespace
{
constexpr float kPiF = 3.14159265358979323846f;
constexpr double kPi = 3.14159265358979323846;

// Widths of the bands that shaping spreads each partial over, as factors of its frequency (see the header).
constexpr double kFmBandPerDepth = 1.25 * 2.0 * kPi * 0.4;   // 1.25 times the index 2.51 M
constexpr double kWarpKinkMargin = 3.0;    // the kink at the wrap
constexpr double kFoldBandPerIndex = 0.5;

// The n phases after `phase` at one increment per sample, as floats, and the last one in double. Each phase is
// computed from the sub-block's start (phase + (j + 1) inc, less its whole cycles) rather than by adding the
// increment sample after sample: the samples are then independent and the loop vectorises, where a running sum
// would be a chain of dependent additions. The two differ by double rounding only (about 1e-15 of a cycle).
// The step counts 1 .. kMaxBlock as doubles, so the loop loads them instead of converting its counter.
constexpr auto kSteps = []
{
    std::array<double, WavetableOsc::kMaxBlock> steps {};
    for (int j = 0; j < WavetableOsc::kMaxBlock; ++j)
        steps[(size_t) j] = (double) (j + 1);
    return steps;
}();

inline double advancePhases (double phase, double inc, int n, float* out) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const double x = phase + inc * kSteps[(size_t) j];   // 0 <= x < 1 + 32 cycles: trunc is floor
        out[j] = (float) (x - (double) (int) x);
    }
    const double last = phase + inc * (double) n;
    return last - (double) (int) last;
}

// Neighbouring table samples k and k + 1 of four lanes: one 8-byte load per lane, then two shuffles into the
// left neighbours and the right ones.
#if defined(__SSE2__)
inline void loadPairs (const float* t, const int* k, __m128& left, __m128& right) noexcept
{
    const __m128 n0 = dsp::loadFloatPair (t + k[0]);
    const __m128 n1 = dsp::loadFloatPair (t + k[1]);
    const __m128 n2 = dsp::loadFloatPair (t + k[2]);
    const __m128 n3 = dsp::loadFloatPair (t + k[3]);
    const __m128 n01 = _mm_movelh_ps (n0, n1);
    const __m128 n23 = _mm_movelh_ps (n2, n3);
    left = _mm_shuffle_ps (n01, n23, _MM_SHUFFLE (2, 0, 2, 0));
    right = _mm_shuffle_ps (n01, n23, _MM_SHUFFLE (3, 1, 3, 1));
}
#endif

// The interpolated reads of one frame, a[k] + (a[k + 1] - a[k]) u, and of two frames mixed by v.
inline void readFrame (const float* a, const int* index, const float* frac, int n, float* out) noexcept
{
    int j = 0;
#if defined(__SSE2__)
    for (; j + 4 <= n; j += 4)
    {
        __m128 a0, a1;
        loadPairs (a, index + j, a0, a1);
        _mm_storeu_ps (out + j, _mm_add_ps (a0, _mm_mul_ps (_mm_sub_ps (a1, a0), _mm_loadu_ps (frac + j))));
    }
#endif
    for (; j < n; ++j)
    {
        const int k = index[j];
        out[j] = a[k] + (a[k + 1] - a[k]) * frac[j];
    }
}

inline void readFrames (const float* a, const float* b, float v, const int* index, const float* frac, int n,
                        float* out) noexcept
{
    int j = 0;
#if defined(__SSE2__)
    const __m128 mix = _mm_set1_ps (v);
    for (; j + 4 <= n; j += 4)
    {
        __m128 a0, a1, b0, b1;
        loadPairs (a, index + j, a0, a1);
        loadPairs (b, index + j, b0, b1);
        const __m128 u = _mm_loadu_ps (frac + j);
        const __m128 sa = _mm_add_ps (a0, _mm_mul_ps (_mm_sub_ps (a1, a0), u));
        const __m128 sb = _mm_add_ps (b0, _mm_mul_ps (_mm_sub_ps (b1, b0), u));
        _mm_storeu_ps (out + j, _mm_add_ps (sa, _mm_mul_ps (_mm_sub_ps (sb, sa), mix)));
    }
#endif
    for (; j < n; ++j)
    {
        const int k = index[j];
        const float sa = a[k] + (a[k + 1] - a[k]) * frac[j];
        const float sb = b[k] + (b[k + 1] - b[k]) * frac[j];
        out[j] = sa + (sb - sa) * v;
    }
}
} // namespace

int WavetableOsc::mipLevel (double h) noexcept
{
    int level = 0;
    for (int bound = 512; bound >= 4; bound >>= 1)
        if (h < (double) bound)
            ++level;
    return level;
}

double WavetableOsc::harmonicBudget (double sampleRate, double frequency, float detune, float fmDepth,
                                     float warpExponent, float fold) noexcept
{
    const double fm = fmDepth > 1.0e-4f ? 1.0 + kFmBandPerDepth * (double) fmDepth : 1.0;
    const double stretch = (double) std::max (warpExponent, 1.0f / warpExponent);
    const double warp = stretch > 1.0 ? stretch * kWarpKinkMargin : 1.0;
    const double folding = fold > 0.001f ? 1.0 + kFoldBandPerIndex * (4.0 * (double) fold + 1.0) * 0.5 * kPi * 0.9 : 1.0;
    const double reach = (0.03 * (double) detune + 1.0) * frequency * fm * warp * folding;
    return 0.45 * sampleRate / std::max (1.0, reach);
}

void WavetableOsc::setup (const Wavetable& table, const Settings& s) noexcept
{
    count = std::clamp (s.unison, 1, kMaxUnison);
    warpExponent = std::exp2 (2.5f * s.morph);
    warp = std::abs (s.morph) > 0.001f;
    fold = s.fold > 0.001f;
    foldScale = (4.0f * s.fold + 1.0f) * kPiF * 0.5f;
    fmIncrement = std::min (kMaxIncrement, s.frequency / s.sampleRate);
    fmScale = s.fmDepth > 1.0e-4f ? s.fmDepth * 0.4f : 0.0f;

    const double budget = harmonicBudget (s.sampleRate, s.frequency, s.detune, s.fmDepth, warpExponent, s.fold);
    level = mipLevel (budget);
    secondHarmonic = 1.0f;
    fundamental = 1.0f;
    if (level == kLastLevel)
    {
        // Harmonic 2 lies at 0.9 / H of the rate: gone by 0.5. The fundamental's own budget (detune only) decides
        // its fade between 0.45 and 0.5 of the rate.
        secondHarmonic = (float) std::clamp ((budget - 1.8) / 0.2, 0.0, 1.0);
        const double alone = harmonicBudget (s.sampleRate, s.frequency, s.detune, 0.0f, 1.0f);
        fundamental = (float) std::clamp ((alone - 0.9) / 0.1, 0.0, 1.0);
    }

    const float r = std::clamp (s.position, 0.0f, 1.0f) * (float) (Wavetable::kFrames - 1);
    const int frame = std::min ((int) r, Wavetable::kFrames - 2);
    frameMix = r - (float) frame;
    frameA = table.level (frame, level);
    frameB = table.level (frame + 1, level);

    // The detune spread and the unison pans cost a power and a sine pair per oscillator; a voice keeps its
    // oscillator from one sub-block to the next and recomputes them only when their inputs change.
    if (count != spreadCount || s.detune != spreadDetune || s.frequency != spreadFrequency
        || s.sampleRate != spreadRate)
    {
        for (int i = 0; i < kMaxUnison; ++i)
        {
            const float d = i >= count || count == 1 ? 0.0f : 2.0f * (float) i / (float) (count - 1) - 1.0f;
            // Capped below one cycle per sample (a pitch at the sample rate is noise anyway), which keeps a
            // sub-block's phases within the range render() folds back into the table.
            const double spread = std::exp2 ((double) d * (double) s.detune * 0.6 / 12.0);
            increment[(size_t) i] = i >= count ? 0.0 : std::min (kMaxIncrement, spread * s.frequency / s.sampleRate);
        }
        spreadDetune = s.detune;
        spreadFrequency = s.frequency;
        spreadRate = s.sampleRate;
    }
    if (count != spreadCount || s.width != panWidth || s.pan != panCentre || s.gain != panGain)
    {
        const float norm = s.gain / std::sqrt ((float) count);
        for (int i = 0; i < kMaxUnison; ++i)
        {
            const auto idx = (size_t) i;
            if (i >= count)
            {
                gainLeft[idx] = gainRight[idx] = 0.0f;
                continue;
            }
            const float d = count == 1 ? 0.0f : 2.0f * (float) i / (float) (count - 1) - 1.0f;
            const float p = std::clamp (d * s.width + s.pan, -1.0f, 1.0f);
            const float theta = (p + 1.0f) * kPiF * 0.25f;
            gainLeft[idx] = std::cos (theta) * norm;
            gainRight[idx] = std::sin (theta) * norm;
        }
        panWidth = s.width;
        panCentre = s.pan;
        panGain = s.gain;
    }
    spreadCount = count;
}

float WavetableOsc::shapedRead (float tablePhase) const noexcept
{
    // The table as render() reads it at one phase: frame mix, the level-8 separation, no fold.
    auto at = [this] (float phase)
    {
        float x = phase - std::floor (phase);
        x *= (float) Wavetable::kSize;
        const int k = std::min ((int) x, Wavetable::kSize - 1);
        const float u = x - (float) k;
        const float sa = frameA[k] + (frameA[k + 1] - frameA[k]) * u;
        const float sb = frameB[k] + (frameB[k + 1] - frameB[k]) * u;
        return sa + (sb - sa) * frameMix;
    };
    const float x = at (tablePhase);
    if (secondHarmonic >= 1.0f && fundamental >= 1.0f)
        return x;
    return (x - 0.5f * (1.0f - secondHarmonic) * (x + at (tablePhase + 0.5f))) * fundamental;
}

void WavetableOsc::smoothKinks (float startPhase, const float* unwarped, const float* offset, float increment, int n,
                                float* sample) const noexcept
{
    // Before the wrap the warped phase runs G times as fast as the oscillator, after it it stands still: the
    // output's slope drops by G * increment * t'(o) per sample, t' the table's slope (per cycle) at the FM
    // offset o, times the fold's own slope there. A two-point polyBLAMP spreads that corner over the samples on
    // either side of it: with d the time since the wrap in samples, the sample after gains delta (1 - d)^3 / 6
    // and the one before delta d^3 / 6. A wrap just after the sub-block's last sample is corrected there already
    // (its "before" sample is the last one), and the next sub-block adds only the "after" part.
    constexpr float kStep = 1.0f / (float) Wavetable::kSize;
    auto slopeChange = [&] (float o)
    {
        const float p = o - std::floor (o);
        const float slope = (shapedRead (p + kStep) - shapedRead (p - kStep + 1.0f)) / (2.0f * kStep);
        float delta = -warpExponent * increment * slope;
        if (fold)
            delta *= foldScale * std::cos (foldScale * shapedRead (p));
        return delta;
    };
    auto blampAfter = [] (float d) { const float r = 1.0f - d; return r * r * r / 6.0f; };
    auto blampBefore = [] (float d) { return d * d * d / 6.0f; };

    float previous = startPhase;
    for (int j = 0; j < n; ++j)
    {
        if (unwarped[j] < previous)
        {
            const float d = std::clamp (unwarped[j] / increment, 0.0f, 1.0f);
            const float delta = slopeChange (offset[j]);
            sample[j] += delta * blampAfter (d);
            if (j > 0)
                sample[j - 1] += delta * blampBefore (d);
        }
        previous = unwarped[j];
    }
    if (n > 0 && unwarped[n - 1] + increment >= 1.0f)
    {
        const float d = std::clamp ((unwarped[n - 1] + increment - 1.0f) / increment, 0.0f, 1.0f);
        sample[n - 1] += slopeChange (offset[n - 1]) * blampBefore (d);
    }
}

void WavetableOsc::render (double* phases, double& fmPhase, int n, float* outLeft, float* outRight) const noexcept
{
    n = std::min (n, kMaxBlock);

    // FM offsets of the sub-block in cycles: the FM phase runs in double, its sine comes from a polynomial.
    alignas (16) float offset[kMaxBlock];
    {
        fmPhase = advancePhases (fmPhase, fmIncrement, n, offset);
        const float scale = fmScale;
        for (int j = 0; j < n; ++j)
            offset[j] = scale != 0.0f ? dsp::sin2pi01 (offset[j]) * scale : 0.0f;
    }

    for (int j = 0; j < n; ++j)
        outLeft[j] = outRight[j] = 0.0f;

    const float* a = frameA;
    const float* b = frameB;
    const float v = frameMix;
    const float g = warpExponent;

    // One oscillator at a time over the whole sub-block. Only the phase recurrence is sequential; the warp,
    // the index arithmetic, the fold and the pan run as plain loops over the samples, which the compiler turns
    // into vector code.
    for (int i = 0; i < count; ++i)
    {
        alignas (16) float phi[kMaxBlock];
        const double startPhase = phases[i];
        phases[i] = advancePhases (phases[i], increment[(size_t) i], n, phi);

        // The warp phi^G with G > 1 leaves the wrap with a kink: the kink's partials decay only as 1 / k^2 and
        // fold back whatever the level. Its unwarped phases mark where the kinks are (see smoothKinks).
        const bool kinks = warp && g > 1.0f;
        alignas (16) float unwarped[kMaxBlock];
        if (kinks)
            std::copy_n (phi, n, unwarped);

        if (warp)
            for (int j = 0; j < n; ++j)
                phi[j] = fastPowUnitF (phi[j], g);

        alignas (16) int index[kMaxBlock];
        alignas (16) float frac[kMaxBlock];
        for (int j = 0; j < n; ++j)
        {
            // The FM offset is below 0.4 cycles, so one step either way brings the phase back into 0..1.
            float x = phi[j] + offset[j];
            x += x < 0.0f ? 1.0f : 0.0f;
            x -= x >= 1.0f ? 1.0f : 0.0f;
            x *= (float) Wavetable::kSize;
            const int k = std::min ((int) x, Wavetable::kSize - 1);
            index[j] = k;
            frac[j] = x - (float) k;
        }

        alignas (16) float sample[kMaxBlock];
        if (v == 0.0f)
            readFrame (a, index, frac, n, sample);   // on a frame: the second one has weight 0
        else
            readFrames (a, b, v, index, frac, n, sample);

        if (secondHarmonic < 1.0f || fundamental < 1.0f)
        {
            // Level 8 near Nyquist: the read half a cycle on separates harmonic 1 from harmonic 2.
            alignas (16) int opposite[kMaxBlock];
            for (int j = 0; j < n; ++j)
                opposite[j] = (index[j] + Wavetable::kSize / 2) & (Wavetable::kSize - 1);
            alignas (16) float shifted[kMaxBlock];
            if (v == 0.0f)
                readFrame (a, opposite, frac, n, shifted);
            else
                readFrames (a, b, v, opposite, frac, n, shifted);
            const float drop = 0.5f * (1.0f - secondHarmonic);
            const float gain = fundamental;
            for (int j = 0; j < n; ++j)
                sample[j] = (sample[j] - drop * (sample[j] + shifted[j])) * gain;
        }

        if (fold)
            for (int j = 0; j < n; ++j)
                sample[j] = fastSin (foldScale * sample[j]);

        if (kinks)
            smoothKinks ((float) startPhase, unwarped, offset, (float) increment[(size_t) i], n, sample);

        const float gl = gainLeft[(size_t) i];
        const float gr = gainRight[(size_t) i];
        for (int j = 0; j < n; ++j)
        {
            outLeft[j] += sample[j] * gl;
            outRight[j] += sample[j] * gr;
        }
    }
}

} // namespace vx
