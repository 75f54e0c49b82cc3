#pragma once

#include <juce_core/juce_core.h>

// Number reading for the text the processor parses (state attributes, preset files, factory records).
// Integers follow C `atoi` rules (leading white space, optional sign, digits up to the first non-digit, none
// gives 0) but read wide and clamp to the int range, so overlong digit runs are defined. Decimals follow
// juce::String::getDoubleValue (leading white space, "." as decimal point, locale-independent); a result that is
// not finite in 32-bit float ("nan", "inf", "1e39") counts as text that is no number.
namespace vx
{

int parseCInteger (const juce::String& text) noexcept;

// True when the text starts with a number that is finite as a 32-bit float; `value` receives it.
bool parseFiniteFloat (const juce::String& text, float& value) noexcept;

// The decimal number of the text, or 0 when the text is no finite number.
float parseFloatOrZero (const juce::String& text) noexcept;

} // namespace vx
