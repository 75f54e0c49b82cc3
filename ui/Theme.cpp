#include "ui/Theme.h"

#include <cmath>

namespace vxui
{

// Rows pair with themeNames by position, so reorder both together; values are 0xAARRGGBB.
const std::array<ThemePalette, numThemes> themePalettes { {
    { { 0xff5c6a80, 0xff465265, 0xff353f50, 0xff1fa8ff, 0xff7fe3ff, 0xffffffff, 0xff4fd0ff, 0xffc870f8 }, false },
    { { 0xff57505c, 0xff433d48, 0xff322d37, 0xffff2d95, 0xffff7a59, 0xffffd08a, 0xffff5fa8, 0xffc870f8 }, false },
    { { 0xff2c2b32, 0xff201f25, 0xff17161b, 0xffc98a1b, 0xffffc857, 0xfffff3cf, 0xffffc857, 0xffc870f8 }, false },
    { { 0xff3a4266, 0xff2b3250, 0xff1f2540, 0xff22d3ee, 0xffb06cff, 0xffff7ad9, 0xff8f8bff, 0xffff7ad9 }, false },
    { { 0xff5a4654, 0xff463641, 0xff352832, 0xffe11d48, 0xffff6b9d, 0xffffd1e1, 0xffff4d7d, 0xffc870f8 }, false },
    { { 0xffc9ccd8, 0xffaeb2c2, 0xff8f93a6, 0xff7d14d8, 0xffc870f8, 0xff5ee0ff, 0xffc870f8, 0xff22d3ee }, true },
} };

// The accented letter is written as its two UTF-8 bytes, independent of source encoding.
const std::array<const char*, numThemes> themeNames {
    "HIELO", "ATARDECER", "ORO NEGRO", "AURORA", "RUB\xc3\x8d", "TITANIO"
};

juce::Colour ThemePalette::colour (int n) const
{
    // Clamping precedes the unsigned cast: -1 becomes 0 rather than a huge index.
    return juce::Colour (colours[(size_t) juce::jlimit (0, 7, n)]);
}

const ThemePalette& themePalette (int index)
{
    return themePalettes[(size_t) juce::jlimit (0, numThemes - 1, index)];
}

juce::Colour primaryTextColour (const ThemePalette& p)   { return juce::Colour (p.light ? 0xff16151cu : 0xffefeaffu); }
juce::Colour secondaryTextColour (const ThemePalette& p) { return p.light ? juce::Colour (0xff4b4a58u) : darkSecondaryText; }
juce::Colour captionTextColour (const ThemePalette& p)   { return p.light ? juce::Colour (0xff22212bu) : darkCaptionText; }

namespace
{
double linear (juce::uint8 channel)
{
    const double v = channel / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
}

double relativeLuminance (juce::Colour c)
{
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

// The lower contrast of a colour against the panel's top (colour 0 under the sheen's 26 / 255 of white) and its
// bottom (colour 2).
double contrastOnPanel (const ThemePalette& p, juce::Colour c)
{
    const auto top = p.colour (0).overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 26));
    return juce::jmin (contrastRatio (c, top), contrastRatio (c, p.colour (2)));
}

constexpr double kReadable = 3.0;       // the contrast every text may ask for, whatever the reference has
// Antialiased glyphs reach a little less than their colour: light glyphs on a dark panel keep about 90 % of their
// contrast at scale 1.0, dark glyphs on a light panel (the thin strokes blended in sRGB) about 60 %.
constexpr double kMarginOnDark = 1.1, kMarginOnLight = 1.8;
} // namespace

double contrastRatio (juce::Colour a, juce::Colour b)
{
    const double la = relativeLuminance (a), lb = relativeLuminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

juce::Colour panelTextColour (const ThemePalette& p, juce::Colour dark, juce::Colour light)
{
    const auto& reference = themePalettes[(size_t) defaultTheme];
    const auto colour = p.light ? light : dark;
    if (&p == &reference)
        return colour;

    const double goal = (p.light ? kMarginOnLight : kMarginOnDark) * juce::jmin (kReadable, contrastOnPanel (reference, dark));
    if (contrastOnPanel (p, colour) >= goal)
        return colour;

    // The smallest step towards white (dark themes) or black (the light theme) that reaches the goal.
    const auto away = p.light ? juce::Colours::black : juce::Colours::white;
    float lo = 0.0f, hi = 1.0f;
    for (int i = 0; i < 16; ++i)
    {
        const float mid = 0.5f * (lo + hi);
        (contrastOnPanel (p, colour.interpolatedWith (away, mid)) >= goal ? hi : lo) = mid;
    }
    return colour.interpolatedWith (away, hi);
}

juce::Colour panelSecondaryTextColour (const ThemePalette& p)
{
    return panelTextColour (p, secondaryTextColour (themePalettes[(size_t) defaultTheme]), secondaryTextColour (themePalettes[5]));
}

} // namespace vxui
