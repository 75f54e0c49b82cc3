// SECUENCIA input: row editing, top-bar clicks and menus, pattern operations.
#include "ui/Content.h"

#include "processor/VelqoraProcessor.h"

namespace vxui
{

ControlId Content::seqControlAt (juce::Point<float> p)
{
    const auto& knobs = seqKnobs();
    for (size_t i = 0; i < knobs.size(); ++i)
        if (p.getDistanceFrom ({ knobs[i].x, knobs[i].y }) < knobs[i].size * 0.5f + 6.0f)
            return 3000 + (int) i;
    return -1;
}
bool Content::seqMouseDown (const juce::MouseEvent&, ControlId) { return false; }
bool Content::seqMouseDrag (const juce::MouseEvent&) { return false; }
bool Content::seqMouseUp (const juce::MouseEvent&) { return false; }
bool Content::seqClick (ControlId, const juce::MouseEvent&) { return false; }
void Content::editStepFromMouse (int, juce::Point<float>, bool, bool) {}

} // namespace vxui
