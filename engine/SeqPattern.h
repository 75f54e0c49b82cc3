#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace vx
{

// One step of the 16-step pattern. A plain value: the pattern is copied whole between the message-thread and
// audio-thread copies, so it must hold no pointers.
struct SeqStep
{
    bool on = true;
    int degree = 0;             // scale degrees above the note the pattern is transposed to, 0..14
    float velocity = 0.8f;      // nominal 0..1
    float gate = 0.5f;          // note length as a fraction of a step; the sequencer floors it at 0.05
    bool slide = false;         // held into the next step
    float probability = 1.0f;   // 0..1; 0.999 or more always plays
    int octave = 0;             // -1, 0 or +1

    bool operator== (const SeqStep&) const = default;
};

struct SeqPattern
{
    static constexpr int numSteps = 16;

    std::array<SeqStep, numSteps> steps {};   // every step starts as the default step

    bool operator== (const SeqPattern&) const = default;
};

struct FactoryPattern
{
    juce::String name;
    SeqPattern pattern;
};

using PatternInts = std::array<int, SeqPattern::numSteps>;
using PatternFloats = std::array<float, SeqPattern::numSteps>;

// Fills the pattern step by step from the seven columns, starting from the default pattern. A step is on when its
// rest value is 0; slide is on for any non-zero value.
void makePattern (SeqPattern& pattern,
                  const PatternInts& degree,
                  const PatternInts& rest,
                  const PatternFloats& velocity,
                  const PatternFloats& gate,
                  const PatternInts& slide,
                  const PatternFloats& probability,
                  const PatternInts& octave);

constexpr int numFactoryPatterns = 8;

// The eight built-in patterns, built by buildFactoryPatterns on first use (thread-safe static initialisation,
// so the first call may come from any thread) and kept, unchanged, until exit. Callers clamp their index to
// 0..numFactoryPatterns - 1.
const std::vector<FactoryPattern>& factoryPatterns();
std::vector<FactoryPattern> buildFactoryPatterns();

// Random edits of the pattern in place, count times, drawing from the caller's generator in a fixed order so a
// given seed always gives the same result. Only steps below activeSteps change (only step 0 when activeSteps is
// below 2). Every value stays in its range: degree 0..14, velocity 0.2..1, octave -1..1. Gate, slide and
// probability are never touched.
void mutatePattern (SeqPattern& pattern, juce::Random& random, int count, int activeSteps);

} // namespace vx
