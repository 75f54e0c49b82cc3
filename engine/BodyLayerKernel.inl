// The body of vx::BodyLayer::process, compiled once per instruction set: included by engine/BodyLayer.cpp (SSE2)
// and engine/BodyLayerAvx2.cpp (AVX2 with FMA) with VX_BODY_KERNEL_NS naming the namespace of that copy. Its
// helpers live in an anonymous namespace, so each unit keeps its own; the inline functions of the headers it
// calls are always inlined (see engine/SimdDispatch.h).

#include "engine/BodyLayer.h"
#include "engine/DspMath.h"
#include "engine/InlineRandom.h"
#include "engine/SimdDispatch.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace vx::simd::VX_BODY_KERNEL_NS
{

namespace
{
// The phases of one sub-block after `phase` at one increment per sample, from the sub-block's start rather than
// by a running sum (the same values up to double rounding), so the samples are independent and the oscillator
// loops vectorise. Increments of 1 or more still land in 0..1: the whole cycles are dropped.
inline double phasesFrom (double phase, double inc, int n, double* out) noexcept
{
    // 0 <= x below 2^31 (the clamp only guards absurd increments): truncation through int is the floor, and
    // unlike std::floor it has a packed SSE2 form.
    for (int j = 0; j < n; ++j)
    {
        const double u = phase + inc * (double) (j + 1);
        const double x = u < 1.0e9 ? u : 1.0e9;
        out[j] = x - (double) (int) x;
    }
    const double end = phase + inc * (double) n;
    const double last = end < 1.0e9 ? end : 1.0e9;
    return last - (double) (int) last;
}

#if defined(__AVX2__)
// The AVX2 copy runs the noise and the recursive filters eight samples wide instead of sample by sample.
//
// Noise: juce::Random's generator is the 48-bit congruence s' = (A s + C) mod 2^48, so s after k steps is
// A_k s + C_k with the constants of k steps; eight lanes, each k steps apart, step eight (or sixteen) draws at a
// time and give exactly the sequence a single generator gives, draw for draw. Vinyl noise takes two draws per
// sample and, on a crackle (about one sample in 1700), a third: the wide draws assume two, and a chunk in which
// a crackle falls is drawn again one sample after the other.
//
// Filters: a one-pole y[j] = p y[j - 1] + x[j] over eight samples is a prefix scan, three shifted multiply-adds
// (by p, p^2, p^4) plus the previous output times p^(j + 1); only that last step depends on the chunk before, so
// the filters' chains cost one multiply-add and one permute per eight samples. The sums are grouped differently
// from the sample loop: the output differs by float rounding only.
constexpr uint64_t kLcgMultiplier = 0x5deece66dULL;
constexpr uint64_t kLcgIncrement = 11;
constexpr uint64_t kLcgMask = 0xffffffffffffULL;
constexpr int kMaxJump = 64;

struct LcgJump
{
    uint64_t multiplier[kMaxJump + 1];
    uint64_t increment[kMaxJump + 1];
};

constexpr LcgJump kJump = []
{
    LcgJump j {};
    j.multiplier[0] = 1;
    j.increment[0] = 0;
    for (int k = 1; k <= kMaxJump; ++k)
    {
        j.multiplier[k] = (j.multiplier[k - 1] * kLcgMultiplier) & kLcgMask;
        j.increment[k] = (j.increment[k - 1] * kLcgMultiplier + kLcgIncrement) & kLcgMask;
    }
    return j;
}();

// All lanes below `count` set (every lane for a count of 8 or more).
inline __m256 lanesBelow (int count) noexcept
{
    return _mm256_castsi256_ps (_mm256_cmpgt_epi32 (_mm256_set1_epi32 (count), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7)));
}

inline uint64_t jumpSeed (uint64_t seed, int steps) noexcept
{
    return (kJump.multiplier[steps] * seed + kJump.increment[steps]) & kLcgMask;
}

// m s + c mod 2^64 in four 64-bit lanes from 32-bit products: with s = sh 2^32 + sl, the product is
// sl ml + ((sl mh + sh ml) << 32). The lanes are not reduced to 48 bits: mod 2^48 is the same either way, and
// the draws read bits 16..47 only.
inline __m256i mulAdd64 (__m256i s, __m256i mLow, __m256i mHigh, __m256i c) noexcept
{
    const __m256i low = _mm256_mul_epu32 (s, mLow);
    const __m256i cross = _mm256_add_epi64 (_mm256_mul_epu32 (s, mHigh), _mm256_mul_epu32 (_mm256_srli_epi64 (s, 32), mLow));
    return _mm256_add_epi64 (_mm256_add_epi64 (low, _mm256_slli_epi64 (cross, 32)), c);
}

// Eight draws of one generator: lane i holds the state after draw first + i * stride (counted from 1), and
// next() moves every lane on by 8 * stride draws.
struct LcgLanes
{
    __m256i low, high;   // lanes 0..3 and 4..7, one state per 64-bit lane
    __m256i stepLow, stepHigh, stepIncrement;

    LcgLanes (uint64_t seed, int first, int stride) noexcept
    {
        uint64_t s[8];
        for (int i = 0; i < 8; ++i)
            s[i] = jumpSeed (seed, first + i * stride);
        low = _mm256_setr_epi64x ((long long) s[0], (long long) s[1], (long long) s[2], (long long) s[3]);
        high = _mm256_setr_epi64x ((long long) s[4], (long long) s[5], (long long) s[6], (long long) s[7]);
        const uint64_t m = kJump.multiplier[8 * stride];
        stepLow = _mm256_set1_epi64x ((long long) (m & 0xffffffffULL));
        stepHigh = _mm256_set1_epi64x ((long long) (m >> 32));
        stepIncrement = _mm256_set1_epi64x ((long long) kJump.increment[8 * stride]);
    }

    // The eight draws as juce::Random::nextFloat() maps them: (uint32) (s >> 16) / 2^32, 1 kept below 1.
    __m256 floats() const noexcept
    {
        const __m256 a = _mm256_castsi256_ps (_mm256_srli_epi64 (low, 16));
        const __m256 b = _mm256_castsi256_ps (_mm256_srli_epi64 (high, 16));
        const __m256i u = _mm256_permute4x64_epi64 (_mm256_castps_si256 (_mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0))),
                                                    _MM_SHUFFLE (3, 1, 2, 0));
        // Unsigned 32-bit to float, rounded once: both 16-bit halves convert exactly, the fused sum rounds.
        const __m256 upper = _mm256_cvtepi32_ps (_mm256_srli_epi32 (u, 16));
        const __m256 lower = _mm256_cvtepi32_ps (_mm256_and_si256 (u, _mm256_set1_epi32 (0xffff)));
        const __m256 f = _mm256_mul_ps (_mm256_fmadd_ps (upper, _mm256_set1_ps (65536.0f), lower),
                                        _mm256_set1_ps (1.0f / 4294967296.0f));
        const __m256 one = _mm256_set1_ps (1.0f);
        return _mm256_blendv_ps (f, _mm256_set1_ps (1.0f - std::numeric_limits<float>::epsilon()),
                                 _mm256_cmp_ps (f, one, _CMP_EQ_OQ));
    }

    void next() noexcept
    {
        low = mulAdd64 (low, stepLow, stepHigh, stepIncrement);
        high = mulAdd64 (high, stepLow, stepHigh, stepIncrement);
    }
};

