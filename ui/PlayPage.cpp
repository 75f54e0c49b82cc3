// The TOCAR page: the three layer views (wavetable waterfall, FUSIÓN pad, grain waveform), the three knob panels
// and the two layer switches.
//
// The views read the sources the processor publishes (getWavetable, getGrainBuffer) and hold their own reference
// while they paint, so a rebuild on the message thread's timer cannot free a source under them. What a source
// alone decides (the 26 waterfall traces, the grain peaks) is computed once per source object and kept in a
// cache; the frame tick then only restrokes it, and a rebuild shows up at the next repaint of the view.
#include "ui/Content.h"
#include "ui/Menus.h"
#include "ui/SourceLabels.h"

#include "processor/ChoiceLists.h"
#include "processor/VelqoraProcessor.h"
#include "ui/DrawingKit.h"
#include "ui/Drawing.h"
#include "ui/PlayGeometry.h"
#include "ui/TextNumbers.h"

#include <cmath>

namespace vxui
{

namespace
{
// The count is tied to literals in this file: the trace array's size 26, the divisor 25 that
// spreads the traces over table positions 0 to 1, and the limit 25 of the highlighted index.
// Change them together.
constexpr int kTraces = 26;
constexpr int kWaterfallLevel = 5;   // the band-limited level holding the first 16 harmonics
constexpr int kGrainViewRate = 48000;  // the window width assumes this rate whatever the source's own

// Compares ownership, not addresses: neither pointer ordering before the other means that both
// share one control block. The cached weak pointer keeps that block alive without keeping the
// source alive, so a new source that lands on a freed one's address is still told apart. An empty
// cache never matches a live source, which makes the first paint build it.
bool sameSource (const std::weak_ptr<const void>& cached, const std::shared_ptr<const void>& current)
{
    return ! cached.owner_before (current) && ! current.owner_before (cached);
}

juce::PathStrokeType mitredStroke (float width)
{
    return { width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}

// Left and top edges count as inside, right and bottom do not: x = 510 already misses a box that
// starts at 200 and is 310 wide. Two boxes sharing an edge therefore never both claim a point.
bool inRect (juce::Point<float> p, juce::Rectangle<float> r)
{
    return p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom();
}

// Turns the table into 26 outlines in canvas coordinates, each blended from two neighbouring
// frames. The level pointers are read without a bounds check, so the caller must have checked the
// size of the table's data first.
void buildWaterfall (const vx::Wavetable& table, juce::Rectangle<float> r, std::array<juce::Path, 26>& traces)
{
    for (int j = 0; j < kTraces; ++j)
    {
        const float t = (float) j / 25.0f;
        // The cap at 30 keeps f + 1 within frame 31. Trace 10 has t = 0.4, so 12.4 gives frame 12
        // with u = 0.4 towards frame 13; trace 25 gives frame 30 with u = 1, which is frame 31
        // alone.
        const int f = juce::jmin (30, (int) (t * 31.0f));
        const float u = t * 31.0f - (float) f;
        // Each trace sits 5.2 units right of and 5.5 units above the one before, so the last is
        // 130 right and 137.5 up from the first; this offset makes the receding look.
        const float x0 = r.getX() + 44.0f + 5.2f * (float) j;
        const float yb = r.getY() + 24.0f + 194.80916f - 5.5f * (float) j;
        const float* a = table.level (f, kWaterfallLevel);
        const float* b = table.level (f + 1, kWaterfallLevel);

        auto& path = traces[(size_t) j];
        // The paths live in the cache and are reused, so the old outline has to go before the new
        // one is added.
        path.clear();
        for (int k = 0; k <= 300; k += 4)
        {
            const float p = (float) k / 300.0f * (float) vx::Wavetable::kSize;
            const int i = (int) p;
            const float q = p - (float) i;
            const float va = a[i] + (a[i + 1] - a[i]) * q;   // i + 1 reaches the guard sample at the end
            const float vb = b[i] + (b[i + 1] - b[i]) * q;
            const float v = va + (vb - va) * u;
            // One unit of sample value is 30 canvas units, subtracted because y grows downwards.
            const juce::Point<float> point (x0 + (float) k, yb - 30.0f * v);
            if (k == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }
    }
}
} // namespace

//======================================================================================================================
void Content::paintPlayPage (juce::Graphics& g)
{
    // The tick may repaint a small area; testing each view against the clip spares the work of the
    // views that it does not touch.
    const auto clip = g.getClipBounds().toFloat();
    const auto title = [&] (const juce::String& text, float x)
    {
        drawTrackedText (g, text, { x, 94.0f, 200.0f, 22.0f }, assets->lightFont (19.0f), juce::Colour (0xfff1eefa),
                         juce::Justification::centredLeft, 8.0f);
    };
    const auto caption = [&] (const juce::String& text, juce::Rectangle<float> r, bool hovered)
    {
        drawTrackedText (g, text, r, assets->mediumFont (10.0f),
                         hovered ? juce::Colours::white : juce::Colour (0xff7f7a94), juce::Justification::centredRight,
                         4.0f);
    };

    // The three wells and the knob panels are pictures of the static layer.
    paintPowerIcon (g, { 30.0f, 96.0f, 18.0f, 18.0f }, param ("w_on") > 0.5f);
    title ("ONDA", 58.0f);
    // The limit keeps the name lookup within indices 0 to 7 whatever the parameter holds.
    caption (utf8 ("WAVETABLE \xc2\xb7 ") + utf8 (vx::wavetableName (juce::jlimit (0, 7, (int) param ("w_tab")))),
             { 220.0f, 96.0f, 284.0f, 14.0f }, hoverId == ids::kWavetableBox);
    if (clip.intersects (play::waveView))
        paintWavetableView (g, play::waveView);

    title (utf8 ("FUSI\xc3\x93N"), 552.0f);
    caption ("MEZCLA DE MOTORES", { 760.0f, 96.0f, 290.0f, 14.0f }, false);
    if (clip.intersects (play::mixView))
        paintEngineMixView (g);

    paintPowerIcon (g, { 1092.0f, 96.0f, 18.0f, 18.0f }, param ("g_on") > 0.5f);
    title ("GRANO", 1120.0f);
    caption (utf8 ("GRANULAR \xc2\xb7 ") + upperCaseName (grainSourceLabel (*processor)), { 1250.0f, 96.0f, 316.0f, 14.0f },
             hoverId == ids::kGrainSourceBox);
    if (clip.intersects (play::grainView))
        paintGrainView (g, play::grainView);

    // Only the slope at the end of the name is reworded: a name with " 24" in it shows " · 24 dB"
    // there, and one with neither number stays as it is.
    const auto filterName = utf8 (vx::filterTypeName (juce::jlimit (0, 6, (int) param ("f1_type"))))
                                .replace (" 24", utf8 (" \xc2\xb7 24 dB"))
                                .replace (" 12", utf8 (" \xc2\xb7 12 dB"));
    paintPanelTitle (g, play::knobPanels[0].getTopLeft(), "ONDA", utf8 ("TABLA \xc2\xb7 UN\xc3\x8dSONO \xc2\xb7 FM"),
                     false);
    paintPanelTitle (g, play::knobPanels[1].getTopLeft(), "FILTRO", filterName, hoverId == ids::kFilterTypeBox);
    paintPanelTitle (g, play::knobPanels[2].getTopLeft(), "GRANO",
                     utf8 ("MUESTRA \xc2\xb7 GRANOS \xc2\xb7 FORMA"), false);

    // A knob's control id is its position in this list, so reordering the list also reorders the
    // ids.
    const auto& knobs = playKnobs();
    for (size_t i = 0; i < knobs.size(); ++i)
        paintKnob (g, knobs[i], ids::kPlayKnobBase + (int) i);
}

//======================================================================================================================
void Content::paintWavetableView (juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto table = processor->getWavetable();   // held until the paint is done
    // A missing or incomplete table leaves the well empty and the cache untouched; buildWaterfall
    // relies on this size test.
    if (table == nullptr || table->data.size() < (size_t) vx::Wavetable::kTotal)
        return;

    // The area belongs to the test because the cached paths hold absolute coordinates, not offsets
    // within the view.
    if (! sameSource (waterfallCache.source, table) || waterfallCache.area != r)
    {
        buildWaterfall (*table, r, waterfallCache.traces);
        waterfallCache.source = table;
        waterfallCache.area = r;
        // The picture key below contains this number, so pictures of the previous traces stop
        // matching as soon as the paths change.
        ++waterfallCache.generation;
    }

    // The traces follow only the source, the highlighted trace and the theme (its glow): one cached picture for
    // each highlighted trace of the current source, so the tick blits the view instead of stroking 26 paths.
    const int highlighted = juce::jlimit (0, 25, (int) std::round (modulatedValue ("w_pos") * 25.0f));
    // JUCE ignores an empty rectangle in a union, so starting from one does not stretch the bounds
    // to the origin.
    juce::Rectangle<float> bounds;
    for (const auto& path : waterfallCache.traces)
        bounds = bounds.getUnion (path.getBounds());
    const auto glow = themeColours().colour (6);
    // The factor 32 leaves room for the trace indices 0 to 25, so no two pairs share a key:
    // generation 3 with trace 13 gives 109. The margin of 10 units around the bounds leaves space
    // for strokes and glow.
    movingImages.draw (g, { 30, r.getWidth(), r.getHeight(), juce::jlimit (0, 5, processor->theme),
                            waterfallCache.generation * 32 + highlighted },
                       bounds.expanded (10.0f), [this, highlighted, glow] (juce::Graphics& wg)
    {
        // Painted from the back (0, lowest) to the front of the list, so traces after the
        // highlighted one cross over it.
        for (int j = 0; j < kTraces; ++j)
        {
            const auto& path = waterfallCache.traces[(size_t) j];
            if (j == highlighted)
            {
                drawGlow (wg, path, glow, 2.0f, 0.9f);
                wg.setColour (juce::Colours::white);
                wg.strokePath (path, mitredStroke (2.2f));
            }
            else
            {
                const float t = (float) j / 25.0f;
                // Opacity climbs with the index, from 0.18 (alpha 46) at trace 0 to 0.48 (alpha
                // 122) at trace 25.
                wg.setColour (juce::Colour (0x008f7fb5).withAlpha ((juce::uint8) std::lround ((t * 0.3f + 0.18f) * 255.0f)));
                wg.strokePath (path, mitredStroke (1.0f));
            }
        }
    });
}

//======================================================================================================================
void Content::paintEngineMixView (juce::Graphics& g)
{
    const auto& palette = themeColours();

    juce::Path triangle;
    triangle.addTriangle (play::padApex, play::padBaseLeft, play::padBaseRight);
    g.setColour (palette.colour (7).withAlpha ((juce::uint8) 10));
    g.fillPath (triangle);
    g.setColour (juce::Colour (0xff2c2938));
    g.strokePath (triangle, juce::PathStrokeType (1.5f));

    // Handle and percentages both use the modulated pair, so they move together while the stored
    // point, which the hit test uses, stays put. At (0.5, 0.5) the shares are 50, 25 and 25.
    const float x = modulatedValue ("fx"), y = modulatedValue ("fy");
    const auto handle = play::padPoint (x, y);
    const auto shares = play::layerShares (x, y);
    const float hx = handle.x, hy = handle.y;

    g.setColour (juce::Colour (0xff6d6788));
    for (const auto corner : { play::padApex, play::padBaseLeft, play::padBaseRight })
    {
        juce::Path line, dashed;
        line.startNewSubPath (handle);
        line.lineTo (corner);
        const float dashes[] = { 2.0f, 5.0f };
        // Dashes of 2 units with gaps of 5. The result is already the outline of the dashes, which
        // is why it is filled and not stroked.
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, line, dashes, 2);
        g.fillPath (dashed);
    }

    // Halo of stacked translucent discs, from 88 units across at opacity 0.28 down to 58 at 0.07.
    // They overlap, so the glow is strongest next to the handle, which is painted over them
    // afterwards.
    for (int n = 4; n >= 1; --n)
    {
        const float d = 48.0f + 10.0f * (float) n;
        g.setColour (palette.colour (6).withAlpha (0.07f * (float) n));
        g.fillEllipse (hx - d * 0.5f, hy - d * 0.5f, d, d);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff34323f), hx - 8.0f, hy - 10.0f,
                                             juce::Colour (0xff0a090d), hx + 20.0f, hy + 24.0f, true));
    g.fillEllipse (hx - 27.0f, hy - 27.0f, 54.0f, 54.0f);
    g.setColour (hoverId == ids::kPadHandle || xyDragActive ? juce::Colours::white : palette.colour (6));
    g.drawEllipse (hx - 27.0f, hy - 27.0f, 54.0f, 54.0f, 2.0f);
    g.setColour (juce::Colours::white);
    g.fillEllipse (hx - 4.5f, hy - 4.5f, 9.0f, 9.0f);

