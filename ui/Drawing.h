#pragma once

// Drawing functions every page uses: tracked text, glows, arcs in the knob angle convention, fitted images.
//
// Angles here are in degrees, 0 pointing right and positive angles turning clockwise on the y-down canvas, so
// -90 is straight up; makeArc and pointOnCircle share this convention.
//
// Signs that a typeface lacks. JUCE 7 has no per-character font fallback: a character missing from the
// typeface draws that typeface's empty or box glyph. drawTrackedText therefore asks the font's own typeface
// whether it has a glyph for each of the signs listed by canDrawSign(); those it lacks (Jura and Poppins have no
// arrows and no small down triangle, Geist Mono no small down triangle) are drawn by drawSign() as small paths
// in the text's colour, sized from the font, in the place the glyph would take. Pages get correct signs just by
// drawing their text through drawTrackedText.

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace vxui
{

// Draws one line of text in the float rectangle, glyphs that do not fit its width left out (no ellipsis).
// Nothing is drawn when the rectangle, rounded out and grown by 4 units, misses the clip region, so a text just
// outside a repainted area whose glyphs overhang into it still draws. A spacing s > 0 adds s canvas units
// after every character (extra kerning s / font height).
void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                      const juce::Font& font, juce::Colour colour, juce::Justification justification,
                      float spacing);

// Tests: when set, told every line of text the canvas draws (message thread): the text, the box of its glyphs' cells
// and the bounds of their ink, in the paint's user coordinates (canvas units), its colour, and whether all of it
// fitted (false when glyphs were left out). Texts outside the clip region are not told.
extern std::function<void (const juce::String&, juce::Rectangle<float>, juce::Rectangle<float>, juce::Colour, bool)>
    drawnTextObserver;

// Tells drawnTextObserver of a text drawn with Graphics::drawFittedText and these arguments.
void noteFittedText (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                     juce::Justification justification, int maximumLines, juce::Colour colour);

// Three strokes of the path under a value (widths w + 12, w + 8, w + 4 at alphas 0.18, 0.36, 0.54 times the
// strength, limited to 1); the colour's own alpha is ignored.
void drawGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width, float strength);

// The arc about (cx, cy) of radius r from angle a0 to a1 (degrees, 0 right, clockwise), as a new sub-path.
juce::Path makeArc (float cx, float cy, float r, float a0Degrees, float a1Degrees);

// The point at angle a (degrees, 0 right, clockwise) on the circle about (cx, cy) of radius r.
juce::Point<float> pointOnCircle (float cx, float cy, float r, float angleDegrees);

// The whole image fitted into the rectangle, centred, aspect kept; nothing for a null image.
void drawImageFitted (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area);

juce::String stringOrEmpty (const char* text);

// --- signs drawn as paths -------------------------------------------------------------------------------

// The signs drawSign can draw: → ← ↔ ↑ ↓ ▾ and, for a font without them, · ‹ › ∞ ÷ °.
bool canDrawSign (juce::juce_wchar sign);

// Whether the font's typeface has its own glyph for the character (not its missing-glyph box).
bool typefaceHasGlyph (const juce::Font& font, juce::juce_wchar character);

// Whether drawTrackedText draws the character with drawSign in this font: a drawable sign the typeface lacks.
bool drawsAsSign (const juce::Font& font, juce::juce_wchar character);

// The advance a sign takes in a line of this font, extra kerning included.
float signAdvance (const juce::Font& font, juce::juce_wchar sign);

// Draws the sign in the graphics' current colour in the cell that starts at x with the given advance, sitting
// on the baseline, sized from the font's height.
void drawSign (juce::Graphics& g, juce::juce_wchar sign, float x, float baseline, float advance,
               const juce::Font& font);

} // namespace vxui
