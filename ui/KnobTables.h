#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vxui
{

// How a knob's value text is written (see knobShortValue and the knob painter).
enum ValueStyle
{
    percent = 0, integer, semitones, milliseconds, frequency, amount, cents, decibels, pan, choice, degrees, time
};

// One knob's static layout on the canvas. Texts are UTF-8 literals.
struct KnobSpec
{
    const char* paramId;
    float x, y;          // centre
    float size;          // diameter
    int glyph;           // centre glyph: 0 none, 1 wave, 2 filter curve, 3 grains
    const char* label;   // caption, may be empty
    int valueStyle;      // a ValueStyle
    bool bipolar;        // the value arc starts at the top centre
    bool valueBelow;     // small layout: caption and value under the knob, nothing in the cap
};

const std::vector<KnobSpec>& playKnobs();                 // TOCAR, ids 100 + i
const std::vector<KnobSpec>& mainKnobs();                 // SONIDO, ids 1000 + i
const std::vector<KnobSpec>& lowerTabKnobs (int lowerTab); // SONIDO lower tab, after the main knobs
const std::vector<KnobSpec>& seqKnobs();                  // SECUENCIA groove knobs, ids 3000 + i

} // namespace vxui
