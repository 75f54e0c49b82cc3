// Header (mark, preset box, gear, tabs) and bottom band (wheels, settings rows, keyboard).
//
// Both bands look the same on every page. The header steps presets, opens the browser and the settings menu and
// switches pages; the band drives the engine the way a MIDI controller would: the keyboard writes note-ons and
// note-offs into the processor's keyboard state and the wheels post pitch-bend and controller-1 requests, which
// the audio thread turns into MIDI at the start of its next block. What the band shows of keys and wheels is
// read back from the engine, so it shows what the engine actually received.
#include "ui/Content.h"

#include "processor/VelqoraProcessor.h"
#include "ui/Drawing.h"
#include "ui/DrawingKit.h"
#include "ui/Menus.h"
#include "ui/TextNumbers.h"

#include <cmath>

namespace vxui
{

namespace
{
constexpr auto kCentredLeft = juce::Justification::centredLeft;
constexpr auto kCentred = juce::Justification::centred;

// Fixed colours of both bands.
const juce::Colour kWhite (0xffffffff), kDimText (0xff6f6a84), kMutedText (0xff8d88a3), kOutline (0xff262431),
    kDarkLine (0xff2a2836), kBoxFill (0xff0e0d13), kSlotFill (0xff060509);

// Keyboard geometry: 49 white keys over seven octaves from MIDI 24 (a C), a black key after each white key whose
// degree has one. Hit areas are half-open.
constexpr float kKeysLeft = 276.0f, kKeysWidth = 1292.0f, kKeysTop = 867.0f, kWhiteHeight = 109.0f;
constexpr int kWhiteKeys = 49;
constexpr float kWhiteWidth = kKeysWidth / (float) kWhiteKeys;
constexpr float kBlackWidth = 16.347755f, kBlackHalfWidth = 8.173878f, kBlackHeight = 67.58f;
constexpr float kBlackBottom = kKeysTop + kBlackHeight;
constexpr int kLowestNote = 24;
constexpr int whiteDegree[] = { 0, 2, 4, 5, 7, 9, 11 };

int whiteKeyNote (int k) { return whiteDegree[k % 7] + 12 * (k / 7) + kLowestNote; }
// White key k is followed by a black key (C, D, F, G and A do; E and B do not; the last B has none either).
bool hasBlackAfter (int k) { return k >= 0 && k <= kWhiteKeys - 2 && k % 7 != 2 && k % 7 != 6; }
float blackKeyCentre (int k) { return kKeysLeft + (float) (k + 1) * kWhiteWidth; }

// Header rectangles (the hit areas of ContentInput.cpp are the same numbers).
const juce::Rectangle<float> kPresetBox (586, 12, 350, 54), kGearBox (946, 20, 40, 40);
constexpr float kTabLeft = 996.0f, kTabPitch = 100.0f;
const char* const tabNames[] = { "TOCAR", "SONIDO", "EFECTOS", "SECUENCIA" };

// Bottom band: the setting rows and the two wheels.
const char* const rowNames[] = { "OCTAVA", "GLIDE", "MODO", "VOCES" };
const char* const modeNames[] = { "POLI", "MONO", "LEGATO" };
constexpr float kRowTop = 864.0f, kRowPitch = 29.0f;
constexpr float kPitchWheelX = 32.0f, kModWheelX = 68.0f;
const juce::Rectangle<int> kWheelsArea (16, 848, 100, 140);
constexpr float kWheelTop = 875.0f, kWheelTravel = 78.0f;   // mouse y of the wheels' top and travel
constexpr int kPitchCentre = 8192, kPitchMax = 16383, kModMax = 127;

constexpr int kOctaveMin = -3, kOctaveMax = 3;
constexpr int voiceCounts[] = { 1, 2, 4, 6, 8, 12, 16 };

const juce::Path& productMark()
{
    static const juce::Path mark = []
    {
        juce::Path p;
        p.startNewSubPath (32, 48);
        p.cubicTo (38, 24, 46, 24, 50, 40);
        p.cubicTo (54, 56, 62, 56, 68, 32);
        return p;
    }();
    return mark;
}

// Eight teeth around a disc, centred at the gear box's centre, filled as one non-zero path.
const juce::Path& gearShape()
{
    static const juce::Path gear = []
    {
        juce::Path p;
        for (int i = 0; i < 8; ++i)
        {
            juce::Path tooth;
            tooth.addRectangle (-2.5f, -11.0f, 5.0f, 6.0f);
            tooth.applyTransform (juce::AffineTransform::rotation ((float) i * juce::MathConstants<float>::pi / 4.0f)
                                      .translated (966.0f, 40.0f));
            p.addPath (tooth);
        }
        p.addEllipse (958.0f, 32.0f, 16.0f, 16.0f);
        p.setUsingNonZeroWinding (true);
        return p;
    }();
    return gear;
}
} // namespace

//======================================================================================================================
void Content::paintLogo (juce::Graphics& g, int kind, const juce::Image& logo, juce::Rectangle<float> area)
{
    if (logo.isValid())
        widgetImages.draw (g, { kind, area.getWidth(), area.getHeight(), -1 }, area.expanded (2),
                           [&logo, area] (juce::Graphics& lg) { drawImageFitted (lg, logo, area); });
}

void Content::paintHeader (juce::Graphics& g)
{
    const auto accent = themeColours().colour (7);

    // The mark and the two logos never change but with the theme (the mark): cached pictures.
    widgetImages.draw (g, { 10, 0, 0, juce::jlimit (0, 5, processor->theme) }, productMark().getBounds().expanded (12),
                       [accent] (juce::Graphics& mg)
    {
        drawGlow (mg, productMark(), accent, 3.0f, 0.8f);
        mg.setColour (accent);
        mg.strokePath (productMark(), juce::PathStrokeType (3.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    });

    drawTrackedText (g, "VELQORA", { 84, 16, 300, 40 }, assets->lightFont (36), kWhite, kCentredLeft, 14);
    drawTrackedText (g, utf8 ("SINTETIZADOR DE FUSIÓN"), { 86, 54, 300, 12 }, assets->mediumFont (9), kDimText,
                     kCentredLeft, 5);
    paintLogo (g, 8, assets->makerLogo, { 372, 6, 160, 66 });

    g.setColour (juce::Colour (0xff07060a));
    g.fillRoundedRectangle (kPresetBox, 4.0f);
    g.setColour (hoverId == ids::kPresetName ? accent.withAlpha ((juce::uint8) 153) : kOutline);
    g.drawRoundedRectangle (kPresetBox, 4.0f, 1.0f);

    juce::String name, category;
    {
        const juce::ScopedLock text (processor->textLock);
        name = processor->presetName;
        category = processor->presetCat;
    }
    drawTrackedText (g, utf8 ("PRESET · ") + category, { 602, 18, 300, 12 }, assets->mediumFont (8.5f), kDimText,
                     kCentredLeft, 4);
    {
        // A long name is cut at its box's right edge, without an ellipsis.
        const juce::Graphics::ScopedSaveState keep (g);
        const juce::Rectangle<float> nameArea (602, 32, 260, 26);
        g.reduceClipRegion (nameArea.toNearestInt());
        drawTrackedText (g, name, nameArea, assets->displayFont (16.5f), kWhite, kCentredLeft, 0);
    }
    drawTrackedText (g, utf8 ("‹"), { 868, 30, 24, 28 }, assets->displayFont (18),
                     hoverId == ids::kPresetPrevious ? kWhite : kDimText, kCentred, 0);
    drawTrackedText (g, utf8 ("›"), { 898, 30, 24, 28 }, assets->displayFont (18),
                     hoverId == ids::kPresetNext ? kWhite : kDimText, kCentred, 0);

    paintRaisedPanel (g, kGearBox, hoverId == ids::kSettings);
    g.setColour (hoverId == ids::kSettings ? kWhite : kMutedText);
    g.fillPath (gearShape());
    g.setColour (juce::Colour (0xff121118));
    g.fillEllipse (962.5f, 36.5f, 7.0f, 7.0f);

    for (int i = 0; i < 4; ++i)
    {
        const float x = kTabLeft + kTabPitch * (float) i;
        const bool shown = tab == i;
        paintRaisedPanel (g, { x, 14, 92, 50 }, hoverId == ids::kTabBase + i);
        if (shown)
        {
            g.setColour (accent.withAlpha ((juce::uint8) 128));
            g.fillRoundedRectangle (x + 29, 25, 34, 8, 3);
            g.setColour (accent);
        }
        else
        {
            g.setColour (kDarkLine);
        }
        g.fillRoundedRectangle (x + 31, 27, 30, 4, 2);
        drawTrackedText (g, tabNames[i], { x, 38, 92, 18 }, assets->mediumFont (9.5f), shown ? kWhite : kMutedText,
                         kCentred, 2.5f);
    }

    paintLogo (g, 9, assets->companyLogo, { 1434, 11, 144, 56 });
}

//======================================================================================================================
void Content::paintBottomBand (juce::Graphics& g)
{
    const auto& palette = themeColours();
    const auto accent = palette.colour (7);

    // The band's well is a picture of the static layer.

    const float bend = juce::jlimit (-1.0f, 1.0f, processor->engine.bend.load());
    const float modWheel = juce::jlimit (0.0f, 1.0f, processor->engine.modWheel.load());
    const bool pitchActive = hoverId == ids::kPitchWheel || wheelDrag == ids::kPitchWheel;
    paintWheel (g, kPitchWheelX, 0.5f - 0.5f * bend, pitchActive ? kWhite : kMutedText, "BEND",
                hoverId == ids::kPitchWheel);
    paintWheel (g, kModWheelX, 1.0f - modWheel, accent, "MOD", hoverId == ids::kModWheel);

    const int octave = (int) param ("oct");
    const int mode = juce::jlimit (0, 2, (int) param ("mode"));
    const int voices = (int) param ("voices");
    const juce::String values[] = {
        octave > 0 ? "+" + juce::String (octave) : juce::String (octave),
        juce::String (roundHalfEven (param ("glide") * 1000.0f)) + " ms",
        mode == 0 ? juce::String ("POLI ") + juce::String (voices) : juce::String (modeNames[mode]),
        juce::String (processor->engine.activeVoices.load()) + " / " + juce::String (voices),
    };

    const auto valueColour = palette.colour (6);
    for (int i = 0; i < 4; ++i)
    {
        const float y = kRowTop + kRowPitch * (float) i;
        drawTrackedText (g, rowNames[i], { 112, y, 70, 22 }, assets->mediumFont (9.5f), kDimText, kCentredLeft, 3);
        const juce::Rectangle<float> box (190, y + 1, 74, 20);
        g.setColour (kBoxFill);
        g.fillRoundedRectangle (box, 3);
        g.setColour (hoverId == ids::kBandRowBase + i ? valueColour : kOutline);
        g.drawRoundedRectangle (box, 3, 1);
        drawTrackedText (g, values[i], box, assets->monoFont (11), valueColour, kCentred, 0);
    }

    // Keyboard. A key is lit while the engine holds it or the on-screen keyboard has it down on channel 1.
    const auto clip = g.getClipBounds().toFloat();
    auto isLit = [this] (int note)
    {
        return processor->engine.keyDown[(size_t) juce::jlimit (0, 127, note)].load (std::memory_order_relaxed)
               || processor->keyboardState.isNoteOn (1, note);
    };

    g.setColour (accent.withAlpha ((juce::uint8) 153));
    g.fillRect (juce::Rectangle<float> (kKeysLeft, 862, kKeysWidth, 5));

    const float keyBottom = kKeysTop + kWhiteHeight;
    const int themeIndex = juce::jlimit (0, 5, processor->theme);
    for (int k = 0; k < kWhiteKeys; ++k)
    {
        const juce::Rectangle<float> body (kKeysLeft + (float) k * kWhiteWidth, kKeysTop, kWhiteWidth - 1.5f, kWhiteHeight);
        if (! body.intersects (clip))
            continue;
        const int note = whiteKeyNote (k);
        const bool lit = isLit (note);

        // A key's body follows only its place, its state and (lit) the theme: a cached picture.
        widgetImages.draw (g, { lit ? 5 : 4, body.getWidth(), body.getHeight(), lit ? themeIndex : -1 }, body.expanded (1),
                           [&] (juce::Graphics& kg)
        {
            juce::ColourGradient fill (lit ? accent : juce::Colour (0xffbfbbd0), 0, kKeysTop,
                                       lit ? kWhite : juce::Colour (0xffcdc9dc), 0, keyBottom, false);
            if (! lit)
            {
                fill.addColour (0.18, juce::Colour (0xffece9f5));
                fill.addColour (0.8, juce::Colour (0xfff7f5fc));
            }
            kg.setGradientFill (fill);
            kg.fillRoundedRectangle (body, 3);
            kg.setColour (juce::Colours::black.withAlpha ((juce::uint8) 36));
            kg.fillRect (body.withTop (972).withHeight (4));
        });

        if (! lit && note % 12 == 0)
            drawTrackedText (g, "C" + juce::String (note / 12), body.withTop (956).withHeight (14),
                             assets->mediumFont (8), kMutedText, kCentred, 0);
    }

    for (int k = 0; k < kWhiteKeys - 1; ++k)
    {
        if (! hasBlackAfter (k))
            continue;
        const juce::Rectangle<float> body (blackKeyCentre (k) - kBlackHalfWidth, kKeysTop, kBlackWidth, kBlackHeight);
        if (! body.intersects (clip))
            continue;
        const bool lit = isLit (whiteKeyNote (k) + 1);

        widgetImages.draw (g, { lit ? 7 : 6, body.getWidth(), body.getHeight(), lit ? themeIndex : -1 }, body.expanded (1),
                           [&] (juce::Graphics& kg)
        {
            kg.setGradientFill (juce::ColourGradient (lit ? accent.withAlpha ((juce::uint8) 178) : juce::Colour (0xff34323e),
                                                      0, kKeysTop, lit ? accent : juce::Colour (0xff060509), 0,
                                                      kBlackBottom, false));
            kg.fillRoundedRectangle (body, 2.5f);
            kg.setColour (kWhite.withAlpha ((juce::uint8) 18));
            kg.fillRect (juce::Rectangle<float> (body.getX() + 1, kBlackBottom - 5, kBlackWidth - 2, 4));
        });
    }
}

void Content::paintWheel (juce::Graphics& g, float x, float fraction, juce::Colour thumb, const juce::String& label,
                          bool highlighted)
{
    drawTrackedText (g, label, { x - 8, 966, 42, 14 }, assets->mediumFont (7.5f), highlighted ? kWhite : kDimText,
                     kCentred, 1.5f);

    const juce::Rectangle<float> slot (x, 860, 26, 104);
    g.setColour (kSlotFill);
    g.fillRoundedRectangle (slot, 6);
    g.setColour (kDarkLine);
    g.drawRoundedRectangle (slot, 6, 1);

    const float t = 864.0f + 74.0f * juce::jlimit (0.0f, 1.0f, fraction);
    g.setGradientFill (juce::ColourGradient (thumb, 0, t, kDarkLine, 0, t + 22, false));
    g.fillRoundedRectangle (x + 3, t, 20, 22, 4);
}

//======================================================================================================================
int Content::keyAt (juce::Point<float> p) const
{
    if (p.x < kKeysLeft || p.x >= kKeysLeft + kKeysWidth || p.y < kKeysTop || p.y >= kKeysTop + kWhiteHeight)
        return -1;

    const int b = (int) ((p.x - kKeysLeft) / kWhiteWidth);

    // The black keys lie over the white ones, so they are tried first where they reach down.
    if (p.y < kBlackBottom)
        for (int k : { b - 1, b })
            if (hasBlackAfter (k))
            {
                const float c = blackKeyCentre (k);
                if (p.x >= c - kBlackHalfWidth && p.x < c + kBlackHalfWidth)
                    return whiteKeyNote (k) + 1;
            }

    return whiteKeyNote (juce::jlimit (0, kWhiteKeys - 1, b));
}

void Content::setWheelFromMouse (float y)
{
    const float v = juce::jlimit (0.0f, 1.0f, 1.0f - (y - kWheelTop) / kWheelTravel);
    if (wheelDrag == ids::kPitchWheel)
        processor->pitchWheelRequest.exchange (juce::jlimit (0, kPitchMax, roundHalfEven (v * (float) kPitchMax)));
    else
        processor->modWheelRequest.exchange (juce::jlimit (0, kModMax, roundHalfEven (v * (float) kModMax)));
    requestRepaint (kWheelsArea);
}

//======================================================================================================================
bool Content::headerBandClick (ControlId id, const juce::MouseEvent& e)
{
    switch (id)
    {
        case ids::kPresetName: openBrowser(); return true;
        case ids::kPresetPrevious: processor->stepPreset (-1); return true;
        case ids::kPresetNext: processor->stepPreset (1); return true;
        case ids::kSettings: showSettingsMenu(); return true;

        case ids::kTabBase: case ids::kTabBase + 1: case ids::kTabBase + 2: case ids::kTabBase + 3:
            setTab (id - ids::kTabBase);
            // A source selected on TOCAR or SONIDO means nothing on EFECTOS and SECUENCIA.
            if (tab >= 2)
                selectedSource = 0;
            return true;

        case ids::kOctaveRow:
        {
            const int step = e.mods.isRightButtonDown() || e.mods.isShiftDown() ? -1 : 1;
            int n = (int) param ("oct") + step;
            // Stepping up past the top wraps to the bottom; stepping down stops at the bottom.
            if (n > kOctaveMax)
                n = kOctaveMin;
            processor->setParamPlain ("oct", (float) n);
            return true;
        }

        case ids::kModeRow:
            processor->setParamPlain ("mode", (float) (((int) param ("mode") + 1) % 3));
            return true;

        case ids::kVoicesRow: showVoicesMenu(); return true;
        default: return false;
    }
}

juce::PopupMenu Content::buildVoicesMenu()
{
    const int current = (int) param ("voices");
    juce::PopupMenu menu;
    for (int n : voiceCounts)
        menu.addItem (n, juce::String (n) + " voces", true, n == current);
    return menu;
}

void Content::showVoicesMenu()
{
    showMenu (buildVoicesMenu(), [] (Content& c, int r) { c.onVoicesMenuResult (r); });
}

void Content::onVoicesMenuResult (int result)
{
    if (result > 0)
        processor->setParamPlain ("voices", (float) result);
}

} // namespace vxui
