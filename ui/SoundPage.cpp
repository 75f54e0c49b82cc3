// The SONIDO page: six layer panels with their switches, choice boxes and live views (wavetable waterfall, grain
// waveform, filter sketches), the knobs, the 24-source modulation list, the lower-tab strip and the macros.
//
// The frame tick repaints only the grain view, the source list and the lower editors, so each part of the page
// is skipped when the clip misses it; pictures of the published sources hold their shared reference for the
// whole paint and never wait on the audio thread.
#include "ui/Content.h"
#include "ui/Menus.h"

#include "processor/ChoiceLists.h"
#include "processor/VelqoraProcessor.h"
#include "ui/DrawingKit.h"
#include "ui/Drawing.h"
#include "ui/SoundGeometry.h"
#include "ui/SourceLabels.h"
#include "ui/TextNumbers.h"

#include <cmath>
#include <cstring>

namespace vxui
{

namespace
{
// These colours are the same in every theme. Accents and glows are read from themeColours() during
// painting instead, so that they follow a theme change.
const juce::Colour kPanelFill (0xff121118), kPanelHeader (0xff17161e), kLine (0xff262431), kBoxFill (0xff0b0a0f);
const juce::Colour kDimText (0xff7f7a94), kTabText (0xff8d88a3), kSlice (0xff8f7fb5);
const juce::Colour kCellFill (0xff121118), kCellHover (0xff1b1a24), kCellLine (0xff23212d), kGlyphIdle (0xff6d6788);
const juce::Colour kBarIdle (0xff3a3748), kFilterOff (0xff4a4658);

// The float rectangle is rounded outwards to whole pixels before the test, so a piece that covers
// only part of a pixel column still counts as touched and is not left stale.
bool visible (juce::Rectangle<int> clip, juce::Rectangle<float> r) { return clip.intersects (r.getSmallestIntegerContainer()); }

// Curved joints matter for the zigzag paths drawn here: mitred ones would throw long spikes at
// steep corners.
juce::PathStrokeType stroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// The current value text of a parameter (its choice name for a choice), empty for an unknown id.
juce::String valueText (const VelqoraProcessor& processor, const char* id)
{
    if (auto* prm = processor.findParam (id))
        return prm->getCurrentValueAsText();
    return {};
}
} // namespace

//======================================================================================================================
juce::String grainSourceLabel (const VelqoraProcessor& processor)
{
    // Indices up to kNumGrainSources - 1 are built-in sources; anything above means the user's own
    // file.
    const int source = (int) processor.getParamValue ("g_src");
    if (source > vx::kNumGrainSources - 1)
    {
        // Only the string copy happens under textLock. The file check below can touch the disk, so
        // it runs after the lock is released and cannot make another holder of the lock wait.
        juce::String path;
        {
            const juce::ScopedLock text (processor.textLock);
            path = processor.userGrain;
        }
        // juce::File expects an absolute path, so an empty or relative one is turned away before a
        // File is built from it.
        if (juce::File::isAbsolutePath (path))
        {
            const juce::File file (path);
            if (file.existsAsFile())
                return file.getFileNameWithoutExtension();
        }
    }
    // Also reached for a user source whose file is absent: the index is then clamped, so
    // kNumGrainSources reads the last name in the table instead of running past its end.
    return utf8 (vx::grainSourceName (juce::jlimit (0, vx::kNumGrainSources - 1, source)));
}

//======================================================================================================================
void Content::paintSoundPage (juce::Graphics& g)
{
    const auto clip = g.getClipBounds();
    // The index in this list is part of a knob's id (kKnobBase + index), and soundControlAt
    // numbers knobs from the same list. Painting and hit testing therefore agree only while both
    // use this order: layer knobs, macros from kFirstMacroKnob, then the tab's knobs from
    // kNumMainKnobs.
    const auto knobs = visibleKnobs();
    const auto font = [this] (float h) { return assets->mediumFont (h); };

    // Layer panels, choice boxes, captions, separators and the live views; each piece only where the clip reaches,
    // since the frame tick repaints the grain view many times a second.
    // The layer panels (but for their power switches) and the two view wells are pictures of the static layer.
    for (const auto& panel : sound::kLayerPanels)
        if (panel.powerParam != nullptr && visible (clip, panel.box.rect()))
            paintPowerIcon (g, sound::layerPanelPowerIcon (panel.box.rect()), param (panel.powerParam) > 0.5f);

    // Shared by the first choice box and the caption under the waterfall, so both show the same
    // name within one paint.
    const auto wavetable = utf8 (vx::wavetableName (juce::jlimit (0, vx::kNumWavetableKinds - 1, (int) param ("w_tab"))));
    for (int k = 0; k < (int) sound::kChoiceBoxes.size(); ++k)
    {
        const auto r = soundChoiceBoxRect (k);
        if (! visible (clip, r))
            continue;
        juce::String text;
        // Boxes 2 and 3 fall through to the default and show their parameter's own text; the
        // others need a prefix or a name from a lookup function.
        switch (k)
        {
            case 0:  text = utf8 ("ONDA \xc2\xb7 ") + wavetable; break;
            case 1:  text = utf8 ("GRANO \xc2\xb7 ") + upperCaseName (grainSourceLabel (*processor)); break;
            case 4:  text = utf8 (vx::filterTypeName ((int) param ("f1_type"))); break;
            case 5:  text = utf8 (vx::filterTypeName ((int) param ("f2_type"))); break;
            default: text = valueText (*processor, sound::kChoiceBoxes[(size_t) k].param); break;
        }
        paintChoiceBox (g, r, text, hoverId == sound::kChoiceBoxBase + k);
    }

    struct Caption { const char* text; juce::Rectangle<float> r; };
    // The unison caption reads like TOCAR's: UNÍSONO.
    const Caption captions[] = { { "SUB", { 950, 197, 60, 18 } }, { "RUIDO", { 950, 295, 60, 18 } },
                                 { "UNÍSONO", { 30, 404, 90, 20 } }, { "MUESTRA", { 490, 404, 90, 20 } } };
    for (const auto& c : captions)
        if (visible (clip, c.r))
            drawTrackedText (g, utf8 (c.text), c.r, font (9.5f), kDimText, juce::Justification::centredLeft, 3.0f);

    g.setColour (kLine);
    for (float y : { 190.0f, 288.0f, 386.0f })
        g.fillRect (950.0f, y, 186.0f, 1.0f);

    if (visible (clip, sound::kWavetableView.rect()))
    {
        paintWavetableWaterfall (g);
    }
    if (visible (clip, { 110, 274, 260, 14 }))
        drawTrackedText (g, utf8 ("TABLA \xc2\xb7 ") + wavetable, { 110, 274, 260, 14 }, font (9.0f), kDimText,
                         juce::Justification::centredLeft, 3.0f);

    if (visible (clip, sound::kGrainView.rect()))
    {
        paintGrainWaveform (g, sound::kGrainView.rect());
    }
    if (visible (clip, { 570, 274, 270, 14 }))
        drawTrackedText (g, upperCaseName (grainSourceLabel (*processor)) + utf8 (" \xc2\xb7 SUELTA TU AUDIO"),
                         { 570, 274, 270, 14 }, font (9.0f), kDimText, juce::Justification::centredLeft, 3.0f);

    // Filter sketches (FILTRO 1 has no switch: always drawn enabled).
    if (visible (clip, sound::kFilter1View.rect()))
        paintFilterCurve (g, sound::kFilter1View.rect(), (int) param ("f1_type"), param ("f1_cut"), param ("f1_res"), true);
    if (visible (clip, sound::kFilter2View.rect()))
        paintFilterCurve (g, sound::kFilter2View.rect(), (int) param ("f2_type"), param ("f2_cut"), param ("f2_res"),
                          param ("f2_on") > 0.5f);

    // The layer knobs (every main knob but the macros).
    for (int i = 0; i < sound::kFirstMacroKnob; ++i)
        paintKnob (g, *knobs[(size_t) i], sound::kKnobBase + i);

    // The modulation list.
    if (visible (clip, { 16, 476, 1176, 72 }))
        paintModulationList (g);

    // Tab strip, editors and the tab's knobs (the lower panel itself is a picture of the static layer).
    if (visible (clip, sound::kLowerPanel.rect()))
    {
        // p is the place on the strip and t the tab shown there. Names, the current tab and click
        // ids all go by t, so reordering the strip means changing only kLowerTabAtPosition.
        for (int p = 0; p < 6; ++p)
        {
            const int t = sound::kLowerTabAtPosition[(size_t) p];
            const auto cell = sound::lowerTabCell (p).rect();
            const bool current = t == lowerTab;
            g.setColour (juce::Colour (current ? 0xff1c1b24 : 0xff0f0e14));
            g.fillRect (cell);
            if (current)
            {
                g.setColour (themeColours().colour (7));
                g.fillRect (cell.withHeight (2.0f));
            }
            drawTrackedText (g, sound::kLowerTabNames[(size_t) t], cell, font (10.5f),
                             current ? juce::Colours::white : kTabText, juce::Justification::centred, 3.0f);
        }

        paintLowerEditors (g);
    }
    // Painted after the editors, so the tab's knobs lie on top of them.
    for (int i = sound::kNumMainKnobs; i < (int) knobs.size(); ++i)
        paintKnob (g, *knobs[(size_t) i], sound::kKnobBase + i);

    // The macro knobs and names (the panel and its title are pictures of the static layer).
    if (visible (clip, sound::kMacroPanel.rect()))
    {
        for (int m = 0; m < 4; ++m)
            paintKnob (g, *knobs[(size_t) (sound::kFirstMacroKnob + m)], sound::kKnobBase + sound::kFirstMacroKnob + m);
        paintMacroNames (g);
    }
}

// The pictures of the static layer: nothing of the page draws under them, so drawing them first changes no pixel.
void Content::paintSoundStaticPictures (juce::Graphics& g)
{
    // A panel without a powerParam gets no room for a switch, and paintSoundPage skips the icon by
    // the same null test, so title and icon stay in step.
    for (const auto& panel : sound::kLayerPanels)
        paintLayerPanel (g, panel.box.rect(), panel.title, panel.powerParam != nullptr);
    // Only the wavetable and grain wells belong here. The filter views are absent because
    // paintFilterCurve lays down its own well each time.
    paintWell (g, sound::kWavetableView.rect());
    paintWell (g, sound::kGrainView.rect());

    g.setColour (kPanelFill);
    g.fillRoundedRectangle (sound::kLowerPanel.rect(), 6.0f);
    g.setColour (kLine);
    g.drawRoundedRectangle (sound::kLowerPanel.rect(), 6.0f, 1.0f);

    const auto macros = sound::kMacroPanel.rect();
    g.setColour (kPanelFill);
    g.fillRoundedRectangle (macros, 6.0f);
    g.setColour (kLine);
    g.drawRoundedRectangle (macros, 6.0f, 1.0f);
    // This strip uses the theme's accent, so a picture of the static layer is valid for one theme
    // only and has to be rendered again when the theme changes.
    g.setColour (themeColours().colour (7));
    g.fillRect (macros.withHeight (2.0f));
    drawTrackedText (g, "MACROS", { 1200, 548, 384, 26 }, assets->mediumFont (12.0f), juce::Colours::white,
                     juce::Justification::centred, 5.0f);
}

//======================================================================================================================
void Content::paintLayerPanel (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& title, bool hasSwitch)
{
    g.setColour (kPanelFill);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (kLine);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);
    g.setColour (kPanelHeader);
    // Painted after the outline, so the header covers the upper part of the border; the separator
    // then goes directly below its 34 units.
    g.fillRoundedRectangle (r.withHeight (34.0f), 6.0f);
    g.setColour (kLine);
    g.fillRect (r.getX(), r.getY() + 34.0f, r.getWidth(), 1.0f);