    // The switches only dim a corner's ring and label; the share shown is that of the position,
    // even for a layer that is off.
    paintMixVertex (g, play::padApex, "CUERPO", shares.body, 16.0f, 0.0f, param ("c_on") > 0.5f);
    paintMixVertex (g, play::padBaseLeft, "ONDA", shares.wave, -38.0f, 26.0f, param ("w_on") > 0.5f);
    paintMixVertex (g, play::padBaseRight, "GRANO", shares.grain, -64.0f, 26.0f, param ("g_on") > 0.5f);
}

void Content::paintMixVertex (juce::Graphics& g, juce::Point<float> corner, const juce::String& name, float share,
                              float dx, float dy, bool on)
{
    const float vx = corner.x, vy = corner.y;
    g.setColour (juce::Colour (0xff0c0b11));
    g.fillEllipse (vx - 6.0f, vy - 6.0f, 12.0f, 12.0f);
    g.setColour (on ? juce::Colours::white : juce::Colour (0xff4a4658));
    g.drawEllipse (vx - 6.0f, vy - 6.0f, 12.0f, 12.0f, 2.0f);

    // Each share is rounded by itself, so the three numbers need not add up to 100: at (0.5, 0.75)
    // they are 25, 38 and 38.
    drawTrackedText (g, name + "  " + juce::String (roundHalfEven (share * 100.0f)),
                     { vx + dx, vy + dy - 9.0f, 160.0f, 18.0f }, assets->mediumFont (12.0f),
                     on ? juce::Colour (0xffcfc9e6) : juce::Colour (0xff5d5870), juce::Justification::centredLeft, 2.5f);
}

