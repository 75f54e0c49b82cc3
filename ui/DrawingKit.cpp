// The knob painter, value texts and the small widgets every page draws with.
//
// Knob angles are in degrees, 0 pointing right and positive clockwise on the y-down canvas; every knob sweeps
// 270 degrees from kSweepStart (value 0, lower left) through -90 (top) to kSweepEnd (value 1, lower right).
// The painter keeps no state: hover, drag, the selected source and the routes are read from Content each call.
#include "ui/DrawingKit.h"

#include "engine/Modulators.h"
#include "engine/SourceValues.h"
#include "processor/ChoiceLists.h"
#include "processor/VelqoraProcessor.h"
#include "ui/Content.h"
#include "ui/Drawing.h"
#include "ui/SoundGeometry.h"
#include "ui/TextNumbers.h"

#include <cmath>
#include <cstring>

namespace vxui
{

namespace
{
constexpr float kSweepStart = -225.0f;
constexpr float kSweepEnd = 45.0f;
constexpr float kSweep = kSweepEnd - kSweepStart;
constexpr float kTop = -90.0f;

// Knob colours that do not follow the theme.
const juce::Colour kBodyTop (0xff3b3946), kBodyMiddle (0xff16151b), kBodyBottom (0xff08070a);
const juce::Colour kInnerDisc (0xff0b0a0f), kTrack (0xff24222c);
const juce::Colour kCapLight (0xff34323f), kCapMiddle (0xff17161d), kCapDark (0xff0a090d);
const juce::Colour kCapText (0xfff2f0fa), kSmallCaption (0xffd9d5ea), kSmallValue (0xff7f7a94);

// Widget colours that do not follow the theme.
const juce::Colour kPanelTop (0xff1d1c25), kPanelTopHovered (0xff26242f), kPanelBottom (0xff121118);
const juce::Colour kPanelOutline (0xff08070b), kWellFill (0xff07060a), kBoxOutline (0xff262431);
const juce::Colour kValueBoxFill (0xff0e0d13), kSwitchOff (0xff4a4658), kButtonText (0xffbdb7d2);
const juce::Colour kActiveButtonText (0xff0c0b11);

juce::Colour whiteAlpha (int alpha) { return juce::Colours::white.withAlpha ((juce::uint8) alpha); }
juce::Colour blackAlpha (int alpha) { return juce::Colours::black.withAlpha ((juce::uint8) alpha); }

juce::String integerText (float z) { return juce::String (roundHalfEven (z)); }

juce::String fixed (double z, int decimals) { return numberText (z, decimals); }

// A frequency at or above 1 kHz as the general form would show it: the kHz form is chosen from the shown number.
bool showsAsKilohertz (double hz) { return roundToSignificant (hz, 6) >= 1000.0; }

juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// An arc shorter than a pixel would show only its round end caps, a lone dot: such an arc is not drawn at all.
bool isVisibleArc (float radius, float from, float to)
{
    return radius * juce::degreesToRadians (std::abs (to - from)) >= 1.0f;
}

void strokeArc (juce::Graphics& g, float x, float y, float radius, float from, float to, float width)
{
    if (! isVisibleArc (radius, from, to))
        return;
    g.strokePath (makeArc (x, y, radius, from, to), roundStroke (width));
}

bool isFxSlotKnob (int tab, ControlId id) { return tab == 2 && id >= ids::kFxKnobBase && id <= ids::kFxKnobBase + 5; }
} // namespace

//======================================================================================================================
juce::String numberText (double value, int decimals)
{
    auto text = juce::String (value, decimals);
    if (text.startsWithChar ('-') && text.substring (1).containsOnly ("0."))
        return text.substring (1);
    return text;
}

double roundToSignificant (double value, int digits)
{
    if (value == 0.0 || ! std::isfinite (value))
        return value;
    const double magnitude = std::pow (10.0, digits - 1 - (int) std::floor (std::log10 (std::abs (value))));
    return std::round (value * magnitude) / magnitude;
}

//======================================================================================================================
int destinationIndex (const juce::String& paramId)
{
    const auto& destinations = vx::getModDestinations();
    for (size_t i = 0; i < destinations.size(); ++i)
        if (paramId.compare (destinations[i].id) == 0)
            return (int) i;
    return 0;
}

float lfoPictureValue (int shape, float cycles, int stepsPerCycle)
{
    static const auto levels = []
    {
        std::array<float, 16> t {};
        juce::Random random (vx::LfoState::kSeed);
        for (auto& v : t)
            v = 2.0f * random.nextFloat() - 1.0f;
        return t;
    }();
    const float phase = cycles - std::floor (cycles);
    switch (shape)
    {
        case 0: return std::sin (6.2832f * phase);
        case 1: return 1.0f - 4.0f * std::abs (phase - 0.5f);
        case 2: return 2.0f * phase - 1.0f;
        case 3: return phase < 0.5f ? 1.0f : -1.0f;
        default: break;
    }
    // A position on a step's boundary still belongs to the step it ends, so a picture's last point keeps its level.
    const float steps = juce::jmax (0.0f, cycles) * (float) stepsPerCycle;
    const int k = juce::jmax (0, (int) std::ceil (steps) - 1);
    const float level = levels[(size_t) (k % (int) levels.size())];
    if (shape == 4)
        return level;
    const float previous = levels[(size_t) ((k + (int) levels.size() - 1) % (int) levels.size())];
    return previous + (level - previous) * (0.5f - 0.5f * std::cos (3.14159265f * (steps - (float) k)));
}

juce::String knobShortValue (const KnobSpec& k, float plain)
{
    switch (k.valueStyle)
    {
        case integer:
        case semitones:
        case milliseconds:
            return integerText (plain);
        case frequency:
            return roundHalfEven (plain) >= 1000 ? fixed ((double) plain / 1000.0, 1) + "k" : integerText (plain);
        default:
            return integerText (plain * 100.0f);
    }
}

juce::String valueStyleText (int style, float p, const juce::String& choiceText)
{
    switch (style)
    {
        case integer:      return integerText (p);
        case semitones:    return (p > 0.5f ? "+" : "") + integerText (p) + " st";
        case milliseconds: return integerText (p) + " ms";
        case frequency:
            if (showsAsKilohertz (p))
                return fixed ((double) p / 1000.0, 1) + " kHz";
            if (p < 10.0f)
                return fixed ((double) p, 2) + " Hz";
            return fixed ((double) p, 0) + " Hz";
        case cents:        return integerText (p) + " ct";
        case decibels:
            if (p < 0.001f)
                return juce::String::fromUTF8 ("-\xe2\x88\x9e");   // "-∞": no logarithm of silence
            return fixed (20.0 * std::log10 ((double) p), 1) + " dB";
        case pan:
        {
            const int c = roundHalfEven (p * 100.0f);
            if (c == 0)
                return "C";
            return c < 0 ? "L" + juce::String (-c) : "R" + juce::String (c);
        }
        case choice:       return choiceText;
        case degrees:      return integerText (p * 360.0f) + juce::String::fromUTF8 ("\xc2\xb0");
        case time:
            if (p < 1.0f)
                return integerText (p * 1000.0f) + " ms";
            return fixed ((double) p, 2) + " s";
        case percent:
        case amount:
        default:
            return integerText (p * 100.0f) + " %";
    }
}

juce::String knobValueText (const KnobSpec& k, const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const float plain = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue())));
    return valueStyleText (k.valueStyle, plain, k.valueStyle == choice ? parameter.getCurrentValueAsText() : juce::String());
}

