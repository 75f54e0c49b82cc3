/*
 * Pins down the parameter layout that hosts and saved states depend on: order, ids, names, ranges,
 * skews, defaults and choice labels. The tests look parameters up by index or id through the
 * fixture, convert stored 0 to 1 defaults to plain values and compare them with literal tables.
 * Effect-slot defaults and modulation destinations are also held against the tables they must
 * agree with. The last two tests need no processor and call the label repair and range helpers
 * directly.
 */
#include "support/ProcessorFixture.h"

#include "processor/ChoiceLists.h"
#include "processor/FxCatalogue.h"
#include "processor/ParameterLayout.h"

#include <cmath>
#include <map>
#include <set>

namespace
{

// Decoding matters for lengths and indices as well: Á is two bytes in the literal but a single
// character in the result.
juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

// A string whose characters are the given code points, one per element; for building text that arrived as bytes.
juce::String fromCodePoints (std::initializer_list<int> codePoints)
{
    // An element above 0x7f stays one character, so 0xc3, 0x81 gives two characters here and not
    // Á. That is how UTF-8 text looks after being read one byte per character.
    juce::String s;
    for (auto c : codePoints)
        s += juce::String::charToString ((juce::juce_wchar) c);
    return s;
}

struct Layout : public ProcessorFixture
{
    // index is the position in the processor's parameter list, the order in which a host sees
    // them. The result is null if the parameter there is not a ranged one.
    juce::RangedAudioParameter* at (int index) const
    {
        return dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[index]);
    }

    // Reports a missing id but still returns the null pointer, so callers have to check before
    // dereferencing. ASSERT_NE cannot be used here, as it needs a function returning void.
    juce::RangedAudioParameter* param (const char* id) const
    {
        auto* p = processor->findParam (id);
        EXPECT_NE (p, nullptr) << id;
        return p;
    }

    // A missing id passes through the cast as null and is reported a second time here; callers
    // still have to handle the null.
    juce::AudioParameterChoice* choice (const char* id) const
    {
        auto* p = dynamic_cast<juce::AudioParameterChoice*> (param (id));
        EXPECT_NE (p, nullptr) << id << " is not a choice";
        return p;
    }

    // Defaults are stored as positions from 0 to 1 and converted here. A missing parameter gives
    // NAN, which fails any equality or tolerance check without a crash.
    float defaultPlain (const char* id) const
    {
        auto* p = param (id);
        return p != nullptr ? p->convertFrom0to1 (p->getDefaultValue()) : NAN;
    }
};

} // namespace

TEST_F (Layout, CountsByKindAndVersionHint)
{
    const auto& params = processor->getParameters();
    ASSERT_EQ (params.size(), vx::kNumParameters);

    // stepped counts a subset of floats and is not a kind of its own, so it stays out of the sum
    // of kinds.
    int floats = 0, stepped = 0, bools = 0, choices = 0, ints = 0;
    std::set<juce::String> ids;
    for (auto* p : params)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        // JUCE uses the version hint when ordering parameters for Audio Unit hosts, so it is part
        // of what hosts rely on.
        EXPECT_EQ (ranged->getVersionHint(), 1) << ranged->paramID;
        EXPECT_TRUE (ranged->isAutomatable()) << ranged->paramID;
        EXPECT_TRUE (ranged->getLabel().isEmpty()) << ranged->paramID;
        // insert() returns false in second when the id is already in the set.
        EXPECT_TRUE (ids.insert (ranged->paramID).second) << "duplicate id " << ranged->paramID;

        if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr)
        {
            ++floats;
            // An interval of 0 means a continuous range; a positive one makes the float snap to
            // steps.
            if (ranged->getNormalisableRange().interval > 0.0f)
                ++stepped;
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr) ++bools;
        else if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr) ++choices;
        else if (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr) ++ints;
    }
    // 164 floats, 17 bools, 79 choices and 2 ints make 262 parameters, which agrees with the last
    // index, 261, in the order test.
    EXPECT_EQ (floats, 164);
    EXPECT_EQ (stepped, 8);
    EXPECT_EQ (bools, 17);
    EXPECT_EQ (choices, 79);
    EXPECT_EQ (ints, 2);
}

