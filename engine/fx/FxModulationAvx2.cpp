// CHORUS's loop for AVX2 with FMA (this unit alone is compiled with -mavx2 -mfma; it runs only when vx::simd
// found both at start-up). The chorus writes its dry input to the lines and reads them at taps at least a
// sample old, so writing eight samples first leaves every read of those eight samples in place: each voice's
// eight reads become two gathers, its sweep eight values from eight rotors (one per sample of the step, each
// turned by eight steps at a time). The results differ from the SSE2 loop in engine/fx/FxModulation.cpp by float
// rounding only (the rotors' own rounding, about 1e-16 per step, and fused multiply-adds).
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize("no-trapping-math")
// Multiply-adds are fused only where the loop spells them out.
#pragma GCC optimize("fp-contract=off")
#elif defined(__clang__)
#pragma clang fp contract(off)
#endif

#include "engine/fx/FxKernels.h"

#include "engine/fx/FxAvx2Math.inl"

namespace vx::simd::avx2
{

namespace
{
constexpr int kStep = 8;

// Eight consecutive samples of one channel into its line at `write`, wrapping at the end.
[[gnu::always_inline]] inline void writeEight (float* line, uint32_t write, uint32_t mask, const float* x) noexcept
{
    if (write + kStep <= mask + 1)
        _mm256_storeu_ps (line + write, _mm256_loadu_ps (x));
    else
        for (int k = 0; k < kStep; ++k)
            line[(write + (uint32_t) k) & mask] = x[k];
}

// The rotors of samples 1..count of a kernel step: the block's rotor turned by one sample after another, the
// sines into s and the cosines into c. The kernel then turns all of them by a whole step at a time.
template <int count>
[[gnu::always_inline]] inline void seedRotors (const OscillatorBlock& b, double* s, double* c) noexcept
{
    double rs = b.sin, rc = b.cos;
    for (int k = 0; k < count; ++k)
    {
        const double ns = rs * b.stepCos + rc * b.stepSin;
        rc = rc * b.stepCos - rs * b.stepSin;
        rs = ns;
        s[k] = rs;
        c[k] = rc;
    }
}

template <bool warm>
int run (ChorusBlock& b) noexcept
{
    const uint32_t mask = b.mask, length = mask + 1;
    const __m256i maskV = _mm256_set1_epi32 ((int) mask);
    const __m256i lane = _mm256_setr_epi32 (1, 2, 3, 4, 5, 6, 7, 8);
    const __m256 one = _mm256_set1_ps (1.0f);
    const __m256 maxDelay = _mm256_set1_ps ((float) (mask - 2));
    const __m256 base = _mm256_set1_ps (b.baseDelay), depth = _mm256_set1_ps (b.depth);
    const __m256 scale = _mm256_set1_ps (b.scale);

    // The rotors of samples 1..8 of the step, then turned by eight steps per step.
    alignas (32) double s[kStep], c[kStep];
    seedRotors<kStep> (b, s, c);
    __m256d sinLo = _mm256_load_pd (s), sinHi = _mm256_load_pd (s + 4);
    __m256d cosLo = _mm256_load_pd (c), cosHi = _mm256_load_pd (c + 4);
    const __m256d turnSin = _mm256_set1_pd (b.chunkSin), turnCos = _mm256_set1_pd (b.chunkCos);

    uint32_t write = b.write, fresh = b.fresh;
    double phase = b.phase;
    const double increment = b.increment;
    double lastSin = b.sin, lastCos = b.cos;

    int i = 0;
    for (; i + kStep <= b.n; i += kStep)
    {
        writeEight (b.lineL, write, mask, b.left + i);
        writeEight (b.lineR, write, mask, b.right + i);
        for (int k = 0; k < kStep; ++k)
        {
            phase += increment;
            phase = phase >= 1.0 ? phase - 1.0 : phase;
        }

        // Sample k of the step reads with write index write + k + 1 and fresh + k + 1 samples seen.
        const __m256i writeAfter = _mm256_add_epi32 (_mm256_set1_epi32 ((int) write), lane);
        const __m256i seen = _mm256_add_epi32 (_mm256_set1_epi32 ((int) fresh), lane);

        __m256 sumL = _mm256_setzero_ps(), sumR = _mm256_setzero_ps();
        for (int v = 0; v < b.voices; ++v)
        {
            const __m256d offCos = _mm256_set1_pd (b.offsetCos[v]), offSin = _mm256_set1_pd (b.offsetSin[v]);
            const __m128 lfoLo = _mm256_cvtpd_ps (_mm256_add_pd (_mm256_mul_pd (sinLo, offCos), _mm256_mul_pd (cosLo, offSin)));
            const __m128 lfoHi = _mm256_cvtpd_ps (_mm256_add_pd (_mm256_mul_pd (sinHi, offCos), _mm256_mul_pd (cosHi, offSin)));
            const __m256 lfo = _mm256_set_m128 (lfoHi, lfoLo);
            // Not fused, as in the SSE2 loop: a delay one float step away moves the tap by up to 2e-4 samples.
            const __m256 delay = clampTo (_mm256_mul_ps (base, _mm256_add_ps (one, _mm256_mul_ps (depth, lfo))), one, maxDelay);
            const __m256i whole = _mm256_cvttps_epi32 (delay);
            const __m256 frac = _mm256_sub_ps (delay, _mm256_cvtepi32_ps (whole));
            const __m256i newerAt = _mm256_and_si256 (_mm256_sub_epi32 (writeAfter, whole), maskV);
            const __m256i olderAt = _mm256_and_si256 (_mm256_sub_epi32 (newerAt, _mm256_set1_epi32 (1)), maskV);
            const float* line = (v & 1) == 0 ? b.lineL : b.lineR;
            __m256 newer, older;
            if constexpr (warm)
            {
                newer = _mm256_i32gather_ps (line, newerAt, 4);
                older = _mm256_i32gather_ps (line, olderAt, 4);
            }
            else
            {
                // A tap older than the samples seen reads as 0 (FxDelayLine::read).
                const __m256 newerValid = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (_mm256_add_epi32 (seen, _mm256_set1_epi32 (1)), whole));
                const __m256 olderValid = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (seen, whole));
                newer = _mm256_mask_i32gather_ps (_mm256_setzero_ps(), line, newerAt, newerValid, 4);
                older = _mm256_mask_i32gather_ps (_mm256_setzero_ps(), line, olderAt, olderValid, 4);
            }
            const __m256 x = _mm256_fmadd_ps (_mm256_sub_ps (older, newer), frac, newer);
            sumL = _mm256_fmadd_ps (_mm256_set1_ps (b.panL[v]), x, sumL);
            sumR = _mm256_fmadd_ps (_mm256_set1_ps (b.panR[v]), x, sumR);
        }
        _mm256_storeu_ps (b.left + i, _mm256_mul_ps (sumL, scale));
        _mm256_storeu_ps (b.right + i, _mm256_mul_ps (sumR, scale));

