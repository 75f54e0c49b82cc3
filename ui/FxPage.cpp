// The EFECTOS rack view: routes, slot tiles on three buses, levels, the selected slot's panel, the output section
// and its meters. Paint reads only: parameters, slot names, the rack's published meters and the view state.
#include "ui/Content.h"
#include "ui/Menus.h"

#include "processor/FxCatalogue.h"
#include "processor/VelqoraProcessor.h"
#include "ui/DrawingKit.h"
#include "ui/Drawing.h"
#include "ui/FxGeometry.h"
#include "ui/TextNumbers.h"

#include <cmath>

namespace vxui
{

namespace
{
using namespace fxgeo;

// Every colour that must follow the theme is fetched through themeColours() while painting; these
// three are constant, so captions, the empty slots' dim text and the resting lines look the same
// under each theme.
const juce::Colour kCaption (0xff7f7a94);
const juce::Colour kDim (0xff5d5870);
const juce::Colour kLine (0xff3a3748);

// JUCE's getValue() gives the position in the range, 0..1, which sets how long a bar is or where a
// fader cap sits; the value texts use param(), the plain value, instead. An id that finds no
// parameter reads as 0, so its bar is empty and its cap rests at the bottom.
float normalisedValue (const VelqoraProcessor& processor, const char* id)
{
    auto* p = processor.findParam (id);
    return p != nullptr ? p->getValue() : 0.0f;
}

// createDashedStroke works on a path, so the empty slot's outline has to be built as one rather
// than drawn as a rounded rectangle directly.
juce::Path roundedRect (juce::Rectangle<float> r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (r, corner);
    return p;
}

// Each inner list becomes one open polyline, and all of them go into a single path stroked once.
// With a translucent colour this matters: an arrow's shaft and head overlap at the tip, and two
// separate strokes would show a darker spot there.
void strokeSegments (juce::Graphics& g, std::initializer_list<std::initializer_list<juce::Point<float>>> parts,
                     juce::Colour colour, float thickness)
{
    juce::Path p;
    for (const auto& part : parts)
    {
        bool first = true;
        for (auto pt : part)
        {
            // The first point opens a new subpath, which keeps one part from being joined to the
            // end of the one before it. An empty part adds nothing.
            if (first)
                p.startNewSubPath (pt);
            else
                p.lineTo (pt);
            first = false;
        }
    }
    g.setColour (colour);
    g.strokePath (p, juce::PathStrokeType (thickness));
}
} // namespace

//======================================================================================================================
juce::String fxLevelText (double db, bool withUnit)
{
    // The infinity text is returned before any unit is added, and this must stay ahead of the
    // number formatting.
    if (db <= -39.9)
        return utf8 ("-\xe2\x88\x9e");
    // The 0.05 threshold matches the rounding to one decimal: 0.04 rounds to 0.0 and gets no plus,
    // while 0.06 reads +0.1, so a plus is not put before a zero.
    return (db > 0.05 ? "+" : "") + numberText (db, 1) + (withUnit ? " dB" : "");
}

float fxMeterHeight (float peak)
{
    // The small term added inside the logarithm keeps it finite at silence: a peak of 0 gives -100
    // dB, which is -0.67 of the scale and clamps to 0. A peak of 0.1 is about -20 dB, so 40 / 60
    // of the scale, or 200 units. A peak of 1 lands a hair above 0 dB, which the outer clamp
    // brings back to 300.
    const float m = juce::jlimit (0.0f, 1.0f, peak);
    return kMeterHeight * juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (m + 0.00001f) + 60.0f) / 60.0f);
}

