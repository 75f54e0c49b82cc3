// The SECUENCIA page: top bar, the 16 x 6 step grid, groove knobs and pattern buttons.
#include "ui/Content.h"

#include "processor/VelqoraProcessor.h"

namespace vxui
{

void Content::paintSeqPage (juce::Graphics& g)
{
    for (size_t i = 0; i < seqKnobs().size(); ++i)
        paintKnob (g, seqKnobs()[i], 3000 + (int) i);
}
juce::Rectangle<int> Content::seqButtonBounds (ControlId) const { return {}; }

} // namespace vxui
