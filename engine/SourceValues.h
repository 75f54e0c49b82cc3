#pragma once

#include <array>

namespace vx
{

// The modulation source values of one sub-block, indexed like the source list of the modulation matrix.
// The engine fills the global entries once per sub-block; each voice fills its own copy of the voice entries.
struct SourceValues
{
    enum Index
    {
        none = 0,
        velocity = 1,
        pressure = 2,
        wheel = 3,
        key = 4,
        expression = 5,
        env1 = 6,
        lfo1 = 9,
        func1 = 12,
        random1 = 15,
        comb1 = 18,
        macro1 = 21,
        count = 25
    };

    std::array<float, count> values {};

    float& operator[] (int i) noexcept { return values[(size_t) i]; }
    float operator[] (int i) const noexcept { return values[(size_t) i]; }
};

} // namespace vx