        write = (write + kStep) & mask;
        if constexpr (! warm)
            fresh = fresh + kStep < length ? fresh + kStep : length;

        lastSin = _mm256_cvtsd_f64 (_mm256_permute4x64_pd (sinHi, _MM_SHUFFLE (3, 3, 3, 3)));
        lastCos = _mm256_cvtsd_f64 (_mm256_permute4x64_pd (cosHi, _MM_SHUFFLE (3, 3, 3, 3)));
        const __m256d nextSinLo = _mm256_fmadd_pd (sinLo, turnCos, _mm256_mul_pd (cosLo, turnSin));
        const __m256d nextSinHi = _mm256_fmadd_pd (sinHi, turnCos, _mm256_mul_pd (cosHi, turnSin));
        cosLo = _mm256_fmsub_pd (cosLo, turnCos, _mm256_mul_pd (sinLo, turnSin));
        cosHi = _mm256_fmsub_pd (cosHi, turnCos, _mm256_mul_pd (sinHi, turnSin));
        sinLo = nextSinLo;
        sinHi = nextSinHi;
    }

    b.write = write;
    b.fresh = fresh;
    b.phase = phase;
    b.sin = lastSin;
    b.cos = lastCos;
    return i;
}

// The flanger's feedback reaches its reads through the lines, so four samples go at a time, both channels in
// one register (engine/fx/FxAvx2Math.inl), only while each read is older than the writes of its step before it;
// a shorter tap ends the kernel's part of the block.
template <bool warm>
int runFlanger (FlangerBlock& b) noexcept
{
    constexpr int kPairStep = 4;
    const uint32_t mask = b.mask, length = mask + 1;
    const __m256i maskV = _mm256_set1_epi32 ((int) mask);
    const __m256i lane = _mm256_setr_epi32 (0, 1, 2, 3, 0, 1, 2, 3);
    const __m256 one = _mm256_set1_ps (1.0f);
    const __m256 maxDelay = _mm256_set1_ps ((float) (mask - 2));
    const __m256 range = _mm256_set1_ps (b.range), depth = _mm256_set1_ps (b.depth);
    const __m256 minOffset = _mm256_set1_ps (b.minOffset), g = _mm256_set1_ps (b.g);
    const Recursion dcBlock (b.dcPole);
    const __m256d half = _mm256_set1_pd (0.5);
    const __m256d offCos = _mm256_set1_pd (b.offsetCos), offSin = _mm256_set1_pd (b.offsetSin);

    // The rotors of samples 1..4 of the step, then turned by four steps per step.
    alignas (32) double s[kPairStep], c[kPairStep];
    seedRotors<kPairStep> (b, s, c);
    __m256d sinV = _mm256_load_pd (s), cosV = _mm256_load_pd (c);
    const __m256d turnSin = _mm256_set1_pd (b.chunkSin), turnCos = _mm256_set1_pd (b.chunkCos);

    __m256 dcIn = carried (b.feedbackDc.in[0], b.feedbackDc.in[1]);
    __m256 dcOut = carried (b.feedbackDc.out[0], b.feedbackDc.out[1]);
    uint32_t write = b.write, fresh = b.fresh;
    double phase = b.phase;
    double lastSin = b.sin, lastCos = b.cos;

    int i = 0;
    for (; i + kPairStep <= b.n; i += kPairStep)
    {
        // Sweeps 0.5 + 0.5 sin for the left, 0.5 + 0.5 sin(angle + lead) for the right.
        const __m128 lfoL = _mm256_cvtpd_ps (_mm256_add_pd (half, _mm256_mul_pd (half, sinV)));
        const __m128 lfoR = _mm256_cvtpd_ps (_mm256_add_pd (half, _mm256_mul_pd (half, _mm256_add_pd (_mm256_mul_pd (sinV, offCos), _mm256_mul_pd (cosV, offSin)))));
        const __m256 lfo = _mm256_set_m128 (lfoR, lfoL);
        const __m256 delay = clampTo (_mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (one, _mm256_mul_ps (depth, lfo)), range), minOffset),
                                      one, maxDelay);
        const __m256i whole = _mm256_cvttps_epi32 (delay);
        // Read k of the step must be older than the k writes before it.
        if (_mm256_movemask_ps (_mm256_castsi256_ps (_mm256_cmpgt_epi32 (whole, lane))) != 0xff)
            break;
        const __m256 frac = _mm256_sub_ps (delay, _mm256_cvtepi32_ps (whole));
        const __m256i newerAt = _mm256_and_si256 (_mm256_sub_epi32 (_mm256_add_epi32 (_mm256_set1_epi32 ((int) write), lane), whole), maskV);
        const __m256i olderAt = _mm256_and_si256 (_mm256_sub_epi32 (newerAt, _mm256_set1_epi32 (1)), maskV);
        __m128 newerL, newerR, olderL, olderR;
        if constexpr (warm)
        {
            newerL = _mm_i32gather_ps (b.lineL, _mm256_castsi256_si128 (newerAt), 4);
            newerR = _mm_i32gather_ps (b.lineR, _mm256_extracti128_si256 (newerAt, 1), 4);
            olderL = _mm_i32gather_ps (b.lineL, _mm256_castsi256_si128 (olderAt), 4);
            olderR = _mm_i32gather_ps (b.lineR, _mm256_extracti128_si256 (olderAt, 1), 4);
        }
        else
        {
            // A tap older than the samples seen reads as 0 (FxDelayLine::read).
            const __m256i seen = _mm256_add_epi32 (_mm256_set1_epi32 ((int) fresh), lane);
            const __m256i newerValid = _mm256_cmpgt_epi32 (_mm256_add_epi32 (seen, _mm256_set1_epi32 (1)), whole);
            const __m256i olderValid = _mm256_cmpgt_epi32 (seen, whole);
            const __m128 zero = _mm_setzero_ps();
            newerL = _mm_mask_i32gather_ps (zero, b.lineL, _mm256_castsi256_si128 (newerAt), _mm_castsi128_ps (_mm256_castsi256_si128 (newerValid)), 4);
            newerR = _mm_mask_i32gather_ps (zero, b.lineR, _mm256_extracti128_si256 (newerAt, 1), _mm_castsi128_ps (_mm256_extracti128_si256 (newerValid, 1)), 4);
            olderL = _mm_mask_i32gather_ps (zero, b.lineL, _mm256_castsi256_si128 (olderAt), _mm_castsi128_ps (_mm256_castsi256_si128 (olderValid)), 4);
            olderR = _mm_mask_i32gather_ps (zero, b.lineR, _mm256_extracti128_si256 (olderAt, 1), _mm_castsi128_ps (_mm256_extracti128_si256 (olderValid, 1)), 4);
        }
        const __m256 newer = _mm256_set_m128 (newerR, newerL), older = _mm256_set_m128 (olderR, olderL);
        const __m256 r = _mm256_fmadd_ps (_mm256_sub_ps (older, newer), frac, newer);

        // The line takes u plus what the tanh takes off or adds, without its offset.
        const __m256 u = _mm256_fmadd_ps (g, r, loadPair (b.left + i, b.right + i));
        const __m256 x = _mm256_sub_ps (tanh8 (u), u);
        dcOut = dcBlock.run (_mm256_sub_ps (x, previousSamples (x, dcIn)), dcOut);
        dcIn = x;
        const __m256 w = _mm256_add_ps (u, dcOut);
        if (write + kPairStep <= length)
            storePair (b.lineL + write, b.lineR + write, w);
        else
        {
            alignas (32) float v[8];
            _mm256_store_ps (v, w);
            for (int k = 0; k < kPairStep; ++k)
            {
                b.lineL[(write + (uint32_t) k) & mask] = v[k];
                b.lineR[(write + (uint32_t) k) & mask] = v[k + 4];
            }
        }
        write = (write + kPairStep) & mask;
        if constexpr (! warm)
            fresh = fresh + kPairStep < length ? fresh + kPairStep : length;
        storePair (b.left + i, b.right + i, r);

        for (int k = 0; k < kPairStep; ++k)
        {
            phase += b.increment;
            phase = phase >= 1.0 ? phase - 1.0 : phase;
        }
        lastSin = _mm256_cvtsd_f64 (_mm256_permute4x64_pd (sinV, _MM_SHUFFLE (3, 3, 3, 3)));
        lastCos = _mm256_cvtsd_f64 (_mm256_permute4x64_pd (cosV, _MM_SHUFFLE (3, 3, 3, 3)));
        const __m256d nextSin = _mm256_fmadd_pd (sinV, turnCos, _mm256_mul_pd (cosV, turnSin));
        cosV = _mm256_fmsub_pd (cosV, turnCos, _mm256_mul_pd (sinV, turnSin));
        sinV = nextSin;
    }

    b.write = write;
    b.fresh = fresh;
    b.phase = phase;
    b.sin = lastSin;
    b.cos = lastCos;
    b.feedbackDc.in[0] = lastLeft (dcIn);
    b.feedbackDc.in[1] = lastRight (dcIn);
    b.feedbackDc.out[0] = lastLeft (dcOut);
    b.feedbackDc.out[1] = lastRight (dcOut);
    return i;
}

