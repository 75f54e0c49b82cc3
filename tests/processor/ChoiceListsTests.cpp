/*
 * Checks the fixed text tables behind the choice parameters and the modulation destinations. Name
 * lookups take an index and clamp it to the list, while the destination lookup goes from an id to
 * its index and answers 0 for an id it does not know. Indices are pinned to particular entries, so
 * inserting or reordering entries shows up as a failure. Labels are compared as decoded UTF-8.
 */
#include "processor/ChoiceLists.h"

#include <gtest/gtest.h>

namespace
{
juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }
}

TEST (ChoiceLists, NameLookupsClampTheirIndex)
{
    using NameOf = const char* (*) (int);
    // The lookups share one signature, so a function pointer lets a single table cover every list.
    // Each list name only labels a failure.
    struct Case { const char* list; NameOf nameOf; int index; const char* expected; };
    const Case cases[] = {
        { "wavetable", vx::wavetableName, -3, "CRISTAL" },
        { "wavetable", vx::wavetableName, 1, "ANALÓGICA" },
        { "wavetable", vx::wavetableName, 7, "ÓRGANO" },
        { "wavetable", vx::wavetableName, 99, "ÓRGANO" },
        { "grain", vx::grainSourceName, 0, "VOZ ETEREA" },
        { "grain", vx::grainSourceName, 5, "CORO DIGITAL" },
        { "filter", vx::filterTypeName, -1, "PASA BAJOS 24" },
        { "filter", vx::filterTypeName, 5, "PEINE" },
        { "filter", vx::filterTypeName, 7, "FORMANTE" },
        { "source", vx::modSourceName, 0, "-" },
        { "source", vx::modSourceName, -1, "-" },
        { "source", vx::modSourceName, 2, "PRESIÓN" },
        { "source", vx::modSourceName, 6, "ENV VOL" },
        { "source", vx::modSourceName, 24, "M 4" },
        { "source", vx::modSourceName, 25, "M 4" },
        { "combine", vx::combineModeName, 0, "A × B" },
        { "combine", vx::combineModeName, 3, "MÁX" },
        { "combine", vx::combineModeName, 4, "A − B" },
        { "combine", vx::combineModeName, 1000, "A − B" },
        { "combine", vx::combineModeName, std::numeric_limits<int>::min(), "A × B" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (u8 (c.nameOf (c.index)), u8 (c.expected)) << c.list << " " << c.index;

    // Character 2 follows the letter and the space. The code points tell the minus sign from a
    // hyphen and the multiplication sign from the letter x, which look alike in the table above.
    EXPECT_EQ (u8 (vx::combineModeName (4))[2], (juce::juce_wchar) 0x2212);
    EXPECT_EQ (u8 (vx::combineModeName (0))[2], (juce::juce_wchar) 0x00d7);
}

TEST (ModDestinations, TableShapeAndStableIndices)
{
    const auto& d = vx::getModDestinations();
    ASSERT_EQ (d.size(), 31u);
    EXPECT_STREQ (d[0].id, "");
    EXPECT_STREQ (d[0].label, "-");
    // Equal addresses show that both calls return the same table, not a copy.
    EXPECT_EQ (&d, &vx::getModDestinations());

    struct Case { int index; const char* id; const char* label; };
    const Case cases[] = {
        { 1, "w_pos", "Onda · Posición" }, { 16, "fx", "Fusión X" },       { 18, "f1_cut", "Filtro 1 · Corte" },
        { 23, "amp", "Volumen" },          { 24, "pan", "Paneo" },         { 25, "w_morph", "Onda · Morph" },
        { 28, "route", "Ruta serie / paralelo" }, { 30, "g_wide", "Grano · Estéreo" },
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ (d[(size_t) c.index].id, c.id) << c.index;
        EXPECT_EQ (u8 (d[(size_t) c.index].label), u8 (c.label)) << c.index;
    }

    // Every id is distinct, so the lookup finds each entry at its own index.
    for (size_t i = 0; i < d.size(); ++i)
        EXPECT_EQ (vx::modDestinationIndex (d[i].id), (int) i) << d[i].id;
}

// A miss gives 0, which is also the index of the "-" entry, so the result alone does not tell the
// two apart. The near misses rule out case folding, prefix matching and trimming.
TEST (ModDestinations, LookupIsExactAndCaseSensitive)
{
    struct Case { const char* id; int expected; };
    const Case cases[] = {
        { "f1_cut", 18 }, { "amp", 23 }, { "pan", 24 }, { "g_wide", 30 }, { "w_pos", 1 },
        { "vol", 0 }, { "F1_CUT", 0 }, { "f1_cu", 0 }, { "f1_cut ", 0 }, { " f1_cut", 0 }, { "", 0 },
        { "fx0_type", 0 },
    };
    // The quotes make a leading or trailing space visible in the failure message.
    for (const auto& c : cases)
        EXPECT_EQ (vx::modDestinationIndex (c.id), c.expected) << "'" << c.id << "'";
}
