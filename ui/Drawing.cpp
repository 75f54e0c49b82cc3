/*
 * Lays out and paints single lines of text, glows, arcs and fitted images, and draws small paths
 * for certain signs when the font's typeface has no glyph for them. drawTrackedText measures a
 * line character by character, asks drawsAsSign which characters need a path, reserves their cells
 * with signAdvance, then justifies the line, draws the glyphs and hands the reserved cells to
 * drawSign. The table in signBodyWidth decides which signs exist and how wide they are, so
 * measuring and drawing agree. State shared between calls is the optional drawnTextObserver and
 * the locked cache of glyph lookups in typefaceHasGlyph.
 */
#include "ui/Drawing.h"

#include <map>

namespace vxui
{

namespace
{
    // A code point no font maps (a Unicode noncharacter): what the typeface draws for it is its missing-glyph
    // shape, which a character it lacks draws too.
    constexpr juce::juce_wchar kNeverMapped = 0xffff;

    // For example, -90 (straight up) becomes 0 and 0 (right) becomes pi / 2.
    float degreesToJuceRadians (float degrees)
    {
        // JUCE measures arc angles from 12 o'clock; ours start at 3 o'clock.
        return (degrees + 90.0f) * juce::MathConstants<float>::pi / 180.0f;
    }

    // Fetches the shape and advance of one character as the typeface itself lays it out. On false,
    // outline and advance keep what the caller put in them.
    bool outlineOf (juce::Typeface& typeface, juce::juce_wchar c, juce::Path& outline, float& advance)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

        // The offsets hold the start of each glyph plus the end of the last, so one glyph needs
        // two entries and offsets[1] is its advance.
        if (glyphs.isEmpty() || offsets.size() < 2)
            return false;

        advance = offsets[1];
        typeface.getOutlineForGlyph (glyphs.getFirst(), outline);
        return true;
    }

    // Decides whether the typeface really has the character by comparing its outline and advance
    // with those drawn for kNeverMapped.
    bool lookUpGlyph (juce::Typeface& typeface, juce::juce_wchar c)
    {
        juce::Path glyph, missing;
        float glyphAdvance = 0.0f, missingAdvance = 0.0f;

        if (! outlineOf (typeface, c, glyph, glyphAdvance))
            return false;

        // An empty outline is right for a space, but for a visible character it means the typeface
        // draws nothing for it.
        if (glyph.isEmpty())
            return juce::CharacterFunctions::isWhitespace (c);

        // With no missing-glyph shape to compare against, a non-empty outline counts as a real
        // glyph.
        if (! outlineOf (typeface, kNeverMapped, missing, missingAdvance))
            return true;

        // Both shape and advance must match for the character to count as missing; a difference in
        // either is enough to accept it.
        return ! (glyph == missing && glyphAdvance == missingAdvance);
    }

    // Body widths of the signs in font heights (their side bearings come on top).
    float signBodyWidth (juce::juce_wchar sign)
    {
        // A width of 0 also means "not a sign": canDrawSign and drawSign both test for it. A new
        // sign needs a width here and a case in drawSign; with the width alone, its cell would be
        // reserved but left blank.
        switch (sign)
        {
            case 0x2192: case 0x2190: return 0.62f;   // → ←
            case 0x2194:              return 0.80f;   // ↔
            case 0x2191: case 0x2193: return 0.40f;   // ↑ ↓
            case 0x25be:              return 0.44f;   // ▾
            case 0x00b7:              return 0.12f;   // ·
            case 0x2039: case 0x203a: return 0.20f;   // ‹ ›
            case 0x221e:              return 0.66f;   // ∞
            case 0x00f7:              return 0.52f;   // ÷
            case 0x00b0:              return 0.26f;   // °
            default:                  return 0.0f;
        }
    }

    constexpr float kSideBearing = 0.08f;   // each side, in font heights
}

//==============================================================================
std::function<void (const juce::String&, juce::Rectangle<float>, juce::Rectangle<float>, juce::Colour, bool)>
    drawnTextObserver;