// The scan coefficients of one pole p: the shifted terms and the powers p^(j + 1) that carry the previous output.
struct ScanPole
{
    __m256 by1, by2, by4, carry;

    explicit ScanPole (float p) noexcept
    {
        alignas (32) float power[8];
        double q = 1.0;
        for (int j = 0; j < 8; ++j)
        {
            q *= (double) p;
            power[j] = (float) q;
        }
        const float p1 = p, p2 = power[1], p4 = power[3];
        by1 = _mm256_setr_ps (0.0f, p1, p1, p1, p1, p1, p1, p1);
        by2 = _mm256_setr_ps (0.0f, 0.0f, p2, p2, p2, p2, p2, p2);
        by4 = _mm256_setr_ps (0.0f, 0.0f, 0.0f, 0.0f, p4, p4, p4, p4);
        carry = _mm256_load_ps (power);
    }
};

// y[j] = p y[j - 1] + x[j] for eight samples; state holds the previous output in every lane and is moved on to
// lane `last` (7, or the last sample of a shorter chunk).
inline __m256 scan (__m256 x, const ScanPole& pole, __m256& state, __m256i last) noexcept
{
    const __m256i shift1 = _mm256_setr_epi32 (0, 0, 1, 2, 3, 4, 5, 6);
    const __m256i shift2 = _mm256_setr_epi32 (0, 0, 0, 1, 2, 3, 4, 5);
    const __m256i shift4 = _mm256_setr_epi32 (0, 0, 0, 0, 0, 1, 2, 3);
    __m256 y = _mm256_fmadd_ps (pole.by1, _mm256_permutevar8x32_ps (x, shift1), x);
    y = _mm256_fmadd_ps (pole.by2, _mm256_permutevar8x32_ps (y, shift2), y);
    y = _mm256_fmadd_ps (pole.by4, _mm256_permutevar8x32_ps (y, shift4), y);
    y = _mm256_fmadd_ps (pole.carry, state, y);
    state = _mm256_permutevar8x32_ps (y, last);
    return y;
}
#endif

} // namespace

