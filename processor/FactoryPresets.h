#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vx
{

// One factory preset record: a single UTF-8 line of seven fields joined by "|":
//   name | category | description | parameters | modulation routes | effect slots | built-in pattern
// - parameters: "id=value" pieces joined by ",", plain values in the parameter's own units (choices and switches
//   by index);
// - modulation routes: "source:destination:amount" joined by ";", the source a modulation-source index, the
//   destination a destination id (not an index), the amount -1..1; they fill modulation slots 0, 1, 2... in order;
// - effect slots: "slot:kind:preset[:mix]" joined by ";", the preset an index into that kind's preset list;
// - built-in pattern: empty, or the index of a built-in sequencer pattern.
using FactoryPresetRecord = const char*;

constexpr int numFactoryPresetRecords = 260;

// The records in bank order (generated into FactoryPresetRecords.cpp by processor/presets/make_factory_presets.py).
extern const FactoryPresetRecord factoryPresetRecords[numFactoryPresetRecords];

// One bank entry. `record` is the whole record text; its fields 4 to 7 are read again whenever the preset is
// applied (and by the browser's macro bars).
struct FactoryPreset
{
    juce::String name;
    juce::String category;
    juce::String description;
    juce::String record;
};

// The bank, built on first use (thread-safe static) and constant until exit; an entry's position is its factory
// index.
const std::vector<FactoryPreset>& getFactoryPresets();

// Builds the bank from the records: every record with more than three fields becomes an entry, others are skipped.
std::vector<FactoryPreset> buildFactoryPresets();

// The twelve categories in display order (thread-safe static).
const juce::StringArray& getPresetCategories();

} // namespace vx