// Repeats the layout only to measure it; nothing is painted here, and without an observer the
// layout work is skipped.
void noteFittedText (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                     juce::Justification justification, int maximumLines, juce::Colour colour)
{
    if (drawnTextObserver == nullptr || text.isEmpty())
        return;
    juce::GlyphArrangement lines;
    lines.addFittedText (font, text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                         (float) area.getHeight(), justification, maximumLines, 1.0f);
    juce::Path ink;
    lines.createPath (ink);
    // Text that leaves no ink, such as spaces alone, is not reported.
    if (! ink.isEmpty())
        drawnTextObserver (text, lines.getBoundingBox (0, -1, true), ink.getBounds(), colour, true);
}

//==============================================================================
void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                      const juce::Font& font, juce::Colour colour, juce::Justification justification,
                      float spacing)
{
    if (! g.clipRegionIntersects (area.getSmallestIntegerContainer().expanded (4)))
        return;

    // Set before any drawing because drawSign takes the current colour of the graphics rather than
    // a colour argument.
    g.setColour (colour);
    // Kerning is a fraction of the font height: 4 units on an 11.5 font give about 0.348. A
    // spacing of 0 or less keeps the font's own kerning.
    const auto f = spacing > 0.0f ? font.withExtraKerningFactor (spacing / font.getHeight()) : font;
    g.setFont (f);

    if (text.isEmpty())
        return;

    // The line is laid out here rather than by Graphics::drawText, which would cull it against the clip
    // without the 4-unit margin and could not leave room for the signs drawn as paths.
    juce::Array<int> glyphNumbers;
    juce::Array<float> offsets;
    f.getGlyphPositions (text, glyphNumbers, offsets);

    juce::GlyphArrangement line;
    juce::Array<int> signGlyphs;
    auto chars = text.getCharPointer();
    float x = 0.0f;
    bool whole = true;

    // Glyph i is paired with the i-th character, and the loop stops when either runs out.
    for (int i = 0; i < glyphNumbers.size() && ! chars.isEmpty(); ++i)
    {
        const auto c = chars.getAndAdvance();
        const bool sign = drawsAsSign (f, c);
        // x is summed here instead of taken from offsets, since a sign's own advance can differ
        // from that of the missing glyph it replaces.
        const float advance = sign ? signAdvance (f, c) : offsets[i + 1] - offsets[i];

        // Same rule as JUCE's curtailed line: a glyph reaching past the width (1 unit of slack) ends the line.
        if (x + advance > area.getWidth() + 1.0f)
        {
            // Trailing spaces that do not fit lose nothing visible, so the line still counts as
            // whole; one dropped letter makes it false. chars already points past c, hence the
            // separate test of c.
            whole = juce::CharacterFunctions::isWhitespace (c) && juce::String (chars).trim().isEmpty();
            break;
        }

        // A glyph flagged as whitespace keeps its cell but is not painted, which stops the font's
        // missing-glyph box from showing beneath a sign.
        const bool blank = sign || c == 0xa0 || juce::CharacterFunctions::isWhitespace (c);
        line.addGlyph (juce::PositionedGlyph (f, c, glyphNumbers[i], x, 0.0f, advance, blank));

        // The index is kept rather than x, because justifyGlyphs moves the cells afterwards.
        if (sign)
            signGlyphs.add (line.getNumGlyphs() - 1);

        x += advance;
    }

    line.justifyGlyphs (0, line.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                        justification);
    line.draw (g);
    if (drawnTextObserver != nullptr && line.getNumGlyphs() > 0)
    {
        juce::Path ink;
        line.createPath (ink);
        drawnTextObserver (text, line.getBoundingBox (0, -1, true), ink.getBounds(), colour, whole);
    }

    // Uses f, the font with the extra kerning, as signAdvance did; drawSign subtracts that same
    // kerning when it centres the sign.
    for (const auto index : signGlyphs)
    {
        const auto& glyph = line.getGlyph (index);
        drawSign (g, glyph.getCharacter(), glyph.getLeft(), glyph.getBaselineY(),
                  glyph.getRight() - glyph.getLeft(), f);
    }
}

void drawGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width, float strength)
{
    // The widest stroke is width + 12 and reaches half of that beyond the path, so this margin
    // covers it.
    if (! g.clipRegionIntersects (path.getBounds().expanded (width + 14.0f).getSmallestIntegerContainer()))
        return;

    // Widest and faintest first, so the narrower strokes build up towards the middle. A width of 3
    // gives strokes of 15, 11 and 7.
    for (int n = 3; n >= 1; --n)
    {
        if (g.getClipBounds().isEmpty() || path.isEmpty())
            continue;

        // The limit keeps the conversion to 8 bits in range: strength 2 would give 1.08 at n = 1.
        const float alpha = juce::jlimit (0.0f, 1.0f, (float) (4 - n) * 0.18f * strength);
        g.setColour (colour.withAlpha ((juce::uint8) juce::roundToInt (alpha * 255.0f)));
        g.strokePath (path, juce::PathStrokeType (width + 4.0f * (float) n, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
    }
}

juce::Path makeArc (float cx, float cy, float r, float a0Degrees, float a1Degrees)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, r, r, 0.0f, degreesToJuceRadians (a0Degrees), degreesToJuceRadians (a1Degrees),
                       true);
    return arc;
}

// Needs no quarter-turn shift, as cosine and sine already start at 3 o'clock; with y pointing
// down, -90 gives (cx, cy - r).
juce::Point<float> pointOnCircle (float cx, float cy, float r, float angleDegrees)
{
    const float a = juce::degreesToRadians (angleDegrees);
    return { cx + r * std::cos (a), cy + r * std::sin (a) };
}

void drawImageFitted (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    if (! image.isValid())
        return;

    const juce::Graphics::ScopedSaveState keep (g);
    // Images are drawn with the current opacity, so a translucent colour set earlier would
    // otherwise fade this one. The saved state gives the caller its settings back.
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The placement scales small images up as well as large ones down.
    g.drawImageTransformed (image,
                            juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                .getTransformToFit (image.getBounds().toFloat(), area),
                            false);
}

juce::String stringOrEmpty (const char* text)
{
    return text == nullptr ? juce::String() : juce::String::fromUTF8 (text);
}

//==============================================================================
bool canDrawSign (juce::juce_wchar sign)
{
    return signBodyWidth (sign) > 0.0f;
}

bool typefaceHasGlyph (const juce::Font& font, juce::juce_wchar character)
{
    const auto typeface = font.getTypefacePtr();
    if (typeface == nullptr)
        return false;

    // Paint asks for the same few signs over and over; the answer depends only on the face.
    static juce::CriticalSection lock;
    // Entries are never removed; there is one for each face and character asked about.
    static std::map<std::pair<juce::String, juce::juce_wchar>, bool> known;

    // Height is left out of the key, so all sizes of a face share one answer. The newline keeps
    // name and style from running together.
    const auto key = std::make_pair (typeface->getName() + "\n" + typeface->getStyle(), character);
    const juce::ScopedLock hold (lock);

    if (const auto found = known.find (key); found != known.end())
        return found->second;

    const bool has = lookUpGlyph (*typeface, character);
    known.emplace (key, has);
    return has;
}

// The table test comes first, so ordinary letters never reach the lock or the cache.
bool drawsAsSign (const juce::Font& font, juce::juce_wchar character)
{
    return canDrawSign (character) && ! typefaceHasGlyph (font, character);
}

// For → at height 10 with no kerning and normal scale: (0.62 + 0.16) * 10 = 7.8.
float signAdvance (const juce::Font& font, juce::juce_wchar sign)
{
    const float em = font.getHeight();
    return (signBodyWidth (sign) + 2.0f * kSideBearing + font.getExtraKerningFactor()) * em
           * font.getHorizontalScale();
}