void processBody (BodyLayer& body, float* out, int numSamples, int64_t& seed) noexcept
{
    constexpr int kChunk = 32;
    const double dt = body.increment;
    const double subDt = body.subIncrement;
    const float sawGain = (1.0f - body.shape) * 0.45f;
    const float squareGain = body.shape * 0.45f;
    const float subGain = body.sub * 0.8f;
    const bool withNoise = body.noise > 0.001f;
    const float noiseGain = body.noise * 0.6f * 1.4f;
    const float aH = body.highPassCoef, aL = body.lowPassCoef, aN = body.noiseToneCoef;
    const int subKind = body.subShape, noiseKind = body.noiseType;

    // Local copies of the memories: writes through out could alias members, which would pin them to memory.
    float pink0 = body.pinkState[0], pink1 = body.pinkState[1], pink2 = body.pinkState[2];
    float crackle = body.crackleState, noiseLp = body.noiseLowpass, hp = body.toneHighpass, lp = body.toneLowpass;

    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int n = numSamples - start < kChunk ? numSamples - start : kChunk;
        float* y = out + start;

        // The oscillators: independent samples, computed as plain loops.
        alignas (32) double phase[kChunk];
        alignas (32) float x[kChunk];
        body.sawPhase = phasesFrom (body.sawPhase, dt, n, phase);
        for (int i = 0; i < n; ++i)
        {
            const double t = phase[i];
            x[i] = (t < 0.5 ? 1.0f : -1.0f) * squareGain + (float) (2.0 * t - 1.0) * sawGain;
        }
        // The band-limiting residuals are non-zero only within one body.increment of the saw's wrap and of the
        // square's middle edge, a sample or two per cycle: they are added where they apply. The saw takes
        // -blep (t), the square +blep (t) - blep (t + 1/2).
        const float blepGain = squareGain - sawGain;
        auto addResiduals = [&] (int i) noexcept
        {
            const double t = phase[i];
            if (t < dt || t > 1.0 - dt)
                x[i] += blepGain * (float) polyBlep (t, dt);
            double half = t + 0.5;
            half = half >= 1.0 ? half - 1.0 : half;
            if (half < dt || half > 1.0 - dt)
                x[i] -= squareGain * (float) polyBlep (half, dt);
        };
        int from = 0;
#if defined(__AVX2__)
        {
            // A sample lies near one of the two edges when its distance d from the middle of the cycle is below
            // dt (the square's edge) or above 1/2 - dt (the wrap). That is tested four phases at a time, with a
            // margin, so that only the samples near an edge take the exact tests of addResiduals.
            const __m256d middle = _mm256_set1_pd (0.5), magnitude = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL));
            const __m256d nearEdge = _mm256_set1_pd (dt + 1.0e-9), nearWrap = _mm256_set1_pd (0.5 - dt - 1.0e-9);
            for (; from + 4 <= n; from += 4)
            {
                const __m256d d = _mm256_and_pd (_mm256_sub_pd (_mm256_load_pd (phase + from), middle), magnitude);
                const __m256d near = _mm256_or_pd (_mm256_cmp_pd (d, nearEdge, _CMP_LT_OQ), _mm256_cmp_pd (d, nearWrap, _CMP_GT_OQ));
                for (int bits = _mm256_movemask_pd (near); bits != 0; bits &= bits - 1)
                    addResiduals (from + __builtin_ctz ((unsigned) bits));
            }
        }
#endif
        for (int i = from; i < n; ++i)
            addResiduals (i);

        body.subPhase = phasesFrom (body.subPhase, subDt, n, phase);
        if (subKind == 0)
            for (int i = 0; i < n; ++i)
                x[i] += dsp::sin2pi01 ((float) phase[i]) * subGain;
        else if (subKind == 1)
            for (int i = 0; i < n; ++i)
                x[i] += (1.0f - 4.0f * std::abs ((float) phase[i] - 0.5f)) * subGain;
        else
            for (int i = 0; i < n; ++i)
                x[i] += ((float) phase[i] < 0.5f ? 0.8f : -0.8f) * subGain;

        // The body.noise draws in their order and the recursive filters, sample by sample in one loop, so that the
        // generator's, the body.noise filter's and the two tone filters' chains overlap. Each one-pole is written as
        // y = pole y + a x: its chain is one multiply and one add (the same filter as y += (x - y) a up to float
        // rounding).
        const float poleN = 1.0f - aN, poleH = 1.0f - aH, poleL = 1.0f - aL;
