/*
 * Checks the effect catalogue's lookups, its numbers and its naming. The tests read kinds and
 * presets through an index and compare them with tables written out here, then drive each
 * control's mapping between a 0 to 1 position and a plain value in both directions, and finally
 * the ids that tie a slot and field to a parameter. They share no mutable state, so they can run
 * in any order; the kind numbers in the enum index both the catalogue and the expected tables.
 */
#include "processor/FxCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Decodes the literal as UTF-8, so accented names compare as characters and print readably when a
// check fails.
juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

// The kind is clamped by the lookup but the control index is not checked here. Kind 0 has no
// controls, so callers must not pass it.
const vx::FxParamSpec& descriptor (int kind, int control) { return vx::getFxKind (kind).params[(size_t) control]; }

// The order is the contract: each enumerator's implicit value, 0 to 10, is the catalogue index of
// that kind, matching the labels listed in the first test.
enum Kind { none, satura, espacio, eco, chorus, flanger, phaser, eq, compresor, lofi, filtro };
} // namespace

TEST (FxCatalogue, KindsClampAndCarryFiveControls)
{
    const char* labels[] = { "-", "SATURA", "ESPACIO", "ECO", "CHORUS", "FLANGER", "PHASER", "EQ", "COMPRESOR",
                             "LO-FI", "FILTRO" };
    for (int k = 0; k < vx::kNumFxKinds; ++k)
    {
        EXPECT_STREQ (vx::getFxKind (k).label, labels[k]);
        EXPECT_EQ (vx::getFxKind (k).params.size(), k == 0 ? 0u : 5u) << k;
    }

    struct Case { int kind; int expected; };
    // Below the range falls to kind 0, above it to the last kind: 11, one past the end, gives 10.
    const Case cases[] = { { -1, 0 }, { std::numeric_limits<int>::min(), 0 }, { 11, 10 }, { 99, 10 } };
    for (const auto& c : cases)
    {
        // Comparing addresses demands the very same catalogue entry, not an equal copy.
        EXPECT_EQ (&vx::getFxKind (c.kind), &vx::getFxKind (c.expected)) << c.kind;
        EXPECT_EQ (&vx::getFxPresets (c.kind), &vx::getFxPresets (c.expected)) << c.kind;
    }
    EXPECT_EQ (u8 (vx::getFxKind (satura).name), u8 ("SATURACIÓN"));
    EXPECT_STREQ (vx::getFxKind (lofi).name, "DESTROZO");
}

TEST (FxCatalogue, DescriptorsAndPresetsAreConsistent)
{
    for (int k = 0; k < vx::kNumFxKinds; ++k)
    {
        const auto& kind = vx::getFxKind (k);
        const auto& presets = vx::getFxPresets (k);
        // Asserted rather than expected, because the next check reads the first preset.
        ASSERT_FALSE (presets.empty());
        // A kind's default mix must equal that of its first preset, so changing one means changing
        // the other.
        EXPECT_FLOAT_EQ (kind.defaultMix, presets[0].mix) << k;

        for (size_t i = 0; i < kind.params.size(); ++i)
        {
            const auto& p = kind.params[i];
            EXPECT_LT (p.min, p.max) << kind.label << " " << i;
            EXPECT_GE (p.defaultValue, p.min) << kind.label << " " << i;
            EXPECT_LE (p.defaultValue, p.max) << kind.label << " " << i;
            // A centre above zero marks a skewed control and must lie strictly inside the range;
            // otherwise the control is linear and the centre is not checked.
            if (p.centre > 0.0f)
            {
                EXPECT_TRUE (p.centre > p.min && p.centre < p.max) << kind.label << " " << i;
            }
            if (! p.choices.empty())
            {
                EXPECT_EQ (p.format, vx::fxFormatChoice) << kind.label << " " << i;
                EXPECT_EQ (p.min, 0.0f);
                // Plain values of a choice control are list indices, so four choices run from 0 to
                // 3.
                EXPECT_EQ (p.max, (float) p.choices.size() - 1.0f) << kind.label << " " << i;
            }
            for (const auto& preset : presets)
            {
                EXPECT_GE (preset.values[i], p.min) << preset.name << " " << i;
                EXPECT_LE (preset.values[i], p.max) << preset.name << " " << i;
                if (! p.choices.empty())
                {
                    // A preset stores a choice as a float index, which must be whole to name one
                    // entry.
                    EXPECT_EQ (preset.values[i], std::round (preset.values[i])) << preset.name << " " << i;
                }
            }
        }
        for (const auto& preset : presets)
            EXPECT_TRUE (preset.mix >= 0.0f && preset.mix <= 1.0f) << preset.name;
    }

}

