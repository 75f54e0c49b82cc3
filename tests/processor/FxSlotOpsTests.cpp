/*
 * Drives the processor's effect-slot operations and checks what they leave in three places: the
 * slot's host parameters, fxSlotNames and fxSlotPresets. The fixture first puts the parameters at
 * their defaults and empties the memos; the tests then apply presets or swap slots and read the
 * result back. Readings come as stored positions from 0 to 1, as plain parameter values, or
 * through getFxParamValue, which interprets a position by the kind the slot currently holds.
 * Expected values are taken from the effect catalogue, with some written out as literals.
 */
#include "support/ProcessorFixture.h"

#include "processor/FxCatalogue.h"

#include <set>

namespace
{

// The literals hold UTF-8 bytes, so they need explicit decoding; the plain char constructor of
// juce::String is meant for ASCII.
juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

// Records what the host would hear: which parameters changed and whether any gesture was opened.
struct HostSpy : public juce::AudioProcessorListener
{
    // A set, so repeated notifications for one parameter collapse into one entry; the tests ask
    // which parameters were reported, not how often.
    std::set<int> changed;
    int gestures = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.insert (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
};

// Every parameter at its layout default and the slot memos cleared, whatever the constructor loaded.
struct FxSlots : public ProcessorFixture
{
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        // getDefaultValue() is already normalised, which is the form setValueNotifyingHost()
        // takes, so no range conversion belongs here.
        for (auto* p : processor->getParameters())
            p->setValueNotifyingHost (p->getDefaultValue());
        processor->fxSlotNames.fill ({});
        processor->fxSlotPresets.fill (0);
    }

    // Callers dereference the result directly, so slot and field must name an existing parameter.
    juce::RangedAudioParameter* slotParam (int slot, int field) const
    {
        return processor->findParam (vx::fxSlotParamId (slot, field));
    }

    // Position is the normalised value and plain the converted one. For kind 2 among the 11 effect
    // types, position gives 0.2 and plain gives 2.
    float position (int slot, int field) const { return slotParam (slot, field)->getValue(); }
    float plain (int slot, int field) const { return processor->getParamValue (vx::fxSlotParamId (slot, field)); }

    // Snapshot in parameter order; two snapshots compare element by element with exact equality.
    std::vector<float> allValues() const
    {
        std::vector<float> values;
        for (auto* p : processor->getParameters())
            values.push_back (p->getValue());
        return values;
    }
};

} // namespace

TEST_F (FxSlots, SlotKindsAndPlainControlValues)
{
    const int kinds[] = { 1, 2, 0, 3, 4, 7, 2, 0, 0 };
    for (int s = 0; s < vx::kNumFxSlots; ++s)
        EXPECT_EQ (processor->getFxSlotKind (s), kinds[s]) << s;
    // Indices on either side of the rack 0..8 read as the empty kind 0.
    EXPECT_EQ (processor->getFxSlotKind (-1), 0);
    EXPECT_EQ (processor->getFxSlotKind (9), 0);

    // Slot 0 holds SATURA "Tubo cálido" by default.
    const float tubo[] = { 6.0f, 0.1f, 0.0f, 0.25f, -3.0f };
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (processor->getFxParamValue (0, i), tubo[i], 1.0e-5f) << i;

    struct Case { float position; float expected; };
    // This control takes whole values from 0 to 3: position 0.5 falls on 1.5 and reads as 2.
    for (const auto& c : { Case { 1.0f, 3.0f }, Case { 0.5f, 2.0f }, Case { 0.0f, 0.0f } })
    {
        slotParam (0, vx::fxFieldP0 + 2)->setValueNotifyingHost (c.position);
        EXPECT_EQ (processor->getFxParamValue (0, 2), c.expected) << c.position;
    }

    // An empty slot and controls past the kind's five read as 0, whatever the stored positions.
    slotParam (2, vx::fxFieldP0)->setValueNotifyingHost (0.8f);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (processor->getFxParamValue (2, i), 0.0f) << i;
    EXPECT_EQ (processor->getFxParamValue (0, 5), 0.0f);
    EXPECT_EQ (processor->getFxParamValue (0, -1), 0.0f);
    EXPECT_EQ (processor->getFxParamValue (9, 0), 0.0f);

    // ESPACIO "DECAY" at the midpoint is its centre.
    slotParam (1, vx::fxFieldP0 + 1)->setValueNotifyingHost (0.5f);
    EXPECT_NEAR (processor->getFxParamValue (1, 1), 2.5f, 1.0e-5f);
}

