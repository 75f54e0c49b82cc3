/*
 * Turns column data into step patterns, hands out one shared list of built-in patterns and edits a
 * pattern at random in place. Each random edit picks a step, compares one draw with rising
 * thresholds to choose the field to change, and keeps that field within its range. The caller owns
 * both the pattern and the generator, so the only state kept here is the static pattern list.
 */
#include "engine/SeqPattern.h"

namespace vx
{

namespace
{
    constexpr int kMaxDegree = 14;
    constexpr float kMinMutatedVelocity = 0.2f;

    // Thresholds of the draw that picks what one mutation changes: 55 % degree, then 15 % each for the on flag,
    // the velocity and the octave.
    constexpr float kDegreeShare = 0.55f;
    constexpr float kToggleShare = 0.7f;
    constexpr float kVelocityShare = 0.85f;
} // namespace

void makePattern (SeqPattern& pattern,
                  const PatternInts& degree,
                  const PatternInts& rest,
                  const PatternFloats& velocity,
                  const PatternFloats& gate,
                  const PatternInts& slide,
                  const PatternFloats& probability,
                  const PatternInts& octave)
{
    pattern = SeqPattern {};

    for (size_t i = 0; i < pattern.steps.size(); ++i)
    {
        auto& step = pattern.steps[i];
        step.on = rest[i] == 0;
        step.degree = degree[i];
        step.velocity = velocity[i];
        step.gate = gate[i];
        step.slide = slide[i] != 0;
        step.probability = probability[i];
        step.octave = octave[i];
    }
}

const std::vector<FactoryPattern>& factoryPatterns()
{
    static const std::vector<FactoryPattern> patterns = buildFactoryPatterns();
    return patterns;
}

void mutatePattern (SeqPattern& pattern, juce::Random& random, int count, int activeSteps)
{
    // More than 16 active steps cannot exist; clamping keeps a bad caller from writing past the pattern.
    const int range = activeSteps >= 2 ? juce::jmin (activeSteps, SeqPattern::numSteps) : 1;

    for (int m = 0; m < count; ++m)
    {
        auto& step = pattern.steps[(size_t) random.nextInt (range)];
        // Draws are taken in sequence: step, field, then whatever the chosen branch needs. Adding
        // or reordering a draw changes what a given seed produces.
        const float r = random.nextFloat();

        if (r < kDegreeShare)
        {
            const bool up = random.nextBool();
            const int amount = random.nextInt (2) + 1;
            // At the limits an edit can shrink or vanish: degree 13 moved up by 2 stops at 14, and
            // degree 0 moved down stays 0.
            step.degree = juce::jlimit (0, kMaxDegree, step.degree + (up ? amount : -amount));
        }
        else if (r < kToggleShare)
        {
            step.on = ! step.on;
        }
        else if (r < kVelocityShare)
        {
            // The shift lies within 0.2 either way; a draw of 0.75 adds 0.1.
            const float shift = (random.nextFloat() - 0.5f) * 0.4f;
            step.velocity = juce::jlimit (kMinMutatedVelocity, 1.0f, step.velocity + shift);
        }
        else if (step.octave == 0)
        {
            step.octave = random.nextBool() ? 1 : -1;
        }
        else
        {
            step.octave = 0;
        }
    }
}

} // namespace vx
