#pragma once
// Placeholder until the drawing functions land.
#include <juce_graphics/juce_graphics.h>
namespace vxui
{
void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                      juce::Colour colour, juce::Justification justification, float spacing);
void drawGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width, float strength);
juce::Path makeArc (float cx, float cy, float r, float a0, float a1);
juce::Point<float> pointOnCircle (float cx, float cy, float r, float angleDegrees);
void drawImageFitted (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area);
juce::String stringOrEmpty (const char* text);
}
