// Painting of the preset browser overlay.
#include "ui/Content.h"

#include "processor/VelqoraProcessor.h"

namespace vxui
{

void Content::paintBrowser (juce::Graphics&) {}

} // namespace vxui