TEST (FxCatalogue, PresetListsPerKind)
{
    // Indexed by kind, so a new kind needs its own entry here and a new total below.
    const size_t counts[] = { 1, 4, 5, 5, 3, 3, 3, 5, 3, 3, 4 };
    size_t total = 0;
    for (int k = 0; k < vx::kNumFxKinds; ++k)
    {
        EXPECT_EQ (vx::getFxPresets (k).size(), counts[k]) << k;
        total += vx::getFxPresets (k).size();
    }
    EXPECT_EQ (total, 39u);

    struct Case { int kind; int index; const char* name; float p2; float mix; };
    const Case cases[] = {
        { none, 0, "Vacío", 0, 1 },           { satura, 0, "Tubo cálido", 0, 1 },
        { espacio, 2, "Catedral", 60, 0.35f }, { espacio, 3, "Placa brillante", 10, 0.3f },
        { eco, 4, "Lluvia 1/4", 1, 0.25f },    { eq, 3, "Teléfono", 1500, 1 },
        { lofi, 2, "Reducción extrema", 8, 0.8f }, { filtro, 3, "Banda", 0.5f, 1 },
    };
    for (const auto& c : cases)
    {
        // The index is used unchecked, so each row must stay within its kind's count above.
        const auto& p = vx::getFxPresets (c.kind)[(size_t) c.index];
        EXPECT_EQ (u8 (p.name), u8 (c.name));
        EXPECT_FLOAT_EQ (p.values[2], c.p2) << c.name;
        EXPECT_FLOAT_EQ (p.mix, c.mix) << c.name;
    }
}

TEST (FxCatalogue, PositionToPlainEdgeCases)
{
    struct Case { int kind; int control; float position; float expected; float tolerance; };
    // A stepped position is scaled by the top index and then rounded: with nine choices, 3/16 * 8
    // = 1.5 gives 2 and 5/16 * 8 = 2.5 also gives 2. Rounding halves away from zero would give 3
    // for the latter.
    const Case cases[] = {
        // Stepped controls round to the nearest index, halves to even (positions chosen exact in binary).
        { satura, 2, 1.0f, 3, 0 },
        { satura, 2, 0.5f, 2, 0 },             // 1.5 -> 2
        { eco, 0, 0.0f, 0, 0 },
        { eco, 0, 1.0f / 16.0f, 0, 0 },        // 0.5 -> 0
        { eco, 0, 15.0f / 16.0f, 8, 0 },       // 7.5 -> 8
        { filtro, 3, 0.5f, 2, 0 },             // 2.5 -> 2
        { eco, 0, 3.0f / 16.0f, 2, 0 },        // 1.5 -> 2
        { eco, 0, 5.0f / 16.0f, 2, 0 },        // 2.5 -> 2
        { eco, 0, 2.0f, 8, 0 },                // clamped
        { filtro, 3, -1.0f, 0, 0 },
        // Skewed continuous controls put their centre at the midpoint.
        { espacio, 1, 0.5f, 2.5f, 1.0e-5f },
        { lofi, 1, 0.5f, 6.0f, 1.0e-5f },      // continuous despite its whole-number display
        { eq, 2, 0.5f, 1200, 1.0e-3f },
        { compresor, 2, 0.5f, 10, 1.0e-4f },
        // Linear controls and the range ends.
        { satura, 4, 0.625f, -3, 1.0e-6f },
        { flanger, 2, 0.0f, -0.95f, 0 },
        { phaser, 4, 1.0f, 4000, 0 },
        { phaser, 4, 0.0f, 200, 0 },
        { eq, 0, 1.5f, 15, 0 },
        { eq, 0, -0.5f, -15, 0 },
    };
    for (const auto& c : cases)
    {
        const float plain = descriptor (c.kind, c.control).toPlain (c.position);
        EXPECT_NEAR (plain, c.expected, c.tolerance) << vx::getFxKind (c.kind).label << " p" << c.control << " at " << c.position;
        // The lookup by kind and control must agree exactly with the descriptor's own mapping.
        EXPECT_FLOAT_EQ (vx::fxControlToPlain (c.kind, c.control, c.position), plain);
    }

    // Unlike an out-of-range kind, a control the kind lacks is not clamped to a neighbour; it
    // yields 0.
    EXPECT_EQ (vx::fxControlToPlain (none, 0, 0.7f), 0.0f);
    EXPECT_EQ (vx::fxControlToPlain (satura, 5, 0.7f), 0.0f);
    EXPECT_EQ (vx::fxControlToPlain (satura, -1, 0.7f), 0.0f);
}