juce::Rectangle<float> fxButtonRect (int index)
{
    // The order of the entries is the index that the paint calls pass, so a new button belongs at
    // the end unless those calls change too. The range check also turns away negative indices
    // before the cast to size_t.
    static const std::array<juce::Rectangle<float>, 9> rects { {
        { 1134, 92, 86, 30 }, { 1226, 92, 104, 30 },
        { 718, 320, 32, 32 }, { 756, 320, 210, 32 }, { 972, 320, 32, 32 }, { 1010, 320, 116, 32 },
        { 1220, 766, 120, 32 }, { 1346, 766, 100, 32 }, { 1452, 766, 90, 32 },
    } };
    return juce::isPositiveAndBelow (index, (int) rects.size()) ? rects[(size_t) index] : juce::Rectangle<float>();
}

juce::Path fxKindIcon (int kind, juce::Rectangle<float> r)
{
    constexpr double turn = 6.283;
    juce::Path p;
    // The icons are written in a unit square: u runs left to right and v runs downwards, so 0.1 is
    // near the top and 0.9 near the bottom. The lambdas below scale every point to r, which lets
    // one set of numbers serve any icon size.
    auto at = [r] (double u, double v) { return juce::Point<float> (r.getX() + (float) u * r.getWidth(), r.getY() + (float) v * r.getHeight()); };
    auto move = [&] (double u, double v) { p.startNewSubPath (at (u, v)); };
    auto line = [&] (double u, double v) { p.lineTo (at (u, v)); };
    auto quad = [&] (double cu, double cv, double u, double v) { p.quadraticTo (at (cu, cv), at (u, v)); };
    auto cubic = [&] (double u1, double v1, double u2, double v2, double u, double v)
    { p.cubicTo (at (u1, v1), at (u2, v2), at (u, v)); };

    switch (kind)
    {
        case 1:
            move (0, 0.9); cubic (0.22, 0.9, 0.28, 0.1, 0.5, 0.1); cubic (0.72, 0.1, 0.78, 0.9, 1, 0.9);
            break;
        case 2:
        {
            // A zigzag whose upper points sink from 0.45 to 0.6 to 0.75 while the lower ones stay
            // at 0.9. Seven points at k / 7.5 end at 0.933, leaving a short flat run to the right
            // edge.
            const double a[] = { 0.9, 0.45, 0.9, 0.6, 0.9, 0.75, 0.9 };
            move (0, 0.2);
            for (int k = 1; k <= 7; ++k)
                line (k / 7.5, a[k - 1]);
            line (1, 0.9);
            break;
        }
        case 3:
            // Four separate vertical strokes with a common foot at 0.95 and tops at 0.1, 0.3, 0.5
            // and 0.7, each one shorter than its left neighbour.
            for (int k = 0; k < 4; ++k)
            {
                move (k / 3.2, 0.95);
                line (k / 3.2, 0.1 + 0.2 * k);
            }
            break;
        case 4:
            for (int k = 0; k < 2; ++k)
                for (int n = 0; n <= 18; ++n)
                {
                    // Two sine periods in 18 steps: the second is 0.4 radians ahead and has
                    // amplitude 0.26 instead of 0.38. Starting a subpath at n == 0 keeps the end
                    // of the first curve from being joined to the start of the second.
                    const double u = n / 18.0, v = 0.5 - std::sin (turn * n / 18.0 + 0.4 * k) * (0.38 - 0.12 * k);
                    if (n == 0) move (u, v); else line (u, v);
                }
            break;
        case 5:
            for (int n = 0; n <= 18; ++n)
            {
                // Three cosine periods whose amplitude shrinks linearly from 0.4 at the left to
                // 0.2 at the right.
                const double t = n / 18.0, v = 0.5 - std::cos (3.0 * turn * t) * 0.4 * (1.0 - 0.5 * t);
                if (n == 0) move (t, v); else line (t, v);
            }
            break;
        case 6:
            move (0, 0.3); quad (0.2, 0.3, 0.3, 0.9); quad (0.4, 0.3, 0.55, 0.3); quad (0.7, 0.3, 0.78, 0.9);
            quad (0.86, 0.3, 1, 0.3);
            break;
        case 7:
            move (0, 0.7); cubic (0.17, 0.7, 0.22, 0.25, 0.39, 0.25); cubic (0.6, 0.25, 0.6, 0.8, 0.78, 0.6);
            cubic (0.9, 0.45, 0.95, 0.4, 1, 0.4);
            break;
        case 8:
            move (0, 0.95); line (0.55, 0.4); line (1, 0.25);
            break;
        case 9:
            move (0, 0.8);
            for (int n = 0; n < 6; ++n)
            {
                // One sine period held in six steps, each taking the value at its middle: the
                // first uses sin 30° = 0.5, so y = 0.325. The first line in each pass is the
                // vertical jump at the step's left edge and the second is the level itself.
                const double y = 0.5 - std::sin ((n + 0.5) / 6.0 * turn) * 0.35;
                line (n / 6.0, y);
                line ((n + 1) / 6.0, y);
            }
            break;
        case 10:
            move (0, 0.45); line (0.45, 0.45); quad (0.58, 0, 0.65, 0.4); quad (0.75, 0.95, 1, 0.95);
            break;
        default:
            break;
    }
    return p;
}