//======================================================================================================================
void Content::paintGrainView (juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto samples = processor->getGrainBuffer();   // held until the paint is done
    if (samples == nullptr || samples->empty())
        return;

    const auto& palette = themeColours();
    const float x0 = r.getX() + 24.0f, width = r.getWidth() - 48.0f;
    const int n = (int) samples->size();
    const float mid = r.getY() + 24.0f + 109.80153f;

    // Height plays no part in the key, since peaks are stored as plain sample values and scaled
    // when drawn.
    if (! sameSource (grainPeakCache.source, samples) || grainPeakCache.width != width)
    {
        // Every 8th sample of each 4-unit column: enough for the outline, a fraction of the reads.
        grainPeakCache.peaks.clear();
        for (float x = 0.0f; x < width; x += 4.0f)
        {
            const int from = (int) (x / width * (float) n);
            // The last column can reach past the waveform: at width 458 it runs from 456 to 460,
            // so its end is cut to the sample count. In a source with fewer samples than columns
            // some ranges are empty and keep a peak of 0.
            const int to = juce::jmin ((int) ((x + 4.0f) / width * (float) n), n);
            float peak = 0.0f;
            for (int i = from; i < to; i += 8)
                peak = juce::jmax (peak, std::abs ((*samples)[(size_t) i]));
            grainPeakCache.peaks.push_back (peak);
        }
        grainPeakCache.source = samples;
        grainPeakCache.width = width;
    }

    const float spray = param ("g_spray");
    // Grain length as a share of the source, plus up to half the width for spray. With 48000
    // samples, a width of 458, a size of 100 and a spray of 0.2, it is 45.8 + 45.8 = 91.6 units.
    // The lower limit of 6 keeps short grains in long sources visible.
    const float windowWidth = juce::jlimit (6.0f, width, param ("g_size") * 0.001f * (float) kGrainViewRate
                                                             / (float) n * width + spray * width * 0.5f);
    // This is the window's centre, so at a start of 0 half of the window lies left of the
    // waveform.
    const float cx = modulatedValue ("g_start") * width + x0;

    const auto inside = palette.colour (6), outside = juce::Colour (0xff3a3748);
    for (size_t c = 0; c < grainPeakCache.peaks.size(); ++c)
    {
        const float x = x0 + 4.0f * (float) c;
        const float h = 66.0f * grainPeakCache.peaks[c];
        g.setColour (std::abs (x - cx) < windowWidth * 0.5f ? inside : outside);
        // The extra unit of height keeps a silent column visible as a thin line.
        g.fillRect (x, mid - h, 2.0f, 2.0f * h + 1.0f);
    }

    g.setColour (palette.colour (6).withAlpha ((juce::uint8) 20));
    g.fillRect (cx - windowWidth * 0.5f, r.getY() + 30.0f, windowWidth, 196.0f);

    // The play line sways about the window centre with the animation clock, as far as the spray scatters grains.
    const float xl = cx + std::sin (7.0f * (float) clock) * spray * windowWidth * 0.3f;
    juce::Path line;
    line.startNewSubPath (xl, r.getY() + 28.0f);
    line.lineTo (xl, r.getY() + 232.0f);
    drawGlow (g, line, palette.colour (6), 1.6f, 0.9f);
    g.setColour (juce::Colours::white);
    g.strokePath (line, mitredStroke (1.6f));

    if (fileDragHover)
    {
        g.setColour (palette.colour (7).withAlpha ((juce::uint8) 38));
        g.fillRect (r);
        drawTrackedText (g, "SUELTA TU AUDIO", r, assets->mediumFont (14.0f), juce::Colours::white,
                         juce::Justification::centred, 5.0f);
    }

    drawTrackedText (g, utf8 ("ARRASTRA UN AUDIO AQU\xc3\x8d"), { x0, r.getBottom() - 26.0f, 300.0f, 14.0f },
                     assets->mediumFont (8.5f), juce::Colour (0xff4a4658), juce::Justification::centredLeft, 3.0f);
}