    // The title of a panel with a power switch (drawn by the page at layerPanelPowerIcon) stands right of it.
    const float titleX = r.getX() + (hasSwitch ? 36.0f : 14.0f);
    drawTrackedText (g, title, { titleX, r.getY(), 200.0f, 34.0f }, assets->mediumFont (12.5f), juce::Colours::white,
                     juce::Justification::centredLeft, 3.0f);
}

// Paints only. The hover state comes from the caller, which compares hoverId with the same id that
// soundControlAt returns for the box.
void Content::paintChoiceBox (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool hovered)
{
    g.setColour (kBoxFill);
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (hovered ? themeColours().colour (7) : kLine);
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
    drawTrackedText (g, utf8 ("\xe2\x80\xb9  ") + text + utf8 ("  \xe2\x80\xba"), r, assets->mediumFont (10.5f),
                     juce::Colours::white, juce::Justification::centred, 2.5f);
}

// Draws 18 slices spread evenly through the table. Each later slice sits 4 units further right and
// 4.5 higher and is painted over the earlier ones, and the slice nearest the modulated position is
// lit. Coordinates are absolute page units, not derived from the view's rectangle.
void Content::paintWavetableWaterfall (juce::Graphics& g)
{
    // Held for the whole paint: a rebuild meanwhile frees this table only once the reference is gone.
    const auto table = processor->getWavetable();
    // A missing or short table leaves the empty well showing. The size test also guards the raw
    // pointer reads in sampleAt, which have no bounds check against the data.
    if (table == nullptr || (int) table->data.size() < vx::Wavetable::kTotal)
        return;

    constexpr int kSlices = 18, kLevel = 5, kPoints = 46;
    // Maps the position to the nearest slice: 0.5 gives 8.5, which std::round takes to slice 9.
    // The clamp keeps a position pushed outside 0..1 by modulation on the first or last slice.
    const int front = juce::jlimit (0, kSlices - 1, (int) std::round (modulatedValue ("w_pos") * (float) (kSlices - 1)));

    // The slices follow only the table, the front slice and the theme (its glow): one cached picture for each front
    // slice of the current table, so the tick blits the view instead of rebuilding and stroking 18 paths.
    if (soundWaterfall.source.owner_before (table) || table.owner_before (soundWaterfall.source)
        || soundWaterfall.source.expired())
    {
        // The cache keeps a weak reference, so it does not prolong the old table's life. Comparing
        // owners instead of addresses means that a new table allocated where the old one stood is
        // still recognised as new.
        soundWaterfall.source = table;
        // The generation is part of the picture key below, so raising it stops pictures of the
        // previous table from matching.
        ++soundWaterfall.generation;
    }
    const auto glow = themeColours().colour (6);
    // Must enclose everything the lambda draws. From the spacings below, x runs from 114 to 114 +
    // 68 + 180 = 362 and y from 143.5 to 264; the expansion leaves room for the glow and line
    // widths. A change to the spacing or amplitude has to be made in both places.
    const auto area = juce::Rectangle<float>::leftTopRightBottom (114.0f, 242.0f - 4.5f * (kSlices - 1) - 22.0f,
                                                                  114.0f + 4.0f * (kSlices - 1) + 4.0f * (kPoints - 1),
                                                                  242.0f + 22.0f).expanded (10.0f, 20.0f);
    // Multiplying by 32 leaves room for the front index, which is at most 17, so two pairs cannot
    // share a number: generation 3 with front slice 9 gives 105. Whatever else the lambda comes to
    // depend on must join this key, or an old picture will be shown.
    movingImages.draw (g, { 21, 0, 0, juce::jlimit (0, 5, processor->theme), soundWaterfall.generation * 32 + front },
                       area, [&] (juce::Graphics& wg)
    {
        // Linear interpolation in one frame's level-5 cycle; the guard sample makes index kSize valid.
        const auto sampleAt = [&table] (int frame, float e)
        {
            const float* cycle = table->level (frame, kLevel);
            const int k = juce::jlimit (0, vx::Wavetable::kSize, (int) e);
            // At e = kSize both indices land on the guard sample and frac is 0, so nothing beyond
            // it is read.
            const int next = juce::jmin (k + 1, vx::Wavetable::kSize);
            const float frac = e - (float) k;
            return cycle[k] + (cycle[next] - cycle[k]) * frac;
        };

        for (int i = 0; i < kSlices; ++i)
        {
            const float x0 = 114.0f + 4.0f * (float) i, y0 = 242.0f - 4.5f * (float) i;
            const float q = juce::jlimit (0.0f, 1.0f, (float) i / 17.0f) * (float) (vx::Wavetable::kFrames - 1);
            // Capped at the last frame but one so that r + 1 exists. For the last slice q is
            // kFrames - 1, so r becomes kFrames - 2 and the blend weight 1, which gives exactly
            // the last frame.
            const int r = juce::jmin ((int) q, vx::Wavetable::kFrames - 2);

            juce::Path path;
            for (int p = 0; p < kPoints; ++p)
            {
                const float o = 4.0f * (float) p;
                // The slice is 180 units wide, and the last point has o = 4 * 45 = 180, so e ends
                // exactly at kSize and the curve closes a full cycle.
                const float e = o / 180.0f * (float) vx::Wavetable::kSize;
                const float a = sampleAt (r, e), b = sampleAt (r + 1, e);
                // Blends the two neighbouring frames by the fractional part of q, so a slice that
                // falls between frames shows an in-between shape.
                const float value = a + (b - a) * (q - (float) r);
                const juce::Point<float> point (x0 + o, y0 - 22.0f * value);
                if (p == 0)
                    path.startNewSubPath (point);
                else
                    path.lineTo (point);
            }

            if (i == front)
            {
                // The glow goes down first so that the white line stays crisp on top of it.
                drawGlow (wg, path, glow, 1.6f, 0.8f);
                wg.setColour (juce::Colours::white);
                wg.strokePath (path, stroke (1.8f));
            }
            else
            {
                // Opacity rises with the slice index, from 0.16 at the first slice to 0.41 at the
                // last.
                wg.setColour (kSlice.withAlpha ((float) i / 17.0f * 0.25f + 0.16f));
                wg.strokePath (path, stroke (1.0f));
            }
        }
    });
}

