/*
 * Reads integers digit by digit with saturation, and decimals by checking how the text begins
 * before handing it to JUCE's parser. Bad text shows up as false or zero.
 */
#include "processor/TextNumbers.h"

#include <cmath>
#include <limits>

namespace vx
{

int parseCInteger (const juce::String& text) noexcept
{
    auto t = text.getCharPointer();
    while (t.isWhitespace())
        ++t;

    bool negative = false;
    if (*t == '-' || *t == '+')
    {
        negative = (*t == '-');
        ++t;
    }

    // One past the largest int, so that -2147483648 can be held before the sign is applied.
    // "99999999999" sticks at 2147483648 and ends as 2147483647.
    constexpr juce::int64 cap = (juce::int64) std::numeric_limits<int>::max() + 1;
    juce::int64 value = 0;
    while (juce::CharacterFunctions::isDigit (*t))
    {
        value = juce::jmin (cap, value * 10 + (juce::int64) (*t - '0'));
        ++t;
    }

    return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                            negative ? -value : value);
}

bool parseFiniteFloat (const juce::String& text, float& value) noexcept
{
    auto t = text.getCharPointer();
    while (t.isWhitespace())
        ++t;

    // Only text that begins like a number is a number: "abc", "" and "nan" are not.
    auto first = t;
    if (*first == '-' || *first == '+')
        ++first;
    if (*first == '.')
        ++first;
    if (! juce::CharacterFunctions::isDigit (*first))
        return false;

    const double d = text.getDoubleValue();
    // Checked while still in double, because narrowing a value too large for float has no defined
    // result. On failure `value` stays untouched.
    if (! std::isfinite (d) || std::abs (d) > (double) std::numeric_limits<float>::max())
        return false;

    value = (float) d;
    return true;
}

float parseFloatOrZero (const juce::String& text) noexcept
{
    float v = 0.0f;
    return parseFiniteFloat (text, v) ? v : 0.0f;
}

} // namespace vx
