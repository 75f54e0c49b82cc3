#pragma once

// The rack's last filter before its limiter: an eighth-order Butterworth high-pass at kCornerHz on both channels.
//
// Why it is here. Each voice takes its own offset out before its envelope, but a steeply gated low note carries
// energy under 22 Hz by itself (a C1 note with a 1 ms attack that lasts 0.4 s puts about -21 dB of its energy
// there: the lower side of its spectrum, not an offset), and the effects make more (flanger and phaser feedback
// lift the lowest lobe of their combs, a biased saturator rectifies). None of it can be heard; all of it costs
// headroom and makes a compressor on the master pump. Keys from C1 up never sound under 25 Hz, so the output
// can give up what lies under 22 Hz without touching a partial above 30 Hz: 0.12 dB down at 30 Hz, 0.03 dB at
// C1's 32.7 Hz, 0.47 dB at A0's 27.5 Hz, 1.1 dB at G#0's 26 Hz (a body sub between 25 and 30 Hz loses as
// much), 7 dB at 22 Hz (F0), 20 dB at 18 Hz; from D0 down a key's fundamental is gone.
//
// What it costs. Turning the lowest partials' phase also moves a waveform's peaks: a bright, unfiltered saw from
// 55 to 220 Hz peaks 3 to 4.3 dB higher than without the filter (at C1 1.4 dB lower; a low-passed bass moves far
// less), so such a bass that drives the limiter comes out that much quieter. The factory bank's basses are
// filtered; the seven of its presets that reach the limiter on their phrases lost 0.2 to 0.4 dB.
//
// Why after the effects. A high-pass this steep turns the phase of the lowest partials (about 230 degrees at
// 32.7 Hz), and a saturator or the voices' soft clip fed those turned partials makes other harmonics: put before
// the rack, a saturated bass lost up to 4.6 dB above 500 Hz. After the effects nothing nonlinear follows but the
// limiter, which still sees every sample, so the output keeps its ceiling.
//
// Invariants: the states are double (with the poles this close to the unit circle, a corner at 0.05 % of the
// rate, float states would turn their rounding into low-frequency noise); a block of silence that finds every
// state below kSilence ends them, so the rack's silence is exact again within a second of the last sound.

#include <algorithm>
#include <array>
#include <cmath>

#include <emmintrin.h>

namespace vx
{

struct SubAudioFilter
{
    static constexpr double kCornerHz = 24.0;
    static constexpr int kSections = 4;

    // One section: every Butterworth high-pass section has the numerator g (1 - z^-1)^2.
    struct Section
    {
        double g = 1.0, a1 = 0.0, a2 = 0.0;
    };
    std::array<Section, kSections> sections {};
    // Per section, transposed direct form II: s1 then s2, left and right side by side.
    std::array<double, 4 * kSections> state {};

    void prepare (double sampleRate) noexcept
    {
        // The poles of an eighth-order Butterworth in four sections, by the bilinear transform with the corner
        // prewarped.
        constexpr double q[kSections] = { 0.50979558, 0.60134489, 0.89997622, 2.56291545 };
        const double w = std::tan (3.14159265358979323846 * kCornerHz / sampleRate);
        for (int k = 0; k < kSections; ++k)
        {
            const double norm = 1.0 / (1.0 + w / q[k] + w * w);
            auto& s = sections[(size_t) k];
            s.g = norm;
            s.a1 = 2.0 * (w * w - 1.0) * norm;
            s.a2 = (1.0 - w / q[k] + w * w) * norm;
        }
        reset();
    }

    void reset() noexcept { state = {}; }

    // Filters both channels in place and returns the output's peak. The two channels share one register, so a
    // section costs three multiplies and five adds a sample for both.
    float process (float* left, float* right, int n) noexcept
    {
        bool silent = true;
        for (int j = 0; j < n; ++j)
            silent = silent & (left[j] == 0.0f) & (right[j] == 0.0f);

        __m128d g[kSections], a1[kSections], a2[kSections], s1[kSections], s2[kSections];
        for (size_t k = 0; k < (size_t) kSections; ++k)
        {
            g[k] = _mm_set1_pd (sections[k].g);
            a1[k] = _mm_set1_pd (sections[k].a1);
            a2[k] = _mm_set1_pd (sections[k].a2);
            s1[k] = _mm_loadu_pd (state.data() + 4 * k);
            s2[k] = _mm_loadu_pd (state.data() + 4 * k + 2);
        }
        for (int j = 0; j < n; ++j)
        {
            __m128d x = _mm_set_pd ((double) right[j], (double) left[j]);
            for (size_t k = 0; k < (size_t) kSections; ++k)
            {
                // y = g x + s1; s1 = (s2 - 2 g x) - a1 y; s2 = g x - a2 y
                const __m128d gx = _mm_mul_pd (g[k], x);
                const __m128d y = _mm_add_pd (gx, s1[k]);
                s1[k] = _mm_sub_pd (_mm_sub_pd (s2[k], _mm_add_pd (gx, gx)), _mm_mul_pd (a1[k], y));
                s2[k] = _mm_sub_pd (gx, _mm_mul_pd (a2[k], y));
                x = y;
            }
            left[j] = (float) _mm_cvtsd_f64 (x);
            right[j] = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (x, x));
        }
        for (size_t k = 0; k < (size_t) kSections; ++k)
        {
            _mm_storeu_pd (state.data() + 4 * k, s1[k]);
            _mm_storeu_pd (state.data() + 4 * k + 2, s2[k]);
        }

        float peak = 0.0f;
        for (int j = 0; j < n; ++j)
            peak = std::max (peak, std::max (std::abs (left[j]), std::abs (right[j])));
        if (silent)
        {
            double largest = 0.0;
            for (const double v : state)
                largest = std::max (largest, std::abs (v));
            if (largest < kSilence)
                reset();
        }
        return peak;
    }

private:
    // States this small ring out under -140 dBFS: judged on the states, not on the block's output (a short
    // block can fall near a zero crossing of the ring), so the tail ends alike however the host cuts its blocks.
    static constexpr double kSilence = 1.0e-9;
};

} // namespace vx
