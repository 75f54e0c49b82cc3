#pragma once

#include <juce_core/juce_core.h>

// The few operating-system services the processor and editor need, behind one small layer so that nothing else
// depends on the platform: the Documents folder, moving a file to the desktop's trash, showing a folder in the
// file browser, writing a file's bytes durably and a high-resolution clock.
namespace vx::platform
{

juce::File documentsFolder();

// Moves the file into the user's trash (the freedesktop convention on Linux: files/ and info/ with a .trashinfo
// record). Returns false and leaves the file in place when it cannot be moved; never deletes outright.
bool moveToTrash (const juce::File& file);

void revealInFileBrowser (const juce::File& folder);

// Creates or truncates the file and writes all `size` bytes to it, retrying short writes, then flushes them to the
// disk (fsync) and closes it. False as soon as any write, the flush or the close fails or writes nothing: a full
// disk shows as a short write followed by a failed one, and either is a failure here.
bool writeWholeFile (const juce::File& file, const void* data, size_t size);

// True when new files can be made in the folder: the access check of the system itself, which also refuses root on a
// read-only file system (juce::File::hasWriteAccess takes root as always able to write).
bool canCreateFilesIn (const juce::File& folder);

// Puts `from` in place of `to` in one step (rename): `to` is either the old file or the new one, never a mix,
// and never a copy. Both must be in the same file system.
bool renameOver (const juce::File& from, const juce::File& to);

double highResolutionSeconds();

} // namespace vx::platform
