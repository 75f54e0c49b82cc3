#include "engine/fx/FxDynamics.h"

#include "engine/fx/FxKernels.h"
#include "engine/SimdDispatch.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{
    constexpr float kMinTimeMs = 0.05f;
    constexpr float kKneeHalfDb = 3.0f;
    constexpr float kDetectorFloor = 1e-9f;
}

float compressorGainDb (float overDb, float ratio) noexcept
{
    const float slope = 1.0f / ratio - 1.0f;
    if (overDb > kKneeHalfDb)
        return slope * overDb;
    if (overDb > -kKneeHalfDb)
        return slope * (overDb + kKneeHalfDb) * (overDb + kKneeHalfDb) / (4.0f * kKneeHalfDb);
    return 0.0f;
}

void processCompressor (FxUnit& unit, float* left, float* right, int n, const FxSlotValues& p) noexcept
{
    const auto rate = static_cast<float> (unit.sampleRate);
    const float attack = std::exp (-1.0f / (std::max (p[2], kMinTimeMs) * 0.001f * rate));
    // The release floor only guards a zero or negative time; the control's own range starts at 10 ms.
    const float release = std::exp (-1.0f / (std::max (p[3], kMinTimeMs) * 0.001f * rate));
    const float ratio = std::max (p[1], 1.0f);
    const float threshold = p[0];
    const float makeUp = p[4];

    float g = unit.compGainDb;
    float deepest = 0.0f;

    // The vectorised kernel takes the block up to the last few samples of a block that is not a multiple of its
    // step; the loop below finishes from its gain.
    int done = 0;
    if (const auto kernel = simd::kernels().compress; kernel != nullptr)
    {
        simd::CompressorBlock block;
        block.left = left;
        block.right = right;
        block.n = n;
        block.attack = attack;
        block.release = release;
        block.ratio = ratio;
        block.threshold = threshold;
        block.makeUp = makeUp;
        block.kneeHalfDb = kKneeHalfDb;
        block.detectorFloor = kDetectorFloor;
        block.gainDb = g;
        block.deepest = deepest;
        done = kernel (block);
        g = block.gainDb;
        deepest = block.deepest;
    }

    for (int i = done; i < n; ++i)
    {
        const float level = 20.0f * std::log10 (std::max (std::abs (left[i]), std::abs (right[i])) + kDetectorFloor);
        const float target = compressorGainDb (level - threshold, ratio);
        const float coeff = g > target ? attack : release;
        g = g * coeff + target * (1.0f - coeff);
        const float gain = std::pow (10.0f, (makeUp + g) / 20.0f);
        left[i] *= gain;
        right[i] *= gain;
        deepest = std::min (deepest, g);
    }
    unit.compGainDb = g;
    unit.publishMeter (deepest);
}

} // namespace vx
