// Themes, embedded resources, the shared assets and the drawing functions, checked as the canvas shows them:
// pixels drawn into small software images, no reference pictures.
#include "ui/Assets.h"
#include "ui/Drawing.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace
{

// Decodes the bytes as UTF-8, so an accented letter counts as one character. juce::String's plain
// const char* constructor is meant for ASCII, so a literal with \x escapes goes through here
// before it is compared or drawn.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// The last argument clears the image to transparent, so alpha found later was put there by the
// drawing under test. inkBounds relies on this.
juce::Image blankImage (int w, int h) { return juce::Image (juce::Image::ARGB, w, h, true); }

// Bounds of the pixels whose alpha exceeds the threshold; empty when there are none.
juce::Rectangle<int> inkBounds (const juce::Image& image, int alphaThreshold = 100)
{
    // The start values are inverted, so the first pixel that passes sets all four edges. If none
    // passes, right stays -1, which marks the empty result below.
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixels.getPixelColour (x, y).getAlpha() > alphaThreshold)
            {
                left = std::min (left, x); right = std::max (right, x);
                top = std::min (top, y); bottom = std::max (bottom, y);
            }

    // The edges are inclusive pixel positions, hence the + 1: ink in columns 0 to 39 gives a width
    // of 40. The result's getRight() and getBottom() are therefore one past the last inked pixel.
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
}

//==============================================================================
TEST (Themes, PaletteTableNamesAndLightFlag)
{
    // The names and the light flag as the theme menu lists them.
    const char* names[] = { "HIELO", "ATARDECER", "ORO NEGRO", "AURORA", "RUB\xc3\x8d", "TITANIO" };
    // Stops the test on a mismatch, because the loop below indexes the six local names with the
    // same counter.
    ASSERT_EQ (vxui::numThemes, 6);
    for (int i = 0; i < vxui::numThemes; ++i)
    {
        SCOPED_TRACE (i);
        // Compares addresses, not colours: themePalette must return a reference into the table,
        // never a copy.
        EXPECT_EQ (&vxui::themePalette (i), &vxui::themePalettes[(size_t) i]);
        EXPECT_EQ (utf8 (vxui::themeNames[(size_t) i]), utf8 (names[i]));
        EXPECT_EQ (vxui::themePalette (i).light, i == 5) << "TITANIO is the one light theme";
    }
    // The literal holds five bytes, three for RUB and two for the accented letter. A length of 4
    // shows that the table entry is proper UTF-8 and not a single-byte encoding.
    EXPECT_EQ (utf8 (vxui::themeNames[4]).length(), 4) << "RUBÍ is four characters, the last one accented";
    EXPECT_EQ (vxui::defaultTheme, 2);

    // The default theme's colours, which the page tests measure their pixels against, pinned exactly.
    const juce::uint32 oroNegro[] = { 0xff2c2b32, 0xff201f25, 0xff17161b, 0xffc98a1b,
                                      0xffffc857, 0xfffff3cf, 0xffffc857, 0xffc870f8 };
    // Colours 4 and 6 are equal in this palette, so the colours within one theme need not all
    // differ.
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ (vxui::themePalette (2).colour (n).getARGB(), oroNegro[n]) << "colour " << n;
}

TEST (Themes, EveryPaletteHasThePropertiesThePagesDrawWith)
{
    for (int i = 0; i < vxui::numThemes; ++i)
    {
        SCOPED_TRACE (i);
        const auto& palette = vxui::themePalette (i);
        for (int n = 0; n < 8; ++n)
            EXPECT_TRUE (palette.colour (n).isOpaque()) << "colour " << n;

        // Colours 0 to 2 are the panels' gradient, from light to dark; dark themes sit low, the light one high.
        const float b0 = palette.colour (0).getBrightness(), b1 = palette.colour (1).getBrightness(),
                    b2 = palette.colour (2).getBrightness();
        EXPECT_GT (b0, b1);
        EXPECT_GT (b1, b2);
        // Only the darkest panel colour is compared with a limit. With the order checked above, a
        // light theme then has all three over 0.5, while in a dark theme the upper two may exceed
        // 0.35.
        if (palette.light)
            EXPECT_GT (b2, 0.5f);
        else
            EXPECT_LT (b2, 0.35f);

        // Colours 3 to 7 are the accents drawn over those panels: each stands off the middle panel colour.
        for (int n = 3; n < 8; ++n)
        {
            const auto a = palette.colour (n), panel = palette.colour (1);
            // Sum of the absolute differences of the three channels, from 0 to 765. For the
            // default theme, accent 3 (c98a1b) against the panel (201f25) gives 169 + 107 + 10 =
            // 286, well over the limit of 120.
            const int distance = std::abs (a.getRed() - panel.getRed()) + std::abs (a.getGreen() - panel.getGreen())
                               + std::abs (a.getBlue() - panel.getBlue());
            EXPECT_GT (distance, 120) << "accent " << n << " too close to the panel";
        }

        // No two themes are the same palette.
        for (int j = 0; j < i; ++j)
        {
            bool same = true;
            // The flag survives only if all eight colours match, so two themes may share some
            // colours, but not the whole set.
            for (int n = 0; n < 8; ++n)
                same = same && palette.colour (n) == vxui::themePalette (j).colour (n);
            EXPECT_FALSE (same) << "themes " << j << " and " << i;
        }
    }
}

