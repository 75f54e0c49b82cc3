// The EFECTOS controls: hit order and actions of the rack, the slot menu, the effect chooser.
#include "ui/Content.h"

#include "processor/VelqoraProcessor.h"

namespace vxui
{

ControlId Content::fxControlAt (juce::Point<float>) { return -1; }
bool Content::fxMouseDown (const juce::MouseEvent&, ControlId) { return false; }
bool Content::fxClick (ControlId, const juce::MouseEvent&) { return false; }
bool Content::fxDoubleClick (ControlId) { return false; }
void Content::showEffectChooser (int) {}

} // namespace vxui
