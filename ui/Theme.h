#pragma once

// The editor's six colour themes and the text colours that follow a theme's light flag.
//
// The current theme is only an index held by the processor (0..5); every drawing call looks its palette up
// afresh through themePalette(), so switching themes shows at the next repaint and an out-of-range index (a
// hand-edited theme file, an old state) is clamped rather than trusted.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace vxui
{

// Roles of the eight colours: 0, 1, 2 the section-panel gradient (top, 0.45 stop, bottom); 3, 4, 5 the value
// gradients of knob arcs and level bars (start, middle, end); 6 the glow and highlight of values, selections
// and active buttons; 7 the accent (header mark, tab indicator, hover outlines).
struct ThemePalette
{
    std::array<juce::uint32, 8> colours;
    bool light;

    juce::Colour colour (int n) const;   // n outside 0..7 is clamped
};

constexpr int numThemes = 6;
constexpr int defaultTheme = 2;   // "ORO NEGRO"

extern const std::array<ThemePalette, numThemes> themePalettes;

// Names as the settings menu shows them, UTF-8 (read them with juce::String::fromUTF8).
extern const std::array<const char*, numThemes> themeNames;

// The palette of a theme index; below 0 gives theme 0, above 5 gives theme 5.
const ThemePalette& themePalette (int index);

juce::Colour primaryTextColour (const ThemePalette&);
juce::Colour secondaryTextColour (const ThemePalette&);
juce::Colour captionTextColour (const ThemePalette&);   // knob captions and fader names

// The WCAG 2 contrast ratio of two colours, (L1 + 0.05) / (L2 + 0.05) of their relative luminances (alpha ignored).
double contrastRatio (juce::Colour a, juce::Colour b);

// A text colour for the section panels, whose gradient follows the theme. `dark` is the colour the dark themes
// draw the text in and `light` the light theme's. ORO NEGRO's look is the reference: the colour is kept where it
// stands out from the panel at least as far as `dark` does from ORO NEGRO's panel (up to 3 : 1, with a margin for
// antialiasing), and is otherwise moved away from the panel (lighter on a dark theme, darker on the light one)
// just far enough. The panel is taken at its extremes: the top under its sheen and the bottom.
juce::Colour panelTextColour (const ThemePalette&, juce::Colour dark, juce::Colour light);

// The secondary text colour on the section panels: panelTextColour of the two secondary text colours.
juce::Colour panelSecondaryTextColour (const ThemePalette&);

// The dark themes' secondary and caption text colours, for panels that stay dark in every theme (the browser's
// panel, the macro panel).
inline const juce::Colour darkSecondaryText { 0xffb3adcbu }, darkCaptionText { 0xffd9d5eau };

} // namespace vxui