//======================================================================================================================
void Content::paintFxPage (juce::Graphics& g)
{
    fxSlotKnobs();

    // The rack's well, both panels and the detail well are pictures of the static layer.
    drawTrackedText (g, "CADENA DE EFECTOS", { 36, 92, 300, 18 }, assets->mediumFont (10.0f), kCaption,
                     juce::Justification::centredLeft, 4.0f);
    drawTrackedText (g, "RUTA", { 1076, 92, 54, 30 }, assets->mediumFont (10.0f), kCaption,
                     juce::Justification::centredLeft, 4.0f);

    // The subtitle and the link drawing treat any route other than 0 as parallel, whereas the
    // PARALELO button lights only for exactly 1.
    const int route = (int) param ("fx_route");
    paintButton (g, fxButtonRect (0), "SERIE", route == 0, hoverId == ids::kFxSerial);
    paintButton (g, fxButtonRect (1), "PARALELO", route == 1, hoverId == ids::kFxParallel);

    for (int b = 0; b < kBuses; ++b)
    {
        const float x0 = busX (b);
        drawTrackedText (g, utf8 (busNames[(size_t) b]), { x0, 120, 90, 22 }, assets->mediumFont (13.0f),
                         juce::Colours::white, juce::Justification::centredLeft, 5.0f);
        // Only the middle bus has a subtitle that depends on the route, since it alone changes its
        // source.
        const char* subtitle = b == 0 ? "Pasa por aqu\xc3\xad primero"
                             : b == 1 ? (route == 0 ? "Despu\xc3\xa9s de A" : "En paralelo con A")
                                      : "Efecto compartido";
        drawTrackedText (g, utf8 (subtitle), { x0 + (b == 2 ? 92.0f : 80.0f), 121, 300, 22 }, assets->mediumFont (10.0f),
                         kCaption, juce::Justification::centredLeft, 2.0f);
        // 3 * b + i is the inverse of the s / 3 and s % 3 used by slotX, so the tiles land in this
        // bus's own column.
        for (int i = 0; i < 3; ++i)
            paintFxSlot (g, 3 * b + i);
        paintFxBusRow (g, b);
    }

    // Bus A feeds bus B in series and sits beside it in parallel; bus B always feeds the send.
    const auto accent = themeColours().colour (6).withMultipliedAlpha (0.85f);
    // The link sits in the gap between two columns: the last tile of bus A ends at x = 510 and bus
    // B starts at 548. Series draws an arrow there, parallel two level bars.
    if (route == 0)
        strokeSegments (g, { { { 512, 188 }, { 544, 188 } }, { { 536, 181 }, { 545, 188 }, { 536, 195 } } }, accent, 2.0f);
    else
        strokeSegments (g, { { { 518, 182 }, { 540, 182 } }, { { 518, 194 }, { 540, 194 } } }, accent, 2.0f);
    strokeSegments (g, { { { 1024, 188 }, { 1056, 188 } }, { { 1048, 181 }, { 1057, 188 }, { 1048, 195 } } },
                    juce::Colour (0xff4a4658), 1.5f);

    paintFxSelectedPanel (g);
    paintFxOutput (g);
}