// The phaser's feedback makes every sample wait on the one before through all its stages and the tanh. The
// chain is taken apart: with stage inputs x_k = a^k x + beta_k (beta_0 = 0, beta_(k+1) = a beta_k + s_k, from
// the states alone), the chain's output is a^N x + beta_N and each new state is s_k' = c_k x + d_k with
// c_k = a^k (1 - a^2) and d_k = beta_k - a beta_(k+1). The next sample's beta_N is then C x + D, sums of the c_k
// and d_k weighted by powers of the next coefficient, all known before x is. So the feedback loop waits on two
// multiply-adds, the tanh and the DC blocker per sample, while the stages' work runs beside it. The two channels
// share a register. The results differ from the stage-by-stage loop by float rounding only.
template <int stages>
void runPhaser (PhaserBlock& b) noexcept
{
    constexpr int kRun = PhaserBlock::kSweepStep;
    __m128 state[stages];
    for (int k = 0; k < stages; ++k)
        state[k] = _mm_setr_ps (b.state[0][k], b.state[1][k], 0.0f, 0.0f);
    __m128 feedback = _mm_setr_ps (b.feedback[0], b.feedback[1], 0.0f, 0.0f);
    __m128 dcIn = _mm_setr_ps (b.feedbackDc.in[0], b.feedbackDc.in[1], 0.0f, 0.0f);
    __m128 dcOut = _mm_setr_ps (b.feedbackDc.out[0], b.feedbackDc.out[1], 0.0f, 0.0f);
    const __m128 g = _mm_set1_ps (b.g), pole = _mm_set1_ps (b.dcPole), one = _mm_set1_ps (1.0f);
    __m128 aStart = _mm_setr_ps (b.aStart[0], b.aStart[1], 0.0f, 0.0f);

    // Sample i's coefficient (the runs' linear interpolation, as the SSE2 loop computes it).
    const auto coefficientAt = [&] (int i) noexcept
    {
        const int run = i / kRun, j = i - run * kRun;
        const int m = b.n - run * kRun < kRun ? b.n - run * kRun : kRun;
        const __m128 start = run == 0 ? aStart : _mm_setr_ps (b.aEnd[run - 1][0], b.aEnd[run - 1][1], 0.0f, 0.0f);
        const __m128 end = _mm_setr_ps (b.aEnd[run][0], b.aEnd[run][1], 0.0f, 0.0f);
        if (j + 1 == m)
            return end;
        const __m128 slope = _mm_div_ps (_mm_sub_ps (end, start), _mm_set1_ps ((float) m));
        return _mm_add_ps (start, _mm_mul_ps (slope, _mm_set1_ps ((float) (j + 1))));
    };
    const auto power = [] (__m128 a) noexcept
    {
        __m128 p = a;
        for (int k = 1; k < stages; ++k)
            p = _mm_mul_ps (p, a);
        return p;
    };

    // beta_N of the first sample from the states.
    __m128 a = coefficientAt (0);
    __m128 beta = _mm_setzero_ps();
    for (int k = 0; k < stages; ++k)
        beta = _mm_fmadd_ps (a, beta, state[k]);
    __m128 betaOut = beta;

    for (int i = 0; i < b.n; ++i)
    {
        const __m128 x = _mm_fmadd_ps (g, feedback, _mm_setr_ps (b.left[i], b.right[i], 0.0f, 0.0f));
        const __m128 y = _mm_fmadd_ps (power (a), x, betaOut);

        // Without its offset: the all-passes pass DC unchanged, so the loop would build it up.
        const __m128 t = _mm256_castps256_ps128 (tanh8 (_mm256_zextps128_ps256 (y)));
        dcOut = _mm_fmadd_ps (pole, dcOut, _mm_sub_ps (t, dcIn));
        dcIn = t;
        feedback = dcOut;
        b.left[i] = _mm_cvtss_f32 (y);
        b.right[i] = _mm_cvtss_f32 (_mm_movehdup_ps (y));

        // The new states, and the next sample's beta_N as C x + D.
        const __m128 next = i + 1 < b.n ? coefficientAt (i + 1) : a;
        const __m128 oneMinusA2 = _mm_fnmadd_ps (a, a, one);
        __m128 betaK = _mm_setzero_ps(), aK = one, sumC = _mm_setzero_ps(), sumD = _mm_setzero_ps();
        for (int k = 0; k < stages; ++k)
        {
            const __m128 betaNext = _mm_fmadd_ps (a, betaK, state[k]);
            const __m128 d = _mm_fnmadd_ps (a, betaNext, betaK);
            const __m128 c = _mm_mul_ps (aK, oneMinusA2);
            state[k] = _mm_fmadd_ps (c, x, d);
            sumC = _mm_fmadd_ps (sumC, next, c);
            sumD = _mm_fmadd_ps (sumD, next, d);
            aK = _mm_mul_ps (aK, a);
            betaK = betaNext;
        }
        betaOut = _mm_fmadd_ps (sumC, x, sumD);
        a = next;
    }

    alignas (16) float v[4];
    for (int k = 0; k < stages; ++k)
    {
        _mm_store_ps (v, state[k]);
        b.state[0][k] = v[0];
        b.state[1][k] = v[1];
    }
    _mm_store_ps (v, feedback);
    b.feedback[0] = v[0];
    b.feedback[1] = v[1];
    _mm_store_ps (v, dcIn);
    b.feedbackDc.in[0] = v[0];
    b.feedbackDc.in[1] = v[1];
    _mm_store_ps (v, dcOut);
    b.feedbackDc.out[0] = v[0];
    b.feedbackDc.out[1] = v[1];
}
} // namespace

void phaser (PhaserBlock& b) noexcept
{
    switch (b.stages)
    {
        case 4: runPhaser<4> (b); break;
        case 6: runPhaser<6> (b); break;
        case 8: runPhaser<8> (b); break;
        default: runPhaser<12> (b); break;
    }
}

int chorus (ChorusBlock& b) noexcept
{
    return b.fresh > b.mask ? run<true> (b) : run<false> (b);
}

int flanger (FlangerBlock& b) noexcept
{
    return b.fresh > b.mask ? runFlanger<true> (b) : runFlanger<false> (b);
}

} // namespace vx::simd::avx2