TEST (Themes, OutOfRangeIndexesAreClampedWithTheirTextColours)
{
    // Index is what the caller passes, expected is the table entry it must land on. The three text
    // colours follow that entry's light or dark kind: entries 0, 2 and 4 take the pale set, entry
    // 5 the dark one.
    struct Case { int index; int expected; juce::uint32 primary, secondary, caption; };
    const Case cases[] = {
        { -1,        0, 0xffefeaff, 0xffb3adcb, 0xffd9d5ea },
        { -1000,     0, 0xffefeaff, 0xffb3adcb, 0xffd9d5ea },
        { 2,         2, 0xffefeaff, 0xffb3adcb, 0xffd9d5ea },
        { 4,         4, 0xffefeaff, 0xffb3adcb, 0xffd9d5ea },
        { 5,         5, 0xff16151c, 0xff4b4a58, 0xff22212b },
        { 9,         5, 0xff16151c, 0xff4b4a58, 0xff22212b },
        { 1 << 30,   5, 0xff16151c, 0xff4b4a58, 0xff22212b },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        const auto& palette = vxui::themePalette (c.index);
        // An address again: index 9 must give the very entry 5, not a palette that merely looks
        // like it.
        EXPECT_EQ (&palette, &vxui::themePalettes[(size_t) c.expected]);
        EXPECT_EQ (vxui::primaryTextColour (palette).getARGB(), c.primary);
        EXPECT_EQ (vxui::secondaryTextColour (palette).getARGB(), c.secondary);
        EXPECT_EQ (vxui::captionTextColour (palette).getARGB(), c.caption);
    }

    // The colour index is clamped as well, independently of the theme index: -3 becomes 0 and 12
    // becomes 7.
    EXPECT_EQ (vxui::themePalette (9).colour (-3), vxui::themePalette (5).colour (0));
    EXPECT_EQ (vxui::themePalette (9).colour (12), vxui::themePalette (5).colour (7));
}

//==============================================================================
TEST (EmbeddedResources, NamesOutsideTheTableGiveNothing)
{
    // "qvBzel_png" has the same 31 h + byte hash as "quazel_png" ('u' + 1, 'a' - 31).
    const char* names[] = { nullptr, "", "JuraLight", "juralight_ttf", "JuraLight_ttf ", "quazel.png",
                            "qvBzel_png", "BinaryData" };

    // The near misses differ by a dropped suffix, letter case, a trailing space or a dot for the
    // underscore, so only an exact match may succeed. For the hash twin, 31 * 117 + 97 and 31 *
    // 118 + 66 are both 3724, so a lookup that stops at the hash would return the logo.
    for (const char* name : names)
    {
        // The null name is one of the cases, so the trace needs a text to show in its place.
        SCOPED_TRACE (name == nullptr ? "(null)" : name);
        const auto resource = vxui::getEmbeddedResource (name);
        EXPECT_EQ (resource.data, nullptr);
        EXPECT_EQ (resource.size, 0);
        // An unknown name is an ordinary result for the decoding functions too: one gives an
        // invalid image, the other a null typeface.
        EXPECT_FALSE (vxui::imageFromResource (name).isValid());
        EXPECT_EQ (vxui::typefaceFromResource (name), nullptr);
    }
}

