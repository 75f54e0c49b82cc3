/*
 * Looks up scale intervals and display names by index and converts scale degrees to notes. Lookups
 * clamp the index first, so an out-of-range setting selects the nearest entry instead of reading
 * outside a table. Scales and their names sit in separate tables joined only by position, and
 * degreeToNote builds on scaleIntervals for its interval list.
 */
#include "engine/SeqTables.h"

#include <array>

namespace vx
{

namespace
{
    constexpr std::array<int, 7>  kMajor           { 0, 2, 4, 5, 7, 9, 11 };
    constexpr std::array<int, 7>  kMinor           { 0, 2, 3, 5, 7, 8, 10 };
    constexpr std::array<int, 7>  kHarmonicMinor   { 0, 2, 3, 5, 7, 8, 11 };
    constexpr std::array<int, 7>  kDorian          { 0, 2, 3, 5, 7, 9, 10 };
    constexpr std::array<int, 7>  kPhrygian        { 0, 1, 3, 5, 7, 8, 10 };
    constexpr std::array<int, 5>  kMinorPentatonic { 0, 3, 5, 7, 10 };
    constexpr std::array<int, 5>  kMajorPentatonic { 0, 2, 4, 7, 9 };
    constexpr std::array<int, 6>  kBlues           { 0, 3, 5, 6, 7, 10 };
    constexpr std::array<int, 12> kChromatic       { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };

    // The position here is the scale index: it has to match the order in scaleNames, and moving an
    // entry changes the scale that a given index selects.
    const std::array<std::span<const int>, numScales> kScales {
        std::span<const int> (kMajor),           std::span<const int> (kMinor),
        std::span<const int> (kHarmonicMinor),   std::span<const int> (kDorian),
        std::span<const int> (kPhrygian),        std::span<const int> (kMinorPentatonic),
        std::span<const int> (kMajorPentatonic), std::span<const int> (kBlues),
        std::span<const int> (kChromatic)
    };
} // namespace

std::span<const int> scaleIntervals (int scaleIndex) noexcept
{
    return kScales[(size_t) juce::jlimit (0, numScales - 1, scaleIndex)];
}

const juce::StringArray& scaleNames()
{
    // The accented names go through fromUTF8 because juce::String does not read a plain char
    // literal as UTF-8.
    static const juce::StringArray names {
        "MAYOR",
        "MENOR",
        juce::String::fromUTF8 ("MENOR ARMÓNICA"),
        juce::String::fromUTF8 ("DÓRICA"),
        "FRIGIA",
        juce::String::fromUTF8 ("PENTATÓNICA MENOR"),
        juce::String::fromUTF8 ("PENTATÓNICA MAYOR"),
        "BLUES",
        juce::String::fromUTF8 ("CROMÁTICA")
    };
    return names;
}

juce::String scaleName (int scaleIndex)
{
    return scaleNames()[juce::jlimit (0, numScales - 1, scaleIndex)];
}

const juce::StringArray& arpModeNames()
{
    static const juce::StringArray names { "ARRIBA", "ABAJO", "ARRIBA-ABAJO", "AL AZAR", "COMO TOCAS" };
    return names;
}

juce::String arpModeName (int modeIndex)
{
    return arpModeNames()[juce::jlimit (0, numArpModes - 1, modeIndex)];
}

int degreeToNote (int degree, int root, int scaleIndex) noexcept
{
    const auto intervals = scaleIntervals (scaleIndex);
    const int n = (int) intervals.size();
    // Degree -1 in the minor scale gives octave -1 and index -1 + 7 = 6, so the note is 10 - 12 =
    // -2 from the root.
    const int octave = floorDiv (degree, n);
    return intervals[(size_t) (degree - octave * n)] + 12 * octave + root;
}

} // namespace vx
