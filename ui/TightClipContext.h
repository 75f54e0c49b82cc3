#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vxui
{

// A graphics context that forwards everything to another one, but fills every path inside a clip shrunk to the
// path's own bounds.
//
// Why: JUCE's edge-table renderers (software and OpenGL) build the edge table of a filled path as tall and as
// wide as the whole clip region, not the path: every row of it is allocated, cleared, sanitised, intersected with
// the clip's rectangles and walked. A knob's 30-unit ring filled during a full-canvas paint thus costs 1000 rows,
// and during a frame tick whose rectangles span the page it costs the rows between the top and the bottom one.
// Clipping first to the path's bounds (grown by two units, so no anti-aliased edge pixel is lost at any scale the
// editor allows) leaves every pixel as it was and makes the cost follow the shape. Rectangles drawn through a
// scaling transform become paths inside the renderer, so they are treated alike whenever the device scale is not
// one.
//
// Nothing else changes: state, transforms, clips, fills, images and glyphs go straight through.
class TightClipContext : public juce::LowLevelGraphicsContext
{
public:
    explicit TightClipContext (juce::LowLevelGraphicsContext& target) : inner (target) {}

    bool isVectorDevice() const override { return inner.isVectorDevice(); }
    void setOrigin (juce::Point<int> o) override { inner.setOrigin (o); }
    void addTransform (const juce::AffineTransform& t) override { inner.addTransform (t); }
    float getPhysicalPixelScaleFactor() override { return inner.getPhysicalPixelScaleFactor(); }

    bool clipToRectangle (const juce::Rectangle<int>& r) override { return inner.clipToRectangle (r); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return inner.clipToRectangleList (r); }
    void excludeClipRectangle (const juce::Rectangle<int>& r) override { inner.excludeClipRectangle (r); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.clipToPath (p, t); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { inner.clipToImageAlpha (i, t); }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return inner.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return inner.getClipBounds(); }
    bool isClipEmpty() const override { return inner.isClipEmpty(); }

    void saveState() override { inner.saveState(); }
    void restoreState() override { inner.restoreState(); }
    void beginTransparencyLayer (float opacity) override { inner.beginTransparencyLayer (opacity); }
    void endTransparencyLayer() override { inner.endTransparencyLayer(); }

    void setFill (const juce::FillType& f) override { inner.setFill (f); }
    void setOpacity (float o) override { inner.setOpacity (o); }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { inner.setInterpolationQuality (q); }

    void fillAll() override { inner.fillAll(); }
    void fillRect (const juce::Rectangle<int>& r, bool replace) override { inner.fillRect (r, replace); }
    void fillRect (const juce::Rectangle<float>& r) override;
    void fillRectList (const juce::RectangleList<float>& list) override;
    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override;
    void drawImage (const juce::Image& i, const juce::AffineTransform& t) override { inner.drawImage (i, t); }
    void drawLine (const juce::Line<float>& l) override { inner.drawLine (l); }
    void setFont (const juce::Font& f) override { inner.setFont (f); }
    const juce::Font& getFont() override { return inner.getFont(); }
    void drawGlyph (int glyph, const juce::AffineTransform& t) override { inner.drawGlyph (glyph, t); }
    bool drawTextLayout (const juce::AttributedString& s, const juce::Rectangle<float>& r) override
    {
        return inner.drawTextLayout (s, r);
    }

private:
    // True when a shape with these bounds (current coordinates) is worth a clip of its own.
    bool worthTightening (juce::Rectangle<int> bounds) const;

    juce::LowLevelGraphicsContext& inner;
};

} // namespace vxui
