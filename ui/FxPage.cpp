// The EFECTOS rack view: routes, slot tiles on three buses, levels, the output section and meters.
#include "ui/Content.h"

#include "processor/VelqoraProcessor.h"

namespace vxui
{

void Content::paintFxPage (juce::Graphics&) { fxSlotKnobs(); }

} // namespace vxui
