// The SECUENCIA page: top bar, the 16 x 6 step grid, groove knobs and pattern buttons.
//
// Everything is drawn from a copy of the message-thread pattern taken once per paint, the parameters' plain
// values and the sequencer's published playing step, so a paint never holds the pattern lock while drawing and
// one paint shows one consistent pattern. Steps beyond the step count are drawn at a quarter of their alpha.
#include "ui/Content.h"

#include "engine/SeqTables.h"
#include "processor/VelqoraProcessor.h"
#include "ui/Drawing.h"
#include "ui/DrawingKit.h"
#include "ui/SeqGeometry.h"
#include "ui/TextNumbers.h"

#include <cmath>

namespace vxui
{

namespace
{
// The colour's own alpha scaled by f (halves to even, at most 255).
juce::Colour alphaTimes (juce::Colour c, float f)
{
    // Multiplying keeps a translucent colour translucent: an alpha of 255 at f = 0.25 gives 63.75
    // and is stored as 64, while an alpha of 128 gives 32.
    return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, roundHalfEven ((float) c.getAlpha() * f)));
}

// The colour with its alpha replaced by a (0..1).
juce::Colour atAlpha (juce::Colour c, float a)
{
    // The colour's own alpha is dropped here, unlike in alphaTimes. An a of 0.35 gives 89.25,
    // stored as 89.
    return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, roundHalfEven (a * 255.0f)));
}

// The captions and dim step numbers on the panels keep these greys where they read as well as on ORO NEGRO.
const juce::Colour kStepNumber (0xff5d5870), kLightCaption (0xff4b4a58);
const juce::Colour kCaption (0xff7f7a94), kDimText (0xff4a4658), kOffFill (0xff2a2836), kCellFill (0xff121118),
                   kCellOutline (0xff262431);

constexpr int kJustLeft = juce::Justification::centredLeft;   // 33
constexpr int kJustCentre = juce::Justification::centred;     // 36
} // namespace

//======================================================================================================================
juce::Rectangle<int> Content::seqButtonBounds (ControlId id) const
{
    // An id that has no button yields an empty rectangle, which has to be returned before the
    // growth below: expanding it by 6 would turn it into a 12 x 12 area around the canvas origin.
    const auto r = seqButtonRect (id - ids::kSeqButtonBase);
    if (r.isEmpty())
        return {};
    return juce::Rectangle<int> (roundHalfEven (r.getX()), roundHalfEven (r.getY()), roundHalfEven (r.getWidth()),
                                 roundHalfEven (r.getHeight()))
        .expanded (6);
}

// The captions share one baseline box (y 103, height 26), so callers choose only the horizontal
// place and the width.
void Content::paintSeqTopLabel (juce::Graphics& g, const juce::String& text, float x, float width)
{
    drawTrackedText (g, text, { x, 103.0f, width, 26.0f }, assets->mediumFont (9.5f), kCaption, kJustLeft, 4.0f);
}

// The name shows the pitch class only. The octave shift is not added to the note but marked by one
// arrow, so a shift of 0 adds nothing and a shift of 2 looks the same as a shift of 1.
juce::String Content::stepNoteName (int degree, int octave) const
{
    // The degree can lead below 0 or above 11, so the note is wrapped with floorMod before it
    // indexes the names: -1 becomes 11 and 14 becomes 2. A plain % would leave -1 negative and
    // index outside the table.
    const int note = vx::degreeToNote (degree, (int) param ("seq_root"), (int) param ("seq_scale"));
    juce::String name (kNoteNames[(size_t) vx::floorMod (note, 12)]);
    if (octave >= 1)
        name << utf8 ("\xe2\x86\x91");
    else if (octave <= -1)
        name << utf8 ("\xe2\x86\x93");
    return name;
}

juce::String Content::seqPatternName() const
{
    // The name is returned by value, so the copy is made while textLock is still held and the
    // caller can draw it without the lock.
    const juce::ScopedLock text (processor->textLock);
    return processor->seqName;
}