TEST_F (FxSlots, ApplyingAPresetSetsEveryValueOfTheSlot)
{
    // kind and preset are the arguments as passed; index is the preset expected after clamping, so
    // request 9 becomes 4 and -4 becomes 0.
    struct Case { int slot; int kind; int preset; const char* name; int index; float mix; };
    const Case cases[] = {
        { 1, 2, 2, "Catedral", 2, 0.35f },
        { 7, 2, 2, "Catedral", 2, 1.0f },        // send-bus slots always run fully wet
        { 3, 3, 9, "Lluvia 1/4", 4, 0.25f },     // beyond the list: the last preset
        { 4, 3, -4, "Ping-pong 1/8", 0, 0.2f },  // negative: preset 0
        { 0, 15, 1, "Pulso 1/8", 1, 1.0f },      // kind beyond the catalogue: the last kind
        { 5, 8, 1, "Aplastar", 1, 1.0f },
    };
    for (const auto& c : cases)
    {
        // Switched off first, so the later check for 1 proves that applying a preset turns the
        // slot on.
        slotParam (c.slot, vx::fxFieldOn)->setValueNotifyingHost (0.0f);
        processor->applyFxPreset (c.slot, c.kind, c.preset);

        // Repeats the expected clamp of the kind, so 15 looks up the catalogue entry for 10.
        const int kind = juce::jlimit (0, 10, c.kind);
        const auto& preset = vx::getFxPresets (kind)[(size_t) c.index];
        const auto& specs = vx::getFxKind (kind).params;
        EXPECT_EQ (processor->getFxSlotKind (c.slot), kind) << c.name;
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_FLOAT_EQ (position (c.slot, vx::fxFieldP0 + i), specs[(size_t) i].toNormalised (preset.values[i]))
                << c.name << " control " << i;
            // Reading back goes through the control's range, so the tolerance grows with the
            // value; the constant part keeps it above zero when the preset value is 0.
            EXPECT_NEAR (processor->getFxParamValue (c.slot, i), preset.values[i], std::abs (preset.values[i]) * 1.0e-5f + 1.0e-6f)
                << c.name << " control " << i;
        }
        EXPECT_FLOAT_EQ (plain (c.slot, vx::fxFieldMix), c.mix) << c.name;
        EXPECT_EQ (plain (c.slot, vx::fxFieldOn), 1.0f) << c.name;
        EXPECT_EQ (processor->fxSlotNames[(size_t) c.slot], u8 (c.name));
        EXPECT_EQ (processor->fxSlotPresets[(size_t) c.slot], c.index) << c.name;
    }

    // The Catedral positions, spelled out: 1, 9 s, 60 ms, 0.4 and 1 on their ranges.
    const auto& reverb = vx::getFxKind (2).params;
    EXPECT_FLOAT_EQ (position (1, vx::fxFieldP0), 1.0f);
    EXPECT_FLOAT_EQ (position (1, vx::fxFieldP0 + 1), reverb[1].toNormalised (9.0f));
    EXPECT_FLOAT_EQ (position (1, vx::fxFieldP0 + 2), reverb[2].toNormalised (60.0f));
    EXPECT_FLOAT_EQ (position (1, vx::fxFieldP0 + 3), 0.4f);
}

TEST_F (FxSlots, ApplyingTheEmptyKindKeepsTheOnSwitch)
{
    for (const float on : { 0.0f, 1.0f })
    {
        // The slot is filled first so that the zeros checked below come from the second call. The
        // switch has to be set after this call, because applying a real kind turns it on.
        processor->applyFxPreset (0, 1, 2);
        slotParam (0, vx::fxFieldOn)->setValueNotifyingHost (on);
        processor->applyFxPreset (0, 0, 3);

        EXPECT_EQ (processor->getFxSlotKind (0), 0);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (position (0, vx::fxFieldP0 + i), 0.0f) << i;
        EXPECT_EQ (plain (0, vx::fxFieldMix), 1.0f);
        EXPECT_EQ (plain (0, vx::fxFieldOn), on);
        EXPECT_EQ (processor->fxSlotNames[0], u8 ("Vacío"));
        EXPECT_EQ (processor->fxSlotPresets[0], 0);
    }
}

