/*
 * Degrades a stereo block in place: captured samples are quantised and held, then noise is added
 * and two one-pole low-passes smooth the result. processLofi and lofiQuantise share Quantiser, so
 * a drawn curve matches the sound. Counter, held values and filter states persist in the FxUnit
 * across blocks.
 */
#include "engine/fx/FxLofi.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{
    constexpr float kNoiseScale = 0.04f;
    constexpr float kDriveOnDb = 0.1f;
    constexpr float kMinToneHz = 10.0f;

    // The quantiser of controls p: their steps per unit and drive.
    struct Quantiser
    {
        float steps, drive;
        bool driven;

        // Keeps exp2 and pow out of the sample loop, which builds one Quantiser per block.
        explicit Quantiser (const FxSlotValues& p) noexcept
            : steps (std::exp2 (p[0] - 1.0f)), drive (std::pow (10.0f, p[2] / 20.0f)), driven (p[2] > kDriveOnDb)
        {
        }

        float operator() (float x) const noexcept
        {
            if (driven)
                x = std::tanh (drive * x);
            // With 8 bits steps is 128, so 0.3 becomes 38.4, rounds to 38 and returns 0.296875.
            return std::round (x * steps) / steps;
        }
    };
}

float lofiQuantise (const FxSlotValues& p, float x) noexcept
{
    return Quantiser (p) (x);
}

void processLofi (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p) noexcept
{
    const auto rate = static_cast<float> (unit.sampleRate);
    const float hold = std::max (p[1], 1.0f);
    const Quantiser quantise (p);
    const float toneHz = p[3] < kMinToneHz ? kMinToneHz : std::min (dsp::highestCutoff (rate), p[3]);
    const float c = std::exp (-dsp::kTwoPiF * toneHz / rate);
    const float noiseLevel = kNoiseScale * p[4];

    float counter = unit.lofiCounter;
    float heldL = unit.lofiHeldL, heldR = unit.lofiHeldR;
    auto& st = unit.filterState;   // first and second pole, left then right
    for (int i = 0; i < n; ++i)
    {
        counter += 1.0f;
        if (counter >= hold)
        {
            // Keeping the remainder makes fractional periods average out: from 0, a hold of 2.5
            // captures at samples 3, 5, 8 and 10.
            counter -= hold;
            heldL = quantise (left[i]);
            heldR = quantise (right[i]);
        }
        // Drawn for every sample after the quantiser, so the noise is neither held nor stepped.
        const float noiseL = (2.0f * unit.random.nextFloat() - 1.0f) * noiseLevel;
        const float noiseR = (2.0f * unit.random.nextFloat() - 1.0f) * noiseLevel;

        st[0] = (heldL + noiseL) * (1.0f - c) + c * st[0];
        st[1] = st[0] * (1.0f - c) + c * st[1];
        st[2] = (heldR + noiseR) * (1.0f - c) + c * st[2];
        st[3] = st[2] * (1.0f - c) + c * st[3];
        left[i] = st[1];
        right[i] = st[3];
    }
    unit.lofiCounter = counter;
    unit.lofiHeldL = heldL;
    unit.lofiHeldR = heldR;
}

} // namespace vx
