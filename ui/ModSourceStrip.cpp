// The TOCAR modulation source strip: nine cells of the most used sources and the hint line.
//
// A click on a cell selects its source (a second click clears it); while a source is selected every knob drag
// edits the route from that source to the knob's parameter instead of the parameter. Each cell draws its name, a
// caption with the source's main setting and a small glyph; the LFO cells add a dot at the LFO's current output,
// which the frame tick refreshes while sound plays.
#include "ui/Content.h"

#include "processor/ChoiceLists.h"
#include "processor/VelqoraProcessor.h"
#include "ui/Drawing.h"
#include "ui/PlayGeometry.h"
#include "ui/TextNumbers.h"

#include <cmath>

namespace vxui
{

namespace
{
constexpr int kKeyboardVelocity = 1;   // FUERZA, shown as "TECLADO" in its cell
constexpr int kFirstEnvelope = 6, kFirstLfo = 9, kLastLfo = 11, kFunction1 = 12, kRandom1 = 15;

constexpr float kGlyphLeft = 83.11111f, kGlyphWidth = 52.0f;   // from the cell's left edge
constexpr float kGlyphTop = 802.0f, kGlyphBottom = 826.0f, kGlyphMiddle = 814.0f;
constexpr float kLfoGlyphScale = 10.08f;   // 42 % of the glyph's 24-unit height per unit of output

// A cell's caption takes the width left of its glyph, less a gap of 3 units. Its letters are spaced 1.5 units
// apart, closer where the text would not fit otherwise (a free rate of two digits and a long shape name).
constexpr float kCaptionWidth = 66.0f, kCaptionSpacing = 1.5f;

float captionSpacing (const juce::Font& font, const juce::String& caption)
{
    for (float spacing = kCaptionSpacing; spacing > 0.0f; spacing -= 0.25f)
        if (font.withExtraKerningFactor (spacing / font.getHeight()).getStringWidthFloat (caption) <= kCaptionWidth)
            return spacing;
    return 0.0f;
}

juce::String lfoCaption (const Content& c, int lfo)
{
    const juce::String prefix = "l" + juce::String (lfo);
    const int sync = (int) c.param (prefix + "_sync");
    const juce::String timing = sync <= 0 || sync > (int) lfoSyncLabels.size()
                                    ? numberText (c.param (prefix + "_rate"), 1) + " Hz"
                                    : utf8 (lfoSyncLabels[(size_t) (sync - 1)]);
    const int shape = juce::jlimit (0, (int) lfoShapeLabels.size() - 1, (int) c.param (prefix + "_shape"));
    return timing + utf8 (" \xc2\xb7 ") + utf8 (lfoShapeLabels[(size_t) shape]);
}

// One output value of an LFO glyph at phase p (in cycles), by shape index.
float lfoGlyphValue (int shape, float p)
{
    const float f = p - std::floor (p);
    switch (shape)
    {
        case 0:  return std::sin (6.2832f * f);
        case 1:  return 1.0f - 4.0f * std::abs (f - 0.5f);
        case 2:  return 2.0f * f - 1.0f;
        case 3:  return f < 0.5f ? 1.0f : -1.0f;
        default: return 0.9f * lfoPictureValue (shape, p, 3);
    }
}

juce::Path sourceGlyph (const Content& c, int source, float gx)
{
    juce::Path path;
    if (source >= kFirstEnvelope && source < kFirstLfo)
    {
        const juce::String prefix = "e" + juce::String (source - kFirstEnvelope + 1);
        const float a = juce::jlimit (0.05f, 0.4f, c.param (prefix + "_a") / 3.0f + 0.05f);
        const float d = juce::jlimit (0.05f, 0.35f, c.param (prefix + "_d") / 3.0f + 0.05f);
        const float s = c.param (prefix + "_s");
        const float sustainY = 804.0f + 22.0f * (1.0f - s);
        path.startNewSubPath (gx, kGlyphBottom);
        path.lineTo (gx + kGlyphWidth * a, 804.0f);
        path.lineTo (gx + kGlyphWidth * (a + d), sustainY);
        path.lineTo (gx + 41.6f, sustainY);
        path.lineTo (gx + kGlyphWidth, kGlyphBottom);
    }
    else if (source >= kFirstLfo && source <= kLastLfo)
    {
        const int shape = (int) c.param ("l" + juce::String (source - kFirstLfo + 1) + "_shape");
        for (int i = 0; i <= 52; i += 2)
        {
            const float v = lfoGlyphValue (shape, 2.0f * (float) i / kGlyphWidth);   // two cycles
            const juce::Point<float> point (gx + (float) i, kGlyphMiddle - kLfoGlyphScale * v);
            if (i == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }
    }
    else if (source == kFunction1)
    {
        path.startNewSubPath (gx, kGlyphBottom);
        path.cubicTo (gx + 5.2f, kGlyphTop, gx + 10.4f, kGlyphTop, gx + 15.6f, 816.4f);
        path.cubicTo (gx + 23.4f, kGlyphBottom, gx + 28.6f, 809.2f, gx + 36.4f, 809.2f);
        path.lineTo (gx + kGlyphWidth, 821.2f);
    }
    else if (source == kRandom1)
    {
        const auto stepY = [] (int j) { return (0.5f * std::sin (7.3f * (float) j + 3.0f) + 0.5f) * 18.0f + 805.0f; };
        path.startNewSubPath (gx, stepY (0));
        for (int j = 0; j < 6; ++j)
        {
            if (j > 0)
                path.lineTo (gx + kGlyphWidth * (float) j / 6.0f, stepY (j));
            path.lineTo (gx + kGlyphWidth * (float) (j + 1) / 6.0f, stepY (j));
        }
    }
    else
    {
        path.startNewSubPath (gx, kGlyphBottom);
        path.cubicTo (gx + 20.8f, kGlyphBottom, gx + 31.2f, 804.0f, gx + kGlyphWidth, 804.0f);
    }
    return path;
}
} // namespace

//======================================================================================================================
void Content::paintModSourceStrip (juce::Graphics& g)
{
    const auto& palette = themeColours();
    const auto accent = palette.colour (7);

    for (int k = 0; k < play::stripCells; ++k)
    {
        const auto cell = play::stripCell (k);
        const int source = stripSources[(size_t) k];
        const bool selected = source == selectedSource;
        const float x = cell.getX();

        const bool hovered = hoverId == ids::kStripBase + k;
        const auto name = source == kKeyboardVelocity ? juce::String ("TECLADO") : utf8 (vx::modSourceName (source));
        juce::String caption;
        switch (source)
        {
            case 6:  caption = "Volumen"; break;
            case 7:  caption = "Filtro"; break;
            case 8:  caption = "Libre"; break;
            case 12: caption = "Tu forma"; break;
            case 15: caption = "Al tempo"; break;
            case 1:  caption = "Fuerza"; break;
            default: caption = lfoCaption (*this, source - kFirstLfo + 1); break;
        }
        const auto captionFont = assets->mediumFont (9.5f);
        const float gx = x + kGlyphLeft;
        const auto glyph = sourceGlyph (*this, source, gx);

        // The cell but for its moving LFO dot, as one picture that follows its texts, its glyph, its two states
        // and the theme.
        const auto texts = name + juce::String::charToString (0x1f) + caption + juce::String::charToString (0x1f)
                           + glyph.toString();
        movingImages.draw (g, { 31, cell.getWidth(), cell.getHeight(), juce::jlimit (0, 5, processor->theme),
                                source | (selected ? 256 : 0) | (hovered ? 512 : 0), texts },
                           cell.expanded (2.0f), [&] (juce::Graphics& cg)
        {
            cg.setColour (juce::Colour (hovered ? 0xff1b1a24 : 0xff141319));
            cg.fillRoundedRectangle (cell, 6.0f);
            cg.setColour (selected ? accent : juce::Colour (0xff2a2836));
            cg.drawRoundedRectangle (cell, 6.0f, selected ? 1.5f : 1.0f);
            if (selected)
            {
                cg.setColour (accent.withAlpha ((juce::uint8) 31));
                cg.fillRoundedRectangle (cell, 6.0f);
            }

            drawTrackedText (cg, name, { x + 14.0f, 797.0f, 100.0f, 18.0f }, assets->displayFont (12.0f),
                             juce::Colour (0xffe8e6f0), juce::Justification::centredLeft, 2.0f);
            drawTrackedText (cg, caption, { x + 14.0f, 815.0f, kCaptionWidth + 1.0f, 16.0f }, captionFont,
                             juce::Colour (0xff7f7a94), juce::Justification::centredLeft, captionSpacing (captionFont, caption));

            cg.setColour (selected ? palette.colour (6) : juce::Colour (0xff8f8aa6));
            cg.strokePath (glyph, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        });

        if (source >= kFirstLfo && source <= kLastLfo)
        {
            const float value = processor->engine.lfoValues[(size_t) (source - kFirstLfo)].load (std::memory_order_relaxed);
            g.setColour (palette.colour (6));
            g.fillEllipse (gx + 55.0f, kGlyphMiddle - kLfoGlyphScale * value - 2.5f, 5.0f, 5.0f);
        }
    }

    // The selection may come from the SONIDO page's list, so the hint names any source, also one without a cell.
    if (selectedSource > 0)
        drawTrackedText (g, "ARRASTRA UNA PERILLA PARA MODULARLA CON " + utf8 (vx::modSourceName (selectedSource))
                                + utf8 (" \xc2\xb7 CLIC DERECHO PARA QUITAR"),
                         play::stripHint, assets->mediumFont (8.5f), accent, juce::Justification::centred, 3.0f);
}

ControlId Content::stripControlAt (juce::Point<float> p)
{
    for (int k = 0; k < play::stripCells; ++k)
    {
        const auto cell = play::stripCell (k);
        if (p.x >= cell.getX() && p.y >= cell.getY() && p.x < cell.getRight() && p.y < cell.getBottom())
            return ids::kStripBase + k;
    }
    return -1;
}

bool Content::stripClick (ControlId id, const juce::MouseEvent& e)
{
    if (id < ids::kStripBase || id >= ids::kStripBase + play::stripCells)
        return false;

    const int source = stripSources[(size_t) (id - ids::kStripBase)];
    selectedSource = selectedSource == source ? 0 : source;
    // The menu opens for the LFO sources only; the other cells just toggle.
    if (e.mods.isRightButtonDown())
        showLfoMenu (source);
    return true;
}

} // namespace vxui