TEST (EmbeddedResources, EveryResourceIsPresentAndDecodes)
{
    struct Font { const char* name; const char* family; const char* style; };
    const Font fonts[] = {
        { "JuraLight_ttf", "Jura", "Light" },
        { "JuraMedium_ttf", "Jura", "Medium" },
        { "GeistMonoRegular_ttf", "Geist Mono", "Regular" },
        { "PoppinsMedium_ttf", "Poppins", "Medium" },
    };

    for (const auto& f : fonts)
    {
        SCOPED_TRACE (f.name);
        const auto resource = vxui::getEmbeddedResource (f.name);
        // Fatal, since nothing further can be learned about a font whose bytes are absent.
        ASSERT_NE (resource.data, nullptr);
        // A lower bound rather than an exact size, so it notices an empty or badly truncated file
        // without pinning the font's build.
        EXPECT_GT (resource.size, 10000);

        const auto typeface = vxui::typefaceFromResource (f.name);
        // Must be fatal: the next two lines dereference the pointer.
        ASSERT_NE (typeface, nullptr);
        // Family and style come from the font data itself, so two resources stored under each
        // other's names would fail here although both decode.
        EXPECT_EQ (typeface->getName(), f.family);
        EXPECT_EQ (typeface->getStyle(), f.style);

        // A font is not a picture.
        EXPECT_FALSE (vxui::imageFromResource (f.name).isValid());
    }

    // The logos keep the shapes of the boxes the header fits them into.
    struct Logo { const char* name; float aspect; };
    // The ratios are width over height, about 2.42 and 2.57.
    const Logo logos[] = { { "quazel_png", 160.0f / 66.0f }, { "kovix_png", 144.0f / 56.0f } };

    for (const auto& l : logos)
    {
        SCOPED_TRACE (l.name);
        EXPECT_GT (vxui::getEmbeddedResource (l.name).size, 4);
        const auto image = vxui::imageFromResource (l.name);
        // Fatal because the ratio below divides by the height, which is 0 for an invalid image.
        ASSERT_TRUE (image.isValid());
        // The tolerance is 5 % of the ratio itself: 2.42 may vary by about 0.12, which leaves room
        // for images whose sides are rounded to whole pixels.
        EXPECT_NEAR ((float) image.getWidth() / (float) image.getHeight(), l.aspect, 0.05f * l.aspect);
        EXPECT_TRUE (inkBounds (image).getWidth() > image.getWidth() / 2) << "the mark is not blank";
        EXPECT_EQ (vxui::typefaceFromResource (l.name), nullptr) << "a picture is not a font";
    }
}

