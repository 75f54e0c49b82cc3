// The TOCAR modulation source strip: nine source cells and the hint line.
#include "ui/Content.h"

#include "processor/VelqoraProcessor.h"

namespace vxui
{

void Content::paintModSourceStrip (juce::Graphics&) {}
bool Content::stripClick (ControlId, const juce::MouseEvent&) { return false; }
ControlId Content::stripControlAt (juce::Point<float>) { return -1; }

} // namespace vxui
