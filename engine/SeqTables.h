#pragma once

#include <juce_core/juce_core.h>

#include <span>

namespace vx
{

// The sequencer's fixed tables: the nine scales with their names and the five arpeggio order names. The name
// tables are shared with the parameter layout ("seq_scale", "arp_mode" choices) and the sequencer page.
// Everything here is immutable; the interval lists are compile-time data, so reading them never allocates and
// is safe from any thread.

constexpr int numScales = 9;
constexpr int numArpModes = 5;

// Semitones above the root, ascending. Index below 0 gives scale 0, above 8 gives scale 8.
std::span<const int> scaleIntervals (int scaleIndex) noexcept;

// "MAYOR" ... "CROMÁTICA" (UTF-8), in scale index order; built once on first use.
const juce::StringArray& scaleNames();
juce::String scaleName (int scaleIndex);   // clamped like scaleIntervals

// "ARRIBA", "ABAJO", "ARRIBA-ABAJO", "AL AZAR", "COMO TOCAS"; built once on first use.
const juce::StringArray& arpModeNames();
juce::String arpModeName (int modeIndex);  // negative gives "ARRIBA", above 4 "COMO TOCAS"

// Floor division and its non-negative remainder: scale degrees below the root must wrap into the interval
// table from the top (degree -1 is the last interval one octave down), which C++'s truncating / and % do not.
constexpr int floorDiv (int a, int b) noexcept { return a / b - ((a % b != 0 && ((a < 0) != (b < 0))) ? 1 : 0); }
constexpr int floorMod (int a, int b) noexcept { return a - floorDiv (a, b) * b; }

// MIDI note of a scale degree above (or, negative, below) the root: interval[degree mod n] + 12 * floor(degree / n)
// + root, for the scale's n intervals. The result is not clamped to 0..127.
int degreeToNote (int degree, int root, int scaleIndex) noexcept;

} // namespace vx