TEST (Assets, LoadsAllSixAndScalesEachFace)
{
    // Built directly instead of through shared(), so this set belongs to the test alone and goes
    // away with it.
    const vxui::Assets assets;
    ASSERT_NE (assets.lightTypeface, nullptr);
    ASSERT_NE (assets.mediumTypeface, nullptr);
    ASSERT_NE (assets.monoTypeface, nullptr);
    ASSERT_NE (assets.displayTypeface, nullptr);
    EXPECT_TRUE (assets.makerLogo.isValid());
    EXPECT_TRUE (assets.companyLogo.isValid());

    // Each row pairs a font with the typeface it must use and its resulting JUCE height. The
    // requested size is multiplied by 1.16 for light and medium (36 gives 41.76) and by 1.2 for
    // mono and display (15 gives 18).
    struct Case { juce::Font font; juce::Typeface* typeface; float height; };
    const Case cases[] = {
        { assets.lightFont (36.0f), assets.lightTypeface.get(), 41.76f },
        { assets.mediumFont (10.0f), assets.mediumTypeface.get(), 11.6f },
        { assets.monoFont (10.0f), assets.monoTypeface.get(), 12.0f },
        { assets.displayFont (15.0f), assets.displayTypeface.get(), 18.0f },
    };

    for (const auto& c : cases)
    {
        // Pointer identity proves that the font draws with the embedded typeface and was not
        // matched by name to one installed on the system.
        EXPECT_EQ (c.font.getTypefacePtr().get(), c.typeface);
        EXPECT_NEAR (c.font.getHeight(), c.height, 1.0e-4f);
    }

    // Without a typeface the font falls back to the default sans serif, and the size is taken as
    // the height with no factor applied.
    const auto fallback = vxui::makeFont (nullptr, 13.0f);
    EXPECT_FLOAT_EQ (fallback.getHeight(), 13.0f);
    EXPECT_EQ (fallback.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

TEST (Assets, OneSetIsSharedWhileAnyHolderLivesAndFreedAfterTheLast)
{
    // The counting below works only if nothing else in the process holds the shared set at this
    // moment; another holder would keep it alive past the last reset.
    auto first = vxui::Assets::shared();
    auto second = vxui::Assets::shared();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first.get(), second.get());
    EXPECT_EQ (first->mediumTypeface.get(), second->mediumTypeface.get());

    // A weak pointer watches the set without counting as a holder, so it does not disturb the
    // lifetime being tested.
    std::weak_ptr<vxui::Assets> watch = first;

    first.reset();
    EXPECT_FALSE (watch.expired()) << "the second holder keeps the set alive";

    second.reset();
    EXPECT_TRUE (watch.expired()) << "the last holder frees the set";

    // Only the contents are checked, not that the address is new, since the allocator may hand out
    // the freed memory again.
    auto third = vxui::Assets::shared();
    ASSERT_NE (third, nullptr);
    EXPECT_NE (third->lightTypeface, nullptr) << "the next holder loads a new set";
    EXPECT_TRUE (third->companyLogo.isValid());
}

//==============================================================================
TEST (Drawing, GlowStrokesThreeWidthsAtTheirAlphas)
{
    // A horizontal line at y = 20 with w = 4: strokes 16, 12 and 8 wide, so rows 12..13 lie under the widest
    // stroke only, rows 14..15 under the two wider ones and rows 16..23 under all three. The image starts
    // black, so a pixel's red channel is the white that the strokes laid over it.
    auto probe = [] (float strength, int row)
    {
        auto image = juce::Image (juce::Image::RGB, 64, 40, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        juce::Path line;
        line.startNewSubPath (8.0f, 20.0f);
        line.lineTo (56.0f, 20.0f);
        // The colour goes in with alpha 0.1, yet at strength 1 the strokes are expected at 0.18,
        // 0.36 and 0.54. An implementation that used the colour's alpha unchanged would fail.
        vxui::drawGlow (g, line, juce::Colours::white.withAlpha (0.1f), 4.0f, strength);
        return (int) image.getPixelAt (32, row).getRed();
    };

    // White laid over a grey level with the given alpha. From black the widest stroke gives 46;
    // the second gives 92 + 46 * 0.64, about 121; the third gives 138 + 121 * 0.46, about 194.
    const auto over = [] (double below, double alpha) { return alpha * 255.0 + below * (1.0 - alpha); };
    const double one = 46.0, two = over (one, 92.0 / 255.0), three = over (two, 138.0 / 255.0);

    // The widest stroke reaches 8 units up from y = 20, to y = 12, so row 11 is the first one that
    // must stay black.
    EXPECT_EQ (probe (1.0f, 11), 0) << "outside the widest stroke";
    EXPECT_NEAR (probe (1.0f, 12), one, 1.0);
    EXPECT_NEAR (probe (1.0f, 14), two, 2.0);
    EXPECT_NEAR (probe (1.0f, 18), three, 2.0);

    // Strength 2: 0.36, 0.72 and 1.08 limited to 1, so the narrowest stroke is opaque.
    EXPECT_NEAR (probe (2.0f, 12), 92.0, 1.0);
    // Exact, unlike the others: an opaque stroke replaces what lies below it, so no rounding from
    // the wider strokes remains.
    EXPECT_EQ (probe (2.0f, 18), 255);
}

TEST (Drawing, GlowOutsideTheClipDrawsNothing)
{
    auto image = blankImage (200, 40);
    juce::Graphics g (image);
    // The clip ends at x = 60. The line starts at 100, and half of the widest stroke is 8, so even
    // an extended line end would stop at 92.
    g.reduceClipRegion (0, 0, 60, 40);
    juce::Path line;
    line.startNewSubPath (100.0f, 20.0f);
    line.lineTo (180.0f, 20.0f);
    vxui::drawGlow (g, line, juce::Colours::white, 4.0f, 1.0f);
    // Threshold 0 counts the faintest trace of colour as ink.
    EXPECT_TRUE (inkBounds (image, 0).isEmpty());
}

TEST (Drawing, TrackedTextDrawsWithinFourUnitsOfTheClip)
{
    // Tall glyphs in a flat rectangle below the clip: the cap tops reach up into the clip only when the text
    // is drawn at all. 3 units away it is; 5 units away it is skipped.
    const vxui::Assets assets;
    // Large enough for the capitals to stand well above a rectangle only 6 units high, in which
    // they are centred.
    const auto font = assets.mediumFont (40.0f);

    // A gap of 3 puts the rectangle at y = 43 to 49 and a gap of 5 at 45 to 51. Both lie wholly
    // below the clip edge at 40, so the outcome depends on the margin that drawTrackedText allows
    // around the clip.
    auto inkAboveClipEdge = [&] (float gap)
    {
        auto image = blankImage (120, 100);
        juce::Graphics g (image);
        g.reduceClipRegion (0, 0, 120, 40);
        vxui::drawTrackedText (g, "HH", { 4.0f, 40.0f + gap, 110.0f, 6.0f }, font, juce::Colours::white,
                               juce::Justification::centred, 0.0f);
        return ! inkBounds (image, 0).isEmpty();
    };

    EXPECT_TRUE (inkAboveClipEdge (3.0f));
    EXPECT_FALSE (inkAboveClipEdge (5.0f));
}

TEST (Drawing, TrackedTextSpacingColourAndCurtailing)
{
    const vxui::Assets assets;
    const auto font = assets.mediumFont (16.0f);

    // Draws in a rectangle that starts at x = 10, which the expected edges below build on. The
    // image is wider than any rectangle used here, so text that overran its width would show up
    // instead of being cut by the image.
    auto draw = [&] (const juce::String& text, float width, float spacing, juce::Justification j)
    {
        auto image = blankImage (400, 40);
        juce::Graphics g (image);
        vxui::drawTrackedText (g, text, { 10.0f, 5.0f, width, 30.0f }, font, juce::Colour (0xffc870f8), j, spacing);
        return image;
    };

    const auto plain = draw ("VELQORA", 380.0f, 0.0f, juce::Justification::centredLeft);
    const auto tracked = draw ("VELQORA", 380.0f, 14.0f, juce::Justification::centredLeft);
    const auto plainInk = inkBounds (plain), trackedInk = inkBounds (tracked);

    // Spacing 0 draws the font unchanged: the ink spans what JUCE measures for the string.
    EXPECT_NEAR ((float) plainInk.getWidth(), font.getStringWidthFloat ("VELQORA"), 4.0f);
    // Seven letters with 14 units after each: six more gaps of 14 inside the ink.
    EXPECT_NEAR ((float) (trackedInk.getWidth() - plainInk.getWidth()), 6.0f * 14.0f, 3.0f);
    EXPECT_EQ (plainInk.getX(), trackedInk.getX()) << "centred left keeps the start";

    // Looks along the middle row for one fully covered pixel. Antialiased edge pixels have lower
    // alpha and may carry rounded colour values, so they are no use for an exact comparison.
    bool foundOpaque = false;
    for (int x = plainInk.getX(); x < plainInk.getRight() && ! foundOpaque; ++x)
    {
        const auto c = plain.getPixelAt (x, plainInk.getCentreY());
        if (c.getAlpha() == 255)
        {
            foundOpaque = true;
            EXPECT_EQ (c.getARGB(), 0xffc870f8u);
        }
    }
    // Without this the colour check could be skipped unnoticed when no opaque pixel turns up.
    EXPECT_TRUE (foundOpaque);

    // Glyphs that do not fit the width are left out, no ellipsis.
    const auto curtailed = inkBounds (draw ("WWWWWWWWWWWW", 60.0f, 0.0f, juce::Justification::centredLeft));
    // The rectangle ends at 10 + 60 = 70; the 2 pixels allow for antialiasing and glyph overhang.
    // The minimum width on the next line makes sure that some letters remain, since blank output
    // would meet this limit too.
    EXPECT_LE (curtailed.getRight(), 10 + 60 + 2);
    EXPECT_GT (curtailed.getWidth(), 30);

    // Centred right ends at the rectangle's right edge.
    const auto right = inkBounds (draw ("ONDA", 200.0f, 0.0f, juce::Justification::centredRight));
    // The rectangle runs from 10 to 210, and the tolerance covers the blank space that the last
    // letter carries on its right side.
    EXPECT_NEAR (right.getRight(), 210, 3);
}

TEST (Drawing, ArcsAndPointsUseDegreesFromThreeOClockClockwise)
{
    const float cx = 100.0f, cy = 80.0f, r = 40.0f;
    // From -225 to 45 degrees is a sweep of 270, clockwise on screen because y grows downwards.
    const auto arc = vxui::makeArc (cx, cy, r, -225.0f, 45.0f);

    juce::Path::Iterator it (arc);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.elementType, juce::Path::Iterator::startNewSubPath);
    const juce::Point<float> start (it.x1, it.y1);
    juce::Point<float> end = start;
    // Keeps the end point of the last element seen. It sits in a different coordinate pair for
    // each element type, as the earlier pairs of a curve are control points. This way the test
    // does not depend on whether the arc is built from lines or curves.
    while (it.next())
        if (it.elementType == juce::Path::Iterator::lineTo) end = { it.x1, it.y1 };
        else if (it.elementType == juce::Path::Iterator::quadraticTo) end = { it.x2, it.y2 };
        else if (it.elementType == juce::Path::Iterator::cubicTo) end = { it.x3, it.y3 };

    // At 45 degrees both offsets from the centre are r / sqrt (2), here 28.28, so the arc starts
    // at (71.72, 108.28) and ends at (128.28, 108.28).
    const float d = r / std::sqrt (2.0f);
    EXPECT_NEAR (start.x, cx - d, 0.05f);  EXPECT_NEAR (start.y, cy + d, 0.05f);   // lower left
    EXPECT_NEAR (end.x, cx + d, 0.05f);    EXPECT_NEAR (end.y, cy + d, 0.05f);     // lower right

    // The two ends alone do not tell which way the arc went. Over the top, y spans 40 to 108.28;
    // the short way through the bottom would span 108.28 to 120.
    const auto bounds = arc.getBounds();
    EXPECT_NEAR (bounds.getY(), cy - r, 0.05f) << "passes through the top";
    EXPECT_NEAR (bounds.getX(), cx - r, 0.05f);
    EXPECT_NEAR (bounds.getRight(), cx + r, 0.05f);
    EXPECT_NEAR (bounds.getBottom(), cy + d, 0.05f) << "leaves the bottom open";

    struct Case { float angle, x, y; };
    // The quarter turns fix the direction: -90 is the top and 90 the bottom. -225 and 45 are the
    // ends of the arc above, so both functions must share one angle convention.
    const Case points[] = { { 0.0f, 140.0f, 80.0f }, { -90.0f, 100.0f, 40.0f }, { 90.0f, 100.0f, 120.0f },
                            { 180.0f, 60.0f, 80.0f }, { -225.0f, cx - d, cy + d }, { 45.0f, cx + d, cy + d } };
    for (const auto& p : points)
    {
        const auto q = vxui::pointOnCircle (cx, cy, r, p.angle);
        EXPECT_NEAR (q.x, p.x, 1.0e-3f) << p.angle;
        EXPECT_NEAR (q.y, p.y, 1.0e-3f) << p.angle;
    }
}

TEST (Drawing, FittedImagesKeepTheirAspectCentred)
{
    auto picture = juce::Image (juce::Image::ARGB, 20, 10, true);
    picture.clear (picture.getBounds(), juce::Colours::red);

    auto canvas = blankImage (40, 40);
    {
        juce::Graphics g (canvas);
        // JUCE draws images with the opacity of the current colour. Leaving half-transparent green
        // set shows whether drawImageFitted resets it, as the full alpha expected below requires.
        g.setColour (juce::Colours::green.withAlpha (0.5f));
        vxui::drawImageFitted (g, picture, { 0.0f, 0.0f, 40.0f, 40.0f });
        // An invalid image must leave the canvas as it is, so the expectations below hold for both
        // calls together.
        vxui::drawImageFitted (g, juce::Image(), { 0.0f, 0.0f, 40.0f, 40.0f });
    }

    // The 20 x 10 picture is doubled to 40 x 20, the largest size that fits, which leaves 20 rows
    // to share: 10 above and 10 below.
    EXPECT_EQ (inkBounds (canvas, 128), juce::Rectangle<int> (0, 10, 40, 20));
    EXPECT_EQ (canvas.getPixelAt (20, 20).getARGB(), 0xffff0000u) << "drawn at full opacity";

    EXPECT_TRUE (vxui::stringOrEmpty (nullptr).isEmpty());
    EXPECT_EQ (vxui::stringOrEmpty ("ORO NEGRO"), "ORO NEGRO");
    // The bytes must be read as UTF-8 here too; taken one by one they would make five characters.
    EXPECT_EQ (vxui::stringOrEmpty ("RUB\xc3\x8d"), utf8 ("RUB\xc3\x8d"));
}

//==============================================================================
// Which typeface draws which text on the pages; every character of them must come out right.
struct PageTexts
{
    // Key that fontOfFace turns into a font.
    const char* face;
    std::vector<const char*> texts;   // UTF-8
};

const std::vector<PageTexts>& pageTexts()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // Some literals are split, as in "\xc3\xb7" "4", because a hex escape takes in every hex digit
    // that follows and would swallow the 4. Keep such splits when adding texts.
    static const std::vector<PageTexts> table {
        { "light", { "VELQORA", "ONDA", "GRANO", "CUERPO", "+",
                     "\xc3\xa1\xc3\xa9\xc3\xad\xc3\xb3\xc3\xba\xc3\xbc\xc3\xb1\xc3\x81\xc3\x89\xc3\x8d\xc3\x93\xc3\x9a\xc3\x9c\xc3\x91" } },
        { "medium", { "PRESET \xc2\xb7 LEAD", "\xe2\x80\xb9  ONDA \xc2\xb7 VIDRIO  \xe2\x80\xba", "\xe2\x80\xb9", "\xe2\x80\xba",
                      "\xe2\x86\x92 FILTRO", "SERIE \xe2\x86\x94 PARAL.", "FUERZA \xe2\x86\x92 VOLUMEN",
                      "fuerza \xe2\x86\x92 nivel", "\xe2\x86\x92 corte filtro 1",
                      "Fuerza suave \xe2\x86\x90 \xe2\x86\x92 fuerte", "\xe2\x96\xbe", "D#\xe2\x86\x91", "ARP\xe2\x86\x93",
                      "\xc3\xb7" "4", "\xc2\xbfsuena o no?", "\xc2\xa1", "SINTETIZADOR DE FUSI\xc3\x93N",
                      "DURACI\xc3\x93N", "PATR\xc3\x93N AL AZAR", "ARRASTRA UN AUDIO AQU\xc3\x8d", "Despu\xc3\xa9s de A",
                      "Pasa por aqu\xc3\xad primero", "A \xc3\x97 B", "A \xe2\x88\x92 B", "M\xc3\x8dN", "M\xc3\x81X",
                      "\xc3\xa1\xc3\xa9\xc3\xad\xc3\xb3\xc3\xba\xc3\xbc\xc3\xb1\xc3\x81\xc3\x89\xc3\x8d\xc3\x93\xc3\x9a\xc3\x9c\xc3\x91" } },
        { "mono", { "-\xe2\x88\x9e", "90\xc2\xb0", "+6.0 dB", "3 / 8", "POLI 8", "-1", "LIMITANDO -3.2 dB", "0123456789",
                    "A \xc3\x97 B", "A \xe2\x88\x92 B" } },
        { "display", { "\xe2\x80\xb9", "\xe2\x80\xba", "\xc3\xb7" "4", "Ne\xc3\xb3n de Medianoche", "1.2k",
                       "Lead insignia: onda + cuerpo \xc2\xb7 glide suave",
                       "\xc3\xa1\xc3\xa9\xc3\xad\xc3\xb3\xc3\xba\xc3\xbc\xc3\xb1\xc3\x81\xc3\x89\xc3\x8d\xc3\x93\xc3\x9a\xc3\x9c\xc3\x91" } },
    };
    return table;
}