//======================================================================================================================
void Content::paintSeqPage (juce::Graphics& g)
{
    const auto clip = g.getClipBounds();
    const auto& palette = themeColours();
    const auto pattern = processor->getSeqPattern();
    // The mode decides what the bar and the note row show. In mode 0 the bar offers order and
    // octaves and the note bars have a fixed height; in the other modes it offers the pattern, and
    // mode 2 adds the evolution amount.
    const int mode = (int) param ("seq_mode");
    const int steps = (int) param ("seq_steps");
    // Read once, so that the column, the step number and the step's cells mark the same step even
    // if the sequencer moves on during the paint.
    const int playingStep = processor->sequencer.getPlayingStep();
    const bool on = param ("seq_on") > 0.5f;
    const auto panelCaption = panelTextColour (palette, kCaption, kLightCaption);

    // 1. Top bar.
    if (clip.intersects (kSeqTopBar.toNearestInt()))
    {
        for (int j = 0; j < 3; ++j)
            paintButton (g, seqTopRect (j), kSeqModeNames[(size_t) j], mode == j, hoverId == ids::kSeqTopRowBase + j);

        paintSeqTopLabel (g, "VELOCIDAD", 436.0f, 92.0f);
        juce::String rateText;
        // A parameter that is not a choice, or is not there, leaves the text empty, and the box is
        // still drawn.
        if (auto* rate = dynamic_cast<juce::AudioParameterChoice*> (processor->findParam ("seq_rate")))
            rateText = rate->getCurrentChoiceName();
        paintValueBox (g, seqTopRect (3), rateText, hoverId == ids::kSeqRate);

        paintSeqTopLabel (g, "PASOS", 596.0f, 56.0f);
        paintValueBox (g, seqTopRect (4), juce::String (steps), hoverId == ids::kSeqSteps);

        paintSeqTopLabel (g, "ESCALA", 708.0f, 66.0f);
        const juce::String rootScale = juce::String (kNoteNames[(size_t) vx::floorMod ((int) param ("seq_root"), 12)])
                                       + " " + vx::scaleName ((int) param ("seq_scale"));
        paintValueBox (g, seqTopRect (5), rootScale, hoverId == ids::kSeqRootScale);

        // Box 6 and the side box change their meaning with the mode but keep their place and their
        // hover ids. In mode 1 the side box is not drawn.
        if (mode != 0)
        {
            paintSeqTopLabel (g, utf8 ("PATR\xc3\x93N"), 940.0f, 64.0f);
            paintValueBox (g, seqTopRect (6), seqPatternName(), hoverId == ids::kSeqPattern);
            if (mode == 2)
            {
                paintSeqTopLabel (g, utf8 ("EVOLUCI\xc3\x93N"), 1136.0f, 92.0f);
                // The parameter is a share of 1, so 0.35 reads as "35 %".
                paintValueBox (g, kSeqSideBox, juce::String (roundHalfEven (param ("seq_evolve") * 100.0f)) + " %",
                               hoverId == ids::kSeqSideBox);
            }
        }
        else
        {
            paintSeqTopLabel (g, "ORDEN", 940.0f, 64.0f);
            paintValueBox (g, seqTopRect (6), vx::arpModeName ((int) param ("arp_mode")), hoverId == ids::kSeqPattern);
            paintSeqTopLabel (g, "OCT.", 1170.0f, 50.0f);
            paintValueBox (g, kSeqSideBox, juce::String ((int) param ("arp_oct")), hoverId == ids::kSeqSideBox);
        }

        // The button is painted with an empty caption because its text and triangle go on top
        // afterwards, at their own places. Both turn dark while the button is lit; only the text
        // answers to the hover.
        paintButton (g, seqTopRect (7), {}, on, hoverId == ids::kSeqOn);
        const auto onText = on ? juce::Colour (0xff0c0b11)
                               : (hoverId == ids::kSeqOn ? juce::Colours::white : juce::Colour (0xffbdb7d2));
        drawTrackedText (g, on ? "AL TEMPO DEL DAW" : "ACTIVAR", { 1320.0f, 100.0f, 160.0f, 32.0f },
                         assets->mediumFont (10.5f), onText, kJustCentre, 2.5f);
        paintPlayTriangle (g, 1312.0f, 116.0f, 10.0f, juce::Colour (on ? 0xff0c0b11 : 0xffbdb7d2));

        paintButton (g, seqTopRect (8), "RETENER", param ("seq_latch") > 0.5f, hoverId == ids::kSeqLatch);
    }

    // 2. The grid panel, the top bar's well and the side panel are pictures of the static layer.

    // 3. Playing column.
    if (on && playingStep >= 0)
    {
        // A negative playing step means that there is no column to mark. The column goes down
        // before the wells and the step cells, so these are painted over it.
        const auto column = seqStepRect (playingStep, 184.0f, 636.0f);
        g.setColour (atAlpha (palette.colour (6), 0.06f));
        g.fillRoundedRectangle (column, 5.0f);
        g.setColour (atAlpha (palette.colour (6), 0.35f));
        g.drawRoundedRectangle (column, 5.0f, 1.0f);
    }

    // 4. Step numbers.
    const auto numberFont = assets->monoFont (11.0f);
    for (int s = 0; s < kSeqColumns; ++s)
    {
        juce::Colour colour;
        // The order of the tests matters. The playing step's colour wins over the rest, then steps
        // beyond the count go dark even on a beat, and only then do the beat starts s = 0, 4, 8
        // and 12, shown as 1, 5, 9 and 13, get the strong colour.
        if (on && s == playingStep)
            colour = palette.colour (6);
        else if (s >= steps)
            colour = juce::Colour (0xff2e2b38);
        else if (s % 4 == 0)
            colour = juce::Colour (palette.light ? 0xff22212b : 0xffd9d5ea);
        else
            colour = panelTextColour (palette, kStepNumber, kStepNumber);
        drawTrackedText (g, juce::String (s + 1), seqStepRect (s, 188.0f, 16.0f), numberFont, colour, kJustCentre,
                         0.0f);
    }

    // 5. Row labels and wells.
    for (const auto& row : kSeqRows)
    {
        const juce::String title = utf8 (row.title);
        // The twelve letters of PROBABILIDAD get half the letter spacing of the other titles, to
        // suit the 116 unit box they share.
        drawTrackedText (g, title, { 46.0f, row.top - 2.0f, 116.0f, 16.0f }, assets->mediumFont (12.0f),
                         primaryTextColour(), kJustLeft, title == "PROBABILIDAD" ? 2.0f : 4.0f);
        if (*row.subtitle != 0)
        {
            // The kerning factor is relative to the font height: 9 x 1/6 adds 1.5 units after each
            // letter.
            const auto font = assets->mediumFont (9.0f).withExtraKerningFactor (1.0f / 6.0f);
            const auto area = juce::Rectangle<float> (46.0f, row.top + 16.0f, 108.0f, 30.0f).toNearestInt();
            g.setColour (panelCaption);
            g.setFont (font);
            // Up to two lines with a minimum horizontal scale of 1, so long subtitles wrap instead
            // of being squeezed.
            g.drawFittedText (utf8 (row.subtitle), area, juce::Justification::topLeft, 2, 1.0f);
            // Takes the same text, font, area, justification, line count and colour as the draw
            // call above, so a change to one belongs in both.
            noteFittedText (utf8 (row.subtitle), font, area, juce::Justification::topLeft, 2, panelCaption);
        }
        // The well reaches 6 units above and below its row, hence the 12 added to the height.
        const juce::Rectangle<float> well (160.0f, row.top - 6.0f, 1040.0f, row.height + 12.0f);
        if (clip.intersects (well.getSmallestIntegerContainer()))
            paintWell (g, well);
    }

    // 6. Step columns; a column draws nothing beyond x0 - 4 .. x0 + 62.625 (glows included).
    for (int s = 0; s < kSeqColumns; ++s)
    {
        // A step column has to stay inside this rectangle. Anything it drew farther out would be
        // missing after a repaint that touches only that outer part, because the clip test would
        // skip the column.
        const auto reach = juce::Rectangle<float> (seqStepX (s) - 6.0f, 176.0f, kSeqStepWidth + 12.0f, 652.0f);
        if (clip.intersects (reach.getSmallestIntegerContainer()))
            paintSeqStepColumn (g, pattern, s, mode, steps, on && s == playingStep);
    }

    // 7. Side panel.
    drawTrackedText (g, "GROOVE", { 1282.0f, 174.0f, 200.0f, 22.0f }, assets->mediumFont (13.5f), primaryTextColour(),
                     kJustLeft, 5.0f);
    const auto& knobs = seqKnobs();
    // A knob's id is its position in seqKnobs(), so reordering that list also moves the ids.
    for (size_t i = 0; i < knobs.size(); ++i)
        paintKnob (g, knobs[i], ids::kSeqKnobBase + (int) i);
    drawTrackedText (g, "IDEAS NUEVAS", { 1270.0f, 606.0f, 286.0f, 18.0f }, assets->mediumFont (10.0f), panelCaption,
                     kJustLeft, 4.0f);
    // The first button is the one painted as lit, whatever the state. The ids count from the same
    // base that seqButtonBounds subtracts.
    for (int i = 0; i < 6; ++i)
        paintButton (g, seqButtonRect (i), utf8 (kSeqButtonLabels[(size_t) i]), i == 0, hoverId == ids::kSeqButtonBase + i);

    // 8. The hint while the sequencer is off.
    if (! on)
        drawTrackedText (g, "Activa la secuencia y toca una tecla", { 16.0f, 814.0f, 1214.0f, 16.0f },
                         assets->mediumFont (10.0f), panelSecondaryTextColour (themeColours()), kJustCentre, 2.0f);
}

