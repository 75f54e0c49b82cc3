#pragma once

#include <juce_graphics/juce_graphics.h>

#include "ui/KnobTables.h"

namespace vxui
{

// Position of a parameter id in the modulation-destination table, 0 when it is none.
int destinationIndex (const juce::String& paramId);

// The compact number shown in the cap of a large knob.
juce::String knobShortValue (const KnobSpec& k, float plain);

void paintRaisedPanel (juce::Graphics& g, juce::Rectangle<float> r, bool hovered);
void paintWell (juce::Graphics& g, juce::Rectangle<float> r);
void paintStar (juce::Graphics& g, juce::Point<float> centre, float radius, bool filled, juce::Colour colour);

} // namespace vxui