// Reduces the whole buffer to one peak bar every 3 units, lights the bars around the playing
// position and marks that position with a line. The well behind it comes from the static layer.
void Content::paintGrainWaveform (juce::Graphics& g, juce::Rectangle<float> r)
{
    // Held for the whole paint, like the wavetable.
    const auto buffer = processor->getGrainBuffer();
    // An empty buffer has to stop here because its length is a divisor below.
    if (buffer == nullptr || buffer->empty())
        return;

    const auto& samples = *buffer;
    const float x = r.getX() + 10.0f, w = r.getWidth() - 20.0f, m = r.getY() + r.getHeight() * 0.5f;
    const int n = (int) samples.size();
    // Read once, so the highlighted bars and the marker line use the same position even if the
    // audio thread moves it during the paint.
    const float position = processor->engine.grainPosition.load (std::memory_order_relaxed);

    // Half the span one grain and the spray cover, at 48 samples per millisecond.
    const float half = juce::jlimit (0.02f, 1.0f, param ("g_size") * 48.0f / (float) n + param ("g_spray") * 0.5f) * 0.5f;
    const auto highlight = themeColours().colour (6);

    for (float h = 0.0f; h < w; h += 3.0f)
    {
        const int from = (int) ((float) n * h / w);
        // The last bar can reach past the right edge, where the end would map beyond the buffer;
        // the minimum holds it at n.
        const int to = juce::jmin ((int) ((h + 3.0f) / w * (float) n), n);
        float peak = 0.0f;
        // Looks at every eighth sample to keep a long buffer cheap, so a very short peak may be
        // missed. When a tiny buffer gives a bar no samples, the loop does not run and the peak
        // stays 0.
        for (int s = from; s < to; s += 8)
            peak = juce::jmax (peak, std::abs (samples[(size_t) s]));

        // Both sides are fractions of the buffer. With g_size 100, g_spray 0.2 and 48000 samples,
        // half is (0.1 + 0.1) / 2 = 0.1, so bars within a tenth of the buffer on either side of
        // the position light up.
        g.setColour (std::abs (h / w - position) < half ? highlight : kBarIdle);
        // The extra unit of height keeps silent stretches visible as a thin line; a peak of 1
        // gives a bar 117 units tall.
        g.fillRect (x + h, m - 58.0f * peak, 1.6f, 116.0f * peak + 1.0f);
    }

    g.setColour (juce::Colours::white);
    g.fillRect (x + position * w, r.getY() + 8.0f, 1.4f, r.getHeight() - 16.0f);
}