TEST_F (Layout, CreationOrderIdsAndNames)
{
    struct Case { int index; const char* id; const char* name; };
    // The rows sample the layout at group edges, so an insertion anywhere shifts later rows.
    // Groups have a fixed stride: an effect slot takes 8 parameters, so fx8_p4 is at 115 + 8 * 8 +
    // 7 = 186; an envelope takes 5, so e3_c is at 73 + 2 * 5 + 4 = 87; a modulation slot takes 3,
    // so mod15_amt is at 214 + 15 * 3 + 2 = 261.
    const Case cases[] = {
        { 0, "vol", "Volumen" },
        { 4, "oct", "Octava" },
        { 5, "w_on", "Onda encendida" },
        { 15, "w_wide", "Onda estéreo" },
        { 20, "g_on", "Grano encendido" },
        { 23, "g_size", "Grano tamaño" },
        { 36, "c_on", "Cuerpo encendido" },
        { 49, "fx", "Fusión X" },
        { 50, "fy", "Fusión Y" },
        { 51, "f1_type", "Filtro 1 tipo" },
        { 59, "f2_on", "Filtro 2 encendido" },
        { 72, "route", "Ruta serie / paralelo" },
        { 73, "e1_a", "Env 1 ataque" },
        { 74, "e1_d", "Env 1 caída" },
        { 75, "e1_s", "Env 1 sostén" },
        { 87, "e3_c", "Env 3 curva" },
        { 88, "l1_rate", "LFO 1 velocidad" },
        { 96, "l3_shape", "LFO 3 forma" },
        { 97, "func1_sync", "Función 1 largo" },
        { 98, "rnd1_sync", "Azar 1 al tempo" },
        { 99, "rnd1_smooth", "Azar 1 suave" },
        { 102, "comb1_op", "Combinar 1 modo" },
        { 103, "func2_sync", "Función 2 largo" },
        { 114, "comb3_op", "Combinar 3 modo" },
        { 115, "fx0_type", "FX 1 efecto" },
        { 116, "fx0_on", "FX 1 encendido" },
        { 117, "fx0_mix", "FX 1 mezcla" },
        { 118, "fx0_p0", "FX 1 control 1" },
        { 186, "fx8_p4", "FX 9 control 5" },
        { 187, "fx_route", "Efectos ruta" },
        { 192, "send_lvl", "Envío nivel" },
        { 196, "seq_on", "Secuencia encendida" },
        { 199, "seq_steps", "Secuencia pasos" },
        { 201, "seq_scale", "Escala tipo" },
        { 208, "arp_oct", "Arpegio octavas" },
        { 209, "seq_evolve", "Evolución" },
        { 210, "m1", "Macro 1" },
        { 213, "m4", "Macro 4" },
        { 214, "mod0_src", "Mod 1 fuente" },
        { 215, "mod0_dst", "Mod 1 destino" },
        { 260, "mod15_dst", "Mod 16 destino" },
        { 261, "mod15_amt", "Mod 16 cantidad" },
    };
    for (const auto& c : cases)
    {
        auto* p = at (c.index);
        // Fatal, because the next checks dereference p.
        ASSERT_NE (p, nullptr) << c.index;
        EXPECT_EQ (p->paramID, c.id) << "at " << c.index;
        // The argument is a maximum length, set well above these names so that none is cut off.
        EXPECT_EQ (p->getName (100), u8 (c.name)) << c.id;
    }
}

