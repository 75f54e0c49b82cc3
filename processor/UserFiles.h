#pragma once

#include <juce_core/juce_core.h>

namespace vx
{

// Documents/QUAZEL/VELQORA, created on demand. Shared by every instance of both deliverables.
juce::File getUserDataFolder();

// The colour theme from "tema.txt": `current` when there is no such file (or it is a folder); otherwise the
// leading decimal integer of its text clamped to 0..5, and 0 when the text does not start with a number or the
// file cannot be read.
int readThemeFile (int current);

} // namespace vx
