// The selected effect slot: its six knobs, their value texts and the live picture of each kind.
#include "ui/Content.h"

#include "processor/VelqoraProcessor.h"

namespace vxui
{

void Content::fxSlotKnobs() { fxKnobs.clear(); }
juce::String Content::fxKnobValueText (const KnobSpec&, bool) const { return {}; }

} // namespace vxui