TEST_F (Layout, SkewedFloatsPutTheirCentreAtTheMidpointAndAllOthersAreLinear)
{
    // Maps an id to the plain value expected at position 0.5. Float parameters not listed must be
    // linear.
    std::map<juce::String, float> centres {
        { "glide", 0.15f }, { "g_size", 100.0f }, { "g_dens", 20.0f }, { "c_hp", 120.0f }, { "c_lp", 2500.0f },
        { "f1_cut", 1000.0f }, { "f2_cut", 1000.0f },
    };
    // Adds four entries for each n, twelve in all, which with the seven above makes nineteen
    // skewed parameters.
    for (int n = 1; n <= 3; ++n)
    {
        const juce::String e ("e" + juce::String (n) + "_");
        centres[e + "a"] = 0.3f;
        centres[e + "d"] = 0.5f;
        centres[e + "r"] = 0.5f;
        centres["l" + juce::String (n) + "_rate"] = 2.0f;
    }

    int skewed = 0;
    for (auto* p : processor->getParameters())
    {
        auto* f = dynamic_cast<juce::AudioParameterFloat*> (p);
        if (f == nullptr)
            continue;

        const auto& range = f->getNormalisableRange();
        // A symmetric skew would bend the range around its middle, and the centre values above
        // would no longer describe it.
        EXPECT_FALSE (range.symmetricSkew) << f->paramID;
        const auto found = centres.find (f->paramID);
        // Linear means a skew of exactly 1, so no tolerance is used.
        if (found == centres.end())
        {
            EXPECT_EQ (range.skew, 1.0f) << f->paramID << " should be linear";
            continue;
        }
        ++skewed;
        // The skew is stored as a float, so the midpoint lands within a few float steps of the centre.
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), found->second, found->second * 1.0e-5f) << f->paramID;
    }
    // Catches entries that never matched: a mistyped or removed id would leave skewed below the
    // size of the map.
    EXPECT_EQ (skewed, (int) centres.size());
}

TEST_F (Layout, CutoffRangeAndStoredDefault)
{
    auto* cut = param ("f1_cut");
    ASSERT_NE (cut, nullptr);
    EXPECT_FLOAT_EQ (cut->convertFrom0to1 (0.0f), 20.0f);
    EXPECT_FLOAT_EQ (cut->convertFrom0to1 (1.0f), 20000.0f);
    EXPECT_NEAR (cut->convertFrom0to1 (0.5f), 1000.0f, 0.01f);

    // JUCE raises the linear proportion to the power skew, and skew is chosen so that the centre
    // lands on 0.5. With start 20 and length 19980, centre 1000 gives log (0.5) / log (980 /
    // 19980), about 0.230. The default 2400 is 2380 above the start, so its stored position is
    // about 0.613.
    const double skew = std::log (0.5) / std::log (980.0 / 19980.0);
    EXPECT_NEAR (cut->getDefaultValue(), std::pow (2380.0 / 19980.0, skew), 1.0e-6);
    EXPECT_NEAR (defaultPlain ("f1_cut"), 2400.0f, 0.01f);
}

TEST_F (Layout, OnlyTheEightStepFloatsAreWholeNumbered)
{
    struct Case { const char* id; float min, max, def; };
    // These eight are the same number that the count test finds as stepped floats.
    const Case cases[] = {
        { "voices", 1, 16, 8 }, { "oct", -3, 3, 0 },    { "w_uni", 1, 8, 5 },   { "w_tune", -24, 24, 0 },
        { "g_pitch", -24, 24, 0 }, { "g_tune", -24, 24, 0 }, { "c_tune", -24, 24, 0 }, { "pb_range", 1, 24, 2 },
    };
    for (const auto& c : cases)
    {
        // They are floats with an interval of 1, not AudioParameterInt, so the cast must succeed
        // for each row.
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (param (c.id));
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (p->range.interval, 1.0f) << c.id;
        EXPECT_EQ (p->range.start, c.min) << c.id;
        EXPECT_EQ (p->range.end, c.max) << c.id;
        EXPECT_FLOAT_EQ (defaultPlain (c.id), c.def) << c.id;
    }

    // Values snap to the nearest step and are not cut towards zero: 7.4 becomes 7, but -2.6
    // becomes -3.
    processor->setParamPlain ("voices", 7.4f);
    EXPECT_FLOAT_EQ (processor->getParamValue ("voices"), 7.0f);
    processor->setParamPlain ("oct", -2.6f);
    EXPECT_FLOAT_EQ (processor->getParamValue ("oct"), -3.0f);
}

