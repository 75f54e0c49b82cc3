#pragma once

#include <algorithm>
#include <cmath>
#include <utility>

namespace vx
{

// Indices of the modulation destinations as the matrix stores them.
namespace dest
{
enum : int
{
    wPos = 1, wFm, wFold, wDet, wTune, wVol, gStart, gSize, gDens, gSpray, gPitch, gVol, cShape, cNoise, cVol,
    fx, fy, f1Cut, f1Res, f1Drive, f2Cut, f2Res, amp, pan, wMorph, cSub, gShape, route, wWide, gWide,
    count = 31
};
}

// Gains of a layer into filter 1 and filter 2 for the routing choice of "w_froute", "g_froute" and "c_froute".
inline std::pair<float, float> filterRouteGains (int choice) noexcept
{
    switch (choice)
    {
        case 0: return { 1.0f, 0.0f };
        case 1: return { 0.0f, 1.0f };
        case 2: return { 0.7071f, 0.7071f };
        default: return { 1.0f, 1.0f };
    }
}

// Equal-power pan gains (left, right) for a pan of -1..1, scaled so that the centre gives unity on both sides.
inline std::pair<float, float> panGains (float pan) noexcept
{
    const float theta = (pan + 1.0f) * 0.785398163f;
    return { 1.41421f * std::cos (theta), 1.41421f * std::sin (theta) };
}

// Equal-power layer weights of the fusion pad at (x, y): the squares of the three gains sum to 1. The wave corner
// is (0, 1), the grain corner (1, 1), and the body layer lies along y = 0.
struct FusionWeights
{
    float wave, grain, body;
};

inline FusionWeights fusionWeights (float x, float y) noexcept
{
    const float wave = std::max (0.0f, 0.5f - x + 0.5f * y);
    const float grain = std::max (0.0f, x + 0.5f * y - 0.5f);
    const float body = std::max (0.0f, 1.0f - y);
    const float sum = std::max (wave + grain + body, 1.0e-4f);
    return { std::sqrt (wave / sum), std::sqrt (grain / sum), std::sqrt (body / sum) };
}

} // namespace vx