TEST_F (FxSlots, SlotOperationsNotifyTheHostWithoutGestures)
{
    // The spy lives on the stack, so it must be removed from the processor before the test ends.
    HostSpy spy;
    processor->addListener (&spy);
    processor->applyFxPreset (5, 2, 4);
    processor->swapFxSlots (5, 6);
    processor->removeListener (&spy);

    EXPECT_EQ (spy.gestures, 0);
    std::set<int> slotIndices;
    // The allowed set is every field of both slots. The check is one-sided: a field whose value
    // did not change may go unreported.
    for (int s : { 5, 6 })
        for (int f = 0; f < vx::kNumFxSlotFields; ++f)
            slotIndices.insert (slotParam (s, f)->getParameterIndex());
    for (int index : spy.changed)
        EXPECT_TRUE (slotIndices.count (index) == 1) << "unexpected change of parameter " << index;
    // The preset moves slot 5 from kind 7 to kind 2. Slot 6 is touched by the swap alone, so its
    // last control shows that swaps are reported as well.
    EXPECT_EQ (spy.changed.count (slotParam (5, vx::fxFieldType)->getParameterIndex()), 1u);
    EXPECT_EQ (spy.changed.count (slotParam (6, vx::fxFieldP0 + 4)->getParameterIndex()), 1u);
}

TEST_F (FxSlots, SwappingMovesEverythingAndTwiceRestores)
{
    processor->applyFxPreset (0, 1, 3);
    // The empty slot gets its own name, preset memo and mix, so a swap that forgot one of these
    // stores would be noticed.
    processor->fxSlotNames[2] = "otro";
    processor->fxSlotPresets[2] = -1;
    slotParam (2, vx::fxFieldMix)->setValueNotifyingHost (0.4f);

    const auto before = allValues();
    std::vector<float> slot0, slot2;
    for (int f = 0; f < vx::kNumFxSlotFields; ++f)
    {
        slot0.push_back (position (0, f));
        slot2.push_back (position (2, f));
    }

    processor->swapFxSlots (0, 2);
    for (int f = 0; f < vx::kNumFxSlotFields; ++f)
    {
        // Exact equality: raw positions must be exchanged as they are, since a trip through plain
        // values could change the last bits.
        EXPECT_EQ (position (0, f), slot2[(size_t) f]) << vx::fxSlotFieldSuffix (f);
        EXPECT_EQ (position (2, f), slot0[(size_t) f]) << vx::fxSlotFieldSuffix (f);
    }
    EXPECT_EQ (processor->getFxSlotKind (0), 0);
    EXPECT_EQ (processor->getFxSlotKind (2), 1);
    EXPECT_EQ (processor->fxSlotNames[0], "otro");
    EXPECT_EQ (processor->fxSlotNames[2], u8 ("Pliegue metálico"));
    EXPECT_EQ (processor->fxSlotPresets[0], -1);
    EXPECT_EQ (processor->fxSlotPresets[2], 3);

    processor->swapFxSlots (0, 2);
    // Compares the whole parameter set, which also shows that parameters outside the two slots did
    // not move.
    EXPECT_EQ (allValues(), before);
    EXPECT_EQ (processor->fxSlotNames[0], u8 ("Pliegue metálico"));
    EXPECT_EQ (processor->fxSlotPresets[2], -1);

    processor->swapFxSlots (4, 4);
    EXPECT_EQ (allValues(), before);
}

TEST_F (FxSlots, SlotsOutsideTheRackChangeNothing)
{
    // Slot 3 receives a non-default preset, so a stray swap or write involving it would alter the
    // snapshots.
    processor->applyFxPreset (3, 2, 1);
    const auto values = allValues();
    const auto names = processor->fxSlotNames;
    const auto presets = processor->fxSlotPresets;

    // -1 and 9 lie just outside the rack, and the smallest int would expose index arithmetic done
    // before the range check. The swap is tried with the bad index on either side.
    for (int slot : { -1, 9, 100, std::numeric_limits<int>::min() })
    {
        processor->applyFxPreset (slot, 2, 2);
        processor->swapFxSlots (slot, 3);
        processor->swapFxSlots (3, slot);
    }
    EXPECT_EQ (allValues(), values);
    EXPECT_EQ (processor->fxSlotNames, names);
    EXPECT_EQ (processor->fxSlotPresets, presets);
}
