#pragma once

namespace vx
{

// Placeholder: the per-block settings of the effects rack.
struct FxRackParams
{
};

} // namespace vx
