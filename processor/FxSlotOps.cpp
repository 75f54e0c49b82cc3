#include "processor/VelqoraProcessor.h"

#include "processor/FxCatalogue.h"

namespace
{

bool isSlot (int slot) { return juce::isPositiveAndBelow (slot, vx::kNumFxSlots); }

} // namespace

// Ids come from the precomputed table, so reading a slot builds no strings.
int VelqoraProcessor::getFxSlotKind (int slot) const
{
    if (! isSlot (slot))
        return 0;
    return (int) getParamValue (vx::fxSlotParamId (slot, vx::fxFieldType));
}

float VelqoraProcessor::getFxParamValue (int slot, int param) const
{
    const int kind = getFxSlotKind (slot);
    if (param < 0 || param >= (int) vx::getFxKind (kind).params.size())
        return 0.0f;

    // The controls are 0 to 1 linear, so their plain value is the stored position.
    const auto* p = findParam (vx::fxSlotParamId (slot, vx::fxFieldP0 + param));
    const float position = p != nullptr ? p->convertFrom0to1 (p->getValue()) : 0.0f;
    return vx::fxControlToPlain (kind, param, position);
}

void VelqoraProcessor::applyFxPreset (int slot, int kind, int preset)
{
    // The memos hold nine entries; any other slot number names no slot.
    if (! isSlot (slot))
        return;

    const auto& specs = vx::getFxKind (kind).params;
    const auto& list = vx::getFxPresets (kind);
    const int index = juce::jlimit (0, (int) list.size() - 1, preset);
    const auto& chosen = list[(size_t) index];

    setParamPlain (vx::fxSlotParamId (slot, vx::fxFieldType), (float) kind);

    for (int i = 0; i < vx::kNumFxControls; ++i)
        if (auto* p = findParam (vx::fxSlotParamId (slot, vx::fxFieldP0 + i)))
            p->setValueNotifyingHost (i < (int) specs.size() ? specs[(size_t) i].toNormalised (chosen.values[i]) : 0.0f);

    // Slots 6 to 8 feed the send bus and always run fully wet.
    setParamPlain (vx::fxSlotParamId (slot, vx::fxFieldMix), slot < 6 ? chosen.mix : 1.0f);

    if (kind != 0)
        setParamPlain (vx::fxSlotParamId (slot, vx::fxFieldOn), 1.0f);

    const juce::ScopedLock text (textLock);
    fxSlotNames[(size_t) slot] = juce::String::fromUTF8 (chosen.name);
    fxSlotPresets[(size_t) slot] = index;
}

void VelqoraProcessor::swapFxSlots (int slotA, int slotB)
{
    if (! isSlot (slotA) || ! isSlot (slotB))
        return;

    for (int field = 0; field < vx::kNumFxSlotFields; ++field)
    {
        auto* a = findParam (vx::fxSlotParamId (slotA, field));
        auto* b = findParam (vx::fxSlotParamId (slotB, field));
        if (a == nullptr || b == nullptr)
            continue;

        const float remembered = a->getValue();
        a->setValueNotifyingHost (b->getValue());
        b->setValueNotifyingHost (remembered);
    }

    const juce::ScopedLock text (textLock);
    std::swap (fxSlotNames[(size_t) slotA], fxSlotNames[(size_t) slotB]);
    std::swap (fxSlotPresets[(size_t) slotA], fxSlotPresets[(size_t) slotB]);
}
