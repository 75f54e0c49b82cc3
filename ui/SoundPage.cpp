// The SONIDO page: layer panels, filters, routing, the modulation list, the lower-tab strip and the macros.
#include "ui/Content.h"

#include "processor/VelqoraProcessor.h"

namespace vxui
{

void Content::paintSoundPage (juce::Graphics& g)
{
    const auto knobs = visibleKnobs();
    for (size_t i = 0; i < knobs.size(); ++i)
        paintKnob (g, *knobs[i], 1000 + (int) i);
    paintLowerEditors (g);
}
ControlId Content::soundControlAt (juce::Point<float> p)
{
    const auto knobs = visibleKnobs();
    for (size_t i = 0; i < knobs.size(); ++i)
        if (p.getDistanceFrom ({ knobs[i]->x, knobs[i]->y }) < knobs[i]->size * 0.5f + 5.0f)
            return 1000 + (int) i;
    return -1;
}
bool Content::soundClick (ControlId, const juce::MouseEvent&) { return false; }

} // namespace vxui