TEST_F (Layout, RangesAndDefaultsAcrossTheGroups)
{
    struct Case { const char* id; float min, max, def; };
    // Minimum, maximum and default are plain values. For a choice the maximum is the number of
    // labels minus one, so "mode" with three labels ends at 2.
    const Case cases[] = {
        { "vol", 0, 1, 0.75f },        { "w_fine", -100, 100, 0 },   { "g_size", 10, 500, 80 },
        { "g_dens", 1, 100, 24 },      { "c_lp", 200, 20000, 20000 }, { "c_hp", 20, 2000, 20 },
        { "f1_vol", 0, 1.25f, 1 },     { "f2_cut", 20, 20000, 180 },  { "f2_key", -1, 1, 0.5f },
        { "e1_a", 0.001f, 10, 0.07f }, { "e2_d", 0.001f, 10, 0.42f }, { "e3_r", 0.001f, 10, 0.66f },
        { "e2_s", 0, 1, 0.35f },       { "e1_c", -1, 1, 0 },          { "l1_rate", 0.02f, 30, 2 },
        { "l3_rate", 0.02f, 30, 0.4f }, { "rnd2_smooth", 0, 1, 0.6f }, { "busA_lvl", -40, 6, 0 },
        { "send_amt", 0, 1, 0.25f },   { "seq_swing", 0, 1, 0.35f },  { "seq_evolve", 0, 1, 0.3f },
        { "m3", 0, 1, 0 },             { "mod7_amt", -1, 1, 0 },      { "fx1_mix", 0, 1, 0.22f },
        { "fx3_mix", 0, 1, 0.18f },    { "fx4_mix", 0, 1, 0.35f },    { "fx6_mix", 0, 1, 1 },
        // Choices, bools and ints by plain value: index, 0 / 1, the number.
        { "mode", 0, 2, 0 },           { "c_ntype", 0, 2, 2 },        { "f2_type", 0, 6, 5 },
        { "l1_sync", 0, 9, 3 },        { "l2_sync", 0, 9, 4 },        { "l3_sync", 0, 9, 0 },
        { "l2_shape", 0, 5, 2 },       { "l3_shape", 0, 5, 1 },       { "func3_sync", 0, 8, 3 },
        { "rnd1_sync", 0, 9, 4 },      { "comb1_a", 0, 24, 9 },       { "comb2_b", 0, 24, 10 },
        { "comb3_a", 0, 24, 15 },      { "comb3_b", 0, 24, 3 },       { "seq_mode", 0, 2, 1 },
        { "seq_rate", 0, 5, 3 },       { "seq_scale", 0, 8, 1 },      { "seq_steps", 1, 16, 16 },
        { "arp_oct", 1, 4, 1 },        { "f2_on", 0, 1, 0 },          { "fx_lim", 0, 1, 1 },
        { "seq_on", 0, 1, 0 },         { "fx5_on", 0, 1, 0 },         { "fx2_on", 0, 1, 1 },
    };
    for (const auto& c : cases)
    {
        auto* p = param (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, c.min) << c.id;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, c.max) << c.id;
        // The tolerance follows the size of the default: about 0.2 for 20000, and 1e-6 where the
        // default is 0.
        EXPECT_NEAR (defaultPlain (c.id), c.def, std::abs (c.def) * 1.0e-5f + 1.0e-6f) << c.id;
    }
    // The range check cannot tell an int parameter from a float that snaps to whole numbers, so
    // the type of these two is checked separately.
    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (param ("seq_steps")), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (param ("arp_oct")), nullptr);
}