#if defined(__AVX2__)
        {
            // Lanes past the chunk are masked to zero, computed, and never stored or carried.
            const int groups = (n + 7) / 8;
            const __m256i full = _mm256_set1_epi32 (7);
            const __m256i lastOfChunk = _mm256_set1_epi32 ((n - 1) & 7);
            auto lastLane = [&] (int g) noexcept { return g == groups - 1 ? lastOfChunk : full; };
            const ScanPole filterN (poleN), filterH (poleH), filterL (poleL);
            __m256 stateN = _mm256_set1_ps (noiseLp), stateH = _mm256_set1_ps (hp), stateL = _mm256_set1_ps (lp);
            const __m256 one = _mm256_set1_ps (1.0f), two = _mm256_set1_ps (2.0f);
            alignas (32) float v[kChunk];   // the noise before its tone filter

            if (withNoise && noiseKind == 0)
            {
                LcgLanes draws ((uint64_t) seed, 1, 1);
                for (int g = 0; g < groups; ++g, draws.next())
                    _mm256_store_ps (v + 8 * g, _mm256_fmsub_ps (two, draws.floats(), one));
                seed = (int64_t) jumpSeed ((uint64_t) seed, n);
            }
            else if (withNoise && noiseKind == 1)
            {
                const ScanPole filter0 (0.99765f), filter1 (0.963f), filter2 (0.57f);
                __m256 state0 = _mm256_set1_ps (pink0), state1 = _mm256_set1_ps (pink1), state2 = _mm256_set1_ps (pink2);
                LcgLanes draws ((uint64_t) seed, 1, 1);
                for (int g = 0; g < groups; ++g, draws.next())
                {
                    const __m256 w = _mm256_fmsub_ps (two, draws.floats(), one);
                    const __m256 p0 = scan (_mm256_mul_ps (_mm256_set1_ps (0.099046f), w), filter0, state0, lastLane (g));
                    const __m256 p1 = scan (_mm256_mul_ps (_mm256_set1_ps (0.2965164f), w), filter1, state1, lastLane (g));
                    const __m256 p2 = scan (_mm256_mul_ps (_mm256_set1_ps (1.0526913f), w), filter2, state2, lastLane (g));
                    const __m256 sum = _mm256_fmadd_ps (_mm256_set1_ps (0.1848f), w, _mm256_add_ps (_mm256_add_ps (p0, p1), p2));
                    _mm256_store_ps (v + 8 * g, _mm256_mul_ps (sum, _mm256_set1_ps (0.25f)));
                }
                pink0 = _mm256_cvtss_f32 (state0);
                pink1 = _mm256_cvtss_f32 (state1);
                pink2 = _mm256_cvtss_f32 (state2);
                seed = (int64_t) jumpSeed ((uint64_t) seed, n);
            }
            else if (withNoise)
            {
                // Two draws per sample unless a crackle starts: the chunk is drawn wide first, and again sample by
                // sample when one of its second draws falls below the crackle threshold.
                LcgLanes noiseDraws ((uint64_t) seed, 1, 2), crackleDraws ((uint64_t) seed, 2, 2);
                const __m256 threshold = _mm256_set1_ps (6e-4f);
                const __m256i lane = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
                int crackles = 0;
                for (int g = 0; g < groups; ++g, noiseDraws.next(), crackleDraws.next())
                {
                    _mm256_store_ps (v + 8 * g, _mm256_fmsub_ps (two, noiseDraws.floats(), one));
                    const __m256 inChunk = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (_mm256_set1_epi32 (n - 8 * g), lane));
                    crackles |= _mm256_movemask_ps (_mm256_and_ps (inChunk, _mm256_cmp_ps (crackleDraws.floats(), threshold, _CMP_LT_OQ)));
                }
                if (crackles == 0)
                {
                    const ScanPole decay (0.995f);
                    __m256 state = _mm256_set1_ps (crackle);
                    for (int g = 0; g < groups; ++g)
                    {
                        const __m256 c = scan (_mm256_setzero_ps(), decay, state, lastLane (g));
                        _mm256_store_ps (v + 8 * g, _mm256_fmadd_ps (_mm256_set1_ps (0.06f), _mm256_load_ps (v + 8 * g), c));
                    }
                    crackle = _mm256_cvtss_f32 (state);
                    seed = (int64_t) jumpSeed ((uint64_t) seed, 2 * n);
                }
                else
                {
                    InlineRandom rng { seed };
                    for (int i = 0; i < n; ++i)
                    {
                        const float w = 2.0f * rng.nextFloat() - 1.0f;
                        float impulse = 0.0f;
                        if (rng.nextFloat() < 6e-4f)
                            impulse = (2.0f * rng.nextFloat() - 1.0f) * 0.9f;
                        crackle = 0.995f * crackle + impulse;
                        v[i] = 0.06f * w + crackle;
                    }
                    seed = rng.seed;
                }
            }

            for (int g = 0; g < groups; ++g)
            {
                const __m256 valid = lanesBelow (n - 8 * g);
                __m256 in = _mm256_and_ps (_mm256_load_ps (x + 8 * g), valid);
                if (withNoise)
                {
                    const __m256 noiseIn = _mm256_and_ps (_mm256_load_ps (v + 8 * g), valid);
                    const __m256 filtered = scan (_mm256_mul_ps (_mm256_set1_ps (aN), noiseIn), filterN, stateN, lastLane (g));
                    in = _mm256_fmadd_ps (filtered, _mm256_set1_ps (noiseGain), in);
                }
                const __m256 high = scan (_mm256_mul_ps (_mm256_set1_ps (aH), in), filterH, stateH, lastLane (g));
                const __m256 low = scan (_mm256_mul_ps (_mm256_set1_ps (aL), _mm256_sub_ps (in, high)), filterL, stateL,
                                         lastLane (g));
                if (n - 8 * g >= 8)
                    _mm256_storeu_ps (y + 8 * g, low);
                else
                    _mm256_maskstore_ps (y + 8 * g, _mm256_castps_si256 (valid), low);
            }
            noiseLp = _mm256_cvtss_f32 (stateN);
            hp = _mm256_cvtss_f32 (stateH);
            lp = _mm256_cvtss_f32 (stateL);
        }
