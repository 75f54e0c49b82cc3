// The selected effect slot: its six knobs, their value texts and the live picture of each kind.
//
// The pictures are computed from the slot's plain control values on every paint (about 500 points per response);
// the EQ, SATURA, LO-FI and FILTRO draw theirs with the very functions those effects run (their coefficients, law
// and quantiser), so picture and sound cannot disagree.
// CHORUS, FLANGER and PHASER move with the animation clock, COMPRESOR with the unit's published gain reduction.
#include "ui/Content.h"

#include "engine/fx/FxEq.h"
#include "engine/fx/FxFilter.h"
#include "engine/fx/FxLofi.h"
#include "engine/fx/FxSaturation.h"
#include "processor/FxCatalogue.h"
#include "processor/VelqoraProcessor.h"
#include "ui/Drawing.h"
#include "ui/FxDetailMath.h"
#include "ui/FxGeometry.h"
#include "ui/TextNumbers.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <string>

namespace vxui
{

namespace
{
using Complex = std::complex<double>;

constexpr double kPictureRate = 48000.0;   // the pictures assume this sample rate
// The labels' line along a picture's top, above the tallest curve (150 units over the base line, 28 below the top).
constexpr float kTopLabel = 8.0f;
// Stroke of the curves and echo bars while the slot is switched off.
const juce::Colour kOffStroke (0xff5a5668);
const juce::Colour kFaint (0xff4a4658);

// "fixed 1 below 10, else the general form" of milliseconds and ratios.
juce::String smallFixed (double x, int decimals) { return numberText (x, x < 10.0 ? decimals : 0); }

// Knob k of slot s edits entry 6 s + k; the specs point into this table, so ids outlive every rebuild.
const char* slotKnobParamId (int slot, int knob)
{
    // Built once, on the first call, and never changed afterwards, so the c_str pointers handed
    // out stay valid until the program ends.
    static const auto ids = []
    {
        std::array<std::string, vx::kNumFxSlots * 6> t;
        for (int s = 0; s < vx::kNumFxSlots; ++s)
            for (int k = 0; k < 6; ++k)
                t[(size_t) (6 * s + k)] = vx::fxParamId (s, k < 5 ? "p" + juce::String (k) : juce::String ("mix")).toStdString();
        return t;
    }();
    // Slot 2, knob 3 is entry 15, which ends in p3; knob 5 is the slot's mix. The indices are not
    // checked, so callers must keep slot below kNumFxSlots and knob within 0 to 5.
    return ids[(size_t) (6 * slot + knob)].c_str();
}

// x and y are the knob's centre, since the hit test measures distance from them, and size is its
// diameter. The order follows the knob index: five effect controls, then the mix.
struct KnobPlace { float x, y, size; };
constexpr std::array<KnobPlace, 6> kKnobPlaces { { { 166, 696, 150 }, { 376, 696, 104 }, { 546, 696, 104 },
                                                   { 716, 696, 104 }, { 886, 696, 104 }, { 1046, 696, 130 } } };

// Appends a point to an open polyline. juce::Path::isEmpty stays true until a line exists, so the first point is
// told apart by the path having no element at all.
void add (juce::Path& path, float px, float py)
{
    if (juce::Path::Iterator it (path); ! it.next())
        path.startNewSubPath (px, py);
    else
        path.lineTo (px, py);
}

// Pseudo-random but fixed texture of the reverb picture.
double hash (double v, double m) { return std::abs (std::fmod (std::sin (v) * m, 1.0)); }

// 20 Hz to 20 kHz across the picture's width less 40.
double frequencyAt (double xx, double span) { return 20.0 * std::pow (1000.0, xx / span); }
} // namespace

//======================================================================================================================
juce::String fxValueText (const vx::FxParamSpec& control, float value, bool withUnit)
{
    const double x = value;
    switch (control.format)
    {
        case vx::fxFormatDecibels:
            // The plus sign starts where one decimal stops showing zero: 0.04 reads 0.0 and 0.06
            // reads +0.1. Negative values bring their own sign.
            return (x > 0.05 ? "+" : "") + numberText (x, 1) + (withUnit ? " dB" : "");
        case vx::fxFormatMilliseconds:
            return smallFixed (x, 1) + (withUnit ? " ms" : "");
        case vx::fxFormatSeconds:
            // The unit is part of this form and stays whatever withUnit says, as it does for the
            // ratio below.
            return numberText (x, 1) + "s";
        case vx::fxFormatHertz:
            if (roundToSignificant (x, 6) >= 1000.0)   // the form follows the number shown: 999.99994 is 1.0kHz
                return numberText (x / 1000.0, 1) + "k" + (withUnit ? "Hz" : "");
            return numberText (x, x < 10.0 ? 2 : 0) + (withUnit ? " Hz" : "");
        case vx::fxFormatBits:
            return juce::String (roundHalfEven (x)) + (withUnit ? " bits" : "");
        case vx::fxFormatChoice:
        {
            // An empty list has no last index to clamp to, so it gives an empty text.
            if (control.choices.empty())
                return {};
            // Rounds to the nearest entry and clamps, so a value outside the list shows its first
            // or last choice.
            const int i = juce::jlimit (0, (int) control.choices.size() - 1, roundHalfEven (x));
            return utf8 (control.choices[(size_t) i]);
        }
        case vx::fxFormatRatio:
            return smallFixed (x, 1) + ":1";
        case vx::fxFormatDivisor:
            return utf8 ("\xc3\xb7") + juce::String (roundHalfEven (x));
        default:
            // Covers the percent formats, signed ones included: the value is a fraction, so 0.5
            // reads 50 % and -0.25 reads -25 %.
            return juce::String (roundHalfEven (x * 100.0)) + (withUnit ? " %" : "");
    }
}

// Evaluates the transfer function on the unit circle at frequency f. The coefficients must be
// normalised so that a0 is 1; at f = 0 the result is |b0 + b1 + b2| / |1 + a1 + a2|.
double biquadMagnitude (double b0, double b1, double b2, double a1, double a2, double f, double sr)
{
    // The minus sign makes z1 a delay of one sample, the inverse of z, which is what b1 and a1
    // multiply.
    const double w = -6.283185307179586 * f / sr;
    const Complex z1 (std::cos (w), std::sin (w));
    const Complex z2 = z1 * z1;
    const Complex num = b0 + b1 * z1 + b2 * z2;
    const Complex den = 1.0 + a1 * z1 + a2 * z2;
    const Complex q = num / den;
    const double m = std::hypot (q.real(), q.imag());
    // The intermediate values are checked as well as the result, because an infinite denominator
    // could otherwise divide down to a zero that looks like a real magnitude.
    for (double v : { num.real(), num.imag(), den.real(), den.imag(), q.real(), q.imag(), m })
        if (! std::isfinite (v))
            return std::numeric_limits<double>::quiet_NaN();
    return m;
}

juce::Path filterResponsePath (juce::Rectangle<float> r, int type, double cutoff, double resonance)
{
    juce::Path path;
    const double span = r.getWidth() - 40.0;
    const auto coefficients = vx::filterCoefficients ((float) cutoff, (float) resonance, kPictureRate);
    // Equal steps in x are equal ratios in frequency: the left end is 20 Hz, the middle about 632
    // Hz and the right end 20 kHz.
    for (double xx = 0.0; xx <= span; xx += 2.0)
    {
        const Complex h = vx::filterResponse (type, coefficients, frequencyAt (xx, span), kPictureRate);
        // The small addend keeps the logarithm finite when the response is zero: that gives -120
        // dB, which the clamp raises to -36.
        const double db = juce::jlimit (-36.0, 18.0, 20.0 * std::log10 (std::abs (h) + 1e-6));
        // Maps the 54 dB from +18 to -36 onto the height: +18 dB lies 30 below the top, -36 dB
        // lies 14 above the bottom, and 0 dB is a third of the way down between them.
        add (path, (float) (r.getX() + 20.0 + xx), (float) (r.getY() + 30.0 + (r.getHeight() - 44.0) * (18.0 - db) / 54.0));
    }
    return path;
}

//======================================================================================================================
void Content::fxSlotKnobs()
{
    const int s = fxSel;
    const int kind = processor->getFxSlotKind (s);
    const auto& specs = vx::getFxKind (kind).params;
    // With no effect, or with fewer than the five controls indexed below, the list is emptied. The
    // hit test and fxKnobValueText then simply find no knob.
    if (kind == 0 || specs.size() < 5)
    {
        fxKnobs.clear();
        return;
    }

    // Rebuilt in place: references handed out by knobSpec keep naming live knobs across rebuilds.
    fxKnobs.reserve (6);
    fxKnobs.resize (6);
    for (int k = 0; k < 6; ++k)
    {
        const auto place = kKnobPlaces[(size_t) k];
        // Controls with the signed percent format are marked bipolar. The mix is not in specs, so
        // k < 5 must be tested before the lookup.
        const bool bipolar = k < 5 && specs[(size_t) k].format == vx::fxFormatSignedPercent;
        fxKnobs[(size_t) k] = { slotKnobParamId (s, k), place.x, place.y, place.size, 0,
                                k < 5 ? specs[(size_t) k].name : "MEZCLA", 0, bipolar, false };
    }
}

juce::String Content::fxKnobValueText (const KnobSpec& knob, bool withUnit) const
{
    for (size_t k = 0; k < fxKnobs.size(); ++k)
    {
        // Knobs are matched by the text of their parameter id, so a copy of a spec works too. A
        // knob that belongs to a slot other than the selected one matches nothing and gives an
        // empty text.
        if (std::strcmp (fxKnobs[k].paramId, knob.paramId) != 0)
            continue;
        // Index 5 is the mix, a plain fraction without an entry in the kind's specs, so it is
        // formatted here.
        if (k == 5)
            return juce::String (roundHalfEven (param (knob.paramId) * 100.0)) + (withUnit ? " %" : "");
        const auto& specs = vx::getFxKind (processor->getFxSlotKind (fxSel)).params;
        if (k >= specs.size())
            return {};
        return fxValueText (specs[k], processor->getFxParamValue (fxSel, (int) k), withUnit);
    }
    return {};
}

bool Content::fxKnobDoubleClick (int knob)
{
    const int s = fxSel;
    const int kind = processor->getFxSlotKind (s);
    const auto& specs = vx::getFxKind (kind).params;
    const auto& presets = vx::getFxPresets (kind);
    // Refuses before anything is indexed: an empty slot has no knobs to reset, and an empty preset
    // list would make the clamp below yield -1.
    if (kind == 0 || knob < 0 || knob > 5 || presets.empty())
        return false;

    // An edited slot (-1) or a preset index the kind no longer has falls back to a preset that exists.
    const int current = processor->fxSlotPresets[(size_t) s];
    // With 8 presets, a stored index of 12 becomes 7 and -1 becomes 0.
    const int m = juce::jmin (current >= 1 ? current : 0, (int) presets.size() - 1);
    const auto& preset = presets[(size_t) m];

    if (knob < 5)
    {
        // Preset values are in the control's own units, while the host call takes 0..1, hence
        // toNormalised.
        if (knob < (int) specs.size())
            if (auto* p = processor->findParam (vx::fxSlotParamId (s, vx::fxFieldP0 + knob)))
                p->setValueNotifyingHost (specs[(size_t) knob].toNormalised (preset.values[knob]));
    }
    else
    {
        // The send bus's slots always run fully wet.
        processor->setParamPlain (vx::fxSlotParamId (s, vx::fxFieldMix), s < 6 ? preset.mix : 1.0f);
    }
    requestRepaintAll();
    return true;
}

//======================================================================================================================
void Content::drawDetailLabel (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, float dx, float dy,
                               juce::Colour colour, juce::Justification justification)
{
    // dx and dy are offsets from the picture's top left corner. The box is a fixed 300 by 14, so
    // centred or right-aligned text is placed within those 300 units, not within the picture.
    drawTrackedText (g, text, { r.getX() + dx, r.getY() + dy, 300, 14 }, assets->mediumFont (9.5f), colour,
                     justification, 3.0f);
}

// Fills the area between an open curve and the base line, 12 above the bottom, and then strokes
// the curve. The path must run from left to right, because its last point and its left edge become
// the two lower corners.
void Content::fillDetailCurve (juce::Graphics& g, juce::Rectangle<float> r, const juce::Path& path, bool on)
{
    if (path.isEmpty())
        return;
    const auto accent = themeColours().colour (6);
    const float yb = r.getBottom() - 12.0f;

    // Works on a copy, so the original stays open and the stroke below does not also trace the
    // base line and the sides.
    auto area = path;
    area.lineTo (path.getCurrentPosition().x, yb);
    area.lineTo (path.getBounds().getX(), yb);
    area.closeSubPath();
    // The cast picks the overload that takes 0 to 255, so the lower end has an alpha of 5 / 255,
    // about 0.02. A plain float 5 would be read on the 0..1 scale.
    g.setGradientFill (juce::ColourGradient (accent.withAlpha (on ? 0.22f : 0.06f), 0, r.getY(),
                                             accent.withAlpha ((juce::uint8) 5), 0, r.getBottom(), false));
    g.fillPath (area);

    if (on)
        drawGlow (g, path, accent, 2.5f, 0.7f);
    g.setColour (on ? themeColours().colour (5) : kOffStroke);
    g.strokePath (path, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

namespace
{
// One paint of a detail picture: the rectangle, the slot's values and the shared strokes.
struct DetailPicture
{
    // The members are references into the current paint, so the object must not outlive it.
    // paintFxSlotDetail fills them by position, so their order here has to match the list there.
    Content& content;
    juce::Graphics& g;
    juce::Rectangle<float> r;
    bool on;
    const ThemePalette& palette;
    const vx::FxKind& fx;
    std::array<double, 5> p {};

    float x() const { return r.getX(); }
    float y() const { return r.getY(); }
    float w() const { return r.getWidth(); }
    float h() const { return r.getHeight(); }
    float yb() const { return r.getBottom() - 12.0f; }
    // Leaves a margin of 20 on each side; the curves start at x() + 20.
    double span() const { return w() - 40.0; }

    // Hands the controls to the effect's own functions in the type they take. p must have at least
    // as many entries as FxSlotValues.
    vx::FxSlotValues values() const
    {
        vx::FxSlotValues v;
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = (float) p[i];
        return v;
    }

    juce::String vt (int k, double v) const { return fxValueText (fx.params[(size_t) k], (float) v, true); }
    void label (const juce::String& text, float dx, float dy, juce::Colour c = juce::Colour (0xff7f7a94))
    {
        content.drawDetailLabel (g, r, text, dx, dy, c);
    }

    // Stroke without a filled area, for curves that do not stand on the base line: the equaliser,
    // the compressor and the waveforms.
    void curveStroke (const juce::Path& path, float thickness)
    {
        if (on)
            drawGlow (g, path, palette.colour (6), 2.5f, 0.7f);
        g.setColour (on ? palette.colour (5) : kOffStroke);
        g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // A magnitude 0..1 per frequency, drawn 150 units tall from the base line and filled.
    template <typename Magnitude>
    void responseCurve (Magnitude&& magnitude)
    {
        juce::Path path;
        for (double xx = 0.0; xx <= span(); xx += 2.0)
            add (path, (float) (x() + 20.0 + xx), (float) (yb() - 150.0 * magnitude (frequencyAt (xx, span()))));
        content.fillDetailCurve (g, r, path, on);
    }

    void reverb()
    {
        const double size = p[0], decay = p[1], pre = p[2];
        // Seconds shown across the picture, at least 1.5. A pre-delay of 100 ms with a decay of 2
        // s gives 0.1 + 2.3 = 2.4.
        const double total = juce::jmax (pre * 0.001 + decay * 1.15, 1.5);
        // Where the reverb begins after the pre-delay. In a picture 1080 wide with those values,
        // 100 ms shifts it by 1000 * 0.1 / 2.4, about 42 units.
        const double xT = x() + 60.0 + (w() - 80.0) * pre * 0.001 / total;

        // From 10 bars at size 0 to 28 at size 1. At 28 the last bar's alpha is 0.9 - 0.025 * 27 =
        // 0.225, so the fade below stays above zero.
        const int n = 10 + (int) std::floor (18.0 * size);
        for (int k = 0; k < n; ++k)
        {
            // Bars stand 8 to 16 units apart, wider for larger rooms, with up to 8 units of
            // scatter. The scatter depends on k alone, so it does not flicker from one paint to
            // the next.
            const double bx = xT + 6.0 + k * (8.0 + 8.0 * size) + hash (12.9898 * k, 43758.5) * 8.0;
            const double bh = (hash (12.9898 * (k + 9), 43758.5) * 90.0 + 40.0) * (1.0 - 0.6 * k / n);
            g.setColour (palette.colour (6).withAlpha (on ? (float) (0.9 - 0.025 * k) : 0.25f));
            g.fillRect (juce::Rectangle<float> ((float) bx, (float) (yb() - bh), 2.0f, (float) bh));
        }

        juce::Path tail;
        tail.startNewSubPath ((float) xT, yb());
        tail.lineTo ((float) xT + 6.0f, yb() - 140.0f);
        for (double xx = xT + 6.0; xx <= x() + w() - 20.0; xx += 5.0)
        {
            const double t = (xx - xT) / (w() - 80.0) * total;
            // At t = decay the exponential is exp (-6.9), about 0.001 or -60 dB, so the decay
            // control reads as the time to fall by 60 dB. The hash term roughens the curve by up
            // to 18 percent.
            tail.lineTo ((float) xx, (float) (yb() - 140.0 * std::exp (-6.9 * t / decay) * (0.82 + 0.18 * hash (1.7 * xx, 4375.5))));
        }
        content.fillDetailCurve (g, r, tail, on);

        juce::Path marker, dashed;
        marker.startNewSubPath ((float) xT, y() + kTopLabel + 16.0f);   // below the labels' line
        marker.lineTo ((float) xT, yb() + 6.0f);
        const float dashes[] = { 3.0f, 4.0f };
        juce::PathStrokeType (1.5f).createDashedStroke (dashed, marker, dashes, 2);
        g.setColour (palette.colour (7));
        g.fillPath (dashed);

        label ("REFLEXIONES", 20, kTopLabel);
        label (utf8 ("COLA \xc2\xb7 ") + numberText (decay, 1) + " s", w() - 220.0f, kTopLabel);
        label ("PRE " + juce::String (roundHalfEven (pre)) + " ms", (float) (xT - x() + 8.0), h() - 14.0f, palette.colour (7));
    }

    void delay (double bpm)
    {
        static constexpr double beatsOf[] = { 0.25, 1.0 / 3.0, 0.5, 0.75, 2.0 / 3.0, 1.0, 1.5, 2.0, 4.0 };
        // The control picks one of nine note lengths in beats, and the clamp keeps an out-of-range
        // value inside the table.
        const double beats = beatsOf[juce::jlimit (0, 8, (int) std::floor (p[0]))];
        // Half a beat at 120 bpm is 0.25 s. Long times stop at 4 s: four beats at 50 bpm would be
        // 4.8.
        const double t = juce::jmin (beats * 60.0 / bpm, 4.0);
        // The width covers 8.5 echo times but at least one second. Longer echoes therefore keep
        // the same spacing on screen, and very short ones move closer together.
        const double total = juce::jmax (1.0, 8.5 * t);
        const bool pingPong = p[2] > 0.5;

        g.setColour (juce::Colours::white.withAlpha (on ? 0.9f : 0.3f));
        g.fillRect (juce::Rectangle<float> (x() + 40.0f, yb() - 150.0f, 3.0f, 150.0f));

        for (int e = 1; e <= 12; ++e)
        {
            // The first echo has full height and each later one is multiplied by the feedback: 0.5
            // gives 1, 0.5, 0.25. The eighth would be 0.0078, below the limit of 0.01, so the loop
            // ends after seven.
            const double a = std::pow (p[1], e - 1);
            const double xe = x() + 40.0 + e * t * (w() - 70.0) / total;
            if (xe > x() + w() - 20.0 || a < 0.01)
                break;
            // In ping-pong mode odd echoes take the colour of the IZQ label and even ones that of
            // DER.
            const auto colour = pingPong && e % 2 == 0 ? palette.colour (7) : palette.colour (6);
            const float height = (float) (150.0 * a);
            if (on)
            {
                g.setColour (colour.withAlpha (0.3f));
                g.fillRect (juce::Rectangle<float> ((float) xe - 3.0f, yb() - height, 9.0f, height));
            }
            g.setColour (on ? colour : kOffStroke);
            g.fillRect (juce::Rectangle<float> ((float) xe, yb() - height, 3.0f, height));
        }

        label (utf8 ("TIEMPO \xc2\xb7 ") + vt (0, p[0]) + utf8 (" \xc2\xb7 ") + juce::String (roundHalfEven (1000.0 * t)) + " ms", 20, kTopLabel);
        if (pingPong)
        {
            label ("IZQ", w() - 140.0f, kTopLabel, palette.colour (6));
            label ("DER", w() - 90.0f, kTopLabel, palette.colour (7));
        }
    }

    void chorus (double clock)
    {
        // The control counts from 0, so 0 means one voice. The label's test for the singular, p[2]
        // < 1, follows the same rule.
        const int n = (int) std::floor (p[2]) + 1;
        // Rate times clock, reduced to the fraction of the current cycle. flanger and phaser
        // derive their phase the same way.
        const double phase = std::fmod (p[0] * clock, 1.0);
        for (int v = 0; v < n; ++v)
        {
            juce::Path voice;
            // Each voice draws two cycles, offset from its neighbour by 1 / n of a cycle. The
            // depth scales the swing from 0.108 to 0.36 of the height, so a voice still shows a
            // wave at depth 0.
            for (double xx = 0.0; xx <= span(); xx += 4.0)
                add (voice, (float) (x() + 20.0 + xx),
                     (float) (y() + h() / 2.0 - std::sin (6.2832 * ((double) v / n + phase + 2.0 * xx / span())) * 0.36 * h() * (0.7 * p[1] + 0.3)));
            if (on)
                drawGlow (g, voice, palette.colour (v % 2 == 0 ? 6 : 7), 2.0f, 0.5f);
            g.setColour (palette.colour (v % 2 == 0 ? 5 : 7).withAlpha (on ? 0.9f : 0.3f));
            g.strokePath (voice, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
        label (juce::String (n) + (p[2] < 1.0 ? " VOZ" : " VOCES") + utf8 (" \xc2\xb7 ") + vt (0, p[0]), 20, kTopLabel);
    }

    void flanger (double clock)
    {
        const double phase = std::fmod (p[0] * clock, 1.0);
        // Delay in milliseconds, swept down from the set value as the sine rises. 5 ms at full
        // depth moves between 5.05 and 0.30; the added 0.05 keeps it above zero.
        const double d = p[3] * (1.0 - (0.5 * std::sin (6.2832 * phase) + 0.5) * p[1] * 0.95) + 0.05;
        const double fb = p[2];
        responseCurve ([&] (double f)
        {
            const Complex z = std::exp (Complex (0.0, -6.2832 * f * d / 1000.0));
            const Complex hz = (1.0 + z) / (1.0 - fb * z);
            // Without feedback the peak is 2 * 0.5 = 1 and just fits. With feedback 0.5 it would
            // reach 4 * 0.5 / 1.5 = 1.33, so the limit is needed to keep the curve within its
            // height.
            return juce::jlimit (0.0, 1.0, std::abs (hz) * 0.5 / (std::abs (fb) + 1.0));
        });
        label (utf8 ("PEINE \xc2\xb7 ") + numberText (d, 2) + " ms", 20, kTopLabel);
    }

    void phaser (double clock)
    {
        static constexpr int stagesOf[] = { 4, 6, 8, 12 };
        const int stages = stagesOf[juce::jlimit (0, 3, (int) std::floor (p[3]))];
        const double phase = std::fmod (p[0] * clock, 1.0);
        // The sweep reaches 2.5 octaves either way at full depth: a centre of 1000 Hz moves
        // between about 177 and 5657. The upper limit stays below half the picture's rate, where
        // the tangent below would blow up.
        const double fc = juce::jlimit (30.0, 18000.0, p[4] * std::pow (2.0, 2.5 * p[1] * std::sin (6.2832 * phase)));
        const double tc = std::tan (3.14159 * fc / kPictureRate);
        // Coefficient of a first-order all-pass that turns the phase by 90 degrees at fc.
        const double a = (tc - 1.0) / (tc + 1.0);
        responseCurve ([&] (double f)
        {
            const Complex z = std::exp (Complex (0.0, -6.2832 * f / kPictureRate));
            const Complex allpass = (a + z) / (1.0 + a * z);
            // An all-pass has magnitude 1, so half of the dry and shifted sum stays within 0..1.
            // At fc six stages turn by 540 degrees and cancel, while 4, 8 and 12 stages make whole
            // turns and add.
            return 0.5 * std::abs (1.0 + std::pow (allpass, stages));
        });
        label (juce::String (stages) + utf8 (" ETAPAS \xc2\xb7 CENTRO ") + vt (4, roundToSignificant (fc, 3)), 20, kTopLabel);
    }

    void eq()
    {
        vx::Biquad low, mid, high, cut;
        vx::lowShelfCoeffs (low, kPictureRate, 120.0, p[0]);
        vx::peakCoeffs (mid, kPictureRate, p[2], 0.9, p[1]);
        vx::highShelfCoeffs (high, kPictureRate, 8000.0, p[3]);
        vx::highPassCoeffs (cut, kPictureRate, juce::jmax (p[4], 20.0), 0.707);
        // At its lowest setting the cut counts as off. Its coefficients are still computed, from a
        // frequency held at 20 Hz or more, but the curve leaves them out.
        const bool lowCut = p[4] > 21.0;
        auto mag = [] (const vx::Biquad& b, double f) { return biquadMagnitude (b.b0, b.b1, b.b2, b.a1, b.a2, f, kPictureRate); };

        const float y0 = y() + h() / 2.0f;
        g.setColour (juce::Colour (0xff2a2836));
        g.fillRect (juce::Rectangle<float> (x() + 10.0f, y0, w() - 20.0f, 1.0f));

        juce::Path curve;
        for (double xx = 0.0; xx <= span(); xx += 2.0)
        {
            const double f = frequencyAt (xx, span());
            // The bands work in series, so their magnitudes multiply, which is the same as adding
            // their decibels.
            const double m = mag (mid, f) * mag (low, f) * mag (high, f) * (lowCut ? mag (cut, f) : 1.0);
            const double db = juce::jlimit (-18.0, 18.0, 20.0 * std::log10 (m + 1e-9));
            // y0 is the 0 dB line, and 18 dB takes 0.44 of the height either way, so +9 dB lies
            // 0.22 above it.
            add (curve, (float) (x() + 20.0 + xx), (float) (y0 - 0.44 * h() * db / 18.0));
        }
        curveStroke (curve, 2.0f);

        // log10 (f / 20) / 3 undoes frequencyAt: 1000 Hz gives 0.566 of the span.
        for (double f : { 100.0, 1000.0, 10000.0 })
            drawTrackedText (g, f >= 1000.0 ? juce::String (f / 1000.0) + "k" : juce::String (f),
                             { (float) (x() + 12.0 + span() * std::log10 (f / 20.0) / 3.0), y() + h() - 16.0f, 300, 14 },
                             content.assets->mediumFont (9.5f), kFaint, juce::Justification::centredLeft, 3.0f);

        g.setColour (palette.colour (7));
        // The dot shows the middle band's own frequency and gain, so it can lie off the curve
        // where the shelves add to it. The offsets 16 and 4 centre its 8 units on the point.
        g.fillEllipse ((float) (x() + 16.0 + span() * std::log10 (p[2] / 20.0) / 3.0),
                       (float) (y0 - 0.44 * h() * p[1] / 18.0 - 4.0), 8.0f, 8.0f);
        label ("+18 dB", 20, 8, kFaint);
        label ("-18 dB", 20, h() - 30.0f, kFaint);
    }

    void compressor (float gainReduction)
    {
        const double threshold = p[0], ratio = p[1];
        // Input runs over 300 units and output over H, both from -60 to 0 dB, so the diagonal
        // drawn below is the line of unchanged level.
        const double H = h() - 32.0, X0 = x() + 30.0, Yb = y() + 16.0 + H;

        g.setColour (juce::Colour (0xff2a2836));
        g.drawLine ((float) X0, (float) Yb, (float) X0 + 300.0f, y() + 16.0f, 1.0f);

        juce::Path curve;
        for (double in = -60.0; in <= 0.0; in += 0.5)
        {
            // With a threshold of -20 and a ratio of 4, an input of -8 is 12 over: the gain is -9
            // and the output -17. At d = 3 both formulas give 3 * (1 / ratio - 1), so the knee
            // joins the straight part without a step.
            const double d = in - threshold;
            // A 6 dB soft knee around the threshold.
            const double gain = d > 3.0 ? (1.0 / ratio - 1.0) * d
                              : d > -3.0 ? (1.0 / ratio - 1.0) * (d + 3.0) * (d + 3.0) / 12.0 : 0.0;
            add (curve, (float) (X0 + 300.0 * (in + 60.0) / 60.0), (float) (Yb - H * (in + gain + 60.0) / 60.0));
        }
        curveStroke (curve, 2.0f);

        g.setColour (palette.colour (7));
        g.fillEllipse ((float) (X0 + 300.0 * (threshold + 60.0) / 60.0 - 4.0), (float) (Yb - H * (threshold + 60.0) / 60.0 - 4.0), 8.0f, 8.0f);

        const float trackW = w() - 470.0f;
        g.setColour (juce::Colour (0xff1a1922));
        g.fillRoundedRectangle ({ x() + 420.0f, y() + 80.0f, trackW, 22.0f }, 4.0f);
        // The reduction arrives as zero or negative decibels, and 24 dB fills the track: -6 gives
        // a quarter. The bar grows from the right edge towards the left.
        const float q = juce::jlimit (0.0f, 1.0f, -gainReduction / 24.0f);
        g.setColour (palette.colour (7));
        g.fillRoundedRectangle ({ x() + 420.0f + trackW * (1.0f - q), y() + 80.0f, trackW * q, 22.0f }, 4.0f);

        label (utf8 ("REDUCCI\xc3\x93N"), 420, 56);
        drawTrackedText (g, numberText ((double) gainReduction, 1) + " dB", { x() + 420.0f, y() + 112.0f, trackW, 22.0f },
                         content.assets->monoFont (16.0f), juce::Colours::white, juce::Justification::centredRight, 0.0f);
        label ("ENTRADA / SALIDA", 30, h() - 14.0f, kFaint);
    }

    // Two cycles of a sine through the effect's transfer curve.
    template <typename Shape>
    void waveform (double step, Shape&& shape)
    {
        const double yc = y() + h() / 2.0;
        juce::Path wave;
        int k = 0;
        // k counts the points next to the position, for shapes such as lofi that hold a value over
        // several of them. shape is called once per point, from left to right.
        for (double xx = 0.0; xx <= span(); xx += step, ++k)
        {
            const double s = 0.9 * std::sin (6.2832 * 2.0 * xx / span());
            add (wave, (float) (x() + 20.0 + xx), (float) (yc - shape (s, k) * 0.38 * h()));
        }
        curveStroke (wave, 1.8f);
    }

    void saturation()
    {
        const auto values = this->values();
        // The limit of 1.2 keeps the wave within 0.456 of the height from the middle, so it cannot
        // leave the picture.
        waveform (2.0, [&] (double s, int) { return juce::jlimit (-1.2, 1.2, (double) vx::saturationCurve (values, (float) s)); });
        label (vt (2, p[2]) + utf8 (" \xc2\xb7 EMPUJE ") + vt (0, p[0]), 20, kTopLabel);
    }

    void lofi()
    {
        // The quantiser alone (the drive's curve would lift the steps into the label); steps finer than 6 bits'
        // do not show at the picture's height, nor holds shorter than two points.
        auto shown = values();
        // This changes the copy alone; the label at the end still shows the real bit depth from
        // p[0].
        shown[0] = juce::jmin (shown[0], 6.0f);
        shown[2] = 0.0f;
        // Three points for each unit of the control: 4 holds for 12 points, and 0.5 would give 1.5
        // and is raised to 2. The minimum also keeps k % hold from dividing by zero.
        const int hold = (int) std::floor (juce::jmax (3.0 * p[1], 2.0));
        double held = 0.0;
        waveform (1.0, [&] (double s, int k)
        {
            // True for k = 0, so held has a real value before it is first returned. Between
            // updates the old value is repeated, which draws the steps.
            if (k % hold == 0)
                held = vx::lofiQuantise (shown, (float) s);
            return held;
        });
        label (juce::String (roundHalfEven (p[0])) + utf8 (" BITS \xc2\xb7 MUESTREO ") + vt (1, p[1]), 20, kTopLabel);
    }

    void filter()
    {
        const int type = (int) std::floor (p[0]);
        const int lfo = (int) std::floor (p[3]);
        if (lfo > 0)
        {
            // The LFO's reach is up to 3 octaves each way: 1000 Hz at full depth spans 125 to 8000
            // Hz. Both ends are limited to the 20 Hz to 20 kHz the picture can show.
            const double flo = juce::jmax (p[1] / std::pow (2.0, 3.0 * p[4]), 20.0);
            const double fhi = juce::jmin (p[1] * std::pow (2.0, 3.0 * p[4]), 20000.0);
            // The inverse of frequencyAt with the same margin of 20, so the shaded band lines up
            // with the response curve drawn over it.
            auto X = [this] (double f) { return x() + 20.0 + span() * std::log10 (f / 20.0) / 3.0; };
            g.setColour (palette.colour (7).withAlpha (0.12f));
            g.fillRect (juce::Rectangle<float> ((float) X (flo), y() + 8.0f, (float) (X (fhi) - X (flo)), h() - 16.0f));
        }
        content.fillDetailCurve (g, r, filterResponsePath (r, type, p[1], p[2]), on);
        label (vt (0, p[0]) + utf8 (" \xc2\xb7 ") + vt (1, p[1]) + (lfo > 0 ? utf8 (" \xc2\xb7 LFO ") + vt (3, p[3]) : juce::String()), 20, kTopLabel);
    }
};
} // namespace

// kind and on must describe the slot in fxSel, because the control values and the meter below are
// read from that slot.
void Content::paintFxSlotDetail (juce::Graphics& g, juce::Rectangle<float> r, int kind, bool on)
{
    // Restores the clip region on every way out, including the early return for an empty slot.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (r.toNearestInt());

    g.setColour (juce::Colour (0xff16141d));
    for (float gx = 0.0f; gx <= r.getWidth(); gx += 36.0f)
        g.fillRect (juce::Rectangle<float> (r.getX() + gx, r.getY(), 1.0f, r.getHeight()));
    for (float gy = 0.0f; gy <= r.getHeight(); gy += 38.0f)
        g.fillRect (juce::Rectangle<float> (r.getX(), r.getY() + gy, r.getWidth(), 1.0f));

    // The grid is already drawn, so an empty slot shows just that. After this test kind is 1 to
    // 10, which leaves the default case below to kind 10 alone.
    if (kind < 1 || kind > 10)
        return;

    DetailPicture picture { *this, g, r, on, themeColours(), vx::getFxKind (kind) };
    // Filled before any picture method runs, since all of them read p; until then it holds zeros.
    for (int i = 0; i < 5; ++i)
        picture.p[(size_t) i] = processor->getFxParamValue (fxSel, i);

    switch (kind)
    {
        case 1:  picture.saturation(); break;
        case 2:  picture.reverb(); break;
        // The tempo is loaded once per paint, so bar positions and the time in the label come from
        // the same value.
        case 3:  picture.delay (processor->hostBpm.load()); break;
        case 4:  picture.chorus (clock); break;
        case 5:  picture.flanger (clock); break;
        case 6:  picture.phaser (clock); break;
        case 7:  picture.eq(); break;
        case 8:  picture.compressor (processor->fxRack.getSlotMeter (fxSel)); break;
        case 9:  picture.lofi(); break;
        default: picture.filter(); break;
    }
}

} // namespace vxui
