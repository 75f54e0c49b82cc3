// The preset browser: entries, categories, search, the list, and the presses that load, star and delete.
#include "ui/Content.h"

#include "processor/VelqoraProcessor.h"

namespace vxui
{

void Content::openBrowser() { browserOpen = true; requestRepaintAll(); }
void Content::closeBrowser() { browserOpen = false; requestRepaintAll(); }
void Content::rebuildPresetList() {}
int Content::countPresetsInCategory (int) const { return 0; }
ControlId Content::browserControlAt (juce::Point<float>) { return 4999; }
void Content::browserMouseDown (const juce::MouseEvent&) {}

} // namespace vxui