TEST_F (Layout, EffectSlotDefaultsComeFromTheCatalogue)
{
    struct Slot { int kind; bool on; int preset; };
    // One row per slot: the kind it starts with, its on switch and the preset its controls come
    // from. Slot 5 is the one that starts switched off, and slot 6 is the one that does not use
    // preset 0.
    const Slot slots[vx::kNumFxSlots] = { { 1, true, 0 }, { 2, true, 0 }, { 0, true, 0 }, { 3, true, 0 }, { 4, true, 0 },
                                          { 7, false, 0 }, { 2, true, 3 }, { 0, true, 0 }, { 0, true, 0 } };
    for (int s = 0; s < vx::kNumFxSlots; ++s)
    {
        const auto& specs = vx::getFxKind (slots[s].kind).params;
        const auto& preset = vx::getFxPresets (slots[s].kind)[(size_t) slots[s].preset];
        // The raw pointer belongs to a temporary string that lives until the end of the full
        // expression. Passing it on directly works; keeping it in a variable for later would leave
        // it dangling.
        EXPECT_FLOAT_EQ (defaultPlain (vx::fxParamId (s, "type").toRawUTF8()), (float) slots[s].kind) << s;
        EXPECT_EQ (defaultPlain (vx::fxParamId (s, "on").toRawUTF8()), slots[s].on ? 1.0f : 0.0f) << s;
        // Controls past the end of the kind's specs must default to position 0. The condition also
        // keeps specs from being indexed out of bounds.
        for (int i = 0; i < vx::kNumFxControls; ++i)
        {
            const float expected = i < (int) specs.size() ? specs[(size_t) i].toNormalised (preset.values[i]) : 0.0f;
            EXPECT_FLOAT_EQ (param (vx::fxParamId (s, "p" + juce::String (i)).toRawUTF8())->getDefaultValue(), expected)
                << "slot " << s << " control " << i;
        }
    }

    // Slot 0 is SATURA "Tubo cálido" (6 dB, 0.1, TUBO, 0.25, -3 dB); slot 5 is EQ "Plano".
    const float slot0[] = { 0.25f, 0.55f, 0.0f, 0.25f, 0.625f };
    // The same skew formula as for the cutoff, with a default 800 above the start, a centre 1000
    // above it and a length of 5800. The result is about 0.458, a little below the middle because
    // the default is below the centre.
    const double midPosition = std::pow (800.0 / 5800.0, std::log (0.5) / std::log (1000.0 / 5800.0));
    const float slot5[] = { 0.5f, 0.5f, (float) midPosition, 0.5f, 0.0f };
    // The loop above takes its expectation from toNormalised(); these literal positions do not
    // depend on it and would show an error in that conversion.
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR (param (("fx0_p" + juce::String (i)).toRawUTF8())->getDefaultValue(), slot0[i], 1.0e-6f) << i;
        EXPECT_NEAR (param (("fx5_p" + juce::String (i)).toRawUTF8())->getDefaultValue(), slot5[i], 1.0e-6f) << i;
    }
}