//======================================================================================================================
ControlId Content::playControlAt (juce::Point<float> p)
{
    // Tests run from the specific to the general, and the first match wins. Knobs are not tested
    // here; -1 means that none of these controls was hit.
    if (inRect (p, play::wavetableBox))   return ids::kWavetableBox;
    if (inRect (p, play::grainSourceBox)) return ids::kGrainSourceBox;
    if (inRect (p, play::filterTypeBox))  return ids::kFilterTypeBox;
    if (inRect (p, play::wavePower))      return ids::kWavePower;
    if (inRect (p, play::grainPower))     return ids::kGrainPower;

    // The hit circle follows the stored point; a modulated handle may be drawn elsewhere.
    if (p.getDistanceFrom (play::padPoint (param ("fx"), param ("fy"))) < play::handleHitRadius)
        return ids::kPadHandle;
    // Must come after the handle, whose circle lies mostly inside this area; tested first, the
    // area would swallow it.
    if (inRect (p, play::padArea))
        return ids::kPadArea;
    return -1;
}

// The inverse of padPoint, with the result held inside the triangle, so a drag beyond an edge
// slides along it.
void Content::setXYFromMouse (juce::Point<float> p)
{
    // Y has to be settled first because it sets the range of X.
    const float y = juce::jlimit (0.0f, 1.0f, ((p.y - play::padTop) / play::padYScale - play::padYOffset)
                                                  / play::padHeight);
    // At Y = 0.5 X may run from 0.25 to 0.75, so a pointer at the far left (630) gives 0.25
    // instead of 0. At Y = 0 the range shrinks to the single value 0.5.
    const float x = juce::jlimit (0.5f - y * 0.5f, 0.5f + y * 0.5f, (p.x - play::padLeft) / play::padWidth);

    // Values are snapped to the parameter's legal steps and then normalised, as the host expects 0
    // to 1. The two parameters are sent one after the other, so a listener to the first sees the
    // new X with the old Y.
    for (const auto& [id, value] : { std::pair { "fx", x }, std::pair { "fy", y } })
        if (auto* prm = processor->findParam (id))
            prm->setValueNotifyingHost (prm->convertTo0to1 (prm->getNormalisableRange().snapToLegalValue (value)));

    // The handle's outline is lit only while it is dragged: the release must repaint it too.
    repaintAllPending = true;
    requestRepaintAll();
}

// Returns true when the click is used up here. The pad and its handle fall through to false, and
// the mouse button makes no difference.
bool Content::playClick (ControlId id, const juce::MouseEvent&)
{
    switch (id)
    {
        case ids::kWavetableBox: showWavetableMenu(); return true;
        case ids::kGrainSourceBox: showGrainSourceMenu(); return true;
        case ids::kFilterTypeBox: showFilterTypeMenu(); return true;
        case ids::kWavePower:
        case ids::kGrainPower:
        {
            const char* switchId = id == ids::kWavePower ? "w_on" : "g_on";
            // Toggles from the stored value, with the same 0.5 threshold that the power icons are
            // painted by.
            processor->setParamPlain (switchId, param (switchId) > 0.5f ? 0.0f : 1.0f);
            return true;
        }
        default: return false;
    }
}

} // namespace vxui
