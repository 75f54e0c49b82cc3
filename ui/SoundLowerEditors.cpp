// The SONIDO lower editors: envelopes, LFOs, function curves, random modulators, combiners, keyboard.
#include "ui/Content.h"

#include "processor/VelqoraProcessor.h"

namespace vxui
{

void Content::paintLowerEditors (juce::Graphics&) {}
bool Content::soundMouseDown (const juce::MouseEvent&, ControlId) { return false; }
bool Content::soundMouseDrag (const juce::MouseEvent&) { return false; }
bool Content::soundMouseUp (const juce::MouseEvent&) { return false; }

} // namespace vxui
