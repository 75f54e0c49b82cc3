#include "ui/Drawing.h"
namespace vxui
{
void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                      juce::Colour colour, juce::Justification justification, float)
{
    g.setColour (colour); g.setFont (font); g.drawText (text, area, justification, false);
}
void drawGlow (juce::Graphics&, const juce::Path&, juce::Colour, float, float) {}
juce::Path makeArc (float cx, float cy, float r, float a0, float a1)
{
    juce::Path p;
    p.addCentredArc (cx, cy, r, r, 0.0f, (a0 + 90.0f) * juce::MathConstants<float>::pi / 180.0f,
                     (a1 + 90.0f) * juce::MathConstants<float>::pi / 180.0f, true);
    return p;
}
juce::Point<float> pointOnCircle (float cx, float cy, float r, float a)
{
    const float rad = a * juce::MathConstants<float>::pi / 180.0f;
    return { cx + r * std::cos (rad), cy + r * std::sin (rad) };
}
void drawImageFitted (juce::Graphics&, const juce::Image&, juce::Rectangle<float>) {}
juce::String stringOrEmpty (const char* text) { return text != nullptr ? juce::String::fromUTF8 (text) : juce::String(); }
}
