#pragma once

#include <array>
#include <memory>

namespace vx
{

// One point of a drawn function curve; x and y are both 0..1 once normalised by the processor.
struct CurvePoint
{
    float x = 0.0f;
    float y = 0.0f;
};

// The three function curves sampled at 256 positions (value j of curve c is the curve at t = j / 255),
// curve-major. Built on the message thread, never changed after it is published to the engine.
struct FunctionCurveTable
{
    static constexpr int kCurves = 3;
    static constexpr int kPoints = 256;

    std::array<float, kCurves * kPoints> values {};

    float at (int curve, int j) const noexcept { return values[(size_t) (curve * kPoints + j)]; }
};

using FunctionCurveTablePtr = std::shared_ptr<const FunctionCurveTable>;

} // namespace vx
