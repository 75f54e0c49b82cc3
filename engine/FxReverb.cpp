/*
 * Replaces a stereo block with its reverb, wet signal only. Each input passes a pre-delay and a
 * chain of diffusers, then feeds a loop of eight delay lines whose damped, attenuated outputs are
 * mixed by a Hadamard matrix and written back. Lengths, gains and taps are worked out once per
 * call, before the sample loop. Delay contents, damping states and modulation phases stay in the
 * unit, so the tail continues across calls.
 */
#include "engine/FxReverb.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{
    constexpr float kLineMs[FxUnit::kFeedbackLines] = { 29.7f, 37.1f, 41.1f, 43.7f, 53.3f, 59.9f, 67.7f, 73.3f };
    constexpr float kDiffuserMs[FxUnit::kDiffusersPerSide] = { 4.7f, 3.6f, 12.6f, 9.3f };
    constexpr float kRightDiffuserScale = 1.07f;
    constexpr float kDiffuserGain = 0.65f;
    constexpr float kMaxDampHz = 18000.0f;
    constexpr double kModRateHz = 0.7;
    constexpr double kSecondModRatio = 1.37;
    constexpr double kModDepthSeconds = 6e-4;
    constexpr float kWetGain = 0.6f;
    constexpr float kInputGain = 0.5f;

    // In-place unnormalised Walsh-Hadamard transform of 8 values, natural order.
    inline void hadamard8 (float* h) noexcept
    {
        // Each result is a signed sum of all eight inputs, so energy grows eightfold; the caller
        // scales by 1 / sqrt (8) to undo that.
        for (int span = 1; span < 8; span <<= 1)
            for (int i = 0; i < 8; i += 2 * span)
                for (int j = i; j < i + span; ++j)
                {
                    const float u = h[j], v = h[j + span];
                    h[j] = u + v;
                    h[j + span] = u - v;
                }
    }
}

void processReverb (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p) noexcept
{
    const double rate = unit.sampleRate;
    const auto rateF = static_cast<float> (rate);

    const float size = 1.4f * p[0] + 0.4f;
    const float decay = std::max (p[1], 0.1f);
    float length[FxUnit::kFeedbackLines], gain[FxUnit::kFeedbackLines];
    for (int i = 0; i < FxUnit::kFeedbackLines; ++i)
    {
        length[i] = size * kLineMs[i] * 0.001f * rateF;
        // Each line loses level in proportion to its length, so all fall 60 dB in the decay time:
        // a 100 ms line with a 2 s decay gets 10^-0.15, about 0.71, and 20 passes make 0.001.
        gain[i] = std::pow (10.0f, -3.0f * length[i] / (decay * rateF));
    }

    // Diffusers follow the size less strongly than the lines: sizes 0.4 to 1.8 give scales of 0.76
    // to 1.32.
    const float diffScale = 0.4f * size + 0.6f;
    for (int i = 0; i < FxUnit::kDiffusersPerSide; ++i)
    {
        auto& l = unit.diffusers[(size_t) i];
        auto& r = unit.diffusers[(size_t) (i + FxUnit::kDiffusersPerSide)];
        l.delay = std::max (1, static_cast<int> (diffScale * kDiffuserMs[i] * 0.001f * rateF));
        r.delay = std::max (1, static_cast<int> (diffScale * kDiffuserMs[i] * kRightDiffuserScale * 0.001f * rateF));
        l.gain = r.gain = kDiffuserGain;
    }

    // The damping control lowers the cutoff exponentially, from 18 kHz at 0 to 1.5 kHz at 1.
    const float dampHz = kMaxDampHz * std::pow (1.0f / 12.0f, p[3]);
    const float cutoff = dampHz < 10.0f ? 10.0f : std::min (0.45f * rateF, dampHz);
    const float a = std::exp (-juce::MathConstants<float>::twoPi * cutoff / rateF);
    const float oneMinusA = 1.0f - a;

    // At least one sample, because the loop reads the pre-delay before writing the current input.
    const double preDelay = std::max (static_cast<double> (p[2] * 0.001f * rateF), 1.0);
    const double depth = rate * kModDepthSeconds;
    const double increment = kModRateHz / rate;
    const double increment2 = kSecondModRatio * increment;
    const float width = p[4];
    const float outScale = 1.0f / std::sqrt (8.0f);

    // Only lines 0 and 5 are modulated; the other taps and the pre-delay are fixed for the call.
    FxDelayLine::Tap taps[FxUnit::kFeedbackLines];
    for (int i = 0; i < FxUnit::kFeedbackLines; ++i)
        taps[i] = unit.lines[(size_t) i].makeTap (length[i]);
    const auto preTapL = unit.longL.makeTap (preDelay);
    const auto preTapR = unit.longR.makeTap (preDelay);

    double phase = unit.modPhase, phase2 = unit.modPhase2;
    // The rotors supply the modulation inside the loop; the phases advance beside them only to be
    // stored for seeding the next call.
    FxRotor mod1 (phase, increment), mod2 (phase2, increment2);
    float damp[FxUnit::kFeedbackLines];
    std::copy (unit.damping.begin(), unit.damping.end(), damp);

    for (int s = 0; s < n; ++s)
    {
        float xL = unit.longL.read (preTapL);
        unit.longL.write (left[s]);
        float xR = unit.longR.read (preTapR);
        unit.longR.write (right[s]);

        for (int i = 0; i < FxUnit::kDiffusersPerSide; ++i)
        {
            xL = unit.diffusers[(size_t) i].process (xL);
            xR = unit.diffusers[(size_t) (i + FxUnit::kDiffusersPerSide)].process (xR);
        }

        phase += increment;
        if (phase > 1.0)
            phase -= 1.0;
        phase2 += increment2;
        if (phase2 > 1.0)
            phase2 -= 1.0;
        mod1.step();
        mod2.step();
        const double m1 = mod1.s * depth;
        const double m2 = mod2.c * depth;

        float f[FxUnit::kFeedbackLines];
        for (int i = 0; i < FxUnit::kFeedbackLines; ++i)
        {
            const auto& line = unit.lines[(size_t) i];
            const float r = i == 0 ? line.read (length[0] + m1)
                          : i == 5 ? line.read (length[5] + m2)
                                   : line.read (taps[i]);
            // The two weights sum to 1, so low frequencies pass unchanged and decay by gain alone,
            // while highs fade faster.
            damp[i] = oneMinusA * r + a * damp[i];
            f[i] = damp[i] * gain[i];
        }

        // Taken before the transform overwrites f. Even lines feed the left output and odd lines
        // the right.
        const float wetL = kWetGain * (f[0] - f[2] + f[4] - f[6]);
        const float wetR = kWetGain * (f[1] - f[3] + f[5] - f[7]);

        hadamard8 (f);
        for (int i = 0; i < FxUnit::kFeedbackLines; i += 2)
        {
            unit.lines[(size_t) i].write (f[i] * outScale + kInputGain * xL);
            unit.lines[(size_t) i + 1].write (f[i + 1] * outScale + kInputGain * xR);
        }

        // Width 0 leaves both channels equal to mid; width 1 returns wetL and wetR unchanged.
        const float mid = (wetL + wetR) * 0.5f;
        const float side = (wetL - wetR) * 0.5f * width;
        left[s] = mid + side;
        right[s] = mid - side;
    }

    unit.modPhase = phase;
    unit.modPhase2 = phase2;
    std::copy (damp, damp + FxUnit::kFeedbackLines, unit.damping.begin());
}

} // namespace vx
