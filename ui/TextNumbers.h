#pragma once

// The two small helpers of the editor's texts: literals with non-ASCII characters, and the rounding of the
// numbers the value texts and the geometry show.

#include <juce_core/juce_core.h>

#include <cmath>

namespace vxui
{

// A UTF-8 literal (the sources spell non-ASCII characters as UTF-8 bytes) as a juce::String.
inline juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// The nearest whole number, halves to even (the rounding mode the editor never changes). A float argument
// converts to double exactly, so it rounds as it would in float.
inline int roundHalfEven (double v)
{
    return (int) std::nearbyint (v);
}

} // namespace vxui
