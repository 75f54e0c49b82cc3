#include "ui/TightClipContext.h"

#include <cmath>

namespace vxui
{

namespace
{
// Two units past the bounds: more than one device pixel at the smallest editor scale, so anti-aliased edges and
// the renderer's own rounding of the clip to device pixels stay inside.
constexpr int kMargin = 2;

// Below this many rows of difference a clip of its own saves less than the saved state costs.
constexpr int kMinimumSavedRows = 16;
} // namespace

bool TightClipContext::worthTightening (juce::Rectangle<int> bounds) const
{
    return bounds.getHeight() + kMinimumSavedRows < inner.getClipBounds().getHeight();
}

void TightClipContext::fillPath (const juce::Path& path, const juce::AffineTransform& t)
{
    const auto bounds = path.getBoundsTransformed (t).getSmallestIntegerContainer().expanded (kMargin);
    if (! worthTightening (bounds))
    {
        inner.fillPath (path, t);
        return;
    }
    inner.saveState();
    if (inner.clipToRectangle (bounds))
        inner.fillPath (path, t);
    inner.restoreState();
}

void TightClipContext::fillRect (const juce::Rectangle<float>& r)
{
    // At one device pixel per unit the renderer fills rectangles directly, at the rectangle's own size.
    const auto bounds = r.getSmallestIntegerContainer().expanded (kMargin);
    if (std::abs (inner.getPhysicalPixelScaleFactor() - 1.0f) < 1.0e-4f || ! worthTightening (bounds))
    {
        inner.fillRect (r);
        return;
    }
    inner.saveState();
    if (inner.clipToRectangle (bounds))
        inner.fillRect (r);
    inner.restoreState();
}

void TightClipContext::fillRectList (const juce::RectangleList<float>& list)
{
    const auto bounds = list.getBounds().getSmallestIntegerContainer().expanded (kMargin);
    if (std::abs (inner.getPhysicalPixelScaleFactor() - 1.0f) < 1.0e-4f || ! worthTightening (bounds))
    {
        inner.fillRectList (list);
        return;
    }
    inner.saveState();
    if (inner.clipToRectangle (bounds))
        inner.fillRectList (list);
    inner.restoreState();
}

} // namespace vxui
