#pragma once

#include <juce_graphics/juce_graphics.h>

#include "ui/KnobTables.h"

#include <functional>
#include <map>
#include <tuple>

namespace juce
{
class RangedAudioParameter;
}

namespace vxui
{

// Position of a parameter id in the modulation-destination table, 0 when it is none (and for an empty id).
int destinationIndex (const juce::String& paramId);

// The text of a number as every value text shows it: JUCE's double-to-text with a fixed count of decimals (0: the
// stream's general form, up to six significant digits), where a value that shows as zero never carries a minus sign
// ("-0.00" reads 0.00).
juce::String numberText (double value, int decimals);

// The value rounded to a count of significant digits (0 stays 0), so a text can pick its form (Hz or kHz) from the
// number it will show rather than from the raw value: 999.99994 shows as 1000, hence as 1.0 kHz.
double roundToSignificant (double value, int digits);

// An LFO shape as the pictures draw it, at a position in cycles. SENO, TRIÁNGULO, SIERRA and CUADRADA are the
// LFO's own waves. The random shapes take a new level at every 1 / stepsPerCycle: AZAR (4) holds each level and
// jumps, AZAR SUAVE (5 and above) glides from the previous level with the LFO's half cosine. The levels are the
// first draws of the LFO's own generator, so neighbouring levels differ as they do when it plays.
float lfoPictureValue (int shape, float cycles, int stepsPerCycle);

// The compact number shown in the cap of a large knob: no unit, no sign prefix.
juce::String knobShortValue (const KnobSpec& k, float plain);

// The text of a plain value in a ValueStyle (styles outside 0..11 read as percent). Style 9 (choice) has no
// number: it shows `choiceText`, the parameter's own text of its value.
juce::String valueStyleText (int style, float plain, const juce::String& choiceText = {});

// The value text under a small knob: its parameter's current value, snapped to the range, in the knob's style.
juce::String knobValueText (const KnobSpec& k, const juce::RangedAudioParameter& parameter);

// Pictures of widgets that look the same at every call (knob bodies, section panels), rendered once into images
// at the device's own resolution and then blitted.
//
// A picture is drawn at its real canvas position, so the image holds exactly the pixels a direct drawing would
// give: its top-left pixel is the device pixel that contains the top-left corner of the picture's area, and the
// fraction of a pixel by which the area starts inside it is part of the key. The blit then lands on whole device
// pixels and is a plain copy, never resampled. Keys carry everything else a picture depends on (its kind and
// size, the theme where it matters, the device scale); the cache is bounded in bytes and starts over when full.
// Kinds: 1-3 drawing kit (knob body, knob cap, section panel), 11 knob value arc, 4-7 keyboard keys, 8-10 header,
// 20-29 SONIDO, 30-39 TOCAR, 40-49 preset browser.
class WidgetImageCache
{
public:
    struct Key
    {
        int kind = 0;
        float width = 0.0f, height = 0.0f;   // canvas units
        int theme = -1;                      // -1 for a picture that does not follow the theme
        juce::int64 variant = 0;             // anything else the picture follows (a shape, a source's generation)
        juce::String text;                   // the texts a picture shows, compared in full
        bool opaque = false;                 // the picture covers every pixel of its area: kept without alpha
        bool operator< (const Key& o) const
        {
            return std::tie (kind, width, height, theme, variant, opaque, text)
                   < std::tie (o.kind, o.width, o.height, o.theme, o.variant, o.opaque, o.text);
        }
    };

    // Draws the picture that `render` paints (in canvas coordinates) inside `area`, from the cache when it has it.
    // `render` must draw nothing outside `area` and must depend only on the key and the area's position; an opaque
    // picture must cover every device pixel the area touches (it starts black, and is copied, not blended).
    void draw (juce::Graphics& g, const Key& key, juce::Rectangle<float> area,
               const std::function<void (juce::Graphics&)>& render);

    void clear();
    size_t size() const { return images.size(); }

    explicit WidgetImageCache (size_t maximumBytes) : maxBytes (maximumBytes) {}

private:
    struct FullKey
    {
        Key key;
        float scale, offsetX, offsetY;   // device scale; where the area starts inside its first device pixel
        bool operator< (const FullKey& o) const
        {
            return std::tie (key, scale, offsetX, offsetY) < std::tie (o.key, o.scale, o.offsetX, o.offsetY);
        }
    };
    std::map<FullKey, juce::Image> images;
    size_t bytes = 0;
    const size_t maxBytes;
};

void paintRaisedPanel (juce::Graphics& g, juce::Rectangle<float> r, bool hovered);
void paintWell (juce::Graphics& g, juce::Rectangle<float> r);
void paintStar (juce::Graphics& g, juce::Point<float> centre, float radius, bool filled, juce::Colour colour);

} // namespace vxui
