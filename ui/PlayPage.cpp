// The TOCAR page: engine views, the FUSIÓN pad, the three knob panels and the layer switches.
#include "ui/Content.h"

#include "processor/VelqoraProcessor.h"

namespace vxui
{

void Content::paintPlayPage (juce::Graphics& g)
{
    for (size_t i = 0; i < playKnobs().size(); ++i)
        paintKnob (g, playKnobs()[i], 100 + (int) i);
}
void Content::setXYFromMouse (juce::Point<float>) {}
bool Content::playClick (ControlId, const juce::MouseEvent&) { return false; }
ControlId Content::playControlAt (juce::Point<float>) { return -1; }

} // namespace vxui
