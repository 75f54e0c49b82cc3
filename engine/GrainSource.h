#pragma once

#include <memory>
#include <vector>

namespace vx
{

using GrainBuffer = std::shared_ptr<const std::vector<float>>;

// Mono samples of the granular layer's source and the rate they were recorded at, published together so that a
// render never pairs the samples of one source with the rate of another.
struct GrainSource
{
    GrainBuffer samples;
    double rate = 48000.0;
};

using GrainSourcePtr = std::shared_ptr<const GrainSource>;

} // namespace vx
