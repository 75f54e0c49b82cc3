#pragma once

#include <juce_graphics/juce_graphics.h>

#include "ui/KnobTables.h"

namespace juce
{
class RangedAudioParameter;
}

namespace vxui
{

// Position of a parameter id in the modulation-destination table, 0 when it is none (and for an empty id).
int destinationIndex (const juce::String& paramId);

// The compact number shown in the cap of a large knob: no unit, no sign prefix.
juce::String knobShortValue (const KnobSpec& k, float plain);

// The text of a plain value in a ValueStyle (styles outside 0..11 read as percent). Style 9 (choice) has no
// number: it shows `choiceText`, the parameter's own text of its value.
juce::String valueStyleText (int style, float plain, const juce::String& choiceText = {});

// The value text under a small knob: its parameter's current value, snapped to the range, in the knob's style.
juce::String knobValueText (const KnobSpec& k, const juce::RangedAudioParameter& parameter);

void paintRaisedPanel (juce::Graphics& g, juce::Rectangle<float> r, bool hovered);
void paintWell (juce::Graphics& g, juce::Rectangle<float> r);
void paintStar (juce::Graphics& g, juce::Point<float> centre, float radius, bool filled, juce::Colour colour);

} // namespace vxui