juce::Font fontOfFace (const vxui::Assets& assets, const juce::String& face, float size)
{
    if (face == "light")  return assets.lightFont (size);
    if (face == "medium") return assets.mediumFont (size);
    if (face == "mono")   return assets.monoFont (size);
    // Any other name ends up here as well, so a mistyped face in a table would silently test the
    // display font.
    return assets.displayFont (size);
}

TEST (GlyphCoverage, EveryCharacterThePagesDrawHasAGlyphOrADrawnSign)
{
    const vxui::Assets assets;

    for (const auto& row : pageTexts())
    {
        const auto font = fontOfFace (assets, row.face, 12.0f);

        // Walks over decoded characters rather than bytes, so a three-byte arrow is looked up as
        // one code point.
        for (const char* text : row.texts)
            for (const auto c : utf8 (text))
            {
                SCOPED_TRACE (juce::String (row.face) + " U+" + juce::String::toHexString ((int) c));
                // Either way will do here; which of the two applies to which face is pinned by the
                // next test.
                EXPECT_TRUE (vxui::typefaceHasGlyph (font, c) || vxui::drawsAsSign (font, c));
            }
    }
}

TEST (GlyphCoverage, SignsAreDrawnAsPathsExactlyWhereTheTypefaceLacksThem)
{
    const vxui::Assets assets;
    // These 14 signs are tried on every face. The arrows and the triangle below are the subset
    // that some face lacks; the remaining eight must come from the typeface everywhere.
    const juce::String signs = utf8 ("\xc2\xb7\xe2\x80\xb9\xe2\x80\xba\xe2\x86\x92\xe2\x86\x90\xe2\x86\x94\xe2\x86\x91"
                                     "\xe2\x86\x93\xe2\x96\xbe\xe2\x88\x9e\xc3\xb7\xc2\xb0\xc2\xbf\xc2\xa1");
    const juce::String arrowsAndTriangle = utf8 ("\xe2\x86\x92\xe2\x86\x90\xe2\x86\x94\xe2\x86\x91\xe2\x86\x93\xe2\x96\xbe");
    const juce::String triangle = utf8 ("\xe2\x96\xbe");

    // The gaps of these four faces (as fc-query lists their character maps).
    struct Case { const char* face; juce::String drawnAsSigns; };
    const Case cases[] = { { "light", arrowsAndTriangle }, { "medium", arrowsAndTriangle },
                           { "display", arrowsAndTriangle }, { "mono", triangle } };

    for (const auto& c : cases)
    {
        const auto font = fontOfFace (assets, c.face, 12.0f);
        for (const auto sign : signs)
        {
            SCOPED_TRACE (juce::String (c.face) + " U+" + juce::String::toHexString ((int) sign));
            const bool expectedSign = c.drawnAsSigns.containsChar (sign);
            // The two answers must be opposites for each sign. Both true would replace a glyph the
            // face has, both false would leave the sign with nothing to draw it.
            EXPECT_EQ (vxui::drawsAsSign (font, sign), expectedSign);
            EXPECT_EQ (vxui::typefaceHasGlyph (font, sign), ! expectedSign);
        }

        EXPECT_TRUE (vxui::typefaceHasGlyph (font, 'A'));
        EXPECT_TRUE (vxui::typefaceHasGlyph (font, ' '));
        // Lacking a glyph is not enough to be drawn as a sign, and the next line checks that an
        // ordinary letter never is.
        EXPECT_FALSE (vxui::typefaceHasGlyph (font, 0x4e00)) << "no CJK in these faces";
        EXPECT_FALSE (vxui::drawsAsSign (font, 'A'));
    }
}