// A stylised sketch, not a computed frequency response: level() gives a height for each of 61
// points along the axis. The enabled flag changes only the colours and the glow, so a switched-off
// filter keeps its shape.
void Content::paintFilterCurve (juce::Graphics& g, juce::Rectangle<float> r, int type, float cutoff, float resonance,
                                bool enabled)
{
    paintWell (g, r);

    // The cutoff on a 0..1 axis of ten octaves from 20 Hz.
    const float d = std::log2 (juce::jmax (cutoff, 1.0f) / 20.0f) / 10.0f;
    const float left = r.getX() + 4.0f, width = r.getWidth() - 8.0f;
    const float bottom = r.getBottom() - 4.0f, height = r.getHeight() - 8.0f;
    // A narrow hump centred on the cutoff, 0.9 * resonance tall. A cutoff of 640 Hz gives d = log2
    // (32) / 10 = 0.5, so it peaks mid-view; 0.1 to either side it has already dropped to about 5
    // percent.
    const auto bump = [d, resonance] (float t) { return std::exp (-300.0f * (t - d) * (t - d)) * resonance * 0.9f; };

    const auto level = [&] (float t)
    {
        // Types 0 and 1 differ only in how steeply they fall above the cutoff. With d = 0.5 and no
        // resonance, at t = 0.6 type 0 is down to 0.15 and type 1 to 0.45.
        switch (type)
        {
            case 0:  return (t < d ? 0.75f : 0.75f - 6.0f * (t - d)) + bump (t);
            case 1:  return (t < d ? 0.75f : 0.75f - 3.0f * (t - d)) + bump (t);
            case 2:  return (t > d ? 0.75f : 0.75f - 3.0f * (d - t)) + bump (t);
            case 3:  return 0.75f - 4.0f * std::abs (t - d) + bump (t);
            // The resonance is not used for this type: the dip reaches 0.05 at the cutoff whatever
            // its value.
            case 4:  return 0.75f - 0.7f * std::exp (-200.0f * (t - d) * (t - d));
            // A ripple whose peaks move apart as the cutoff rises. Resonance deepens it from 0.12
            // to 0.3 to either side of 0.45, and the floor of 0.05 keeps the divisor positive for
            // very low cutoffs.
            case 5:  return 0.45f + 0.3f * (0.6f * resonance + 0.4f) * std::cos (60.0f * t / juce::jmax (d, 0.05f));
            default:
            {
                // Any other type number ends up here: two humps, the taller at 0.7 of the cutoff
                // position and the smaller at the cutoff itself.
                const float a = 9.0f * (t - 0.7f * d), b = 9.0f * (t - d);
                return 0.3f + 0.4f * std::exp (-a * a) + 0.3f * std::exp (-b * b);
            }
        }
    };

    juce::Path path;
    for (int i = 0; i <= 60; ++i)
    {
        const float t = (float) i / 60.0f;
        // The slopes above can go far below 0 or over 1. The clamp keeps the curve inside the
        // view, and its lower limit of 0.02 keeps the line just clear of the bottom edge.
        const juce::Point<float> p (left + width * t, bottom - height * juce::jlimit (0.02f, 1.0f, level (t)));
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }

    // The area is closed on a copy so that path stays open; otherwise the stroke below would also
    // outline the bottom and the sides.
    auto fill = path;
    fill.lineTo (r.getRight() - 4.0f, bottom);
    fill.lineTo (left, bottom);
    fill.closeSubPath();
    const auto accent = themeColours().colour (7);
    g.setColour (accent.withAlpha (enabled ? 0.18f : 0.05f));
    g.fillPath (fill);

    if (enabled)
    {
        drawGlow (g, path, accent, 1.5f, 0.6f);
        g.setColour (juce::Colours::white);
    }
    else
    {
        g.setColour (kFilterOff);
    }
    g.strokePath (path, stroke (1.6f));
}

