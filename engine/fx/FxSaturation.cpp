/*
 * Drives a stereo block through one of four waveshaping curves in place, then removes DC and tilts
 * the tone by splitting the signal with a one-pole low-pass. A shaper built once per block holds
 * the law, the bias and the matching offset, so the static curve and the audio path share the same
 * shaping code. A vector kernel, where one is available, takes the front of the block and the
 * scalar loop finishes it. Both work on the same six floats of unit.filterState, three per
 * channel, which carry the recursions from block to block.
 */
#include "engine/fx/FxSaturation.h"

#include "engine/fx/FxKernels.h"
#include "engine/SimdDispatch.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vx
{

namespace
{
    enum Law { kTube = 0, kTape = 1, kHard = 2, kFold = 3 };

    constexpr float kDcPole = 0.997f;
    constexpr float kSplitHz = 900.0f;

    struct Shaper
    {
        int law;
        float bias;
        float offset;   // the law's output at zero input, removed so silence stays silent

        template <int Law>
        float shape (float x) const noexcept
        {
            if constexpr (Law == kTube)
                return dsp::preciseTanh (bias + x) - offset;
            else if constexpr (Law == kTape)
            {
                // Bias counts half here and in makeShaper; the two must match or silence would
                // gain an offset.
                const float u = 0.5f * bias + x;
                return 1.4f * u / (std::abs (u) + 1.0f) - offset;
            }
            else if constexpr (Law == kHard)
                return std::clamp (0.3f * bias + x, -0.9f, 0.9f) - offset;
            else
                return std::sin (1.3f * x + bias) - offset;
        }
    };

    float driveOf (const FxSlotValues& p) noexcept { return std::pow (10.0f, p[0] / 20.0f); }
    float biasOf (const FxSlotValues& p) noexcept { return p[3] * 0.6f; }

    // The offset has to equal shape at x = 0 for the same law. The tape case divides by h + 1
    // without an absolute value, which matches shape only while bias is not negative.
    Shaper makeShaper (int law, float bias) noexcept
    {
        Shaper s { law, bias, 0.0f };
        switch (law)
        {
            case kTube: s.offset = dsp::preciseTanh (bias); break;
            case kTape:
            {
                const float h = 0.5f * bias;
                s.offset = 1.4f * h / (h + 1.0f);
                break;
            }
            case kHard: s.offset = std::clamp (0.3f * bias, -0.9f, 0.9f); break;
            default:
                // Any other law number becomes fold, so the offset, the kernel and the later
                // switches agree on one law.
                s.law = kFold;
                s.offset = std::sin (bias);
                break;
        }
        return s;
    }
}

float saturationCurve (const FxSlotValues& p, float x) noexcept
{
    const auto shaper = makeShaper (static_cast<int> (p[2]), biasOf (p));
    const float in = driveOf (p) * x;
    switch (shaper.law)
    {
        case kTube: return shaper.shape<kTube> (in);
        case kTape: return shaper.shape<kTape> (in);
        case kHard: return shaper.shape<kHard> (in);
        default:    return shaper.shape<kFold> (in);
    }
}

void processSaturation (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p) noexcept
{
    const float drive = driveOf (p);
    const float outGain = std::pow (10.0f, p[4] / 20.0f);
    const float tilt = p[1];
    const auto shaper = makeShaper (static_cast<int> (p[2]), biasOf (p));

    const auto rate = static_cast<float> (unit.sampleRate);
    const float split = std::min (dsp::highestCutoff (rate), kSplitHz);
    // One-pole coefficient: at 48 kHz, exp(-2 pi 900 / 48000) is about 0.889.
    const float c = std::exp (-dsp::kTwoPiF * split / rate);
    // At 20 dB the drive is 10, giving 1 / (9 * 0.12 + 1), about 0.48; at 0 dB it is 1.
    const float compensation = 1.0f / ((drive - 1.0f) * 0.12f + 1.0f);
    const float highGain = (1.0f + tilt) * outGain * compensation;
    const float lowGain = (1.0f - 0.5f * tilt) * outGain * compensation;

    // The vectorised kernel leaves the last few samples of a block that is not a multiple of four to the loop
    // below.
    int done = 0;
    if (const auto kernel = simd::kernels().saturate; kernel != nullptr)
    {
        simd::SaturationBlock block;
        block.left = left;
        block.right = right;
        block.n = n;
        block.law = shaper.law;
        block.drive = drive;
        block.bias = shaper.bias;
        block.offset = shaper.offset;
        block.dcPole = kDcPole;
        block.c = c;
        block.highGain = highGain;
        block.lowGain = lowGain;
        std::copy_n (unit.filterState.begin(), 6, block.state);
        done = kernel (block);
        // Must precede the scalar loop, which resumes from the state the kernel reached.
        std::copy_n (block.state, 6, unit.filterState.begin());
    }

    // Per channel: low-pass, previous shaped value, previous DC-blocked value.
    auto run = [&] (auto law)
    {
        constexpr int kLaw = decltype (law)::value;
        float* channels[2] = { left, right };
        for (int ch = 0; ch < 2; ++ch)
        {
            float* x = channels[ch];
            float low = unit.filterState[(size_t) (3 * ch)];
            float prevY = unit.filterState[(size_t) (3 * ch + 1)];
            float prevZ = unit.filterState[(size_t) (3 * ch + 2)];

            // Samples before done are already overwritten with output; with no kernel, done is 0
            // and the whole block runs here.
            for (int i = done; i < n; ++i)
            {
                const float y = shaper.template shape<kLaw> (drive * x[i]);
                const float z = y - prevY + kDcPole * prevZ;
                prevY = y;
                prevZ = z;
                low = c * low + (1.0f - c) * z;
                // With tilt 0 both gains are equal and the two bands sum back to z, so the split
                // leaves the tone unchanged.
                x[i] = (z - low) * highGain + low * lowGain;
            }

            unit.filterState[(size_t) (3 * ch)] = low;
            unit.filterState[(size_t) (3 * ch + 1)] = prevY;
            unit.filterState[(size_t) (3 * ch + 2)] = prevZ;
        }
    };

    switch (shaper.law)
    {
        case kTube: run (std::integral_constant<int, kTube> {}); break;
        case kTape: run (std::integral_constant<int, kTape> {}); break;
        case kHard: run (std::integral_constant<int, kHard> {}); break;
        default:    run (std::integral_constant<int, kFold> {}); break;
    }
}

} // namespace vx
