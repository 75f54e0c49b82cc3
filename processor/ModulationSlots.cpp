// The sixteen modulation slots, edited by (source, destination) pair, and the three drawn function curves,
// sampled into the immutable table the engine plays. Message thread only.
#include "processor/VelqoraProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kModSlots = vx::EngineParams::kModSlots;

// An amount this small removes the route instead of storing it.
constexpr float kRouteEpsilon = 0.0001f;

// Narrowest segment the curve sampler divides by, so a vertical step never divides by zero.
constexpr float kMinSegmentWidth = 0.00001f;

juce::String slotId (int slot, const char* suffix)
{
    return "mod" + juce::String (slot) + "_" + suffix;
}
} // namespace

//======================================================================================================================
int VelqoraProcessor::findModSlot (int source, int destination) const
{
    for (int n = 0; n < kModSlots; ++n)
        if ((int) getParamValue (slotId (n, "src")) == source && (int) getParamValue (slotId (n, "dst")) == destination)
            return n;

    return -1;
}

float VelqoraProcessor::getModAmount (int source, int destination) const
{
    const int slot = findModSlot (source, destination);
    return slot < 0 ? 0.0f : getParamValue (slotId (slot, "amt"));
}

void VelqoraProcessor::setModRoute (int source, int destination, float amount)
{
    const bool removes = std::abs (amount) < kRouteEpsilon;
    int slot = findModSlot (source, destination);

    if (slot < 0)
    {
        if (removes)
            return;

        // A slot is free when either end of it is 0, whatever its other fields still hold.
        for (int n = 0; n < kModSlots && slot < 0; ++n)
            if ((int) getParamValue (slotId (n, "src")) == 0 || (int) getParamValue (slotId (n, "dst")) == 0)
                slot = n;

        if (slot < 0)
            return;   // all sixteen slots hold routes

        setParamPlain (slotId (slot, "src"), (float) source);
        setParamPlain (slotId (slot, "dst"), (float) destination);
    }

    if (removes)
    {
        setParamPlain (slotId (slot, "src"), 0.0f);
        setParamPlain (slotId (slot, "dst"), 0.0f);
        setParamPlain (slotId (slot, "amt"), 0.0f);
    }
    else
    {
        setParamPlain (slotId (slot, "amt"), juce::jlimit (-1.0f, 1.0f, amount));
    }
}

//======================================================================================================================
void VelqoraProcessor::setFunctionCurve (int curve, juce::Array<vx::CurvePoint> points)
{
    if (curve < 0 || curve >= vx::FunctionCurveTable::kCurves)
        return;

    std::sort (points.begin(), points.end(),
               [] (const vx::CurvePoint& a, const vx::CurvePoint& b) { return a.x < b.x; });

    for (auto& p : points)
    {
        p.x = juce::jlimit (0.0f, 1.0f, p.x);
        p.y = juce::jlimit (0.0f, 1.0f, p.y);
    }

    if (points.size() < 2)
        points = { vx::CurvePoint { 0.0f, 0.0f }, vx::CurvePoint { 1.0f, 0.0f } };

    {
        const juce::ScopedLock text (textLock);
        curvePoints[(size_t) curve] = std::move (points);
    }

    rebuildCurveTables();
}

void VelqoraProcessor::rebuildCurveTables()
{
    const SourceLock sources (sourceLock);
    auto table = std::make_shared<vx::FunctionCurveTable>();

    {
        const juce::ScopedLock text (textLock);

        for (int c = 0; c < vx::FunctionCurveTable::kCurves; ++c)
        {
            // Points are taken in stored order: a restored state may hold them unsorted, and the sampler then
            // follows them as they are rather than reordering someone else's data.
            const auto& points = curvePoints[(size_t) c];
            const int m = points.size();

            for (int j = 0; j < vx::FunctionCurveTable::kPoints; ++j)
            {
                const float t = (float) j / (float) (vx::FunctionCurveTable::kPoints - 1);
                float value = 0.0f;

                if (m > 0)
                {
                    value = points.getReference (0).y;

                    for (int k = 1; k < m; ++k)
                    {
                        const auto& left = points.getReference (k - 1);
                        const auto& right = points.getReference (k);

                        // The first point at or beyond t ends the search, so at the x of a vertical step (two
                        // points with equal x) the value is the left point's y.
                        if (t <= right.x)
                        {
                            const float u = (t - left.x) / std::max (right.x - left.x, kMinSegmentWidth);
                            value = left.y + (right.y - left.y) * juce::jlimit (0.0f, 1.0f, u);
                            break;
                        }

                        value = right.y;
                    }
                }

                table->values[(size_t) (c * vx::FunctionCurveTable::kPoints + j)] = value;
            }
        }
    }

    // The replaced table is retired like the sources: the message thread releases it once no render can still
    // be reading it.
    retireSource (engine.curveTable.exchange (vx::FunctionCurveTablePtr (std::move (table))));
}
