#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vx
{

// Documents/QUAZEL/VELQORA, created on demand. Shared by every instance of both deliverables.
juce::File getUserDataFolder();

// The colour theme from "tema.txt": `current` when there is no such file (or it is a folder); otherwise the
// leading decimal integer of its text clamped to 0..5, and 0 when the text does not start with a number or the
// file cannot be read.
int readThemeFile (int current);

// Writes text as UTF-8 without byte-order mark, every lone LF as CRLF, through a hidden temporary file in the
// same folder that then replaces the target (replaceFileContent). Returns false when the file could not be written.
bool writeTextFile (const juce::File& target, const juce::String& text);

// Replaces a user file with the given bytes, or leaves it exactly as it was and returns false.
// The bytes go to a temporary sibling ("<name>_temp<hex><ext>", with a leading "." when hidden) that takes the
// target's place, by one rename, only once every byte of it has been written and flushed to the disk. A target
// that is a symbolic link is followed, so the link stays a link and the file it names gets the new bytes; a
// target that is a folder, a FIFO or a device (or a link to one) is left alone and the write fails.
bool replaceFileContent (const juce::File& target, const void* data, size_t size, bool hiddenTemporary);

// The function replaceFileContent writes the temporary file with: platform::writeWholeFile unless a test has put
// in a writer that fails part way, as a full disk does. Returns the writer it replaced.
using FileWriter = bool (*) (const juce::File& file, const void* data, size_t size);
FileWriter setFileWriter (FileWriter writer);

// The largest settings text file read (far beyond any list of favourites): a larger one is not loaded at all.
inline constexpr size_t kMaxTextFileBytes = 16u << 20;

// Reads a whole regular file as UTF-8 text (a UTF-8 byte-order mark is skipped). False for anything that is not
// a regular file (folders, FIFOs and devices are never opened), is larger than kMaxTextFileBytes, cannot be read,
// or is not valid UTF-8.
bool readTextFile (const juce::File& file, juce::String& text);

// Reads a regular file as lines (split at CR, LF or CRLF, empty and white-space-only lines dropped). Each line is
// decoded on its own: as UTF-8 when it is valid UTF-8 (a leading byte-order mark skipped), else as Latin-1, so one
// line written by another program never costs the others. False, with no lines, when the file is missing, not a
// regular file, larger than kMaxTextFileBytes or cannot be read.
bool readTextLines (const juce::File& file, juce::StringArray& lines);

// Limits on the XML the processor parses (state blobs and preset files). juce::parseXML recurses once per level,
// so deep nesting exhausts the stack long before memory: no state or preset of ours is more than three levels deep
// or larger than a few tens of kilobytes, and these leave room for far more.
inline constexpr int kMaxXmlDepth = 64;
inline constexpr size_t kMaxXmlBytes = 4u << 20;

// The deepest element nesting of an XML text, by a linear scan that never recurses (comments, CDATA sections and
// processing instructions are skipped, quoted attribute values honoured). It stops counting once past `limit`.
int xmlNestingDepth (const char* text, size_t bytes, int limit);

// Parses UTF-8 XML text that is valid UTF-8, at most kMaxXmlBytes long and at most kMaxXmlDepth deep; anything
// else gives nothing, without being parsed.
std::unique_ptr<juce::XmlElement> parseBoundedXml (const char* text, size_t bytes);

// The same for the whole of a regular file (a UTF-8 byte-order mark skipped); a larger file is not even read.
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file);

// True when the path names a regular file (not a folder, FIFO, socket or device).
bool isRegularFile (const juce::File& file);

} // namespace vx