void drawSign (juce::Graphics& g, juce::juce_wchar sign, float x, float baseline, float advance,
               const juce::Font& font)
{
    const float em = font.getHeight();
    const float hs = font.getHorizontalScale();
    const float body = signBodyWidth (sign) * em * hs;
    if (body <= 0.0f)
        return;

    // Centred in its advance, less the extra kerning that trails every character.
    const float left = x + 0.5f * (advance - font.getExtraKerningFactor() * em * hs - body);
    const float right = left + body;
    const float cx = (left + right) * 0.5f;
    const float axis = baseline - 0.28f * em;   // the height of a minus sign
    const bool light = font.getTypefaceStyle().containsIgnoreCase ("light");
    const float stroke = (light ? 0.055f : 0.075f) * em;
    const float head = 0.2f * em;

    juce::Path strokes, fills;

    switch (sign)
    {
        case 0x2192:   // →
            strokes.startNewSubPath (left, axis);
            strokes.lineTo (right, axis);
            strokes.startNewSubPath (right - head, axis - head);
            strokes.lineTo (right, axis);
            strokes.lineTo (right - head, axis + head);
            break;

        case 0x2190:   // ←
            strokes.startNewSubPath (right, axis);
            strokes.lineTo (left, axis);
            strokes.startNewSubPath (left + head, axis - head);
            strokes.lineTo (left, axis);
            strokes.lineTo (left + head, axis + head);
            break;

        case 0x2194:   // ↔
            strokes.startNewSubPath (left, axis);
            strokes.lineTo (right, axis);
            strokes.startNewSubPath (right - head, axis - head);
            strokes.lineTo (right, axis);
            strokes.lineTo (right - head, axis + head);
            strokes.startNewSubPath (left + head, axis - head);
            strokes.lineTo (left, axis);
            strokes.lineTo (left + head, axis + head);
            break;

        case 0x2191:   // ↑
        case 0x2193:   // ↓
        {
            const float top = baseline - 0.62f * em;
            const float bottom = baseline;
            // The shaft is the same for both arrows; only the end that carries the head and the
            // direction it opens change. Since y grows downwards, the up arrow's head lies at tip
            // + head.
            const float tip = sign == 0x2191 ? top : bottom;
            const float back = sign == 0x2191 ? head : -head;
            strokes.startNewSubPath (cx, top);
            strokes.lineTo (cx, bottom);
            strokes.startNewSubPath (cx - head, tip + back);
            strokes.lineTo (cx, tip);
            strokes.lineTo (cx + head, tip + back);
            break;
        }

        case 0x25be:   // ▾
        {
            const float h = 0.26f * em;
            fills.addTriangle (left, axis - 0.5f * h, right, axis - 0.5f * h, cx, axis + 0.5f * h);
            break;
        }

        case 0x00b7:   // ·
            // The dot's size follows the stroke, not the body width, which here only sets the
            // cell.
            fills.addEllipse (cx - stroke, axis - stroke, 2.0f * stroke, 2.0f * stroke);
            break;

        case 0x2039:   // ‹
        case 0x203a:   // ›
        {
            const float h = 0.18f * em;
            const float tip = sign == 0x2039 ? left : right;
            const float back = sign == 0x2039 ? right : left;
            strokes.startNewSubPath (back, axis - h);
            strokes.lineTo (tip, axis);
            strokes.lineTo (back, axis + h);
            break;
        }

        case 0x221e:   // ∞
        {
            // Two ellipses, each half the body wide, touch at the centre.
            const float w = 0.5f * body, h = 0.28f * em;
            strokes.addEllipse (left, axis - 0.5f * h, w, h);
            strokes.addEllipse (left + w, axis - 0.5f * h, w, h);
            break;
        }

        case 0x00f7:   // ÷
        {
            const float dot = 0.9f * stroke, gap = 0.2f * em;
            strokes.startNewSubPath (left, axis);
            strokes.lineTo (right, axis);
            fills.addEllipse (cx - dot, axis - gap - dot, 2.0f * dot, 2.0f * dot);
            fills.addEllipse (cx - dot, axis + gap - dot, 2.0f * dot, 2.0f * dot);
            break;
        }

        case 0x00b0:   // °
        {
            // Half the stroke is taken off so that the ring's outer edge fills the body: at height
            // 100 in a regular style, r = 13 - 3.75 = 9.25, and 18.5 + 7.5 = 26.
            const float r = 0.5f * body - 0.5f * stroke;
            strokes.addEllipse (cx - r, baseline - 0.62f * em, 2.0f * r, 2.0f * r);
            break;
        }

        default:
            return;
    }

    if (! strokes.isEmpty())
        g.strokePath (strokes, juce::PathStrokeType (stroke, juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
    if (! fills.isEmpty())
        g.fillPath (fills);
}

} // namespace vxui
