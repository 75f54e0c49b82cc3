#pragma once
// Placeholder until the theme tables land.
#include <juce_graphics/juce_graphics.h>
#include <array>
namespace vxui
{
struct ThemePalette
{
    std::array<juce::uint32, 8> colours;
    bool light;
    juce::Colour colour (int n) const { return juce::Colour (colours[(size_t) juce::jlimit (0, 7, n)]); }
};
extern const std::array<ThemePalette, 6> themePalettes;
extern const std::array<const char*, 6> themeNames;
const ThemePalette& themePalette (int index);
juce::Colour primaryTextColour (const ThemePalette&);
juce::Colour secondaryTextColour (const ThemePalette&);
juce::Colour captionTextColour (const ThemePalette&);
}