namespace
{
// The room of a tile's label: from its left (x + 34) to 6 units before its icon (x + 106).
constexpr float kTileLabelRoom = 66.0f;

// The text and the spacing it was measured with travel together, because the fit holds only when
// the label is drawn with that same spacing.
struct TileLabel { juce::String text; float spacing; };

// JUCE's kerning factor is a fraction of the font height, hence the division: 3 units at a height
// of 12 is a factor of 0.25. The whole label is tried first at ever tighter spacing, and letters
// are cut only when 1.5 units is still too wide.
TileLabel tileLabel (const juce::Font& font, const juce::String& label)
{
    // The width of the letters themselves: the tracked width less the spacing after the last letter.
    const auto inkWidth = [&font] (const juce::String& text, float spacing)
    { return font.withExtraKerningFactor (spacing / font.getHeight()).getStringWidthFloat (text) - spacing; };
    for (float spacing : { 3.0f, 2.5f, 2.0f, 1.5f })
        if (inkWidth (label, spacing) <= kTileLabelRoom)
            return { label, spacing };
    // Letters come off the end one at a time until the rest plus its point fits, stopping at two
    // letters. Every shortened form goes back to a spacing of 2 units.
    for (int n = label.length() - 1; n > 1; --n)
        if (const auto shortened = label.substring (0, n) + "."; inkWidth (shortened, 2.0f) <= kTileLabelRoom)
            return { shortened, 2.0f };
    // The last resort is not measured and has no point. A label of one or two letters that failed
    // the first loop also arrives here and comes back whole.
    return { label.substring (0, 2), 2.0f };
}
} // namespace