//======================================================================================================================
void Content::paintModulationList (juce::Graphics& g)
{
    const auto clip = g.getClipBounds();
    const auto accent = themeColours().colour (7), live = themeColours().colour (6);

    for (int k = 0; k < sound::kNumSources; ++k)
    {
        // Sources are numbered from 1, with 0 meaning none. The modulation slots, selectedSource
        // and modSourceValue all use this number, while hover and click ids use the zero-based k.
        const int v = k + 1;
        const auto cell = sound::sourceCell (k);
        // Cell edges can be fractional, so the left is rounded down and the right up, which keeps
        // a partly covered pixel column inside the clip test.
        const int left = (int) std::floor (cell.x);
        if (! clip.intersects (juce::Rectangle<int> (left, 478, (int) std::ceil (cell.x + cell.w) - left, 58)))
            continue;

        int routed = 0;
        // The two arrays are parallel, one entry per slot. A slot counts only if it names this
        // source and also has a destination, so a half-filled slot does not light the cell.
        for (size_t s = 0; s < modCache.sources.size(); ++s)
            routed += modCache.sources[s] == v && modCache.destinations[s] > 0 ? 1 : 0;
        const bool selected = selectedSource == v;
        const bool hovered = hoverId == sound::kSourceBase + k;

        // The glyph: a small picture of what the source does, in the band y 502..528. Its key text holds every
        // value it is drawn from, so the cell's cached picture changes with them.
        const float x = cell.x + 8.0f, w = 45.5f, top = 502.0f, bottom = 528.0f, band = bottom - top;
        // Writes the exact bit pattern, so the smallest change of a value gives a different key,
        // where rounded text could hide it. The comma stops neighbouring values from running
        // together.
        const auto bits = [] (float f)
        {
            juce::uint32 b = 0;
            std::memcpy (&b, &f, sizeof (b));
            return juce::String::toHexString ((juce::int64) b) + ",";
        };
        // Stays empty for glyphs that have a fixed shape, since the source number in the state
        // already tells those apart.
        juce::String glyphKey;
        juce::Path glyph;
        // Negative means that the source is not a macro. Zero could not serve as the marker
        // because it is a real macro value.
        float macroBar = -1.0f;
        if (v <= 5)
        {
            glyph.startNewSubPath (x, bottom);
            glyph.lineTo (x + w, top);
        }
        else if (v <= 8)
        {
            const juce::String e = "e" + juce::String (v - 5) + "_";
            // Attack and decay widths each lie between 0.12 and 0.37 of the glyph. Together they
            // take at most 0.74 of it, or 33.67 units, so the sustain line, which ends at 35.49,
            // cannot run backwards.
            const float a = juce::jlimit (0.0f, 0.25f, 0.25f * param (e + "a")) + 0.12f;
            const float d = juce::jlimit (0.0f, 0.25f, 0.25f * param (e + "d")) + 0.12f;
            const float sy = top + band * (1.0f - param (e + "s"));
            glyph.startNewSubPath (x, bottom);
            glyph.lineTo (x + w * a, top);
            glyph.lineTo (x + w * (a + d), sy);
            glyph.lineTo (x + 35.49f, sy);
            glyph.lineTo (x + w, bottom);
            glyphKey << bits (a) << bits (d) << bits (sy);
        }
        else if (v <= 11)
        {
            const int shape = (int) param ("l" + juce::String (v - 8) + "_shape");
            // The shape is the only thing recorded for this glyph, so its picture may depend on
            // nothing else that changes. The moving value is shown by the dot at the end of the
            // loop.
            glyphKey << shape;
            for (int j = 0; j <= 44; j += 2)
            {
                const float phi = (float) j / w;
                float h = 0.0f;
                switch (shape)
                {
                    case 0:  h = std::sin (6.2832f * phi); break;
                    case 1:  h = 1.0f - 4.0f * std::abs (phi - 0.5f); break;
                    case 2:  h = 2.0f * phi - 1.0f; break;
                    case 3:  h = phi < 0.5f ? 1.0f : -1.0f; break;
                    default: h = lfoPictureValue (shape, phi, 4); break;
                }
                // Full swing is 11.7 units around the centre at 515, so the wave runs from 503.3
                // to 526.7 and stays inside the band.
                const juce::Point<float> p (x + (float) j, 515.0f - 11.7f * h);
                if (j == 0)
                    glyph.startNewSubPath (p);
                else
                    glyph.lineTo (p);
            }
        }
        else if (v <= 14)
        {
            // The points are copied under the lock and drawn from the copy, so an edit cannot
            // change the list halfway through and the lock is held only briefly.
            juce::Array<vx::CurvePoint> points;
            {
                const juce::ScopedLock text (processor->textLock);
                points = processor->curvePoints[(size_t) (v - 12)];
            }
            for (int i = 0; i < points.size(); ++i)
            {
                const juce::Point<float> p (x + w * points[i].x, bottom - band * points[i].y);
                if (i == 0)
                    glyph.startNewSubPath (p);
                else
                    glyph.lineTo (p);
                // Each point adds to the key, so adding or removing one changes it as surely as
                // moving one does.
                glyphKey << bits (points[i].x) << bits (points[i].y);
            }
        }
        else if (v <= 17)
        {
            for (int j = 0; j < 5; ++j)
            {
                // The heights come from a sine of the step and source numbers. They look random
                // but are the same at every paint, which is why this glyph needs no key text.
                const float y = top + band * (0.5f + 0.45f * std::sin ((float) (j + v) * 7.3f));
                if (j == 0)
                    glyph.startNewSubPath (x, y);
                else
                    glyph.lineTo (x + 9.1f * (float) j, y);
                // Draws the flat tread; the next pass starts with a vertical riser at the same x.
                // Five treads of 9.1 fill the 45.5 units exactly.
                glyph.lineTo (x + 9.1f * (float) (j + 1), y);
            }
        }
        else if (v <= 20)
        {
            glyph.startNewSubPath (x, bottom);
            glyph.quadraticTo (x + 9.1f, top, x + w, 520.2f);
        }
        else
        {
            glyph.startNewSubPath (x, 515.0f);
            glyph.lineTo (x + w, 515.0f);
            macroBar = param ("m" + juce::String (v - 20));
            glyphKey << bits (macroBar);
        }

        // The cell as one picture: it follows its source, its three states, the glyph's values and the theme.
        const auto r = cell.rect();
        // Source numbers stop at 24, well below 256, so the flags cannot collide with them: source
        // 12, selected and routed, gives 12 + 256 + 1024 = 1292. Only whether the source is routed
        // is kept, because the exact count is not drawn.
        const int state = v | (selected ? 256 : 0) | (hovered ? 512 : 0) | (routed > 0 ? 1024 : 0);
        // Everything the lambda reads must be covered by this key. Accent and live are covered by
        // the theme number, and the macro bar by glyphKey.
        movingImages.draw (g, { 22, r.getWidth(), r.getHeight(), juce::jlimit (0, 5, processor->theme), state, glyphKey },
                           r.expanded (2.0f), [&] (juce::Graphics& cg)
        {
            // Selection takes precedence over hover, so a selected cell looks the same under the
            // mouse.
            cg.setColour (selected ? accent.withAlpha ((juce::uint8) 38) : hovered ? kCellHover : kCellFill);
            cg.fillRoundedRectangle (r, 4.0f);
            cg.setColour (selected ? accent : kCellLine);
            cg.drawRoundedRectangle (r, 4.0f, selected ? 1.5f : 1.0f);

            drawTrackedText (cg, utf8 (vx::modSourceName (v)), { cell.x + 2.0f, 482.0f, 57.5f, 14.0f },
                             assets->mediumFont (8.5f), routed > 0 || selected ? juce::Colours::white : kTabText,
                             juce::Justification::centred, 1.5f);
            if (macroBar >= 0.0f)
            {
                cg.setColour (live.withAlpha (0.8f));
                cg.fillRect (x, 513.5f, w * macroBar, 3.0f);
            }
            cg.setColour (selected || routed > 0 ? live : kGlyphIdle);
            cg.strokePath (glyph, stroke (1.5f));
        });

        // The dot is drawn outside the cached picture because its value moves continuously;
        // inside, each new value would call for a new picture.
        if (v >= 9 && v <= 17)
        {
            g.setColour (juce::Colours::white);
            // The dot is 5 units across, so values 0 to 1 move its centre from 528 up to 502,
            // exactly the glyph's band. A value of 0.5 puts its top at 512.5.
            g.fillEllipse (cell.x + 50.5f, 525.5f - 26.0f * modSourceValue (v), 5.0f, 5.0f);
        }
    }

    // The hint sits in the 8-unit gap between the cells and the lower panel, which would cover its lower half.
    if (selectedSource > 0 && clip.intersects (juce::Rectangle<int> (16, 536, 1176, 8)))
        drawTrackedText (g, utf8 ("MODULANDO CON ") + utf8 (vx::modSourceName (selectedSource))
                                + utf8 (" \xc2\xb7 ARRASTRA UNA PERILLA \xc2\xb7 CLIC DERECHO EN LA PERILLA PARA QUITAR"),
                         { 16, 536, 1176, 8 }, assets->mediumFont (8.0f), accent, juce::Justification::centred, 2.0f);
}

