#pragma once
// The pattern that "PATRÓN AL AZAR" writes.
#include "engine/SeqPattern.h"

namespace vxui
{

// Fills all 16 steps from the generator. The draws come in a fixed order, step by step (on, degree, velocity,
// gate, slide, probability, octave), so one seed always gives one pattern: downbeats (every fourth step) are
// likelier to play, louder and always certain; degrees either walk from the previous step or come from a small
// table of musical picks.
void randomPattern (vx::SeqPattern& pattern, juce::Random& random);

} // namespace vxui