#else
        auto tone = [&] (float v) noexcept
        {
            hp = hp * poleH + v * aH;
            lp = lp * poleL + (v - hp) * aL;
            return lp;
        };
        if (withNoise)
        {
            InlineRandom rng { seed };
            if (noiseKind == 0)
            {
                for (int i = 0; i < n; ++i)
                {
                    const float w = 2.0f * rng.nextFloat() - 1.0f;
                    noiseLp = noiseLp * poleN + w * aN;
                    y[i] = tone (x[i] + noiseLp * noiseGain);
                }
            }
            else if (noiseKind == 1)
            {
                for (int i = 0; i < n; ++i)
                {
                    // Economy pink filter: three leaky integrators at staggered corners, -3 dB per octave.
                    const float w = 2.0f * rng.nextFloat() - 1.0f;
                    pink0 = 0.99765f * pink0 + 0.099046f * w;
                    pink1 = 0.963f * pink1 + 0.2965164f * w;
                    pink2 = 0.57f * pink2 + 1.0526913f * w;
                    const float v = (pink0 + pink1 + pink2 + 0.1848f * w) * 0.25f;
                    noiseLp = noiseLp * poleN + v * aN;
                    y[i] = tone (x[i] + noiseLp * noiseGain);
                }
            }
            else
            {
                for (int i = 0; i < n; ++i)
                {
                    const float w = 2.0f * rng.nextFloat() - 1.0f;
                    float impulse = 0.0f;
                    if (rng.nextFloat() < 6e-4f)
                        impulse = (2.0f * rng.nextFloat() - 1.0f) * 0.9f;
                    crackle = 0.995f * crackle + impulse;
                    const float v = 0.06f * w + crackle;
                    noiseLp = noiseLp * poleN + v * aN;
                    y[i] = tone (x[i] + noiseLp * noiseGain);
                }
            }
            seed = rng.seed;
        }
        else
        {
            for (int i = 0; i < n; ++i)
                y[i] = tone (x[i]);
        }
#endif
    }

    body.pinkState[0] = pink0;
    body.pinkState[1] = pink1;
    body.pinkState[2] = pink2;
    body.crackleState = crackle;
    body.noiseLowpass = noiseLp;
    body.toneHighpass = hp;
    body.toneLowpass = lp;
}

} // namespace vx::simd::VX_BODY_KERNEL_NS
