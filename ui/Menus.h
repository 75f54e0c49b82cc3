#pragma once

// Shared pieces of the editor's pop-up menus and name dialogs.
#include <juce_gui_basics/juce_gui_basics.h>

namespace vxui
{

// Placement of every pop-up menu: a 1 x 1 target at the mouse pointer (screen coordinates), at least 160 wide.
// Content::showMenu adds the canvas's menu look and the guard of its result.
juce::PopupMenu::Options menuOptionsAtMouse();

// Upper case for the names the editor shows in capitals (macro names, effect slot names, the grain label): every
// small letter of Latin-1 and Latin Extended-A becomes its capital ("façade àö" reads "FAÇADE ÀÖ", ÿ becomes Ÿ,
// ı and ſ become I and S); ß, ĸ and ŉ, which have no single capital, and every other character are kept. The table
// is this function's own: JUCE's conversion goes through the C library's locale, which a host may set to anything.
juce::String upperCaseName (const juce::String& text);

// A macro name as typed into the rename dialog, made storable: "|" (the separator of the saved name list) and
// line breaks removed, outer white space trimmed, upper-cased and cut to its first 14 characters.
juce::String cleanMacroName (const juce::String& typed);

} // namespace vxui