// Returns the current value of a source for display. The values are independent of each other and
// guard no other data, so relaxed loads are enough.
float Content::modSourceValue (int source) const
{
    const auto& engine = processor->engine;
    const auto at = [] (const std::array<std::atomic<float>, 3>& values, int i)
    {
        return values[(size_t) i].load (std::memory_order_relaxed);
    };
    if (source >= 6 && source <= 8)   return at (engine.envLevels, source - 6);
    // This source swings to both sides of zero, so it is folded into 0..1 for the dot: -0.5
    // becomes 0.25. Envelopes and curves are passed through unscaled.
    if (source >= 9 && source <= 11)  return at (engine.lfoValues, source - 9) * 0.5f + 0.5f;
    if (source >= 12 && source <= 14) return at (engine.funcValues, source - 12);
    if (source >= 15 && source <= 17) return at (engine.randomValues, source - 15) * 0.5f + 0.5f;
    if (source >= 18 && source <= 20) return at (engine.combValues, source - 18) * 0.5f + 0.5f;
    if (source >= 21 && source <= 24) return param ("m" + juce::String (source - 20));
    // Sources 1 to 5, and any number outside the list, have no live value here.
    return 0.0f;
}

void Content::paintMacroNames (juce::Graphics& g)
{
    // Copied under the lock so that the text drawing below runs without holding it.
    juce::StringArray names;
    {
        const juce::ScopedLock text (processor->textLock);
        names = processor->macroNames;
    }

    const auto& knobs = mainKnobs();
    for (int m = 0; m < 4; ++m)
    {
        const auto& k = knobs[(size_t) (sound::kFirstMacroKnob + m)];
        // An index past the end of a StringArray yields an empty string, so a short list leaves a
        // name blank. The text row matches the one soundControlAt tests for the name, so moving it
        // means moving both.
        drawTrackedText (g, names[m], { k.x - 90.0f, k.y + 40.0f, 180.0f, 16.0f }, assets->mediumFont (11.0f),
                         hoverId == sound::kMacroNameBase + m ? juce::Colours::white : darkCaptionText,   // the panel stays dark
                         juce::Justification::centred, 3.0f);
        drawTrackedText (g, "M " + juce::String (m + 1), { k.x - 90.0f, k.y + 56.0f, 180.0f, 14.0f },
                         assets->monoFont (9.5f), kDimText, juce::Justification::centred, 0.0f);
    }
}

