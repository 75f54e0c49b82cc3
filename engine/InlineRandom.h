#pragma once

#include <cstdint>
#include <limits>

namespace vx
{

// juce::Random's generator, run inline: the same 48-bit linear congruence and the same float mapping, so a loop
// that draws from it gets exactly the sequence juce::Random would give, without an out-of-line call per draw
// (which, in the noise loops, costs more than the noise itself). Take the state with juce::Random::getSeed()
// before the loop and hand it back with setSeed() after it; juce::Random stays the source of every seed.
struct InlineRandom
{
    int64_t seed = 0;

    // Always inlined: the AVX2 kernel units use it too (see engine/SimdDispatch.h).
    [[gnu::always_inline]] int nextInt() noexcept
    {
        seed = (int64_t) ((((uint64_t) seed) * 0x5deece66dULL + 11) & 0xffffffffffffULL);
        return (int) (seed >> 16);
    }

    [[gnu::always_inline]] float nextFloat() noexcept
    {
        const auto result = static_cast<float> (static_cast<uint32_t> (nextInt()))
                            / (static_cast<float> (std::numeric_limits<uint32_t>::max()) + 1.0f);
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }
};

} // namespace vx