//======================================================================================================================
void WidgetImageCache::draw (juce::Graphics& g, const Key& key, juce::Rectangle<float> area,
                             const std::function<void (juce::Graphics&)>& render)
{
    if (area.isEmpty() || ! g.clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;

    // Device pixels of the area, with the context's origin taken as a whole device pixel.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const float left = area.getX() * scale, top = area.getY() * scale;
    const float column = std::floor (left), row = std::floor (top);
    const FullKey full { key, scale, left - column, top - row };

    auto found = images.find (full);
    if (found == images.end())
    {
        const int w = (int) std::ceil (area.getRight() * scale) - (int) column;
        const int h = (int) std::ceil (area.getBottom() * scale) - (int) row;
        const size_t size = (size_t) w * (size_t) h * (key.opaque ? 3u : 4u);
        if (bytes + size > maxBytes)
            clear();

        juce::Image image (key.opaque ? juce::Image::RGB : juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
        {
            juce::Graphics ig (image);
            ig.addTransform (juce::AffineTransform::scale (scale).translated (-column, -row));
            render (ig);
        }
        bytes += size;
        found = images.emplace (full, std::move (image)).first;
    }

    // A whole-pixel translation in device space: JUCE blits it without resampling (low quality rounds the
    // translation to the pixel instead of treating a float error of 1e-5 as a sub-pixel offset).
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (found->second, juce::AffineTransform::translation (column, row).scaled (1.0f / scale));
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
}

void WidgetImageCache::clear()
{
    images.clear();
    bytes = 0;
}

//======================================================================================================================
void paintRaisedPanel (juce::Graphics& g, juce::Rectangle<float> r, bool hovered)
{
    constexpr float corner = 6.0f;
    g.setColour (blackAlpha (153));
    g.fillRoundedRectangle (r.translated (0.0f, 4.0f), corner);

    g.setGradientFill (juce::ColourGradient (hovered ? kPanelTopHovered : kPanelTop, r.getX(), r.getY(),
                                             kPanelBottom, r.getX(), r.getBottom(), false));
    g.fillRoundedRectangle (r, corner);
    g.setColour (kPanelOutline);
    g.drawRoundedRectangle (r, corner, 1.0f);
    g.setColour (whiteAlpha (18));
    g.drawLine (r.getX() + 6.0f, r.getY() + 1.0f, r.getRight() - 6.0f, r.getY() + 1.0f, 1.0f);
}

void paintWell (juce::Graphics& g, juce::Rectangle<float> r)
{
    constexpr float corner = 4.0f;
    g.setColour (kWellFill);
    g.fillRoundedRectangle (r, corner);
    g.setColour (kBoxOutline);
    g.drawRoundedRectangle (r, corner, 1.0f);
    g.setColour (whiteAlpha (13));
    g.drawLine (r.getX() + 4.0f, r.getBottom() + 0.5f, r.getRight() - 4.0f, r.getBottom() + 0.5f, 1.0f);
}

void paintStar (juce::Graphics& g, juce::Point<float> centre, float radius, bool filled, juce::Colour colour)
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    constexpr float innerRatio = 0.45f;

    juce::Path star;
    for (int k = 0; k < 5; ++k)
    {
        const float outer = (float) k * twoPi / 5.0f;
        const float inner = outer + twoPi / 10.0f;
        const juce::Point<float> tip (centre.x + std::sin (outer) * radius, centre.y - std::cos (outer) * radius);
        const juce::Point<float> notch (centre.x + std::sin (inner) * radius * innerRatio,
                                        centre.y - std::cos (inner) * radius * innerRatio);
        if (k == 0)
            star.startNewSubPath (tip);
        else
            star.lineTo (tip);
        star.lineTo (notch);
    }
    star.closeSubPath();

    if (filled)
    {
        const float halo = 1.4f * radius;
        g.setColour (colour.withAlpha ((juce::uint8) 89));
        g.fillEllipse (centre.x - halo, centre.y - halo, 2.0f * halo, 2.0f * halo);
        g.setColour (colour);
        g.fillPath (star);
    }
    else
    {
        g.setColour (kSwitchOff);
        g.strokePath (star, juce::PathStrokeType (1.3f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

//======================================================================================================================
bool Content::isKnob (ControlId id)
{
    if (tab == 3 && id >= ids::kSeqKnobBase && id <= ids::kSeqKnobBase + 3)
        return true;
    if (tab == 2 && id >= ids::kFxKnobBase && id <= ids::kFxKnobBase + 5)
    {
        fxSlotKnobs();
        return id - ids::kFxKnobBase < (int) fxKnobs.size();
    }
    if (id >= ids::kPlayKnobBase && id < ids::kPlayKnobBase + (int) playKnobs().size())
        return true;
    return id >= sound::kKnobBase && id < sound::kKnobBase + (int) visibleKnobs().size();
}

const KnobSpec& Content::knobSpec (ControlId id)
{
    if (id >= ids::kPlayKnobBase && id < ids::kPlayKnobBase + (int) playKnobs().size())
        return playKnobs()[(size_t) (id - ids::kPlayKnobBase)];
    if (tab == 3 && id >= ids::kSeqKnobBase && id <= ids::kSeqKnobBase + 3)
        return seqKnobs()[(size_t) (id - ids::kSeqKnobBase)];
    if (tab == 2 && id >= ids::kFxKnobBase && id <= ids::kFxKnobBase + 5)
    {
        fxSlotKnobs();
        if (id - ids::kFxKnobBase < (int) fxKnobs.size())
            return fxKnobs[(size_t) (id - ids::kFxKnobBase)];
    }
    if (id >= sound::kKnobBase)
    {
        const auto knobs = visibleKnobs();
        if (id - sound::kKnobBase < (int) knobs.size())
            return *knobs[(size_t) (id - sound::kKnobBase)];
    }
    return playKnobs().front();
}

std::vector<const KnobSpec*> Content::visibleKnobs() const
{
    std::vector<const KnobSpec*> knobs;
    const auto& lower = lowerTabKnobs (lowerTab);
    knobs.reserve (mainKnobs().size() + lower.size());
    for (const auto& k : mainKnobs())
        knobs.push_back (&k);
    for (const auto& k : lower)
        knobs.push_back (&k);
    return knobs;
}

//======================================================================================================================
// What a knob draws under its value arc: the shadow (14 units below the body), the gradient body with its rim, the
// inner disc and the track. None of it follows the value, the theme or the hover, so it is one cached picture per
// diameter (and device scale and sub-pixel position).
void Content::paintKnobBody (juce::Graphics& g, float x, float y, float d)
{
    const float r = d * 0.5f;
    const juce::Rectangle<float> area (x - r - 2.0f, y - r - 2.0f, d + 4.0f, d + 18.0f);
    widgetImages.draw (g, { 1, d, d, -1 }, area, [x, y, d, r] (juce::Graphics& ig)
    {
        ig.setColour (blackAlpha (140));
        ig.fillEllipse (x - r, y - r + 14.0f, 2.0f * r, 2.0f * r);

        juce::ColourGradient body (kBodyTop, x, y - r, kBodyBottom, x, y + r, false);
        body.addColour (0.5, kBodyMiddle);
        ig.setGradientFill (body);
        ig.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);
        ig.setColour (whiteAlpha (26));
        ig.drawEllipse (x - r + 1.0f, y - r + 1.0f, 2.0f * r - 2.0f, 2.0f * r - 2.0f, 1.0f);

        const float inner = 0.9f * r;
        ig.setColour (kInnerDisc);
        ig.fillEllipse (x - inner, y - inner, 2.0f * inner, 2.0f * inner);

        ig.setColour (kTrack);
        strokeArc (ig, x, y, 0.8f * r, kSweepStart, kSweepEnd, juce::jmax (0.035f * d, 3.0f));
    });
}

// The cap over the value arc (the glow of a small knob reaches under it), cached like the body.
void Content::paintKnobCap (juce::Graphics& g, float x, float y, float d)
{
    const float cap = 0.68f * (d * 0.5f);
    const juce::Rectangle<float> area (x - cap - 2.0f, y - cap - 2.0f, 2.0f * cap + 4.0f, 2.0f * cap + 4.0f);
    widgetImages.draw (g, { 2, d, d, -1 }, area, [x, y, d, cap] (juce::Graphics& ig)
    {
        const float r = d * 0.5f;
        juce::ColourGradient capFill (kCapLight, x - 0.25f * r, y - 0.35f * r, kCapDark, x + 0.6f * r, y + 0.7f * r,
                                      true);
        capFill.addColour (0.55, kCapMiddle);
        ig.setGradientFill (capFill);
        ig.fillEllipse (x - cap, y - cap, 2.0f * cap, 2.0f * cap);
        ig.setColour (whiteAlpha (18));
        ig.drawEllipse (x - cap, y - cap, 2.0f * cap, 2.0f * cap, 1.0f);
    });
}

void Content::paintKnob (juce::Graphics& g, const KnobSpec& k, ControlId id)
{
    // The same box the input code repaints a knob through, so a partial repaint draws exactly what a full one does.
    if (! g.clipRegionIntersects (knobBox (k)))
        return;

    auto* parameter = processor->findParam (k.paramId);
    if (parameter == nullptr)
        return;

    const auto& palette = themeColours();
    const float x = k.x, y = k.y, d = k.size, r = d * 0.5f;
    const float v = parameter->getValue();
    const float a = v * kSweep + kSweepStart;
    const float arcRadius = 0.8f * r;
    const float w = juce::jmax (0.035f * d, 3.0f);
    const bool hovered = hoverId == id;
    const bool fxSlotKnob = isFxSlotKnob (tab, id);

    paintKnobBody (g, x, y, d);

    // Value arc: from the start of the sweep, or from the top for a bipolar knob (none within 1 degree of it, none
    // shorter than a pixel).
    // The arc and its glow follow the angle, the hover (the glow's strength) and the theme. A knob that does not
    // move shows the same arc at every repaint, so its picture is cached under the exact angle: a full repaint
    // (host automation, a preset step) then strokes only the arcs that moved.
    if (isVisibleArc (arcRadius, k.bipolar ? kTop : kSweepStart, a) && (! k.bipolar || std::abs (a - kTop) > 1.0f))
    {
        juce::uint32 angleBits = 0;
        std::memcpy (&angleBits, &a, sizeof (angleBits));
        const juce::int64 variant = ((juce::int64) angleBits << 2) | (k.bipolar ? 2 : 0) | (hovered && ! k.bipolar ? 1 : 0);
        const float reach = arcRadius + 0.5f * w + 8.0f;   // the widest glow stroke is w + 12, with round ends
        movingImages.draw (g, { 11, d, 0.0f, juce::jlimit (0, 5, processor->theme), variant },
                            { x - reach, y - reach, 2.0f * reach, 2.0f * reach },
                            [&] (juce::Graphics& ag)
        {
            if (! k.bipolar)
            {
                const auto arc = makeArc (x, y, arcRadius, kSweepStart, a);
                drawGlow (ag, arc, palette.colour (6), w, hovered ? 1.0f : 0.8f);
                juce::ColourGradient fill (palette.colour (3), x - r, y + r, palette.colour (5), x + r, y - r, false);
                fill.addColour (0.6, palette.colour (4));
                ag.setGradientFill (fill);
                ag.strokePath (arc, roundStroke (w));
            }
            else
            {
                const auto arc = makeArc (x, y, arcRadius, juce::jmin (a, kTop), juce::jmax (a, kTop));
                drawGlow (ag, arc, palette.colour (6), w, 0.8f);
                ag.setColour (palette.colour (4));
                ag.strokePath (arc, roundStroke (w));
            }
        });
    }

    paintKnobCap (g, x, y, d);

    // Pointer dot on the rim.
    const float dot = juce::jmax (0.036f * d, 4.0f);
    const float half = juce::jmax (0.018f * d, 2.0f);
    const float radians = juce::degreesToRadians (a);
    g.setColour (juce::Colours::white);
    g.fillEllipse (x + std::cos (radians) * 0.93f * r - half, y + std::sin (radians) * 0.93f * r - half, dot, dot);

    // Modulation arc outside the body: the routes to this knob's parameter (only the selected source's while one
    // is selected), from the value on by the summed amount, stopped at the ends of the sweep. A slot whose source is
    // "-" modulates nothing in the engine, so it draws nothing either.
    const bool sourceSelected = selectedSource >= 1;
    if (const int destination = destinationIndex (k.paramId); destination != 0)
    {
        float sum = 0.0f;
        for (size_t s = 0; s < modCache.destinations.size(); ++s)
            if (modCache.destinations[s] == destination && modCache.sources[s] != 0
                && (! sourceSelected || modCache.sources[s] == selectedSource))
                sum += modCache.amounts[s];

        if (std::abs (sum) > 0.005f)
        {
            const float m = sum * kSweep;
            const float from = m > 0.0f ? a : juce::jmax (a + m, kSweepStart);
            const float to = m > 0.0f ? juce::jmin (a + m, kSweepEnd) : a;
            g.setColour ((sourceSelected ? palette.colour (7) : juce::Colours::white).withAlpha ((juce::uint8) 230));
            strokeArc (g, x, y, r + 7.0f, from, to, 2.2f);
        }
    }

    // The ring says a drag edits the selected source's route, so a knob that takes no modulation shows none.
    if (sourceSelected && hovered && destinationIndex (k.paramId) != 0)
    {
        g.setColour (palette.colour (7).withAlpha ((juce::uint8) 128));
        g.drawEllipse (x - r - 11.0f, y - r - 11.0f, 2.0f * r + 22.0f, 2.0f * r + 22.0f, 1.2f);
    }

    // Centre glyph, or the value in the cap.
    const float gs = 0.68f * r;
    const float plain = parameter->convertFrom0to1 (v);
    g.setColour (juce::Colours::white);
    switch (k.glyph)
    {
        case 1:
        {
            juce::Path wave;
            wave.startNewSubPath (x - 0.5f * gs, y + 0.12f * gs);
            wave.cubicTo (x - 0.3f * gs, y - 0.4f * gs, x - 0.1f * gs, y - 0.4f * gs, x, y);
            wave.cubicTo (x + 0.1f * gs, y + 0.4f * gs, x + 0.3f * gs, y + 0.4f * gs, x + 0.5f * gs, y - 0.12f * gs);
            g.strokePath (wave, roundStroke (0.07f * gs));
            break;
        }
        case 2:
        {
            juce::Path curve;
            curve.startNewSubPath (x - 0.5f * gs, y - 0.05f * gs);
            curve.lineTo (x - 0.05f * gs, y - 0.05f * gs);
            curve.cubicTo (x + 0.1f * gs, y - 0.05f * gs, x + 0.1f * gs, y - 0.3f * gs, x + 0.2f * gs, y - 0.3f * gs);
            curve.cubicTo (x + 0.3f * gs, y - 0.3f * gs, x + 0.35f * gs, y + 0.3f * gs, x + 0.5f * gs, y + 0.3f * gs);
            g.strokePath (curve, roundStroke (0.07f * gs));
            break;
        }
        case 3:
            g.fillRoundedRectangle (x - 0.45f * gs, y - 0.2f * gs, 0.35f * gs, 0.1f * gs, 0.05f * gs);
            g.fillRoundedRectangle (x - 0.05f * gs, y - 0.05f * gs, 0.5f * gs, 0.1f * gs, 0.05f * gs);
            g.fillRoundedRectangle (x - 0.3f * gs, y + 0.12f * gs, 0.3f * gs, 0.1f * gs, 0.05f * gs);
            break;
        default:
        {
            juce::String text;
            float height = 0.5f * gs;
            if (fxSlotKnob)
            {
                text = fxKnobValueText (k, false);
                if (text.length() > 4)
                    height = juce::jmax (0.5f * gs * 4.2f / (float) text.length(), 0.22f * gs);
            }
            else if (! k.valueBelow)
            {
                text = knobShortValue (k, plain);
            }
            if (text.isNotEmpty())
                drawTrackedText (g, text, { x - gs, y - 0.4f * gs, 2.0f * gs, 0.8f * gs }, assets->displayFont (height),
                                 kCapText, juce::Justification::centred, 0.0f);
            break;
        }
    }

    // Captions: under a large knob its label (its value while hovered or dragged); under a small one the label and
    // the value text of its style.
    if (! k.valueBelow)
    {
        auto caption = stringOrEmpty (k.label);
        if (hovered || draggedKnob == id)
        {
            if (fxSlotKnob)
                caption = fxKnobValueText (k, true);
            if (k.glyph != 0)
                caption = knobShortValue (k, plain)
                          + (k.valueStyle == frequency ? " Hz" : k.valueStyle == percent ? " %" : "");
        }
        drawTrackedText (g, caption, { x - 90.0f, y + r + 12.0f, 180.0f, 16.0f }, assets->mediumFont (11.5f),
                         captionTextColour(), juce::Justification::centred, 4.0f);
    }
    else if (k.label != nullptr && k.label[0] != 0)
    {
        drawTrackedText (g, stringOrEmpty (k.label), { x - 60.0f, y + r + 5.0f, 120.0f, 13.0f }, assets->mediumFont (9.0f),
                         kSmallCaption, juce::Justification::centred, 2.0f);
        drawTrackedText (g, knobValueText (k, *parameter), { x - 60.0f, y + r + 18.0f, 120.0f, 12.0f },
                         assets->monoFont (9.0f), kSmallValue, juce::Justification::centred, 0.0f);
    }
}

//======================================================================================================================
// The live value of a parameter under its routes, for the animated views. Of the 24 modulation sources only those
// whose value the editor can read stand for themselves; the rest count as 0:
//   1 FUERZA, 2 PRESIÓN, 4 TECLA, 5 EXPR.   per voice, not published                      -> 0
//   3 RUEDA                                 engine.modWheel is published, not taken here   -> 0
//   6 ENV VOL, 7 ENV 2, 8 ENV 3             engine.envLevels[0..2] (voice 0's envelopes)
//   9 LFO 1, 10 LFO 2, 11 LFO 3             engine.lfoValues[0..2]
//   12-14 FUNC, 15-17 AZAR, 18-20 COMB      engine.funcValues / randomValues / combValues are published for the
//                                           lower editors' pictures, not taken here       -> 0
//   21 M 1 .. 24 M 4                        the plain values of "m1" .. "m4"
// A slot counts when its destination is this parameter's; a parameter that is no destination is never modulated
// (a slot with no destination does not address it).
float Content::modulatedValue (const juce::String& paramId) const
{
    const int destination = destinationIndex (paramId);
    auto* parameter = processor->findParam (paramId);
    float value = parameter != nullptr ? parameter->getValue() : 0.0f;

    if (destination != 0)
    {
        for (int n = 0; n < 16; ++n)
        {
            const juce::String slot = "mod" + juce::String (n);
            if ((int) processor->getParamValue (slot + "_dst") != destination)
                continue;

            const int source = (int) processor->getParamValue (slot + "_src");
            float t = 0.0f;
            if (source >= vx::SourceValues::env1 && source < vx::SourceValues::env1 + 3)
                t = processor->engine.envLevels[(size_t) (source - vx::SourceValues::env1)].load (std::memory_order_relaxed);
            else if (source >= vx::SourceValues::lfo1 && source < vx::SourceValues::lfo1 + 3)
                t = processor->engine.lfoValues[(size_t) (source - vx::SourceValues::lfo1)].load (std::memory_order_relaxed);
            else if (source >= vx::SourceValues::macro1 && source < vx::SourceValues::macro1 + 4)
                t = processor->getParamValue ("m" + juce::String (source - vx::SourceValues::macro1 + 1));

            value += processor->getParamValue (slot + "_amt") * t;
        }
    }
    return juce::jlimit (0.0f, 1.0f, value);
}

//======================================================================================================================
namespace
{
void paintSectionPanelPicture (juce::Graphics& g, juce::Rectangle<float> r, const ThemePalette& palette)
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    g.setColour (blackAlpha (115));
    g.fillRoundedRectangle (x - 2.0f, y + 8.0f, juce::jmax (0.0f, w + 4.0f), juce::jmax (0.0f, h + 4.0f), 10.0f);

    juce::ColourGradient fill (palette.colour (0), x, y, palette.colour (2), x, y + h, false);
    fill.addColour (0.45, palette.colour (1));
    g.setGradientFill (fill);
    g.fillRoundedRectangle (r, 8.0f);

    // A sheen over the top 260 units.
    g.setGradientFill (juce::ColourGradient (whiteAlpha (26), x + w / 2.0f, y,
                                             juce::Colours::white.withAlpha ((juce::uint8) 0), x + w / 2.0f, y + 260.0f,
                                             false));
    g.fillRoundedRectangle (r, 8.0f);

    g.setColour (whiteAlpha (56));
    g.drawLine (x + 8.0f, y + 0.5f, x + w - 8.0f, y + 0.5f, 1.0f);

    // A 3 x 3 grid of screw dots in each corner.
    g.setColour (juce::Colour (palette.light ? 0xff3b3a48u : 0xffb9b3d3u).withAlpha ((juce::uint8) 178));
    const juce::Point<float> corners[] = { { x + 12.0f, y + 12.0f }, { x + w - 30.0f, y + 12.0f },
                                           { x + 12.0f, y + h - 30.0f }, { x + w - 30.0f, y + h - 30.0f } };
    for (auto corner : corners)
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                g.fillEllipse (corner.x + 6.0f * (float) column, corner.y + 6.0f * (float) row, 2.4f, 2.4f);
}
} // namespace

// The panel follows only its size and the theme: one cached picture per (size, theme, device scale, sub-pixel
// position), shadow included.
void Content::paintSectionPanel (juce::Graphics& g, juce::Rectangle<float> r)
{
    const int theme = juce::jlimit (0, 5, processor->theme);
    const juce::Rectangle<float> area (r.getX() - 3.0f, r.getY() - 2.0f, r.getWidth() + 6.0f, r.getHeight() + 16.0f);
    widgetImages.draw (g, { 3, r.getWidth(), r.getHeight(), theme }, area,
                       [&palette = themeColours(), r] (juce::Graphics& ig) { paintSectionPanelPicture (ig, r, palette); });
}

void Content::paintPanelTitle (juce::Graphics& g, juce::Point<float> origin, const juce::String& title,
                               const juce::String& subtitle, bool highlighted)
{
    constexpr float spacing = 3.0f;
    const auto titleFont = assets->mediumFont (13.0f);
    drawTrackedText (g, title, { origin.x + 40.0f, origin.y + 12.0f, 200.0f, 20.0f }, titleFont, primaryTextColour(),
                     juce::Justification::centredLeft, spacing);

    // The title's width as drawn: the tracked text adds the spacing as extra kerning of the font.
    const float titleWidth = titleFont.withExtraKerningFactor (spacing / titleFont.getHeight()).getStringWidthFloat (title);
    drawTrackedText (g, subtitle, { origin.x + 52.0f + titleWidth, origin.y + 13.0f, 360.0f, 20.0f },
                     assets->mediumFont (11.0f), highlighted ? juce::Colours::white : panelSecondaryTextColour (themeColours()),
                     juce::Justification::centredLeft, spacing);
}

void Content::paintPowerIcon (juce::Graphics& g, juce::Rectangle<float> r, bool on)
{
    const auto c = r.getCentre();
    juce::Path icon;
    // JUCE's arc angles start at 12 o'clock: the gap of the ring is at the top, where the stem stands.
    icon.addCentredArc (c.x, c.y, 6.5f, 6.5f, 0.0f, 0.7f, juce::MathConstants<float>::twoPi - 0.7f, true);
    icon.startNewSubPath (c.x, c.y - 9.0f);
    icon.lineTo (c.x, c.y - 2.0f);
    g.setColour (on ? themeColours().colour (7) : kSwitchOff);
    g.strokePath (icon, roundStroke (1.9f));
}

void Content::paintButton (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool active,
                           bool hovered)
{
    constexpr float corner = 6.0f;
    juce::Colour textColour;
    if (active)
    {
        const auto glow = themeColours().colour (6);
        g.setColour (glow.withAlpha ((juce::uint8) 89));
        g.fillRoundedRectangle (r.getX() - 3.0f, r.getY() - 3.0f, juce::jmax (0.0f, r.getWidth() + 6.0f),
                                juce::jmax (0.0f, r.getHeight() + 6.0f), 8.0f);

        // Each channel moved a fifth of the way to white: trunc (255 - (255 - c) * 0.8), in exact integers.
        const auto lighten = [] (juce::uint8 c) { return (juce::uint8) ((255 + 4 * (int) c) / 5); };
        const juce::Colour top (lighten (glow.getRed()), lighten (glow.getGreen()), lighten (glow.getBlue()),
                                glow.getAlpha());
        g.setGradientFill (juce::ColourGradient (top, r.getX(), r.getY(), glow, r.getX(), r.getBottom(), false));
        g.fillRoundedRectangle (r, corner);
        textColour = kActiveButtonText;
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (hovered ? kPanelTopHovered : kPanelTop, r.getX(), r.getY(),
                                                 kPanelBottom, r.getX(), r.getBottom(), false));
        g.fillRoundedRectangle (r, corner);
        g.setColour (kPanelOutline);
        g.drawRoundedRectangle (r, corner, 1.0f);
        textColour = hovered ? juce::Colours::white : kButtonText;
    }
    drawTrackedText (g, text, r, assets->mediumFont (10.5f), textColour, juce::Justification::centred, 2.5f);
}

void Content::paintValueBox (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool hovered)
{
    constexpr float corner = 3.0f;
    g.setColour (kValueBoxFill);
    g.fillRoundedRectangle (r, corner);
    g.setColour (hovered ? themeColours().colour (7) : kBoxOutline);
    g.drawRoundedRectangle (r, corner, 1.0f);
    drawTrackedText (g, text, r, assets->monoFont (12.0f), themeColours().colour (6), juce::Justification::centred, 0.0f);
}

} // namespace vxui
