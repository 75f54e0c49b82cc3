#include "processor/FactoryPresets.h"

#include "engine/SeqPattern.h"
#include "processor/ChoiceLists.h"
#include "processor/TextNumbers.h"
#include "processor/VelqoraProcessor.h"

namespace vx
{

namespace
{
// Splits at `separator`, keeping empty pieces ("a||b" gives three); no quote characters.
juce::StringArray splitKeepingEmpty (const juce::String& text, const char* separator)
{
    return juce::StringArray::fromTokens (text, separator, "");
}

// A field that the record does not have reads as empty text.
juce::String fieldOf (const juce::StringArray& fields, int index)
{
    return index < fields.size() ? fields[index] : juce::String();
}
} // namespace

std::vector<FactoryPreset> buildFactoryPresets()
{
    std::vector<FactoryPreset> bank;
    bank.reserve ((size_t) numFactoryPresetRecords);

    for (auto* text : factoryPresetRecords)
    {
        const auto record = juce::String::fromUTF8 (text);
        const auto fields = splitKeepingEmpty (record, "|");
        if (fields.size() > 3)
            bank.push_back ({ fields[0], fields[1], fields[2], record });
    }
    return bank;
}

const std::vector<FactoryPreset>& getFactoryPresets()
{
    static const std::vector<FactoryPreset> bank = buildFactoryPresets();
    return bank;
}

const juce::StringArray& getPresetCategories()
{
    static const juce::StringArray categories {
        "LEAD", "BAJO", "SUB", "PAD", "PLUCK", "KEYS", "CAMPANAS", juce::String::fromUTF8 ("ATMÓSFERA"),
        "TEXTURA", "ARPEGIO", "SECUENCIA", "FX"
    };
    return categories;
}

} // namespace vx

//======================================================================================================================
void VelqoraProcessor::loadFactoryPreset (int index)
{
    const auto& bank = vx::getFactoryPresets();
    if (bank.empty())
        return;

    const int d = juce::jlimit (0, (int) bank.size() - 1, index);
    const auto& entry = bank[(size_t) d];
    applyFactoryPresetRecord (entry.record);
    setPresetIdentity (entry.name, entry.category, d);
}

void VelqoraProcessor::applyFactoryPresetRecord (const juce::String& record)
{
    constexpr int numModSlots = 16;
    constexpr int numFxSlots = 9;

    const auto fields = vx::splitKeepingEmpty (record, "|");

    // Every parameter back to its default first, so the result never depends on the sound before.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    // Parameters: "id=value", later duplicates win; unknown ids are ignored by setParamPlain.
    for (const auto& piece : vx::splitKeepingEmpty (vx::fieldOf (fields, 3), ","))
    {
        const int equals = piece.indexOfChar ('=');
        if (equals < 0)
            continue;
        setParamPlain (piece.substring (0, equals).trim(), vx::parseFloatOrZero (piece.substring (equals + 1)));
    }

    // Modulation routes fill the slots in order. They are written as slot parameters directly (not through
    // setModRoute) so a record may hold the same pair twice and the slot numbers follow the record.
    int slot = 0;
    for (const auto& piece : vx::splitKeepingEmpty (vx::fieldOf (fields, 4), ";"))
    {
        const auto parts = vx::splitKeepingEmpty (piece, ":");
        if (parts.size() != 3 || slot >= numModSlots)
            continue;

        const int destination = vx::modDestinationIndex (parts[1]);
        if (destination <= 0)
            continue;

        const auto prefix = "mod" + juce::String (slot);
        setParamPlain (prefix + "_src", (float) vx::parseCInteger (parts[0]));
        setParamPlain (prefix + "_dst", (float) destination);
        setParamPlain (prefix + "_amt", vx::parseFloatOrZero (parts[2]));
        ++slot;
    }

    // Effect slots: all nine emptied, then the record's pieces applied in order.
    for (int s = 0; s < numFxSlots; ++s)
        setParamPlain ("fx" + juce::String (s) + "_type", 0.0f);
    {
        const juce::ScopedLock text (textLock);
        fxSlotNames.fill ({});
        fxSlotPresets.fill (0);
    }

    for (const auto& piece : vx::splitKeepingEmpty (vx::fieldOf (fields, 5), ";"))
    {
        const auto parts = vx::splitKeepingEmpty (piece, ":");
        if (parts.size() < 3)
            continue;

        const int fxSlot = juce::jlimit (0, numFxSlots - 1, vx::parseCInteger (parts[0]));
        applyFxPreset (fxSlot, vx::parseCInteger (parts[1]), vx::parseCInteger (parts[2]));
        if (parts.size() > 3)
            setParamPlain ("fx" + juce::String (fxSlot) + "_mix", vx::parseFloatOrZero (parts[3]));
    }

    // Built-in pattern; an empty field keeps the current pattern and its name.
    const auto patternField = vx::fieldOf (fields, 6);
    const auto& patterns = vx::factoryPatterns();
    if (patternField.isNotEmpty() && ! patterns.empty())
    {
        const auto& chosen = patterns[(size_t) juce::jlimit (0, (int) patterns.size() - 1,
                                                             vx::parseCInteger (patternField))];
        setSeqPattern (chosen.pattern, chosen.name);
    }

    rebuildChangedSources();

    requestSoundRestart();
}

void VelqoraProcessor::requestSoundRestart() noexcept
{
    engine.requestReset();
    sequencer.requestReset();
    fxRack.requestRestart();
}
