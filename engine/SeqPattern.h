#pragma once

#include <array>

namespace vx
{

// Placeholder shape of the sequencer pattern; the sequencer's own code defines the real fields.
struct SeqStep
{
    bool on = true;
    int degree = 0;
    float velocity = 0.8f;
    float gate = 0.5f;
    bool slide = false;
    float probability = 1.0f;
    int octave = 0;
};

struct SeqPattern
{
    std::array<SeqStep, 16> steps {};
};

SeqPattern defaultSeqPattern();
SeqPattern factoryPatternSteps (int index);

} // namespace vx
