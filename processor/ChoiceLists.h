#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The fixed Spanish name lists behind the choice parameters and the editor's menus, and the table that ties the
// modulation matrix to parameter ids. All texts are UTF-8 with static storage; nothing here changes at run time.
namespace vx
{

inline constexpr int kNumWavetableKinds = 8;
inline constexpr int kNumGrainSources = 5;     // built-in sources; "g_src" adds the user's audio as index 5
inline constexpr int kNumFilterTypes = 7;
inline constexpr int kNumModSources = 25;      // entry 0 is "-", no source
inline constexpr int kNumCombineModes = 5;
inline constexpr int kNumModDestinations = 31; // entry 0 is "-", no destination

// Each returns the name at the index, clamped into its list (below 0 gives the first, past the end the last).
const char* wavetableName (int index);
const char* grainSourceName (int index);
const char* filterTypeName (int index);
const char* modSourceName (int index);
const char* combineModeName (int index);

// One modulation destination: the id of the parameter it modulates ("" for entry 0) and its display label.
// "amp" and "pan" name no host parameter; they address the voice's own output level and pan.
struct ModDestination
{
    const char* id;
    const char* label;
};

// The 31 destinations in their stable order; indices are stored in "mod0_dst" to "mod15_dst" and presets.
const std::vector<ModDestination>& getModDestinations();

// Index of the destination whose id equals `id` exactly (case-sensitive, whole string); 0 when none matches.
int modDestinationIndex (const juce::String& id);

} // namespace vx
