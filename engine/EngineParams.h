#pragma once

namespace vx
{

// Placeholder: the per-block parameter snapshot of the voice engine.
struct EngineParams
{
};

} // namespace vx
