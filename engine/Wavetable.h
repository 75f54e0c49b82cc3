#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vx
{

// The built wavetable: 32 morph frames, each with 9 band-limited levels of 2048 samples plus one guard sample
// equal to the first (so linear interpolation never wraps). Level L holds the first 512 >> L harmonics.
// Immutable once published; shared read-only between the message and audio threads.
struct Wavetable
{
    static constexpr int kFrames = 32;
    static constexpr int kLevels = 9;
    static constexpr int kSize = 2048;
    static constexpr int kLevelStride = kSize + 1;                // 2049
    static constexpr int kFrameStride = kLevels * kLevelStride;   // 18441
    static constexpr int kTotal = kFrames * kFrameStride;         // 590112

    int32_t kind = 0;
    std::vector<float> data;

    const float* level (int frame, int lvl) const noexcept
    {
        return data.data() + (size_t) frame * kFrameStride + (size_t) lvl * kLevelStride;
    }
};

using WavetablePtr = std::shared_ptr<const Wavetable>;

} // namespace vx