//======================================================================================================================
ControlId Content::soundControlAt (juce::Point<float> p)
{
    // The first match wins, so the order of these tests is the priority where areas meet. Fixed
    // boxes come before the knobs, whose catch area reaches beyond their drawn edge.
    for (int k = 0; k < (int) sound::kChoiceBoxes.size(); ++k)
        if (sound::kChoiceBoxes[(size_t) k].box.contains (p))
            return sound::kChoiceBoxBase + k;
    for (int k = 0; k < (int) sound::kPowerSwitches.size(); ++k)
        if (sound::kPowerSwitches[(size_t) k].box.contains (p))
            return sound::kPowerBase + k;
    if (sound::kGrainView.contains (p))
        return sound::kGrainViewId;
    for (int k = 0; k < sound::kNumSources; ++k)
        if (sound::sourceCell (k).contains (p))
            return sound::kSourceBase + k;
    for (int position = 0; position < 6; ++position)
        if (sound::lowerTabCell (position).contains (p))
            return sound::kLowerTabBase + sound::kLowerTabAtPosition[(size_t) position];

    // Only the knobs now on show are tested, so those of a hidden tab cannot be hit. The catch
    // radius is half the size plus 5: a knob of size 40 answers up to 25 units from its centre.
    const auto knobs = visibleKnobs();
    for (size_t i = 0; i < knobs.size(); ++i)
        if (p.getDistanceFrom ({ knobs[i]->x, knobs[i]->y }) < knobs[i]->size * 0.5f + 5.0f)
            return sound::kKnobBase + (int) i;

    for (int m = 0; m < 4; ++m)
    {
        const auto& k = mainKnobs()[(size_t) (sound::kFirstMacroKnob + m)];
        // The clickable strip is 140 units wide, narrower than the 180 the name is laid out in.
        if (sound::Box { k.x - 70.0f, k.y + 40.0f, 140.0f, 16.0f }.contains (p))
            return sound::kMacroNameBase + m;
    }

    // The lower editors come last and receive only the points that nothing above has claimed.
    return lowerEditorControlAt (p);
}