TEST (GlyphCoverage, DrawnSignsAppearInTheTextColourWithTheirShape)
{
    const vxui::Assets assets;
    const auto font = assets.mediumFont (40.0f);

    auto inkOf = [&] (const char* text)
    {
        auto image = blankImage (240, 80);
        juce::Graphics g (image);
        vxui::drawTrackedText (g, utf8 (text), { 10.0f, 10.0f, 220.0f, 60.0f }, font, juce::Colour (0xff22d3ee),
                               juce::Justification::centredLeft, 0.0f);
        // juce::Image is a reference-counted handle, so the pair shares the pixels and they
        // outlive this function's local image.
        return std::make_pair (image, inkBounds (image));
    };

    struct Case { const char* text; bool wide; };
    const Case cases[] = { { "\xe2\x86\x92", true }, { "\xe2\x86\x90", true }, { "\xe2\x86\x94", true },
                           { "\xe2\x86\x91", false }, { "\xe2\x86\x93", false }, { "\xe2\x96\xbe", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto [image, ink] = inkOf (c.text);
        ASSERT_FALSE (ink.isEmpty());
        if (c.wide)
            EXPECT_GT (ink.getWidth(), ink.getHeight());
        else
            EXPECT_GT (ink.getHeight(), ink.getWidth() + ink.getWidth() / 4);

        // One pixel of exactly the text colour is enough, since the edges of the shape are
        // blended.
        bool textColour = false;
        for (int x = ink.getX(); x < ink.getRight(); ++x)
            for (int y = ink.getY(); y < ink.getBottom(); ++y)
                textColour = textColour || image.getPixelAt (x, y).getARGB() == 0xff22d3eeu;
        EXPECT_TRUE (textColour);
    }

    // Up and down arrows point their own way: the head is the wider end.
    auto headAtTop = [&] (const char* text)
    {
        const auto [image, ink] = inkOf (text);
        // The init-captures give the lambda its own names for the two parts, because C++17 does
        // not let a lambda capture structured bindings directly.
        auto rowWidth = [&image = image, &ink = ink] (int y)
        {
            int n = 0;
            for (int x = ink.getX(); x < ink.getRight(); ++x)
                n += image.getPixelAt (x, y).getAlpha() > 100 ? 1 : 0;
            return n;
        };
        // Samples one eighth in from each end, because the very tip of an arrowhead is narrow. For
        // ink in rows 20 to 51 that means rows 24 and 47, one across the head and the other across
        // the shaft.
        return rowWidth (ink.getY() + ink.getHeight() / 8) > rowWidth (ink.getBottom() - 1 - ink.getHeight() / 8);
    };
    EXPECT_TRUE (headAtTop ("\xe2\x86\x91"));
    EXPECT_FALSE (headAtTop ("\xe2\x86\x93"));

    // In a line the sign takes its own room: text after it starts further right than without it.
    const auto withArrow = inkOf ("A \xe2\x86\x92 B").second;
    const auto withoutArrow = inkOf ("A B").second;
    // The font's height is 40 * 1.16 = 46.4, so the line with the arrow must be more than 18
    // pixels wider.
    EXPECT_GT (withArrow.getWidth(), withoutArrow.getWidth() + (int) (0.4f * font.getHeight()));
}

} // namespace
