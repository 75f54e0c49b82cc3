// The SONIDO lower editors: envelopes with draggable ADSR handles, LFO shapes and rate boxes, the drawn function
// curves (add, drag and delete points), random modulators, combiners and the keyboard's velocity curve.
//
// Panel n (n = 0, 1, 2) has its left edge at I = 16 + 392 n and its editor box at J = 26 + 392 n. The moving parts
// (levels, dots, play heads, combiner bars) are drawn only inside the area the frame tick repaints, so no frame
// leaves a stale copy of them behind.
//
// Curve edits reach the audio thread only through the curve table the processor publishes: a point being dragged
// is written into the processor's points (message thread, under textLock like every reader of them) and the table
// is rebuilt and swapped in, which the engine picks up with one atomic load and no lock.
#include "ui/Content.h"

#include "engine/Modulators.h"
#include "processor/ChoiceLists.h"
#include "processor/VelqoraProcessor.h"
#include "ui/DrawingKit.h"
#include "ui/Drawing.h"
#include "ui/SoundGeometry.h"
#include "ui/TextNumbers.h"

#include <cmath>

namespace vxui
{

namespace
{
const juce::Colour kEditorFill (0xff07060a), kLine (0xff262431), kBoxFill (0xff0b0a0f), kDimText (0xff7f7a94);
const juce::Colour kGrid (0xff16141d), kZeroLine (0xff23212d);
constexpr double kPictureRate = 48000.0;   // the sample rate the random modulator's picture assumes

// Curved joints and rounded ends keep the sharp corners of the polylines from growing spikes.
juce::PathStrokeType stroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// Builds parameter ids and titles. The panels count from 0 and the parameters from 1, so callers
// pass n + 1: panel 0 gives "l1_sync".
juce::String numbered (const char* prefix, int n, const char* suffix)
{
    return juce::String (prefix) + juce::String (n) + juce::String (suffix);
}

// The inverse of lowerEditorPoint, without its limits. In panel 0 the point (0, 0) lands at (32,
// 764) and (1, 1) at (384, 606). The painter and the hit test both use it, so a marker is hit
// where it is drawn.
juce::Point<float> curvePointOnCanvas (int n, const vx::CurvePoint& p)
{
    return { sound::editorLeft (n) + sound::kCurveInset + sound::kCurveWidth * p.x,
             sound::kCurveBottom - sound::kCurveHeight * p.y };
}

// The last point of the curve within the hit radius of p, or -1.
int curvePointAt (int n, const juce::Array<vx::CurvePoint>& points, juce::Point<float> p)
{
    // The search runs on after a hit because later points are painted over earlier ones: where two
    // markers overlap, the one on top is taken.
    int hit = -1;
    for (int i = 0; i < points.size(); ++i)
        if (curvePointOnCanvas (n, points.getReference (i)).getDistanceFrom (p) < sound::kCurvePointHitRadius)
            hit = i;
    return hit;
}

float at (const std::array<std::atomic<float>, 3>& values, int n)
{
    // Relaxed order is enough here, since each value is shown on its own and no other data is read
    // on the strength of it.
    return values[(size_t) n].load (std::memory_order_relaxed);
}

// The curve's glow and white stroke, as every editor draws its line.
void strokeCurve (juce::Graphics& g, const juce::Path& path, juce::Colour accent, float width)
{
    // The glow has to come first, or it would tint the white line.
    drawGlow (g, path, accent, 1.5f, 0.5f);
    g.setColour (juce::Colours::white);
    g.strokePath (path, stroke (width));
}

void paintEditorBox (juce::Graphics& g, float J)
{
    g.setColour (kEditorFill);
    g.fillRoundedRectangle ({ J, 600.0f, 364.0f, 150.0f }, 4.0f);
    g.setColour (kLine);
    g.drawRoundedRectangle ({ J, 600.0f, 364.0f, 150.0f }, 4.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
    // The base line lies just under the box, which ends at 750, and spans the same 356 units as
    // the curves inside.
    g.drawLine (J + 4.0f, 750.5f, J + 360.0f, 750.5f, 1.0f);
}
} // namespace

//======================================================================================================================
std::array<juce::Point<float>, 4> Content::lowerEditorLayout (int n) const
{
    const auto e = numbered ("e", n + 1, "_");
    const auto span = [] (float seconds)
    {
        // The square root gives short times more room: 0.1 s takes 10.2 units, 2.5 s takes 51 and
        // 10 s takes 101.9. The minimum of 2 units keeps a segment visible at time 0. With three
        // segments of 10 s the envelope ends at J + 353.4, still left of the level bar at J + 358.
        return juce::jmax (std::sqrt (juce::jmax (seconds, 0.0f) / 10.0f) * sound::kTimeSpan, sound::kMinSegment);
    };

    std::array<juce::Point<float>, 4> p;
    p[0] = { sound::editorLeft (n) + 4.0f + span (param (e + "a")), sound::kEnvTop };
    // Sustain 1 lies level with the peak at 606 and sustain 0 at 744, which is 2 units above the
    // base line.
    p[1] = { p[0].x + span (param (e + "d")), sound::kEnvTop + sound::kEnvLevelSpan * (1.0f - param (e + "s")) };
    p[2] = { p[1].x + sound::kSustainWidth, p[1].y };
    p[3] = { p[2].x + span (param (e + "r")), sound::kEnvBottom };
    return p;
}

juce::Point<float> Content::lowerEditorPoint (int n, juce::Point<float> p) const
{
    // The limits pull a press in the editor's 6 unit margin onto the curve's edge. In panel 0 the
    // canvas point (208, 685) becomes (0.5, 0.5).
    return { juce::jlimit (0.0f, 1.0f, (p.x - sound::editorLeft (n) - sound::kCurveInset) / sound::kCurveWidth),
             juce::jlimit (0.0f, 1.0f, (sound::kCurveBottom - p.y) / (sound::kCurveHeight)) };
}

void Content::paintLowerValueBox (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& label,
                                  const juce::String& value, bool hovered)
{
    g.setColour (kBoxFill);
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (hovered ? themeColours().colour (7) : kLine);
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    // One width serves both texts. The label starts 10 units inside the left edge and the value
    // ends 10 units before the right one; the limit at 0 covers boxes narrower than that. Either
    // text may be empty.
    const float w = juce::jmax (r.getWidth() - 10.0f, 0.0f);
    drawTrackedText (g, label, { r.getX() + 10.0f, r.getY(), w, r.getHeight() }, assets->mediumFont (8.5f), kDimText,
                     juce::Justification::centredLeft, 2.5f);
    drawTrackedText (g, value, { r.getX(), r.getY(), w, r.getHeight() }, assets->monoFont (11.0f),
                     themeColours().colour (6), juce::Justification::centredRight, 0.0f);
}

//======================================================================================================================
void Content::paintLowerEditors (juce::Graphics& g)
{
    // The keyboard has one editor across the whole panel and paints its own title, so it leaves
    // before the loop over the three panels.
    if (lowerTab == sound::kTecladoTab)
    {
        paintKeyboardEditor (g);
        return;
    }

    if (lowerTab == sound::kLfoTab)
    {
        // The dots last: each reaches into the panel left of its own.
        for (int n = 0; n < 3; ++n)
            paintLfoPanel (g, n);
        for (int n = 0; n < 3; ++n)
            paintLfoDot (g, n);
        return;
    }

    for (int n = 0; n < 3; ++n)
    {
        paintLowerTitle (g, n);
        switch (lowerTab)
        {
            case 0:  paintEnvelopeEditor (g, n); break;
            case 2:  paintCurveEditor (g, n); break;
            case 3:  paintRandomEditor (g, n); break;
            // Only tab 4 is meant to arrive here: the LFO and keyboard tabs have returned above.
            default: paintCombinerEditor (g, n); break;
        }
    }
}

void Content::paintLowerTitle (juce::Graphics& g, int n)
{
    static const char* const envelopeTitles[] = { "ENV VOLUMEN", "ENV 2", "ENV 3" };
    static const char* const titlePrefixes[] = { "", "LFO ", "FUNC ", "AZAR ", "COMB " };
    // Tab 0 has names of its own; the others are a prefix and a number, such as "FUNC 1" for tab 2
    // and panel 0. The limit keeps the index inside the five prefixes.
    const juce::String title = lowerTab == 0 ? juce::String (envelopeTitles[n])
                                             : titlePrefixes[juce::jlimit (0, 4, lowerTab)] + juce::String (n + 1);
    drawTrackedText (g, title, { sound::panelLeft (n) + 12.0f, 576.0f, 200.0f, 22.0f }, assets->mediumFont (11.5f),
                     juce::Colours::white, juce::Justification::centredLeft, 3.0f);
}

juce::RectangleList<int> Content::soundOpaqueAreas() const
{
    // These must be the same rectangles that paintLfoPanel covers with opaque pictures, because
    // what lies under them may be left out. They are 392 wide and 392 apart, so they touch without
    // overlapping and need no merging. The other tabs report nothing.
    juce::RectangleList<int> areas;
    if (lowerTab == sound::kLfoTab)
        for (int n = 0; n < 3; ++n)
            areas.addWithoutMerging (sound::lfoPanelPicture (n));
    return areas;
}

// Everything of LFO panel n but its dot is one opaque picture over the static layer's own pixels, so a frame of
// the idle animation copies it once instead of copying the layer and drawing the box, the curve and the boxes
// over it. Its key holds all the panel shows: the shape, both box texts, their hover, and the layer it was
// composed over (the layer's rendering, which follows the page, the theme and the device scale).
void Content::paintLfoPanel (juce::Graphics& g, int n)
{
    const auto area = sound::lfoPanelPicture (n);
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The layer is looked up for the scale being painted at, because its pixels are copied one to
    // one into the picture.
    const auto* layer = findStaticLayer (s);
    if (layer == nullptr)
    {
        // Painted without the canvas's layer under it (and so without the layer's areas left out for it).
        paintLowerTitle (g, n);
        paintLfoEditor (g, n);
        return;
    }

    const auto prefix = numbered ("l", n + 1, "_");
    juce::String texts;
    // The bars keep neighbouring fields apart, and the two digits at the end are the hover of the
    // rate box and of the shape box. Anything new that the panel shows has to enter this key, or
    // an old picture would stay on screen.
    texts << (int) param (prefix + "shape") << "|" << lfoSyncName (n) << "|" << lfoShapeText (n) << "|"
          << (hoverId == sound::kLfoBoxBase + 2 * n ? 1 : 0) << (hoverId == sound::kLfoBoxBase + 2 * n + 1 ? 1 : 0);
    // Three numbers are set aside for each layer generation, so no two panels or generations share
    // one: generation 5 uses 15 to 17 and generation 6 starts at 18.
    const WidgetImageCache::Key key { 23, (float) area.getWidth(), (float) area.getHeight(),
                                      juce::jlimit (0, 5, processor->theme), layer->generation * 3 + n, texts, true };
    // The drawing code works in canvas units at the panel's real place, so the title and the
    // editor are painted by the same calls as without a cache. It holds a bare pointer to the
    // layer, which therefore has to outlive the call.
    widgetImages.draw (g, key, area.toFloat(), [this, n, area, layer] (juce::Graphics& pg)
    {
        const float scale = pg.getInternalContext().getPhysicalPixelScaleFactor();
        // The panel's area in the layer's device pixels: at scale 1.5, panel 1 starts at x 612 and
        // is 588 wide. The intersection keeps the cut-out inside the image.
        const auto pixels = (area.toFloat() * scale).getSmallestIntegerContainer().getIntersection (layer->image.getBounds());
        {
            const juce::Graphics::ScopedSaveState state (pg);
            pg.setOpacity (1.0f);
            pg.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            // The cut-out is moved to its place in device pixels and then scaled back by 1 /
            // scale, so each layer pixel falls on one device pixel. With low quality resampling
            // nothing is blended between neighbours, and full opacity keeps the copy exact.
            pg.drawImageTransformed (layer->image.getClippedImage (pixels),
                                     juce::AffineTransform::translation ((float) pixels.getX(), (float) pixels.getY())
                                         .scaled (1.0f / scale));
        }
        paintLowerTitle (pg, n);
        paintLfoEditor (pg, n);
    });
}

// The dot moves with the LFO, so it stays out of the cached panel picture. The clip holds it
// inside the area that is repainted for it.
void Content::paintLfoDot (juce::Graphics& g, int n)
{
    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (sound::kLowerEditorsLiveArea.rect().toNearestInt());
    g.setColour (themeColours().colour (6));
    // The dot's centre is at 675 - 60 x value, the same scale as the curve in paintLfoEditor:
    // value 1 puts it at 615, 0 at 675 and -1 at 735.
    g.fillEllipse (sound::editorLeft (n) - 14.0f, 670.0f - 60.0f * at (processor->engine.lfoValues, n), 10.0f, 10.0f);
}

juce::String Content::lfoSyncName (int n) const
{
    // The value is cut to a whole number and kept inside the ten names before it is used as an
    // index.
    const int sync = juce::jlimit (0, (int) sound::kSyncNames.size() - 1, (int) param (numbered ("l", n + 1, "_sync")));
    return sound::kSyncNames[(size_t) sync];
}

juce::String Content::lfoShapeText (int n) const
{
    const auto* shape = processor->findParam (numbered ("l", n + 1, "_shape"));
    return shape != nullptr ? shape->getCurrentValueAsText() : juce::String();
}

void Content::paintEnvelopeEditor (juce::Graphics& g, int n)
{
    static const char* const subtitles[] = { "fuerza → nivel", "→ corte filtro 1", "libre" };
    const float I = sound::panelLeft (n), J = sound::editorLeft (n);
    const auto accent = themeColours().colour (7);

    drawTrackedText (g, utf8 (subtitles[n]), { I + 180.0f, 576.0f, 196.0f, 22.0f }, assets->mediumFont (9.5f),
                     kDimText, juce::Justification::centredRight, 2.0f);
    paintEditorBox (g, J);

    const auto P = lowerEditorLayout (n);
    // The parameter bends the attack only. At 0 the control point lies halfway between start and
    // peak, which gives a straight line. At 1, c is 0.4 and the point moves to 90 % of the width
    // and 10 % of the height, so the rise starts slowly and ends steeply.
    const float c = 0.4f * param (numbered ("e", n + 1, "_c"));
    const float x0 = J + 4.0f, base = sound::kEnvBottom;

    juce::Path path;
    path.startNewSubPath (x0, base);
    path.quadraticTo (x0 + (P[0].x - x0) * (c + 0.5f), base - (0.5f - c) * (base - P[0].y), P[0].x, P[0].y);
    // Decay and release have a fixed bend: the control point is 15 % along and already at the
    // target level, so the line falls fast and then levels out.
    path.quadraticTo (P[0].x + 0.15f * (P[1].x - P[0].x), P[1].y, P[1].x, P[1].y);
    path.lineTo (P[2]);
    path.quadraticTo (P[2].x + 0.15f * (P[3].x - P[2].x), P[3].y, P[3].x, P[3].y);

    // The fill closes a copy of the path along the base line. The original stays open, so the base
    // line gets no stroke or glow.
    auto fill = path;
    fill.lineTo (x0, base);
    fill.closeSubPath();
    g.setColour (accent.withAlpha (0.2f));
    g.fillPath (fill);
    strokeCurve (g, path, accent, 1.8f);

    // Point 2 is left out here as in the hit test. A handle stays lit during its drag even when
    // the pointer is no longer over it.
    for (int k : { 0, 1, 3 })
    {
        const bool active = hoverId == sound::kEnvHandleBase + 10 * n + k || envelopeHandleDrag == 10 * n + k;
        const juce::Rectangle<float> handle (P[(size_t) k].x - 6.0f, P[(size_t) k].y - 6.0f, 12.0f, 12.0f);
        g.setColour (kBoxFill);
        g.fillEllipse (handle);
        g.setColour (active ? themeColours().colour (6) : juce::Colours::white);
        g.drawEllipse (handle, 2.0f);
    }

    // Voice 0's live envelope level.
    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (sound::kLowerEditorsLiveArea.rect().toNearestInt());
    const float level = juce::jlimit (0.0f, 1.0f, at (processor->engine.envLevels, n));
    g.setColour (themeColours().colour (6));
    // The bar grows upward from the base line, up to 142 units, so at level 1 it reaches 604.
    g.fillRect (J + 358.0f, base - 142.0f * level, 3.0f, 142.0f * level);
}

void Content::paintLfoEditor (juce::Graphics& g, int n)
{
    const float J = sound::editorLeft (n);
    paintEditorBox (g, J);

    const auto prefix = numbered ("l", n + 1, "_");
    const int shape = (int) param (prefix + "shape");
    juce::Path path;
    // The curve takes 179 points, 2 units apart. Its phase runs from 0 to 2 over the 356 units,
    // and the values 1 and -1 lie at 615 and 735. Shapes from 4 on are drawn at 0.9 of that
    // height.
    for (int i = 0; i <= 356; i += 2)
    {
        // Two cycles; the random shapes in eight steps.
        const float value = (shape >= 4 ? 0.9f : 1.0f) * lfoPictureValue (shape, 2.0f * (float) i / 356.0f, 4);
        const juce::Point<float> p (J + 4.0f + (float) i, 675.0f - 60.0f * value);
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    // The curve follows only the shape and the theme: a cached picture per editor.
    const auto accent = themeColours().colour (7);
    // J tells the three editors apart in the key. The 10 units around the path's bounds leave room
    // for the glow, which would otherwise be cut at the picture's edge.
    widgetImages.draw (g, { 20, J, 0, juce::jlimit (0, 5, processor->theme), shape }, path.getBounds().expanded (10),
                       [&path, accent] (juce::Graphics& cg) { strokeCurve (cg, path, accent, 1.8f); });

    paintLowerValueBox (g, sound::lfoSyncBox (n).rect(), "AL TEMPO", lfoSyncName (n), hoverId == sound::kLfoBoxBase + 2 * n);
    paintLowerValueBox (g, sound::lfoShapeBox (n).rect(), "FORMA", lfoShapeText (n),
                        hoverId == sound::kLfoBoxBase + 2 * n + 1);
}

void Content::paintCurveEditor (juce::Graphics& g, int n)
{
    const float I = sound::panelLeft (n), J = sound::editorLeft (n);
    const auto accent = themeColours().colour (7), live = themeColours().colour (6);

    drawTrackedText (g, utf8 ("clic: punto · clic derecho: borrar"), { I + 150.0f, 576.0f, 226.0f, 22.0f },
                     assets->mediumFont (9.0f), kDimText, juce::Justification::centredRight, 1.5f);
    paintWell (g, sound::curveArea (n).rect());
    g.setColour (kGrid);
    // Seven lines cut the 364 unit area into eight equal parts of 45.5.
    for (int i = 1; i <= 7; ++i)
        g.fillRect (J + 45.5f * (float) i, 600.0f, 1.0f, 170.0f);

    // The points are copied under the lock and drawn after it is released, so slow drawing does
    // not hold up the other users of textLock.
    juce::Array<vx::CurvePoint> points;
    {
        const juce::ScopedLock text (processor->textLock);
        points = processor->curvePoints[(size_t) n];
    }

    if (! points.isEmpty())
    {
        juce::Path path;
        for (int i = 0; i < points.size(); ++i)
        {
            const auto p = curvePointOnCanvas (n, points.getReference (i));
            if (i == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }
        // The fill runs down to the two lower corners of the curve's range, while the stroke
        // follows only the curve itself.
        auto fill = path;
        fill.lineTo (J + sound::kCurveInset + sound::kCurveWidth, sound::kCurveBottom);
        fill.lineTo (J + sound::kCurveInset, sound::kCurveBottom);
        fill.closeSubPath();
        g.setColour (accent.withAlpha ((juce::uint8) 46));
        g.fillPath (fill);
        strokeCurve (g, path, accent, 1.8f);

        // A second loop, so that the markers lie over the finished line. Later points cover
        // earlier ones, which is the order curvePointAt relies on.
        for (int i = 0; i < points.size(); ++i)
        {
            const auto p = curvePointOnCanvas (n, points.getReference (i));
            const juce::Rectangle<float> marker (p.x - 5.0f, p.y - 5.0f, 10.0f, 10.0f);
            g.setColour (kBoxFill);
            g.fillEllipse (marker);
            g.setColour (curvePointDrag == 100 * n + i ? live : juce::Colours::white);
            g.drawEllipse (marker, 1.8f);
        }
    }

    {
        // The block ends the clip before the value boxes are drawn: they reach from 782 to 812,
        // and the live area stops at 796.
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (sound::kLowerEditorsLiveArea.rect().toNearestInt());
        g.setColour (live.withAlpha ((juce::uint8) 178));
        // The play head uses the same horizontal scale as the points, so phase 0.5 stands over a
        // point at x = 0.5.
        g.fillRect (J + sound::kCurveInset + sound::kCurveWidth * at (processor->engine.funcPhases, n), 604.0f, 1.5f, 162.0f);
    }

    const auto* sync = processor->findParam (numbered ("func", n + 1, "_sync"));
    paintLowerValueBox (g, sound::curveSyncBox (n).rect(), "LARGO",
                        sync != nullptr ? sync->getCurrentValueAsText() : juce::String(),
                        hoverId == sound::kCurveSyncBase + n);
    paintLowerValueBox (g, sound::curveClearBox (n).rect(), "LIMPIAR", {}, hoverId == sound::kCurveClearBase + n);
}

void Content::paintRandomEditor (juce::Graphics& g, int n)
{
    const float J = sound::editorLeft (n);
    paintWell (g, { J, 600.0f, 364.0f, 150.0f });

    // Eleven fixed levels, one per cycle of the modulator, joined the way the modulator moves between them: at
    // smoothing 0 it holds each level and jumps (a staircase); above 0 it approaches each new level with its one-pole
    // smoothing, whose time constant is set against the cycle's length at the host's tempo.
    const float s = param (numbered ("rnd", n + 1, "_smooth"));
    const int syncChoice = (int) param (numbered ("rnd", n + 1, "_sync"));
    // The lower limit also covers a host that reports a tempo of 0, which would otherwise be a
    // division by zero in the next line.
    const double bpm = juce::jlimit (20.0, 999.0, processor->hostBpm.load (std::memory_order_relaxed));
    // Beats to seconds to samples: a cycle of one beat at 120 bpm lasts 0.5 s, or 24000 samples at
    // the assumed rate.
    const double cycleSamples = vx::randomCycleBeats (syncChoice) * 60.0 / bpm * kPictureRate;
    constexpr int kLevels = 11, kPointsPerCycle = 16;
    constexpr float kCycleWidth = 356.0f / (float) kLevels;
    juce::Path path;
    float y = 0.0f;
    for (int i = 0; i < kLevels; ++i)
    {
        // The sine is only a fixed source of uneven levels that differ from panel to panel, so the
        // picture does not change between paints. The levels lie between 8 % and 92 % of the box
        // height, that is between 738 and 612.
        const float level = 750.0f - 150.0f * (0.5f + 0.42f * std::sin ((float) (i + 1) * ((float) n + 7.31f)));
        const float x0 = J + 4.0f + kCycleWidth * (float) i;
        // Starting y at the first level makes the first cycle flat, as there is no earlier level
        // to come from.
        if (i == 0)
            path.startNewSubPath (x0, y = level);
        // Each cycle starts where the last one really ended, not at its target, so a glide that
        // was not finished carries on from there.
        const float start = y;
        for (int k = 0; k <= kPointsPerCycle; ++k)
        {
            const float samples = (float) (cycleSamples * k / kPointsPerCycle);
            // The share is how much of the way to the new level has been covered after that many
            // samples. The loop starts at k = 0, on the cycle's left edge, so a share that is
            // already 1 there draws the vertical edge of a staircase.
            y = start + (level - start) * vx::randomSmoothingShare (s, samples, kPictureRate);
            path.lineTo (x0 + kCycleWidth * (float) k / (float) kPointsPerCycle, y);
        }
    }
    strokeCurve (g, path, themeColours().colour (7), 1.8f);

    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (sound::kLowerEditorsLiveArea.rect().toNearestInt());
        const float r = at (processor->engine.randomValues, n);
        g.setColour (themeColours().colour (6));
        // Maps -1..1 to the height of the box: value 0 puts the dot's top at 670 and value -1 puts
        // it at 745.
        g.fillEllipse (J + 350.0f, 745.0f - 150.0f * (0.5f * r + 0.5f), 10.0f, 10.0f);
    }

    const int sync = juce::jlimit (0, (int) sound::kSyncNames.size() - 1, (int) param (numbered ("rnd", n + 1, "_sync")));
    paintLowerValueBox (g, sound::randomSyncBox (n).rect(), "AL TEMPO", sound::kSyncNames[(size_t) sync],
                        hoverId == sound::kRandomSyncBase + n);
}

void Content::paintCombinerEditor (juce::Graphics& g, int n)
{
    const float I = sound::panelLeft (n);
    const auto comb = numbered ("comb", n + 1, "_");
    // Three ids in a row for each combiner, in the order A, operation, B: combiner 1 has 693, 694
    // and 695. lowerEditorControlAt and lowerEditorClick count the same way.
    const int id = sound::kCombinerBase + 3 * n;

    const auto sourceName = [this] (const juce::String& paramId)
    {
        // The index is limited to the list before the name is looked up, as is the operation
        // below.
        return utf8 (vx::modSourceName (juce::jlimit (0, vx::kNumModSources - 1, (int) param (paramId))));
    };
    paintLowerValueBox (g, sound::combinerBox (n, 0).rect(), "A", sourceName (comb + "a"), hoverId == id);
    paintLowerValueBox (g, sound::combinerBox (n, 1).rect(), {},
                        utf8 (vx::combineModeName (juce::jlimit (0, vx::kNumCombineModes - 1, (int) param (comb + "op")))),
                        hoverId == id + 1);
    paintLowerValueBox (g, sound::combinerBox (n, 2).rect(), "B", sourceName (comb + "b"), hoverId == id + 2);

    paintWell (g, { I + 10.0f, 646.0f, 364.0f, 150.0f });
    g.setColour (kZeroLine);
    // The zero line is the middle of the well, 646 + 75 = 721. A full value takes 67.5 of the 75
    // units on its side.
    g.fillRect (I + 16.0f, 721.0f, 352.0f, 1.0f);

    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (sound::kLowerEditorsLiveArea.rect().toNearestInt());
    const float v = at (processor->engine.combValues, n);
    g.setColour (themeColours().colour (6));
    // Two cases, because a rectangle needs a positive height: 0.5 fills 33.75 units upward from
    // the zero line, and -0.5 the same amount downward.
    if (v >= 0.0f)
        g.fillRect (I + 16.0f, 721.0f - 67.5f * v, 352.0f, 67.5f * v);
    else
        g.fillRect (I + 16.0f, 721.0f, 352.0f, 67.5f * std::abs (v));
    // Drawn after the bar so that the number stays readable on it, and under the same clip because
    // it changes with the value.
    drawTrackedText (g, numberText (v, 2), { I + 284.0f, 652.0f, 80.0f, 22.0f }, assets->monoFont (14.0f),
                     juce::Colours::white, juce::Justification::centredRight, 0.0f);
}

void Content::paintKeyboardEditor (juce::Graphics& g)
{
    const auto font = [this] (float h) { return assets->mediumFont (h); };
    drawTrackedText (g, "TECLADO", { 28, 576, 200, 22 }, font (11.5f), juce::Colours::white,
                     juce::Justification::centredLeft, 3.0f);
    paintWell (g, { 760, 590, 410, 220 });
    drawTrackedText (g, "CURVA DE FUERZA", { 770, 596, 200, 14 }, font (9.0f), kDimText,
                     juce::Justification::centredLeft, 2.0f);

    // The engine's velocity curve, drawn also where the engine treats it as linear (|curve| <= 0.01).
    const float e = std::pow (3.0f, -param ("vel_curve"));
    juce::Path path;
    for (int i = 0; i <= 50; ++i)
    {
        const float b = (float) i / 50.0f;
        const juce::Point<float> p (770.0f + 390.0f * b, 800.0f - 190.0f * std::pow (b, e));
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    strokeCurve (g, path, themeColours().colour (7), 2.0f);

    drawTrackedText (g, utf8 ("Fuerza suave ← → fuerte"), { 28, 790, 700, 16 }, font (9.5f), kDimText,
                     juce::Justification::centredLeft, 2.0f);
}

//======================================================================================================================
ControlId Content::lowerEditorControlAt (juce::Point<float> p)
{
    // Only the controls of the open tab are tested, so the same spot can mean different controls
    // on different tabs. The keyboard tab has none and ends at -1, as does a point outside them.
    for (int n = 0; n < 3; ++n)
    {
        switch (lowerTab)
        {
            case 0:
            {
                const auto handles = lowerEditorLayout (n);
                for (int k : { 0, 1, 3 })
                    if (p.getDistanceFrom (handles[(size_t) k]) < sound::kHandleRadius)
                        return sound::kEnvHandleBase + 10 * n + k;
                break;
            }
            case 1:
                if (sound::lfoSyncBox (n).contains (p))  return sound::kLfoBoxBase + 2 * n;
                if (sound::lfoShapeBox (n).contains (p)) return sound::kLfoBoxBase + 2 * n + 1;
                break;
            case 2:
                if (sound::curveArea (n).contains (p))     return sound::kCurveAreaBase + n;
                if (sound::curveSyncBox (n).contains (p))  return sound::kCurveSyncBase + n;
                if (sound::curveClearBox (n).contains (p)) return sound::kCurveClearBase + n;
                break;
            case 3:
                if (sound::randomSyncBox (n).contains (p)) return sound::kRandomSyncBase + n;
                break;
            case 4:
                for (int w = 0; w < 3; ++w)
                    if (sound::combinerBox (n, w).contains (p))
                        return sound::kCombinerBase + 3 * n + w;
                break;
            default:
                break;
        }
    }
    return -1;
}

bool Content::lowerEditorClick (ControlId id)
{
    // The observer, if one is set, hears of the parameter before its menu opens. The result is
    // true so that callers can return the call directly as "handled".
    const auto menu = [this] (const juce::String& paramId)
    {
        if (soundMenuObserver)
            soundMenuObserver (paramId);
        showChoiceMenu (paramId);
        return true;
    };

    if (id >= sound::kLfoBoxBase && id < sound::kLfoBoxBase + 6)
    {
        // Even offsets are rate boxes and odd ones shape boxes: id 603 has offset 3, so n = 1 and
        // the parameter is "l2_shape".
        const int n = (id - sound::kLfoBoxBase) / 2;
        return menu (numbered ("l", n + 1, (id - sound::kLfoBoxBase) % 2 == 0 ? "_sync" : "_shape"));
    }
    if (id >= sound::kCurveSyncBase && id < sound::kCurveSyncBase + 3)
        return menu (numbered ("func", id - sound::kCurveSyncBase + 1, "_sync"));
    if (id >= sound::kCurveClearBase && id < sound::kCurveClearBase + 3)
    {
        // Clearing stores a flat line at 0 with its two end points, not an empty list, so the
        // curve still spans the cycle and has ends to drag.
        processor->setFunctionCurve (id - sound::kCurveClearBase, { vx::CurvePoint { 0.0f, 0.0f }, vx::CurvePoint { 1.0f, 0.0f } });
        requestRepaintAll();
        return true;
    }
    if (id >= sound::kRandomSyncBase && id < sound::kRandomSyncBase + 3)
        return menu (numbered ("rnd", id - sound::kRandomSyncBase + 1, "_sync"));
    if (id >= sound::kCombinerBase && id < sound::kCombinerBase + 9)
    {
        static const char* const suffixes[] = { "_a", "_op", "_b" };
        // Id 695 has offset 5, so n = 1 and suffix 2, which is "comb2_b".
        const int n = (id - sound::kCombinerBase) / 3;
        return menu (numbered ("comb", n + 1, suffixes[(id - sound::kCombinerBase) % 3]));
    }
    // Envelope handles and curve areas end up here too. They act on the press, in soundMouseDown,
    // and not as clicks.
    return false;
}

//======================================================================================================================
juce::StringArray Content::envelopeHandleParams (int handle) const
{
    // The handle number is 10 n + k: 21 is the decay handle of the third envelope and gives "e3_d"
    // and "e3_s". A k without a handle gives an empty list. The gestures are begun and ended from
    // this list, so it has to name exactly what dragEnvelopeHandle writes.
    const auto e = numbered ("e", handle / 10 + 1, "_");
    switch (handle % 10)
    {
        case 0:  return { e + "a" };
        case 1:  return { e + "d", e + "s" };
        case 3:  return { e + "r" };
        default: return {};
    }
}

bool Content::soundMouseDown (const juce::MouseEvent& e, ControlId id)
{
    if (id >= sound::kEnvHandleBase && id < sound::kEnvHandleBase + 30)
    {
        // One host gesture per drag, from the press to the release, on every parameter the handle writes.
        envelopeHandleDrag = id - sound::kEnvHandleBase;
        for (const auto& paramId : envelopeHandleParams (envelopeHandleDrag))
            if (auto* prm = processor->findParam (paramId))
                prm->beginChangeGesture();
        requestRepaint (sound::kLowerDragArea.rect().toNearestInt());   // the handle is drawn as taken
        return true;
    }
    if (id >= sound::kCurveAreaBase && id < sound::kCurveAreaBase + 3)
    {
        pressCurve (id - sound::kCurveAreaBase, e.position, e.mods.isRightButtonDown());
        return true;
    }
    return false;
}

void Content::pressCurve (int n, juce::Point<float> p, bool rightButton)
{
    // Hands out a copy made under the lock, so the points can be searched and changed without
    // holding it. It is called again after a change to see what was really stored.
    const auto storedPoints = [this, n]
    {
        const juce::ScopedLock text (processor->textLock);
        return processor->curvePoints[(size_t) n];
    };

    auto points = storedPoints();
    int hit = curvePointAt (n, points, p);

    if (! rightButton)
    {
        if (hit < 0)
        {
            const auto q = lowerEditorPoint (n, p);
            // The new point is appended at the end of the list, whatever its x, so its final index
            // is not known here.
            points.add ({ q.x, q.y });
            processor->setFunctionCurve (n, points);
            // The stored curve is read back to find the point's index. A press in the margin's
            // corner is moved by up to 6 units each way, 8.5 in all, which is still within the hit
            // radius of 9, so the new point is found and can be dragged at once.
            hit = curvePointAt (n, storedPoints(), p);
        }
        // Points past the drag encoding's range are not picked up: a drag only ever moves the pressed point.
        curvePointDrag = hit >= 0 && hit <= sound::kMaxDraggablePoint ? 100 * n + hit : -1;
    }
    else if (hit > 0 && hit < points.size() - 1)
    {
        // The first and last points stay: the curve always spans the whole cycle.
        points.remove (hit);
        processor->setFunctionCurve (n, points);
    }

    requestRepaintAll();
}

bool Content::soundMouseDrag (const juce::MouseEvent& e)
{
    // At most one kind of drag is served per event, the envelope first. With neither active the
    // result is false and nothing is repainted.
    if (envelopeHandleDrag >= 0)
        dragEnvelopeHandle (e.position);
    else if (curvePointDrag >= 0)
        dragCurvePoint (e.position);
    else
        return false;

    requestRepaint (sound::kLowerDragArea.rect().toNearestInt());
    // The drag area is repainted at once; the flag marks that the rest of the page is still to
    // follow.
    repaintAllPending = true;
    return true;
}

void Content::dragEnvelopeHandle (juce::Point<float> p)
{
    const int n = envelopeHandleDrag / 10, k = envelopeHandleDrag % 10;
    const auto e = numbered ("e", n + 1, "_");
    // Taken before any parameter is written, so each time below is measured from where its segment
    // starts at this moment.
    const auto P = lowerEditorLayout (n);

    // Times follow the square of the horizontal distance: 0 to 10 s over kTimeSpan units.
    const auto time = [] (float distance)
    {
        // The inverse of the span in lowerEditorLayout: 50.96 units give u = 0.5 and so 2.5 s. A
        // pointer left of the segment's start counts as distance 0 and yields the minimum of 0.001
        // s, and one past the span yields 10 s.
        const float u = juce::jlimit (0.0f, 1.0f, distance / sound::kTimeSpan);
        return juce::jmax (10.0f * u * u, 0.001f);
    };

    switch (k)
    {
        case 0:
            // The 4 units are the gap between the editor box and the envelope's start, as in
            // lowerEditorLayout.
            processor->setParamPlain (e + "a", time (p.x - sound::editorLeft (n) - 4.0f));
            break;
        case 1:
            // This handle writes two parameters: the horizontal distance from the peak sets decay
            // and the height sets sustain. At y = 675 sustain is 1 - 69 / 138 = 0.5.
            processor->setParamPlain (e + "d", time (p.x - P[0].x));
            processor->setParamPlain (e + "s", juce::jlimit (0.0f, 1.0f, 1.0f - (p.y - sound::kEnvTop) / sound::kEnvLevelSpan));
            break;
        case 3:
            processor->setParamPlain (e + "r", time (p.x - P[2].x));
            break;
        default:
            break;
    }
}

void Content::dragCurvePoint (juce::Point<float> p)
{
    // Undoes the encoding made in pressCurve: 104 is curve 1, point 4.
    const int n = curvePointDrag / 100, i = curvePointDrag % 100;
    const auto q = lowerEditorPoint (n, p);

    {
        // Reading, changing and storing happen under one lock, so no reader of the points sees a
        // half-made change and no other change can slip in between.
        const juce::ScopedLock text (processor->textLock);
        auto points = processor->curvePoints[(size_t) n];
        if (i >= points.size())
            return;   // the curve changed under the drag: nothing to move

        float x = q.x;
        // The ends move only up and down, which keeps the curve spanning 0 to 1. Index 0 is tested
        // first, so it stays at 0 even if it is also the last point.
        if (i == 0)
            x = 0.0f;
        else if (i == points.size() - 1)
            x = 1.0f;
        else
        {
            // An inner point stays between its neighbours, so the stored order remains the curve's order.
            const float lowest = points.getReference (i - 1).x + sound::kCurveMinGap;
            // With neighbours at 0.25 and 0.75 the point can move from 0.251 to 0.749.
            x = q.x < lowest ? lowest : juce::jmin (points.getReference (i + 1).x - sound::kCurveMinGap, q.x);
        }
        points.set (i, { x, q.y });
        processor->curvePoints[(size_t) n] = std::move (points);
    }

    // Called after the block above has released textLock. Without it the new point would show in
    // the editor but not reach the published table.
    processor->rebuildCurveTables();
}

bool Content::soundMouseUp (const juce::MouseEvent&) { return endSoundDrag(); }

bool Content::endSoundDrag()
{
    // With no drag active this does nothing and reports false, so a second call after the release
    // is harmless.
    if (envelopeHandleDrag < 0 && curvePointDrag < 0)
        return false;

    if (envelopeHandleDrag >= 0)
        for (const auto& paramId : envelopeHandleParams (envelopeHandleDrag))
            if (auto* prm = processor->findParam (paramId))
                prm->endChangeGesture();

    envelopeHandleDrag = -1;
    curvePointDrag = -1;
    requestRepaintAll();
    return true;
}

} // namespace vxui