void Content::paintSeqStepColumn (juce::Graphics& g, const vx::SeqPattern& pattern, int s, int mode, int steps,
                                  bool playing)
{
    const auto& palette = themeColours();
    const auto& step = pattern.steps[(size_t) s];
    const float x0 = seqStepX (s);
    const float f = s < steps ? 1.0f : 0.25f;
    const auto c6 = palette.colour (6);
    const auto accent = palette.colour (7);

    // Note row.
    g.setColour (juce::Colour (s % 4 == 0 ? 0xff0f0e15 : 0xff0b0a0f));
    g.fillRoundedRectangle ({ x0, 218.0f, kSeqStepWidth, 210.0f }, 4.0f);
    if (step.on)
    {
        // The bar stands on the cell's bottom edge at 428 and grows with the degree: degree 0 is 2
        // x 210 / 17 = 24.7 units high, degree 7 is 111.2, and degree 15 fills the 210 units of
        // the cell. Mode 0 does not use the degree and takes a fixed 115.5.
        const float h = mode == 0 ? 115.5f : (float) (step.degree + 2) * 210.0f / 17.0f;
        const float t = 428.0f - h;
        // Runs from the bar's top to its bottom, so the whole colour range shows at any height. It
        // is built here but set only after the halo, which needs a plain colour and must lie under
        // the bar.
        juce::ColourGradient fill (alphaTimes (palette.colour (playing ? 5 : 6), f), 0.0f, t,
                                   atAlpha (palette.colour (3), 0.25f * f), 0.0f, t + h, false);
        fill.addColour (0.4, alphaTimes (palette.colour (3), f));
        if (playing)
        {
            g.setColour (atAlpha (c6, 0.35f));
            // The limit at 0 guards against degrees below the grid: degree -3 gives h = -12.4, and
            // even with the 8 units of margin the height would be negative.
            g.fillRoundedRectangle ({ x0 - 1.0f, t - 4.0f, 60.625f, juce::jmax (h + 8.0f, 0.0f) }, 6.0f);
        }
        g.setGradientFill (fill);
        g.fillRoundedRectangle ({ x0 + 3.0f, t, 52.625f, h }, 4.0f);

        juce::String label;
        // In mode 0 the label is a fixed ARP instead of a note name, with the same arrow rule as
        // stepNoteName.
        if (mode != 0)
            label = stepNoteName (step.degree, step.octave);
        else
            label = juce::String ("ARP") + (step.octave >= 1 ? utf8 ("\xe2\x86\x91")
                                            : step.octave <= -1 ? utf8 ("\xe2\x86\x93") : juce::String());
        // Above its bar; where that would put it on the cell's top edge (the top degrees), inside the bar's bright top
        // in the cell's dark colour.
        const bool above = t - 20.0f >= kSeqRows[(size_t) kSeqNoteRow].top;
        drawTrackedText (g, label, { x0, above ? t - 20.0f : t + 2.0f, kSeqStepWidth, 16.0f }, assets->mediumFont (11.0f),
                         alphaTimes (above ? juce::Colours::white : kCellFill, f), kJustCentre, 1.0f);
    }
    else
    {
        drawTrackedText (g, "OFF", { x0, 315.0f, kSeqStepWidth, 16.0f }, assets->mediumFont (10.0f), kDimText,
                         kJustCentre, 2.0f);
    }

    // Velocity: a stem up to a dot.
    const float c = x0 + 29.3125f;
    // Velocity 0 puts the dot at 552, 0.5 at 506 and 1 at 460. The stem always ends at 552, as its
    // height is the same 92 x velocity. Steps that are off keep both shapes in grey, so their
    // stored value can still be read.
    const float dotY = 552.0f - 92.0f * step.velocity;
    g.setColour (step.on ? alphaTimes (c6, f) : kOffFill);
    g.fillRoundedRectangle ({ c - 2.0f, dotY, 4.0f, 92.0f * step.velocity }, 2.0f);
    if (step.on)
    {
        g.setColour (atAlpha (c6, 0.4f * f));
        g.fillEllipse (c - 9.0f, dotY - 9.0f, 18.0f, 18.0f);
    }
    g.setColour (step.on ? alphaTimes (palette.colour (5), f) : kOffFill);
    g.fillEllipse (c - 6.0f, dotY - 6.0f, 12.0f, 12.0f);

    // Length.
    const juce::Rectangle<float> gateBar (x0 + 3.0f, 594.0f, juce::jmax (52.625f * step.gate, 8.0f), 20.0f);
    g.setColour (step.on ? atAlpha (c6, 0.55f * f) : juce::Colour (0xff1d1b26));
    g.fillRoundedRectangle (gateBar, 4.0f);
    g.setColour (step.on ? alphaTimes (c6, f) : kOffFill);
    g.drawRoundedRectangle (gateBar, 4.0f, 1.0f);

    // Slide (drawn whether the step plays or not).
    const float x1 = x0 + 14.3125f;
    const juce::Rectangle<float> slideCell (x1, 660.0f, 30.0f, 26.0f);
    if (step.slide)
    {
        g.setColour (atAlpha (accent, 0.45f * f));
        g.fillRoundedRectangle ({ x1 - 4.0f, 656.0f, 38.0f, 34.0f }, 8.0f);
        g.setColour (alphaTimes (accent, f));
        g.fillRoundedRectangle (slideCell, 5.0f);
    }
    else
    {
        g.setColour (kCellFill);
        g.fillRoundedRectangle (slideCell, 5.0f);
        g.setColour (kCellOutline);
        g.drawRoundedRectangle (slideCell, 5.0f, 1.0f);
    }

    // Probability: a cell filled from the bottom, with the percentage.
    const juce::Rectangle<float> cell (x0 + 3.0f, 726.0f, 52.625f, 32.0f);
    g.setColour (kCellFill);
    g.fillRoundedRectangle (cell, 4.0f);
    g.setColour (kCellOutline);
    g.drawRoundedRectangle (cell, 4.0f, 1.0f);
    // The fill gets stronger as well as taller: alpha 0.25 near probability 0 up to 0.75 at 1. At
    // 0.5 it is 16 units high, from 742 down to the cell's bottom at 758. It is drawn after the
    // outline and before the number, which must stay readable on top.
    g.setColour (atAlpha (accent, (0.5f * step.probability + 0.25f) * f));
    g.fillRoundedRectangle ({ x0 + 3.0f, 758.0f - 32.0f * step.probability, 52.625f, 32.0f * step.probability }, 4.0f);
    drawTrackedText (g, juce::String (roundHalfEven (step.probability * 100.0f)), cell, assets->monoFont (11.0f),
                     alphaTimes (juce::Colours::white, f), kJustCentre, 0.0f);

    // Octave.
    const char* octaveText = step.octave < 0 ? "-1" : step.octave > 0 ? "+1" : "0";
    drawTrackedText (g, octaveText, { x0, 786.0f, kSeqStepWidth, 24.0f }, assets->monoFont (12.0f),
                     step.octave != 0 ? alphaTimes (c6, f) : kDimText, kJustCentre, 0.0f);
}

} // namespace vxui
