/*
 * Constant tables hold the theme colours and names; a clamped index selects a palette, which then
 * yields role colours by number and text colours from its light flag alone.
 */
#include "ui/Theme.h"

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

// Light palettes get near-black text, dark ones near-white.
juce::Colour primaryTextColour (const ThemePalette& p)   { return juce::Colour (p.light ? 0xff16151cu : 0xffefeaffu); }
juce::Colour secondaryTextColour (const ThemePalette& p) { return juce::Colour (p.light ? 0xff4b4a58u : 0xffb3adcbu); }
juce::Colour captionTextColour (const ThemePalette& p)   { return juce::Colour (p.light ? 0xff22212bu : 0xffd9d5eau); }

} // namespace vxui
