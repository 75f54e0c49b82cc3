#pragma once

#include <juce_core/juce_core.h>

namespace vx
{

// Documents/QUAZEL/VELQORA, created on demand. Shared by every instance of both deliverables.
juce::File getUserDataFolder();

// The colour theme from "tema.txt": `current` when there is no such file (or it is a folder); otherwise the
// leading decimal integer of its text clamped to 0..5, and 0 when the text does not start with a number or the
// file cannot be read.
int readThemeFile (int current);

// Writes text as UTF-8 without byte-order mark, every lone LF as CRLF, through a hidden temporary file in the
// same folder that then replaces the target. Returns false when the file could not be written.
bool writeTextFile (const juce::File& target, const juce::String& text);

// Reads a whole regular file as UTF-8 text (a UTF-8 byte-order mark is skipped). False for anything that is not
// a regular file (folders, FIFOs and devices are never opened), cannot be read, or is not valid UTF-8.
bool readTextFile (const juce::File& file, juce::String& text);

// True when the path names a regular file (not a folder, FIFO, socket or device).
bool isRegularFile (const juce::File& file);

} // namespace vx