// Painting goes from back to front: connector, glow, shadow, body, outline, then dot, texts and
// icon. The glow and shadow are larger or lower than the tile and show only where the body does
// not cover them, so they must come first.
void Content::paintFxSlot (juce::Graphics& g, int s)
{
    const float x = slotX (s);
    const auto tile = slotTile (s);
    const auto accent = themeColours().colour (6);
    const bool hovered = hoverId == ids::kFxSlotBase + s;
    const bool selected = s == fxSel;

    // Tiles are 150 wide and 162 apart, so this bar fills the space up to the next tile; the third
    // tile of a bus has no neighbour to link to.
    if (s % 3 < 2)
    {
        g.setColour (kLine);
        g.fillRect (juce::Rectangle<float> (x + 151, 186, 11, 2));
    }

    const int kind = (int) param (vx::fxSlotParamId (s, vx::fxFieldType));
    if (kind == 0)
    {
        g.setColour (juce::Colour (0xff0d0c12));
        g.fillRoundedRectangle (tile, 7.0f);

        juce::Path dashed;
        const float dashes[] = { 5.0f, 4.0f };
        // The half-unit inset keeps a stroke of width 1 wholly inside the tile: the path's top at
        // 158.5 gives a line from 158 to 159. The dashes are 5 on and 4 off, and the result is
        // already an outline with its width built in, which is why it is filled and not stroked.
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, roundedRect ({ x + 0.5f, 158.5f, 149, 57 }, 7.0f),
                                                        dashes, 2);
        // Selection outranks hover, here as in the outline of an occupied tile.
        g.setColour (selected ? accent : hovered ? juce::Colour (0xff6a6580) : kLine);
        g.fillPath (dashed);

        const auto text = hovered ? juce::Colours::white : kDim;
        drawTrackedText (g, "+", { x + 24, 158, 24, 58 }, assets->lightFont (22.0f), text, juce::Justification::centred, 0.0f);
        drawTrackedText (g, "AGREGAR", { x + 46, 158, 100, 58 }, assets->mediumFont (10.0f), text,
                         juce::Justification::centredLeft, 3.0f);
        // An empty slot ends here, so the power dot, preset name and icon below can count on a
        // kind other than 0.
        return;
    }

    const bool on = param (vx::fxSlotParamId (s, vx::fxFieldOn)) > 0.5f;
    if (selected)
    {
        g.setColour (accent.withAlpha (0.35f));
        g.fillRoundedRectangle ({ x - 4, 154, 158, 66 }, 10.0f);
    }
    // The shadow is the tile's own shape moved down by 4 units, leaving a 4-unit edge visible
    // beneath it.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle ({ x, 162, 150, 58 }, 7.0f);

    // The gradient's ends, 158 and 216, are the tile's top and bottom (kTileY and kTileY + kTileH)
    // written as numbers; they have to move if those constants do.
    g.setGradientFill (juce::ColourGradient (juce::Colour (hovered ? 0xff24222d : 0xff1d1c25), 0, 158,
                                             juce::Colour (0xff121118), 0, 216, false));
    g.fillRoundedRectangle (tile, 7.0f);
    g.setColour (selected ? accent : juce::Colour (0xff08070b));
    g.drawRoundedRectangle (tile, 7.0f, selected ? 1.2f : 1.0f);

    // Dot and halo share the centre x + 21, 187, which is also the centre of slotPowerDot's
    // 26-unit square, so the picture and that rectangle must be moved together.
    const juce::Rectangle<float> dot (x + 16.5f, 182.5f, 9, 9);
    if (on)
    {
        g.setColour (accent.withAlpha (0.45f));
        g.fillEllipse (x + 13, 179, 16, 16);
        // The colour set in either branch is the one the dot itself is filled with after them; the
        // halo is painted first so that it lies behind.
        g.setColour (accent);
    }
    else
    {
        g.setColour (juce::Colour (hoverId == ids::kFxSlotPowerBase + s ? 0xff5d5870 : 0xff2a2836));
    }
    g.fillEllipse (dot);

    // The kind's label in the room left of its icon: letters 3 units apart, closer for a long label, and a long
    // label that does not fit even so shortened to its first letters and a point (COMPRESOR reads COMP.).
    const auto& fx = vx::getFxKind (kind);
    const auto labelFont = assets->mediumFont (12.0f);
    const auto label = tileLabel (labelFont, utf8 (fx.label));
    drawTrackedText (g, label.text, { x + 34, 170, kTileLabelRoom + 8.0f, 16 }, labelFont,
                     juce::Colour (on ? 0xfff1eefa : 0xff8d88a3), juce::Justification::centredLeft, label.spacing);
    juce::String name;
    {
        // The lock covers only the copy of the name. Text layout and drawing run on the local
        // string afterwards, so whoever else wants textLock is not kept waiting for them.
        const juce::ScopedLock text (processor->textLock);
        name = processor->fxSlotNames[(size_t) s];
    }
    drawTrackedText (g, name, { x + 34, 189, 112, 14 }, assets->mediumFont (9.5f), kCaption,
                     juce::Justification::centredLeft, 1.5f);

    g.setColour (selected ? accent : juce::Colour (0xff6d6788));
    g.strokePath (fxKindIcon (kind, { x + 106, 168, 36, 20 }),
                  juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// The bar uses the parameter's normalised position while the box beside it shows its plain value
// in dB, so the two are read separately from the same id.
void Content::paintFxBusRow (juce::Graphics& g, int b)
{
    const float x0 = busX (b);
    const auto& palette = themeColours();
    // The strip is 474 wide to match the three tiles above it: two steps of 162 plus one tile of
    // 150.
    const juce::Rectangle<float> strip (x0, kRowY, 474, kRowH);
    g.setColour (juce::Colour (0xff0b0a0f));
    g.fillRoundedRectangle (strip, 6.0f);
    g.setColour (juce::Colour (0xff1d1b26));
    g.drawRoundedRectangle (strip, 6.0f, 1.0f);

    drawTrackedText (g, "NIVEL", { x0 + 14, kRowY, 50, kRowH }, assets->mediumFont (9.0f), kCaption,
                     juce::Justification::centredLeft, 3.0f);

    const float v = juce::jlimit (0.0f, 1.0f, normalisedValue (*processor, busLevelIds[(size_t) b]));
    const float barX = x0 + kBarOffset;
    g.setColour (juce::Colour (0xff1a1922));
    g.fillRoundedRectangle ({ barX, 252, kBarWidth, 6 }, 3.0f);
    // The gradient spans the full bar rather than the filled part, so a colour belongs to a
    // position: raising the level uncovers more of it instead of stretching it.
    g.setGradientFill (juce::ColourGradient (palette.colour (3), barX, 0, palette.colour (4), barX + kBarWidth, 0, false));
    g.fillRoundedRectangle ({ barX, 252, kBarWidth * v, 6 }, 3.0f);
    if (hoverId == ids::kFxLevelBarBase + b)
    {
        g.setColour (juce::Colours::white);
        // The handle is centred on the end of the fill: at v = 0.5 that is barX + 100, and the
        // 10-unit circle starts 5 units before it.
        g.fillEllipse (barX + kBarWidth * v - 5, 250, 10, 10);
    }

    paintValueBox (g, levelBox (b), fxLevelText (param (busLevelIds[(size_t) b]), true),
                   hoverId == ids::kFxLevelBoxBase + b);
    drawTrackedText (g, b == 2 ? utf8 ("ENV\xc3\x8dO") : juce::String ("MEZCLA"), { x0 + 352, kRowY, 60, kRowH },
                     assets->mediumFont (9.0f), kCaption, juce::Justification::centredLeft, 3.0f);
    // The mix is stored as a fraction, so 0.35 is shown as 35 %.
    paintValueBox (g, mixBox (b), juce::String (roundHalfEven (param (busMixIds[(size_t) b]) * 100.0)) + " %",
                   hoverId == ids::kFxMixBoxBase + b);
}

void Content::paintFxSelectedPanel (juce::Graphics& g)
{
    const int sel = fxSel;
    const int kind = processor->getFxSlotKind (sel);
    // Slots count from 0 but are shown from 1 within their bus: slot 4 reads BUS B · RANURA 2.
    const auto where = utf8 (busNames[(size_t) (sel / 3)]) + utf8 (" \xc2\xb7 RANURA ") + juce::String (sel % 3 + 1);

    if (kind == 0)
    {
        // The static layer holds the picture's well for every slot; an empty slot has no picture, so the panel's own
        // pixels are drawn again over the well (the same cached picture the layer holds, so they match exactly).
        {
            const juce::Graphics::ScopedSaveState keep (g);
            // The clip limits the repaint to the well and 3 units around it, although the call
            // below paints the whole panel. This region reaches down to y = 561 and so overlaps
            // the add button at 544, which therefore has to be painted after it. The saved state
            // lifts the clip at the end of the block.
            g.reduceClipRegion (kDetailWell.expanded (3.0f).getSmallestIntegerContainer());
            paintSectionPanel (g, kSelectedPanel);
        }
        // The literal is split before the A because a hex escape takes every hex digit that
        // follows: joined, \x8dA would be read as one oversized character.
        drawTrackedText (g, utf8 ("RANURA VAC\xc3\x8d" "A"), { 56, 322, 400, 22 }, assets->mediumFont (13.0f),
                         primaryTextColour(), juce::Justification::centredLeft, 3.0f);
        drawTrackedText (g, where, { 220, 322, 300, 22 }, assets->mediumFont (11.0f), panelSecondaryTextColour (themeColours()),
                         juce::Justification::centredLeft, 3.0f);
        paintButton (g, kAddEffectButton, "+  AGREGAR EFECTO", false, hoverId == ids::kFxAddEffect);
        drawTrackedText (g, utf8 ("Saturaci\xc3\xb3n, reverb, delay, chorus, flanger, phaser, EQ, compresor, lo-fi y filtro"),
                         { 16, 618, 1150, 18 }, assets->mediumFont (11.0f), panelSecondaryTextColour (themeColours()),
                         juce::Justification::centred, 1.5f);
        return;
    }

    const auto& fx = vx::getFxKind (kind);
    const auto label = utf8 (fx.label);
    const auto labelFont = assets->mediumFont (13.5f);
    drawTrackedText (g, label, { 56, 322, 200, 22 }, labelFont, primaryTextColour(), juce::Justification::centredLeft, 3.0f);
    // The font's width knows nothing of the tracking, so 3 units per letter are added, the same 3
    // the label is drawn with, plus a gap of 14. A six-letter label thus adds 32 units to its
    // plain width. Changing the spacing above means changing it here.
    const float w = labelFont.getStringWidthFloat (label) + 3.0f * (float) label.length() + 14.0f;
    drawTrackedText (g, utf8 (fx.name) + utf8 (" \xc2\xb7 ") + where, { 56 + w, 323, 420, 22 }, assets->mediumFont (11.0f),
                     panelSecondaryTextColour (themeColours()), juce::Justification::centredLeft, 3.0f);

    paintButton (g, fxButtonRect (2), utf8 ("\xe2\x80\xb9"), false, hoverId == ids::kFxPresetPrevious);
    // The button is painted without a caption because its name and menu triangle are aligned to
    // opposite ends and drawn over it below.
    paintButton (g, fxButtonRect (3), {}, false, hoverId == ids::kFxPresetName);
    juce::String name;
    {
        const juce::ScopedLock text (processor->textLock);
        name = processor->fxSlotNames[(size_t) sel];
    }
    drawTrackedText (g, upperCaseName (name), { 770, 320, 196, 32 }, assets->mediumFont (10.5f), juce::Colour (0xffbdb7d2),
                     juce::Justification::centredLeft, 2.5f);
    drawTrackedText (g, utf8 ("\xe2\x96\xbe"), { 756, 320, 198, 32 }, assets->mediumFont (10.0f), kCaption,
                     juce::Justification::centredRight, 0.0f);
    paintButton (g, fxButtonRect (4), utf8 ("\xe2\x80\xba"), false, hoverId == ids::kFxPresetNext);

    const bool on = param (vx::fxSlotParamId (sel, vx::fxFieldOn)) > 0.5f;
    paintButton (g, fxButtonRect (5), on ? "ENCENDIDO" : "APAGADO", on, hoverId == ids::kFxSlotSwitch);

    // A partial repaint that does not touch the well, such as one for a fader, skips the whole
    // slot picture.
    if (g.getClipBounds().intersects (kDetailWell.toNearestInt()))
        paintFxSlotDetail (g, kDetailWell, kind, on);

    // The position in fxKnobs is also the offset from the base id, so the order of the knobs
    // decides which one a hover id refers to.
    for (size_t k = 0; k < fxKnobs.size(); ++k)
        paintKnob (g, fxKnobs[k], ids::kFxKnobBase + (int) k);
}

void Content::paintFxOutput (juce::Graphics& g)
{
    const auto& palette = themeColours();
    drawTrackedText (g, "MEZCLA", { 1218, 322, 100, 22 }, assets->mediumFont (13.5f), primaryTextColour(),
                     juce::Justification::centredLeft, 3.0f);
    drawTrackedText (g, "SALIDA DEL SINTE", { 1318, 323, 240, 22 }, assets->mediumFont (11.0f), panelSecondaryTextColour (themeColours()),
                     juce::Justification::centredLeft, 3.0f);

    // One index j picks the column, the parameter, the name and the meter, so the first four
    // values of vx::FxRack::Meter must follow the order of faderIds.
    for (int j = 0; j < kFaders; ++j)
    {
        const float x = faderX (j);
        const float v = juce::jlimit (0.0f, 1.0f, normalisedValue (*processor, faderIds[(size_t) j]));

        g.setColour (juce::Colour (0xff060509));
        // The track is 300 tall, the 274 of travel plus the cap's own 26, so the cap stays within
        // it: its top is at 378 for v = 1 and at 652 for v = 0, where its lower edge meets 678.
        g.fillRoundedRectangle ({ x + 26, kFaderTop, 8, 300 }, 4.0f);

        const float h = fxMeterHeight (processor->fxRack.getMeter ((vx::FxRack::Meter) j));
        // The gradient is fixed to the whole track, so a colour marks a level whatever the bar's
        // height. The middle colour at 0.7 lies 210 units up, which on the 60 dB scale is -18 dB.
        juce::ColourGradient meter (palette.colour (3), 0, kMeterBottom, palette.colour (5), 0, kFaderTop, false);
        meter.addColour (0.7, palette.colour (4));
        g.setGradientFill (meter);
        g.fillRoundedRectangle ({ x + 40, kMeterBottom - h, 6, h }, 3.0f);

        const float yc = faderCapTop (v);
        const bool hovered = hoverId == ids::kFxFaderBase + j;
        g.setColour (juce::Colour (0xb2000000));
        g.fillRoundedRectangle ({ x + 8, yc + 4, 44, 26 }, 5.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4858), 0, yc, juce::Colour (0xff1d1c24), 0, yc + 26, false));
        g.fillRoundedRectangle ({ x + 8, yc, 44, 26 }, 5.0f);
        g.setColour (juce::Colours::white.withAlpha (hovered ? 0.5f : 0.3f));
        g.drawLine (x + 13, yc + 1, x + 47, yc + 1, 1.0f);
        g.setColour (palette.colour (6));
        g.fillRect (juce::Rectangle<float> (x + 14, yc + 12, 32, 2));

        drawTrackedText (g, utf8 (faderNames[(size_t) j]), { x - 10, 690, 90, 16 }, assets->mediumFont (10.0f),
                         juce::Colour (palette.light ? 0xff22212b : 0xffd9d5ea), juce::Justification::centred, 2.0f);

        // The three bus levels are already in dB, but vol is a linear gain and is converted: 0.5
        // gives -6.0. The floor of 0.00001 keeps the logarithm finite at zero gain, and the
        // resulting -100 is then raised to -40, which still shows as -∞.
        const double d = j < 3 ? (double) param (faderIds[(size_t) j])
                               : 20.0 * std::log10 (juce::jmax ((double) param ("vol"), 0.00001));
        paintValueBox (g, { x + 4, 712, 62, 24 }, fxLevelText (juce::jmax (d, -40.0), false), hovered);
    }

    // A single switch drives both STEREO and MONO, so exactly one of the two buttons is lit.
    const bool lim = param ("fx_lim") > 0.5f, mono = param ("fx_mono") > 0.5f;
    paintButton (g, fxButtonRect (6), "LIMITADOR", lim, hoverId == ids::kFxLimiter);
    paintButton (g, fxButtonRect (7), utf8 ("EST\xc3\x89REO"), ! mono, hoverId == ids::kFxStereo);
    paintButton (g, fxButtonRect (8), "MONO", mono, hoverId == ids::kFxMono);

    const float gain = processor->fxRack.getLimiterGain();
    // A gain of 0.98 is about -0.18 dB, so the readout starts at -0.2 and does not flicker on with
    // a reduction that would round to zero. A gain of 0.5 reads LIMITANDO -6.0 dB.
    if (lim && gain < 0.98f)
        drawTrackedText (g, "LIMITANDO " + numberText (20.0 * std::log10 ((double) gain), 1) + " dB",
                         { 1208, 806, 346, 16 }, assets->monoFont (9.5f), palette.colour (7),
                         juce::Justification::centred, 0.0f);
}

} // namespace vxui