TEST_F (Layout, ChoiceLabelsReachTheHostIntact)
{
    // count is checked along with the label because a choice's plain value is its index: an added
    // or removed entry would change what stored values mean.
    struct Case { const char* id; int count; int index; const char* label; };
    const Case cases[] = {
        { "mode", 3, 2, "LEGATO" },
        { "w_tab", 8, 7, "ÓRGANO" },
        { "w_froute", 3, 2, "F1 + F2" },
        { "g_src", 6, 5, "TU AUDIO" },
        { "g_src", 6, 4, "CORO DIGITAL" },
        { "c_suboct", 2, 0, "-1" },
        { "c_suboct", 2, 1, "-2" },
        { "c_subshape", 3, 1, "TRIÁNGULO" },
        { "f1_type", 7, 6, "FORMANTE" },
        { "l1_sync", 10, 0, "LIBRE" },
        { "l1_sync", 10, 6, "1/4T" },
        { "l2_shape", 6, 1, "TRIÁNGULO" },
        { "func1_sync", 9, 0, "1/1" },
        { "func1_sync", 9, 8, "4/1" },
        { "rnd3_sync", 10, 9, "4/1" },
        { "comb1_a", 25, 2, "PRESIÓN" },
        { "comb2_op", 5, 0, "A × B" },
        { "comb2_op", 5, 4, "A − B" },
        { "comb3_op", 5, 2, "MÍN" },
        { "fx0_type", 11, 0, "-" },
        { "fx4_type", 11, 9, "LO-FI" },
        { "fx8_type", 11, 10, "FILTRO" },
        { "seq_root", 12, 11, "B" },
        { "seq_scale", 9, 2, "MENOR ARMÓNICA" },
        { "seq_scale", 9, 8, "CROMÁTICA" },
        { "arp_mode", 5, 2, "ARRIBA-ABAJO" },
        { "mod0_src", 25, 24, "M 4" },
        { "mod15_dst", 31, 0, "-" },
        { "mod3_dst", 31, 18, "Filtro 1 · Corte" },
        { "mod3_dst", 31, 30, "Grano · Estéreo" },
    };
    for (const auto& c : cases)
    {
        auto* p = choice (c.id);
        ASSERT_NE (p, nullptr);
        // Fatal on a wrong size, so that the label index below is used only when the list has the
        // expected length.
        ASSERT_EQ (p->choices.size(), c.count) << c.id;
        EXPECT_EQ (p->choices[c.index], u8 (c.label)) << c.id << " label " << c.index;
    }

    // The signs are the real characters, not the ASCII look-alikes.
    EXPECT_EQ (choice ("comb1_op")->choices[0][2], (juce::juce_wchar) 0x00d7);
    // Index 2 is the character between the two letters and spaces of "A − B"; U+2212 is the minus
    // sign, not the hyphen U+002D.
    EXPECT_EQ (choice ("comb1_op")->choices[4][2], (juce::juce_wchar) 0x2212);
    EXPECT_EQ (choice ("l1_shape")->choices[1].length(), 9);   // "TRIÁNGULO": one character per letter
}

TEST_F (Layout, ModulationDestinationsMatchTheLayout)
{
    // The destination parameter holds an index into this table, so labels and table entries must
    // agree in number and order.
    const auto& destinations = vx::getModDestinations();
    const auto& labels = choice ("mod0_dst")->choices;
    ASSERT_EQ (labels.size(), (int) destinations.size());

    for (size_t i = 0; i < destinations.size(); ++i)
    {
        const juce::String id (destinations[i].id);
        EXPECT_EQ (labels[(int) i], u8 (destinations[i].label));
        // Entry 0 stands for no destination, and "amp" and "pan" are destinations without a
        // parameter of their own, so looking up their ids has to give null.
        if (i == 0 || id == "amp" || id == "pan")
            EXPECT_EQ (processor->findParam (id), nullptr) << id;
        else
            EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (processor->findParam (id)), nullptr)
                << id << " should name a float parameter";
    }
}

