#pragma once

#include <juce_core/juce_core.h>

class VelqoraProcessor;

namespace vxui
{

// The grain source as the pages name it: the user's audio file name without its extension while "g_src" selects
// the user's audio and that path is an existing file (not a folder); otherwise the built-in source name of
// "g_src" clamped to the five built-in sources, so "TU AUDIO" without a usable file reads "CORO DIGITAL".
// Message thread; reads the path under the processor's textLock.
juce::String grainSourceLabel (const VelqoraProcessor& processor);

} // namespace vxui
