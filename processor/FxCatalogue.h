#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The effect catalogue: for each of the rack's effect kinds its labels, the meaning of the slot's five generic
// controls and its named presets, plus the mapping between a control's stored 0 to 1 position and its plain value.
// All data is constant, built on first use with thread-safe static initialisation, and safe to read on any thread.
namespace vx
{

inline constexpr int kNumFxKinds = 11;      // kind 0 is the empty slot "-"
inline constexpr int kNumFxSlots = 9;
inline constexpr int kNumFxControls = 5;    // "p0" to "p4" of every slot

// How the editor shows a control's plain value.
enum FxFormat
{
    fxFormatPercent = 0,       // fraction 0 to 1 as a whole percentage
    fxFormatDecibels = 1,
    fxFormatMilliseconds = 2,
    fxFormatSeconds = 3,
    fxFormatHertz = 4,
    fxFormatBits = 5,          // whole number
    fxFormatChoice = 6,        // index into `choices`, shown as the label
    fxFormatRatio = 7,         // shown as value ":1"
    fxFormatSignedPercent = 8, // -1 to 1 as a whole percentage
    fxFormatDivisor = 9        // sample-rate divisor, shown after "÷"
};

// One control of an effect kind. A control with choices is stepped (its plain value is a choice index);
// otherwise it is continuous over min to max, skewed so that `centre` sits at position 0.5 when centre > 0.
struct FxParamSpec
{
    const char* name;
    float min, max;
    float defaultValue;
    float centre;
    int format;
    std::vector<const char*> choices;

    float skewPower() const;
    float toNormalised (float plainValue) const;
    // The inverse of toNormalised: continuous controls unskew, stepped ones round to the nearest index with
    // ties to even. The position is clamped to 0 to 1 first.
    float toPlain (float position) const;
};

struct FxKind
{
    const char* label;   // short name on slots and in the slots' "type" choice lists
    const char* name;
    std::vector<FxParamSpec> params;   // five entries, none for kind 0
    float defaultMix;
};

struct FxPreset
{
    const char* name;
    float values[kNumFxControls];   // plain values in control order; choice indices for stepped controls
    float mix;
};

// Both clamp the kind into 0 to 10.
const FxKind& getFxKind (int kind);
const std::vector<FxPreset>& getFxPresets (int kind);

// The plain value of control `control` of `kind` at a stored position; 0 when the kind has no such control.
// Allocation-free, so the audio thread can map raw parameter values with it.
float fxControlToPlain (int kind, int control, float position);

// "fx" + slot + "_" + suffix, for any slot number.
juce::String fxParamId (int slot, const juce::String& suffix);

// The eight parameters of every slot, in their creation order.
enum FxSlotField
{
    fxFieldType = 0,
    fxFieldOn,
    fxFieldMix,
    fxFieldP0,   // then p1 to p4 at fxFieldP0 + i
    kNumFxSlotFields = fxFieldP0 + kNumFxControls
};

const char* fxSlotFieldSuffix (int field);

// Precomputed ids of the slot parameters, so no caller has to build them while audio runs. An empty string for a
// slot outside 0 to 8 or a field outside the eight.
const juce::String& fxSlotParamId (int slot, int field);

} // namespace vx