TEST (FxCatalogue, PlainToPositionClampsAndInvertsTheMapping)
{
    struct Case { int kind; int control; float plain; float expected; };
    // This direction clamps but does not snap to steps: 1.5 on a control of 0 to 3 stays at
    // position 0.5, while 7 and -2 land on the ends.
    const Case cases[] = {
        { espacio, 1, 2.5f, 0.5f }, { eq, 0, 20, 1 },         { compresor, 0, -50, 0 },  { eq, 0, 0, 0.5f },
        { satura, 2, 3, 1 },        { satura, 2, 1.5f, 0.5f }, { satura, 2, 7, 1 },        { satura, 2, -2, 0 },
        { satura, 1, 0.1f, 0.55f }, { satura, 4, -3, 0.625f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (descriptor (c.kind, c.control).toNormalised (c.plain), c.expected, 1.0e-6f)
            << vx::getFxKind (c.kind).label << " p" << c.control << " of " << c.plain;

    // With one choice min equals max, so dividing by the range would be 0/0; both directions must
    // return 0 instead.
    const vx::FxParamSpec single { "X", 0, 0, 0, 0, vx::fxFormatChoice, { "SOLO" } };
    EXPECT_EQ (single.toNormalised (0.0f), 0.0f);
    EXPECT_EQ (single.toPlain (0.8f), 0.0f);

    // The two mappings invert each other: continuous controls anywhere, stepped ones at whole indices.
    for (int k = 1; k < vx::kNumFxKinds; ++k)
        for (int i = 0; i < vx::kNumFxControls; ++i)
        {
            const auto& p = descriptor (k, i);
            if (p.choices.empty())
            {
                for (float x : { 0.0f, 0.1f, 0.37f, 0.5f, 0.81f, 1.0f })
                    EXPECT_NEAR (p.toNormalised (p.toPlain (x)), x, 1.0e-5f) << p.name << " at " << x;
                if (p.centre > 0.0f)
                    EXPECT_NEAR (p.toNormalised (p.centre), 0.5f, 1.0e-6f) << p.name;
                else
                    EXPECT_EQ (p.skewPower(), 1.0f) << p.name;
            }
            else
            {
                // Stepped controls are tested from the index side, since many positions round to
                // one index. With four choices, index 1 becomes 1/3 and rounds back to exactly 1.
                for (int index = 0; index < (int) p.choices.size(); ++index)
                    EXPECT_EQ (p.toPlain (p.toNormalised ((float) index)), (float) index) << p.name << " " << index;
            }
        }
}

TEST (FxCatalogue, SlotParameterIds)
{
    // This builder only joins the slot number and suffix, so even 12 and -1 pass through
    // unchecked.
    EXPECT_EQ (vx::fxParamId (3, "mix"), "fx3_mix");
    EXPECT_EQ (vx::fxParamId (0, "p0"), "fx0_p0");
    EXPECT_EQ (vx::fxParamId (12, "type"), "fx12_type");
    EXPECT_EQ (vx::fxParamId (-1, "on"), "fx-1_on");

    // Array position is the field number: the controls follow the three slot settings, so control
    // i is field 3 + i.
    const char* suffixes[] = { "type", "on", "mix", "p0", "p1", "p2", "p3", "p4" };
    for (int s = 0; s < vx::kNumFxSlots; ++s)
        for (int f = 0; f < vx::kNumFxSlotFields; ++f)
        {
            EXPECT_STREQ (vx::fxSlotFieldSuffix (f), suffixes[f]);
            EXPECT_EQ (vx::fxSlotParamId (s, f), vx::fxParamId (s, suffixes[f]));
        }

    // The builder taking a field number does check its range, and answers a bad slot or field with
    // an empty id.
    EXPECT_TRUE (vx::fxSlotParamId (-1, 0).isEmpty());
    EXPECT_TRUE (vx::fxSlotParamId (9, 0).isEmpty());
    EXPECT_TRUE (vx::fxSlotParamId (0, 8).isEmpty());
    EXPECT_TRUE (vx::fxSlotParamId (0, -1).isEmpty());
    EXPECT_STREQ (vx::fxSlotFieldSuffix (8), "");
}
