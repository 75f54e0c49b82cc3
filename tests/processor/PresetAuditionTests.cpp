#include "processor/presets/PresetAudition.h"

#include <gtest/gtest.h>

#include <cmath>

// The audition's measures on synthetic takes whose figures are known.

namespace
{
using namespace vx::audition;

// A stereo take of `seconds` seconds: `tone` (seconds -> left, right) sampled at 48 kHz.
template <typename Tone>
Take synth (double seconds, Tone&& tone)
{
    Take take;
    const auto n = (size_t) (seconds * kRate);
    for (size_t i = 0; i < n; ++i)
    {
        const auto [l, r] = tone ((double) i / kRate);
        take.left.push_back ((float) l);
        take.right.push_back ((float) r);
    }
    return take;
}

double sine (double hz, double t) { return std::sin (2.0 * juce::MathConstants<double>::pi * hz * t); }
} // namespace

TEST (PresetAuditionMeasures, LoudnessFollowsTheStandardsCalibrationAndGates)
{
    // ITU-R BS.1770's calibration: a 997 Hz sine at -23 dBFS in both channels reads -23 LUFS (to 0.1 LU, the
    // rounding of the standard's filter coefficients). Silence around it is gated away; a 50 Hz tone reads lower
    // (the weighting's low cut), which is why subs are judged by their band under 120 Hz.
    const double a = std::pow (10.0, -23.0 / 20.0);
    const auto tone = synth (4.0, [&] (double t) { return std::pair (a * sine (997.0, t), a * sine (997.0, t)); });
    EXPECT_NEAR (integratedLoudness (tone, 0, tone.size()), -23.0f, 0.1f);

    // Four seconds of silence after the tone would pull a plain average 3 dB down; only the blocks that straddle
    // the tone's end are left after the gates, costing a fraction of a decibel.
    const auto gapped = synth (8.0, [&] (double t) { const double v = t < 4.0 ? a * sine (997.0, t) : 0.0; return std::pair (v, v); });
    EXPECT_NEAR (integratedLoudness (gapped, 0, gapped.size()), -23.0f, 0.25f);

    const auto low = synth (4.0, [&] (double t) { return std::pair (a * sine (50.0, t), a * sine (50.0, t)); });
    EXPECT_LT (integratedLoudness (low, 0, low.size()), -24.0f);
    // Without the weighting's +0.69 dB calibration gain at 1 kHz, a tone in the pass band reads 0.69 dB lower.
    EXPECT_NEAR (lowBandLoudness (low, 0, low.size(), 120.0), -23.691f, 0.1f);
    EXPECT_EQ (integratedLoudness (synth (1.0, [] (double) { return std::pair (0.0, 0.0); }), 0, 48000), kSilentDb);
}

TEST (PresetAuditionMeasures, LevelsDcStereoAndPartials)
{
    struct Case
    {
        const char* what;
        std::function<std::pair<double, double> (double)> tone;
        float rms;          // dBFS
        double dc;          // share of the RMS
        double sideToMid;   // under 200 Hz
        double lowest;      // Hz, 0 for none checked
    };
    const Case cases[] = {
        { "mono 33 Hz with its octave", [] (double t) { const double v = 0.5 * sine (33.0, t) + 0.3 * sine (66.0, t); return std::pair (v, v); },
          (float) (10.0 * std::log10 (0.5 * 0.25 + 0.5 * 0.09)), 0.0, 0.0, 33.0 },
        { "16 Hz sub under a 65 Hz note", [] (double t) { const double v = 0.4 * sine (16.35, t) + 0.4 * sine (65.4, t); return std::pair (v, v); },
          (float) (10.0 * std::log10 (0.16)), 0.0, 0.0, 16.35 },
        { "offset sine", [] (double t) { const double v = 0.05 + 0.5 * sine (440.0, t); return std::pair (v, v); },
          (float) (10.0 * std::log10 (0.0025 + 0.125)), 0.05 / std::sqrt (0.0025 + 0.125), 0.0, 0.0 },
        { "low sine in opposite phase", [] (double t) { const double v = 0.5 * sine (80.0, t); return std::pair (v, -0.2 * v); },
          (float) (10.0 * std::log10 (0.5 * 0.125 * (1.0 + 0.04))), 0.0, (1.2 * 1.2) / (0.8 * 0.8), 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto take = synth (2.0, c.tone);
        const size_t from = 24000, to = take.size();    // past the low-pass filters' settling
        EXPECT_NEAR (rmsDb (take, from, to), c.rms, 0.05f);
        // A low tone's last partial cycle leaves a small mean: within 1 %, the bank's goal.
        EXPECT_NEAR (dcShare (take, from, to), c.dc, 0.01);
        EXPECT_NEAR (lowBandSideToMid (take, from, to, 200.0), c.sideToMid, 0.05 * c.sideToMid + 1e-6);
        if (c.lowest > 0.0)
        {
            EXPECT_NEAR (lowestPartial (take, from, to), c.lowest, 1.0);
        }
    }
}

TEST (PresetAuditionMeasures, OnsetsCountNoteStartsNotTheirWobble)
{
    // Five 80 ms bursts of a tremolo tone, 400 ms apart from 0.2 s, over a held tone 20 dB down: five onsets.
    const auto take = synth (2.2, [] (double t) {
        const double phase = std::fmod (t + 0.2, 0.4);
        const double level = (phase < 0.08 && t < 2.0 ? 0.5 : 0.05) * (1.0 + 0.1 * sine (6.0, t));
        const double v = level * sine (330.0, t);
        return std::pair (v, v);
    });
    const auto levels = take.windows();
    EXPECT_EQ (onsets (levels, *std::max_element (levels.begin(), levels.end()), 0.0, 2.2), 5);
}

TEST (PresetAuditionMeasures, SpectrogramsTellSoundsApart)
{
    const auto a = synth (2.0, [] (double t) { const double v = 0.3 * sine (220.0, t) + 0.1 * sine (660.0, t); return std::pair (v, v); });
    const auto louder = synth (2.0, [] (double t) { const double v = 0.6 * sine (220.0, t) + 0.2 * sine (660.0, t); return std::pair (v, v); });
    const auto other = synth (2.0, [] (double t) { const double v = 0.3 * sine (1500.0, t) + 0.2 * sine (4000.0, t); return std::pair (v, v); });
    const auto sa = spectrogram (a, 0, a.size());
    EXPECT_NEAR (correlation (sa, sa), 1.0, 1e-9);
    // A level change alone is the same sound; another spectrum is not.
    EXPECT_GT (correlation (sa, spectrogram (louder, 0, louder.size())), 0.99);
    EXPECT_LT (correlation (sa, spectrogram (other, 0, other.size())), 0.5);
}