TEST (ChoiceLabelRepair, DecodesUtf8BytesAndLeavesEverythingElse)
{
    struct Case { juce::String input; juce::String expected; };
    // Decoding joins the payload bits: 0xc3, 0x81 gives 0xc1, which is Á, and 0xe2, 0x88, 0x92
    // gives 0x2212. Correct text survives because its characters do not form such sequences: × is
    // 0xd7, which looks like a lead byte, but a space follows it and not a trail byte. The
    // rejected rows would decode to 0 from overlong forms, to the surrogate 0xd800 or to 0x110000,
    // or they lack a lead or trail byte.
    const Case cases[] = {
        // UTF-8 bytes read one per character are decoded.
        { fromCodePoints ({ 'T', 'R', 'I', 0xc3, 0x81, 'N', 'G', 'U', 'L', 'O' }), u8 ("TRIÁNGULO") },
        { fromCodePoints ({ 'A', ' ', 0xc3, 0x97, ' ', 'B' }), u8 ("A × B") },
        { fromCodePoints ({ 'A', ' ', 0xe2, 0x88, 0x92, ' ', 'B' }), u8 ("A − B") },
        { fromCodePoints ({ 0xf0, 0x9f, 0x8e, 0xb5 }), fromCodePoints ({ 0x1f3b5 }) },
        // Correct text passes unchanged.
        { u8 ("TRIÁNGULO"), u8 ("TRIÁNGULO") },
        { u8 ("A × B"), u8 ("A × B") },
        { u8 ("A − B"), u8 ("A − B") },
        { "1/4T", "1/4T" },
        { "F1 + F2", "F1 + F2" },
        { "", "" },
        // Byte sequences that are not well-formed UTF-8 stay as they are.
        { fromCodePoints ({ 0xc0, 0x80 }), fromCodePoints ({ 0xc0, 0x80 }) },               // overlong
        { fromCodePoints ({ 0xe0, 0x80, 0x80 }), fromCodePoints ({ 0xe0, 0x80, 0x80 }) },   // overlong
        { fromCodePoints ({ 0xed, 0xa0, 0x80 }), fromCodePoints ({ 0xed, 0xa0, 0x80 }) },   // surrogate
        { fromCodePoints ({ 0xf4, 0x90, 0x80, 0x80 }), fromCodePoints ({ 0xf4, 0x90, 0x80, 0x80 }) }, // > U+10FFFF
        { fromCodePoints ({ 'A', 0xc3 }), fromCodePoints ({ 'A', 0xc3 }) },                 // truncated
        { fromCodePoints ({ 0x81, 'A' }), fromCodePoints ({ 0x81, 'A' }) },                 // stray trail byte
    };
    for (const auto& c : cases)
    {
        const auto out = vx::repairChoiceLabels (juce::StringArray (c.input));
        // Repair must not drop entries, not even the empty string, or the choice indices would
        // shift.
        ASSERT_EQ (out.size(), 1);
        EXPECT_EQ (out[0], c.expected) << c.input;
    }

    // The dot is 0xb7, a value in the trail byte range; with no lead byte before it, it has to
    // stay, and the order of the list is kept.
    const auto several = vx::repairChoiceLabels (juce::StringArray ("A", u8 ("B·"), "C"));
    EXPECT_EQ (several, juce::StringArray ("A", u8 ("B·"), "C"));
}

TEST (ParameterHelpers, StringOrEmptyAndRanges)
{
    // A null pointer gives an empty string; other text is decoded as UTF-8.
    EXPECT_EQ (vx::stringOrEmpty (nullptr), juce::String());
    EXPECT_EQ (vx::stringOrEmpty ("Fusión X"), u8 ("Fusión X"));

    // A third argument at or below the start leaves the range linear: here it equals the start of
    // -1, and in the next call the start of 0.
    const auto linear = vx::makeFloatRange (-1.0f, 1.0f, -1.0f, 0.0f);
    EXPECT_EQ (linear.skew, 1.0f);
    EXPECT_EQ (vx::makeFloatRange (0.0f, 1.0f, 0.0f, 0.0f).skew, 1.0f);
    // The fourth argument is the step. With 1 the range snaps to whole numbers, so 7.4 becomes 7.
    const auto stepped = vx::makeFloatRange (1.0f, 16.0f, -1.0f, 1.0f);
    EXPECT_EQ (stepped.interval, 1.0f);
    EXPECT_FLOAT_EQ (stepped.snapToLegalValue (7.4f), 7.0f);
}
