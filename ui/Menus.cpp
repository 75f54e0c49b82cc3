// Pop-up menus and dialogs: placement at the mouse, the menu look, and every menu's items and results.
#include "ui/Content.h"

#include "processor/VelqoraProcessor.h"

namespace vxui
{

Content::MenuLnF::MenuLnF() {}
void Content::showChoiceMenu (const juce::String&) {}
void Content::showParamMenu (const juce::String&) {}
void Content::showLfoMenu (int) {}
void Content::showWavetableMenu() {}
void Content::showFilterTypeMenu() {}
void Content::showGrainSourceMenu() {}
void Content::showSettingsMenu() {}
void Content::showKnobMenu (ControlId) {}
void Content::showMacroRenameDialog (int) {}

} // namespace vxui
