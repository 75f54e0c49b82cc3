// The per-sample loops below select between values with comparisons; GCC turns those into vector blends only
// when it may assume that floating-point exceptions are not inspected. That changes no result (this code never
// reads the exception flags) and, unlike fast-math, keeps IEEE arithmetic.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#include "engine/WavetableOsc.h"

#include "engine/DspMath.h"
#include "engine/SimdDispatch.h"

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

// Widths of the bands that shaping spreads each partial over, as factors of its frequency (see the header).
constexpr double kFmBandPerDepth = 1.25 * 2.0 * dsp::kPi * 0.4;   // 1.25 times the index 2.51 M
constexpr double kWarpKinkMargin = 3.0;    // the kink at the wrap
constexpr double kFoldBandPerIndex = 0.5;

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
    const double folding = fold > 0.001f ? 1.0 + kFoldBandPerIndex * (4.0 * (double) fold + 1.0) * 0.5 * dsp::kPi * 0.9 : 1.0;
    const double reach = (0.03 * (double) detune + 1.0) * frequency * fm * warp * folding;
    return 0.45 * sampleRate / std::max (1.0, reach);
}

void WavetableOsc::setup (const Wavetable& table, const Settings& s) noexcept
{
    count = std::clamp (s.unison, 1, kMaxUnison);
    if (s.morph != warpMorph)   // a library power per call otherwise; NaN never compares equal
    {
        warpMorph = s.morph;
        warpExponent = std::exp2 (2.5f * s.morph);
    }
    warp = std::abs (s.morph) > 0.001f;
    fold = s.fold > 0.001f;
    foldScale = (4.0f * s.fold + 1.0f) * dsp::kPiF * 0.5f;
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

    const float r = dsp::clampSetting (s.position, 0.0f, 1.0f) * (float) (Wavetable::kFrames - 1);
    const int frame = std::min ((int) r, Wavetable::kFrames - 2);
    frameMix = r - (float) frame;
    frameA = table.level (frame, level);
    frameB = table.level (frame + 1, level);
    quadReads = ! (frame + 1 == Wavetable::kFrames - 1 && level == Wavetable::kLevels - 1);

    // The detune spread and the unison pans cost a power and a sine pair per oscillator; a voice keeps its
    // oscillator from one sub-block to the next and recomputes them only when their inputs change.
    // The powers depend on the detune alone: a pitch that moves (glide, vibrato) only multiplies them again.
    if (count != spreadCount || s.detune != spreadDetune)
    {
        for (int i = 0; i < kMaxUnison; ++i)
        {
            const float d = i >= count || count == 1 ? 0.0f : 2.0f * (float) i / (float) (count - 1) - 1.0f;
            spread[(size_t) i] = std::exp2 ((double) d * (double) s.detune * 0.6 / 12.0);
        }
    }
    if (count != spreadCount || s.detune != spreadDetune || s.frequency != spreadFrequency
        || s.sampleRate != spreadRate)
    {
        // Capped below one cycle per sample (a pitch at the sample rate is noise anyway), which keeps a
        // sub-block's phases within the range render() folds back into the table.
        for (int i = 0; i < kMaxUnison; ++i)
            increment[(size_t) i] = i >= count ? 0.0
                                               : std::min (kMaxIncrement, spread[(size_t) i] * s.frequency / s.sampleRate);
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
            const float theta = (p + 1.0f) * dsp::kPiF * 0.25f;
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
    simd::kernels().renderWavetable (*this, phases, fmPhase, n, outLeft, outRight);
}

} // namespace vx

// The SSE2 kernel of render(), the reference and the fallback; engine/WavetableOscAvx2.cpp compiles the same
// text for AVX2 with FMA.
#define VX_WAVETABLE_KERNEL_NS sse2
#include "engine/WavetableOscKernel.inl"