// Returns true once a control of this page has acted. Ids not handled here, including knobs and
// macro names, go on to lowerEditorClick, whose answer is returned.
bool Content::soundClick (ControlId id, const juce::MouseEvent&)
{
    // Tells the observer, when one is set, which parameter's menu is about to open; each branch
    // calls it before showing the menu.
    const auto menu = [this] (const juce::String& paramId)
    {
        if (soundMenuObserver)
            soundMenuObserver (paramId);
    };

    if (id == sound::kChoiceBoxBase)
    {
        menu ("w_tab");
        showWavetableMenu();
        return true;
    }
    if (id == sound::kChoiceBoxBase + 1 || id == sound::kGrainViewId)
    {
        menu ("g_src");
        showGrainSourceMenu();
        return true;
    }
    // Boxes 0 and 1 have menus of their own and have already returned, so the remaining four can
    // share the generic menu, driven by the parameter id in the table.
    if (id >= sound::kChoiceBoxBase + 2 && id <= sound::kChoiceBoxBase + 5)
    {
        const juce::String paramId (sound::kChoiceBoxes[(size_t) (id - sound::kChoiceBoxBase)].param);
        menu (paramId);
        showChoiceMenu (paramId);
        return true;
    }
    if (id >= sound::kPowerBase && id < sound::kPowerBase + (int) sound::kPowerSwitches.size())
    {
        const char* paramId = sound::kPowerSwitches[(size_t) (id - sound::kPowerBase)].param;
        // Uses the same 0.5 threshold as the icon in paintSoundPage, so a click always switches
        // away from the state shown.
        processor->setParamPlain (paramId, param (paramId) > 0.5f ? 0.0f : 1.0f);
        requestRepaintAll();
        return true;
    }
    if (id >= sound::kSourceBase && id < sound::kSourceBase + sound::kNumSources)
    {
        const int source = id - sound::kSourceBase + 1;
        // Clicking the selected source again clears the selection to 0, which also removes the
        // hint line under the list.
        selectedSource = selectedSource == source ? 0 : source;
        requestRepaintAll();
        return true;
    }
    if (id >= sound::kLowerTabBase && id <= sound::kLowerTabBase + 5)
    {
        setLowerTab (id - sound::kLowerTabBase);
        requestRepaintAll();
        return true;
    }
    return lowerEditorClick (id);
}

} // namespace vxui
