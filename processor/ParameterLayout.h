#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Helpers that build the host parameter catalogue. Every parameter gets a `juce::ParameterID` of its id with
// version hint 1 and JUCE's default attributes (no unit label, default text conversion, automatable).
namespace vx
{

inline constexpr int kNumParameters = 262;
inline constexpr int kParameterVersionHint = 1;

// Names and labels are UTF-8; a null pointer gives the empty string.
juce::String stringOrEmpty (const char* utf8);

// A float range from min to max with the given step (0 for continuous). A centre above 0 skews the range so that
// position 0.5 maps to it; a centre of 0 or below keeps it linear.
juce::NormalisableRange<float> makeFloatRange (float min, float max, float centre, float step);

void addFloatParam (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id, const char* name,
                    float min, float max, float defaultValue, float centre, float step);
void addFloatParamStr (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id,
                       const juce::String& name, float min, float max, float defaultValue, float centre);
void addBoolParam (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id, const char* name,
                   bool defaultValue);
void addChoiceParam (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id, const char* name,
                     const juce::StringArray& labels, int defaultIndex);

// Labels that arrive as UTF-8 bytes read one byte per character (every character at most U+00FF, at least one
// outside the plain ASCII label set, and the bytes well-formed UTF-8) are decoded as UTF-8; all others pass
// unchanged, so correct UTF-8 text is never altered.
juce::StringArray repairChoiceLabels (const juce::StringArray& labels);

} // namespace vx
