#pragma once

#include <juce_core/juce_core.h>

// The few operating-system services the processor and editor need, behind one small layer so that nothing else
// depends on the platform: the Documents folder, moving a file to the desktop's trash, showing a folder in the
// file browser.
namespace vx::platform
{

juce::File documentsFolder();

// Moves the file into the user's trash (the freedesktop convention on Linux: files/ and info/ with a .trashinfo
// record). Returns false and leaves the file in place when it cannot be moved; never deletes outright.
bool moveToTrash (const juce::File& file);

void revealInFileBrowser (const juce::File& folder);

} // namespace vx::platform
