/*
 * Holds the factory preset bank to its written rules, first as text and then through the processor
 * that loads it. The data tests split the records into fields and compare names, order, value
 * ranges, routes and effect slots with tables kept here, so an edit to the bank usually needs an
 * edit to a table too. The loading tests share a fixture that builds a fresh processor for each
 * test, apply a preset or a hand-written record, and read parameters and public members back.
 * ParsedRecord is a second, independent reading of the record format, which lets the tests compare
 * the processor's result with the text it came from. Nothing is rendered to audio.
 */
#include "engine/SeqPattern.h"
#include "processor/ChoiceLists.h"
#include "processor/FactoryPresets.h"
#include "processor/FxCatalogue.h"
#include "processor/VelqoraProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace
{
// The literals here hold accented letters, as in "ATMÓSFERA". They have to be decoded as UTF-8,
// because juce::String's plain constructor from a char pointer expects ASCII, and comparisons with
// the bank would then fail.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Neighbouring or trailing separators give empty tokens instead of being merged. Records 0 and 248
// end with "|" and so still split into seven fields, the last one empty.
juce::StringArray split (const juce::String& text, const char* separator)
{
    return juce::StringArray::fromTokens (text, separator, "");
}

// One "source:destination:amount" piece of a record's fifth field: "7:f1_cut:0.28" becomes source
// 7, destination "f1_cut", amount 0.28.
struct Route
{
    int source;
    juce::String destination;
    float amount;
};

// The parts of one record, read the way the checks below need them.
struct ParsedRecord
{
    // The bar-separated fields by index: 0 name, 1 category, 2 description, 3 parameter values, 4
    // routes, 5 effect slots, 6 sequencer pattern.
    juce::StringArray fields;
    // Kept in record order with repeated ids left in. param() answers with the first match,
    // whereas a load lets the last one win, as the malformed-record test shows with its two "vol"
    // entries.
    std::vector<std::pair<juce::String, double>> params;
    std::vector<Route> routes;
    // Each piece is left as its text parts, slot, kind, preset and mix, so that the value-space
    // test can check the number of parts before it converts them.
    std::vector<juce::StringArray> fxPieces;

    // Checks nothing itself. An index past the end of a juce::StringArray reads as an empty
    // string, so a short record yields empty ids and zeros here instead of an access out of
    // bounds, and it is up to the tests to notice.
    explicit ParsedRecord (const juce::String& record) : fields (split (record, "|"))
    {
        // "vol=0.872" becomes the pair "vol" and 0.872. A piece without "=" becomes its whole text
        // with the value 0, which the value-space test then catches as an unknown id.
        for (const auto& piece : split (fields[3], ","))
            params.emplace_back (piece.upToFirstOccurrenceOf ("=", false, false),
                                 piece.fromFirstOccurrenceOf ("=", false, false).getDoubleValue());
        for (const auto& piece : split (fields[4], ";"))
        {
            // The amount is narrowed to float at this point, which is what lets the tests compare
            // it exactly with literals such as 0.35f.
            const auto parts = split (piece, ":");
            routes.push_back ({ parts[0].getIntValue(), parts[1], (float) parts[2].getDoubleValue() });
        }
        if (fields[5].isNotEmpty())
            for (const auto& piece : split (fields[5], ";"))
                fxPieces.push_back (split (piece, ":"));
    }

    // Callers pass -1 as the fallback when they need to tell an absent id from one set to 0, since
    // the modes and switches they ask for are 0 or above.
    double param (const char* id, double fallback) const
    {
        for (auto& [key, value] : params)
            if (key == id)
                return value;
        return fallback;
    }
};

// The records that the processor constructor, the sequence tests and the effects tests lean on, word for word.
const char* const kRecord0 =
    "Neón de Medianoche|LEAD|Lead insignia: onda + cuerpo · glide suave y delay ping-pong|mode=1,glide=0.045,"
    "fx=0.225,fy=0.75,w_on=1,g_on=1,c_on=1,w_tab=1,w_pos=0.42,w_uni=5,w_det=0.17,w_fm=0.06,w_wide=0.8,"
    "c_shape=0.15,c_sub=0.25,g_src=0,g_size=90,g_dens=20,g_spray=0.35,f1_type=0,f1_cut=2600,f1_res=0.4,"
    "f1_drive=0.3,f1_key=0.3,e1_a=0.004,e1_d=0.6,e1_s=0.78,e1_r=0.4,e2_a=0.002,e2_d=0.42,e2_s=0.35,e2_r=0.3,"
    "l1_sync=0,l1_rate=0.6,l2_sync=0,l2_shape=0,l2_rate=5.4,send_amt=0.18,vol=0.872|7:f1_cut:0.28;"
    "9:w_pos:0.16;3:f1_cut:0.3;1:f1_cut:0.1;10:w_tune:0.004;2:w_tune:0.01;21:f1_cut:0.35;22:w_pos:0.35;"
    "23:w_wide:0.4;23:g_wide:0.4;24:f1_drive:0.45;24:w_fold:0.25|0:1:0:1;1:2:0:0.18;3:3:0:0.2;4:4:2:0.2;"
    "6:2:3:1|";
// Seven routes, four effect slots and no pattern. The Radar Secreto load test repeats these
// numbers in its own tables, so a change to this record has to be made in both places.
const char* const kRecord248 =
    "Radar Secreto|FX|Sirena a tempo|mode=0,voices=8,fx=0,fy=1,w_on=1,g_on=0,c_on=0,w_tab=4,w_pos=0.5,"
    "w_uni=2,l1_sync=4,l1_shape=3,e1_a=0.01,e1_d=1,e1_s=1,e1_r=0.5,w_wide=1,g_wide=1,send_amt=0.425,"
    "vol=0.339|9:w_tune:0.15;21:f1_cut:0.3;22:w_pos:0.35;22:g_spray:0.35;23:w_wide:0.4;24:f1_drive:0.45;"
    "24:w_fold:0.25|0:9:0:0.623;1:2:2:0.438;3:3:2:0.222;6:2:2:1|";
// The closing "5" is the pattern field. The Radar Suave test relies on it, and on the values of
// seq_on and busA_lvl in this record.
const char* const kRecord234 =
    "Radar Suave|SECUENCIA|Pluck de sierra · Secuencia de 16 pasos|mode=0,voices=10,fx=0.2,fy=0.6,w_on=1,"
    "g_on=0,c_on=1,w_tab=1,w_pos=0.54,w_uni=3,w_det=0.1,c_shape=0.185,f1_type=1,f1_cut=799.375,f1_res=0.468,"
    "f1_drive=0.225,f1_key=0.5,w_wide=0.722,e1_a=0.001,e1_d=0.227,e1_s=0.023,e1_r=0.341,e2_a=0.001,"
    "e2_d=0.384,e2_s=0,e2_r=0.22,send_amt=0.19,seq_on=1,seq_mode=1,seq_rate=4,seq_scale=1,seq_swing=0.231,"
    "seq_dur=0.627,seq_human=0.291,seq_accent=0.552,seq_evolve=0.482,vol=1,busA_lvl=1.53|7:f1_cut:0.55;"
    "1:f1_cut:0.144;21:f1_cut:0.35;22:w_pos:0.35;23:w_wide:0.4;24:f1_drive:0.45;24:w_fold:0.25|"
    "1:2:0:0.156;3:3:2:0.225;6:2:3:1|5";

// The valid indices are 0 to 259. The category ranges, the clamping test and the wrap-around in
// the reload test depend on this number.
constexpr int kBankSize = 260;

// A processor for the load tests. A layout without the last ids the records use fails every test at once
// (a record would otherwise lose those values without a word).
struct FactoryLoad : public ::testing::Test
{
    // GoogleTest builds a new fixture object for each test, so no parameter value or slot memo
    // carries over from one test to the next.
    std::unique_ptr<VelqoraProcessor> processor;

    void SetUp() override
    {
        processor = std::make_unique<VelqoraProcessor>();
        // The slots count from 0, so these two ids belong to the sixteenth modulation slot and the
        // ninth effect slot. A fatal failure in SetUp also keeps the test body from running, so no
        // later check reports a misleading mismatch.
        ASSERT_NE (processor->findParam ("mod15_amt"), nullptr) << "the parameter layout lacks ids the records use";
        ASSERT_NE (processor->findParam ("fx8_p4"), nullptr) << "the parameter layout lacks ids the records use";
    }

    // Reads the plain value, such as 2400 for f1_cut, and not the 0 to 1 value that
    // loadOwnedState() collects through getValue().
    float value (const juce::String& id) const { return processor->getParamValue (id); }

    // Everything a factory load owns: all normalised parameter values and the effect slot memos.
    std::vector<float> loadOwnedState() const
    {
        // The result is one flat list, parameters first in the processor's own order and then nine
        // slot memos, so two states can be compared with a single ==. The slot names are not part
        // of it.
        std::vector<float> state;
        for (auto* parameter : processor->getParameters())
            state.push_back (parameter->getValue());
        for (int s = 0; s < 9; ++s)
            state.push_back ((float) processor->fxSlotPresets[(size_t) s]);
        return state;
    }

    // Moves every parameter away from whatever it holds and fills the slot memos, so a load that forgot to
    // reset something shows up as a difference.
    void scramble (int seed)
    {
        // The seed fixes the sequence, so a failure for one preset index comes back on the next
        // run with the same starting values.
        juce::Random random (seed);
        // nextFloat() gives 0 up to but not including 1, which is the normalised range this call
        // expects, so the same line suits each parameter whatever its plain range is.
        for (auto* parameter : processor->getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());
        // The memos are members of the processor and not parameters, so the loop above does not
        // reach them.
        for (int s = 0; s < 9; ++s)
        {
            processor->fxSlotNames[(size_t) s] = "x" + juce::String (s);
            processor->fxSlotPresets[(size_t) s] = 3;
        }
    }
};
} // namespace

//======================================================================================================================
// The bank as data.

TEST (FactoryPresetBank, HoldsTheTwelveCategoriesInDisplayOrderAsContiguousRanges)
{
    // Both ends are inclusive: LEAD runs from 0 to 28, which makes 29 presets, and BAJO starts at
    // 29. The twelve ranges leave no gap and add up to 260.
    struct Case
    {
        const char* category;
        int first, last;
    };
    const Case cases[] = { { "LEAD", 0, 28 },        { "BAJO", 29, 51 },       { "SUB", 52, 66 },
                           { "PAD", 67, 97 },        { "PLUCK", 98, 122 },     { "KEYS", 123, 142 },
                           { "CAMPANAS", 143, 161 }, { "ATMÓSFERA", 162, 182 }, { "TEXTURA", 183, 201 },
                           { "ARPEGIO", 202, 221 },  { "SECUENCIA", 222, 239 }, { "FX", 240, 259 } };

    const auto& bank = vx::getFactoryPresets();
    ASSERT_EQ ((int) bank.size(), kBankSize);
    // Compares addresses, not contents: both calls must hand out the same object, so a reference
    // kept from one call refers to the same table as the next.
    EXPECT_EQ (&bank, &vx::getFactoryPresets());

    const auto& categories = vx::getPresetCategories();
    ASSERT_EQ (categories.size(), 12);
    EXPECT_EQ (&categories, &vx::getPresetCategories());

    for (int c = 0; c < 12; ++c)
    {
        const auto category = utf8 (cases[c].category);
        EXPECT_EQ (categories[c], category);
        // Comparing two truth values checks both directions at once. A LEAD preset at index 29
        // fails because the category matches outside the range, and a BAJO preset at index 28
        // fails because LEAD is missing inside it.
        for (int i = 0; i < kBankSize; ++i)
            EXPECT_EQ (bank[(size_t) i].category == category, cases[c].first <= i && i <= cases[c].last)
                << cases[c].category << " index " << i;
    }
}

// A name's place in this table is its index in the bank. Inserting or moving a preset shifts the
// ones behind it, and with them the category ranges above and the fixed indices other tests use,
// such as 234 and 248 here and 67 or 222 in the sound tests.
TEST (FactoryPresetBank, NamesFollowTheBankOrder)
{
    struct Category
    {
        const char* name;
        std::vector<const char*> presets;
    };
    const Category categories[] = {
        { "LEAD", {
            "Neón de Medianoche", "Antorcha Celeste", "Antorcha Sagrada", "Antorcha Torcida", "Chispa Afilada",
            "Chispa Dormida", "Chispa Solar", "Corona Eléctrica", "Faro Encendido", "Faro Nocturno", "Faro Oscuro",
            "Filo Cósmico", "Filo Encendido", "Filo Helado", "Filo Plateado", "Flecha Brillante", "Flecha Infinita",
            "Halcón Helado", "Llama Plateada", "Prisma Vivo", "Pulsar Brillante", "Rayo Celeste", "Rayo Cósmico",
            "Rayo Torcido", "Relámpago Torcido", "Señal Nocturna", "Señal Oscura", "Trueno Eléctrico",
            "Voltio Tranquilo"
        } },
        { "BAJO", {
            "Ancla Hipnótica", "Ancla Perdida", "Bajo Oro", "Bestia Plateada", "Cimiento Cósmico", "Gigante Sagrado",
            "Gigante Violeta", "Grieta Viva", "Lava Profunda", "Martillo Brillante", "Martillo Púrpura",
            "Martillo Secreto", "Motor Salvaje", "Motor Suave", "Pulmón Feroz", "Pulmón Profundo", "Pulmón Torcido",
            "Raíz Digital", "Raíz Solar", "Tanque Afilado", "Toro Vivo", "Volcán Gigante", "Volcán Lunar"
        } },
        { "SUB", {
            "Abismo Afilado", "Abismo Suave", "Corazón Hipnótico", "Cueva Viva", "Fondo Ardiente", "Fondo Neón",
            "Gravedad Afilada", "Gravedad Encendida", "Gravedad Torcida", "Pulso Helado", "Sombra Ardiente",
            "Sombra Líquida", "Sótano Afilado", "Sótano Violeta", "Sub Suave"
        } },
        { "PAD", {
            "Altar Neón", "Amanecer Feroz", "Aurora Eléctrica", "Aurora Lejana", "Bruma Antigua", "Cielo Cósmico",
            "Cielo Dorado", "Coro Digital", "Cristal Lento", "Galaxia Infinita", "Galaxia Neón", "Galaxia Torcida",
            "Jardín Cristalino", "Manto Nocturno", "Manto Profundo", "Marea Feroz", "Marea Suave",
            "Nebulosa Encendida", "Niebla Celeste", "Niebla Violeta", "Niebla Viva", "Océano Dorado",
            "Océano Perdido", "Ola Encendida", "Seda Violeta", "Templo Eléctrico", "Templo Helado", "Templo Perdido",
            "Velo Dormido", "Velo Hipnótico", "Voz del Más Allá"
        } },
        { "PLUCK", {
            "Burbuja Gigante", "Burbuja Lunar", "Chispa Antigua", "Chispa Celeste", "Cristal Plateado",
            "Cristal Profundo", "Cuerda Brillante", "Destello Afilado", "Destello Secreto", "Destello Suave",
            "Gota Afilada", "Grano Líquido", "Grano Salvaje", "Guijarro Brillante", "Guijarro Lunar",
            "Lluvia Brillante", "Lluvia Profunda", "Pétalo Oscuro", "Pluck Quelvaro", "Pluma Elegante",
            "Pluma Nocturna", "Pluma Rebelde", "Pulso Celeste", "Pulso Torcido", "Semilla Encendida"
        } },
        { "KEYS", {
            "Ámbar Dormido", "Atelier Antiguo", "Atelier Brillante", "Atelier Eléctrico", "Atelier Torcido",
            "Café Ardiente", "Café Secreto", "Lámpara Cósmica", "Lámpara Secreta", "Madera Antigua", "Órgano Púrpura",
            "Piano Oscuro", "Piano Violeta", "Salón Feroz", "Teclado Cristalino", "Teclado Suave", "Ventana Nocturna",
            "Vitrola Magnética", "Vitrola Torcida", "Vitrola Viva"
        } },
        { "CAMPANAS", {
            "Astro Perdido", "Campana Fría", "Carillón Solar", "Copa Dorada", "Copa Plateada", "Copa Profunda",
            "Cristal Encendido", "Cristal Secreto", "Cristal Vivo", "Faro Hipnótico", "Faro Neón", "Gema Digital",
            "Gema Feroz", "Hielo Eterno", "Hielo Lunar", "Plata Helada", "Plata Púrpura", "Rocío Lunar", "Torre Neón"
        } },
        { "ATMÓSFERA", {
            "Abismo Helado", "Aire Nocturno", "Catedral Nocturna", "Catedral Oscura", "Catedral Plateada",
            "Catedral Profunda", "Catedral Viva", "Desierto Digital", "Espejismo Sagrado", "Glaciar Lejano",
            "Glaciar Secreto", "Órbita Eléctrica", "Órbita Nocturna", "Planeta Sagrado", "Ruina Violeta",
            "Silencio Infinito", "Tormenta Afilada", "Tormenta Digital", "Tormenta Perdida", "Tormenta Violeta",
            "Vacío Púrpura"
        } },
        { "TEXTURA", {
            "Cable Salvaje", "Cable Violeta", "Cable Vivo", "Ceniza Dorada", "Ceniza Lejana", "Ceniza Secreta",
            "Chatarra Gigante", "Cristal Cósmico", "Cristal Fantasma", "Cristal Feroz", "Cristal Líquido",
            "Enjambre Torcido", "Fábrica Dormida", "Fibra Celeste", "Fibra Suave", "Grieta Antigua", "Malla Dorada",
            "Metal Respira", "Óxido Cristalino"
        } },
        { "ARPEGIO", {
            "Ascensor Dormido", "Ascensor Hipnótico", "Cascada Fantasma", "Cascada Feroz", "Cascada Tranquila",
            "Ciclo Nocturno", "Columpio Ardiente", "Columpio Celeste", "Columpio Gigante", "Escalera Encendida",
            "Escalera Sagrada", "Espiral Gigante", "Espiral Líquida", "Hélice Helada", "Hélice Líquida",
            "Molino Ardiente", "Reloj Celeste", "Reloj Digital", "Tren Eléctrico", "Tren Hipnótico"
        } },
        { "SECUENCIA", {
            "Circuito Solar", "Latido Celeste", "Latido Vivo", "Mapa Magnético", "Mosaico Cósmico", "Mosaico Dorado",
            "Paso Neón", "Paso Secreto", "Patrón Oscuro", "Patrón Violeta", "Pulso Salvaje", "Pulso Vivo",
            "Radar Suave", "Ritmo Perdido", "Ritmo Profundo", "Tablero Celeste", "Telar Púrpura", "Telar Solar"
        } },
        { "FX", {
            "Agujero Oscuro", "Caída Celeste", "Despegue Vivo", "Explosión Perdida", "Explosión Plateada",
            "Impacto Solar", "Portal Profundo", "Radar Celeste", "Radar Secreto", "Señal Cristalina", "Sirena Oscura",
            "Tormenta Brillante", "Tormenta Dormida", "Tormenta Elegante", "Tormenta Hipnótica", "Tormenta Rebelde",
            "Turbina Púrpura", "Turbina Viva", "Viento Solar", "Viento Torcido"
        } },
    };

    const auto& bank = vx::getFactoryPresets();
    // Runs on across the categories, so the nested table is compared with the bank as one flat
    // list.
    size_t index = 0;
    for (const auto& category : categories)
        for (const char* name : category.presets)
        {
            // Stops the test before a bank shorter than the table is read past its end. The
            // opposite case, a bank with extra entries, is caught by the comparison after the
            // loop.
            ASSERT_LT (index, bank.size());
            EXPECT_EQ (bank[index].name, utf8 (name)) << "index " << index;
            EXPECT_EQ (bank[index].category, utf8 (category.name)) << "index " << index;
            ++index;
        }
    EXPECT_EQ (index, bank.size());
}

// The name, category and description of an entry have to repeat the first three fields of its own
// record, so the browser's texts and the record cannot drift apart.
TEST (FactoryPresetBank, EntriesCarryTheirRecordWithUniqueShortNamesAndOneLineDescriptions)
{
    std::set<juce::String> names;
    for (const auto& entry : vx::getFactoryPresets())
    {
        const auto fields = split (entry.record, "|");
        ASSERT_EQ (fields.size(), 7) << entry.name;
        EXPECT_EQ (fields[0], entry.name);
        EXPECT_EQ (fields[1], entry.category);
        EXPECT_EQ (fields[2], entry.description);
        // length() counts characters, not bytes. "Neón de Medianoche" has exactly 18 and just
        // passes, although its "ó" takes two bytes in UTF-8.
        EXPECT_LE (entry.name.length(), 18) << entry.name;
        EXPECT_TRUE (entry.description.isNotEmpty()) << entry.name;
        EXPECT_LE (entry.description.length(), 60) << entry.name;
        // insert() reports false when the name is already in the set. The set spans the whole
        // bank, so a name may not return in another category either.
        EXPECT_TRUE (names.insert (entry.name).second) << "duplicate " << entry.name;
        // Blanks belong only in the first three fields, which are meant for reading. The splitting
        // does not trim, so a blank after a comma would become part of the next id and the lookup
        // would miss it.
        EXPECT_FALSE (fields[3].containsChar (' ') || fields[4].containsChar (' ') || fields[5].containsChar (' ')
                      || fields[6].containsChar (' '))
            << entry.name;
    }
}

// Compares whole strings, so even a reordered parameter or a number written differently, such as
// 0.50 for 0.5, fails.
TEST (FactoryPresetBank, TheThreeTellingRecordsAreWordForWord)
{
    const auto& bank = vx::getFactoryPresets();
    EXPECT_EQ (bank[0].record, utf8 (kRecord0));
    EXPECT_EQ (bank[234].record, utf8 (kRecord234));
    EXPECT_EQ (bank[248].record, utf8 (kRecord248));
    EXPECT_EQ (bank[0].description, utf8 ("Lead insignia: onda + cuerpo · glide suave y delay ping-pong"));
}

//======================================================================================================================
// Every record inside the value space of the bank. Needs the real parameter layout for the ranges.

TEST_F (FactoryLoad, EveryRecordStaysInsideTheValueSpace)
{
    // A closed list. The numbers 4, 5, 14 and 18 to 20 are absent, so a record that routes from
    // one of them fails until it is added here.
    const std::set<int> sources { 1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 21, 22, 23, 24 };
    // Narrower than what the processor accepts: "amp" is a valid destination in the
    // malformed-record test, yet no record of the bank may use it.
    const std::set<juce::String> destinations { "c_shape", "f1_cut", "f1_drive", "g_pitch", "g_spray", "g_start",
                                                "g_wide", "w_fm", "w_fold", "w_pos", "w_tune", "w_wide" };
    // The destinations that source 22 may drive, a subset of the list above. The tallies at the
    // end of the test have one line for each of them.
    const std::set<juce::String> movement { "w_pos", "g_spray", "g_start", "w_fm", "c_shape" };

    std::set<juce::String> usedIds;
    // Counts routes, not records: a record with two routes from source 22, such as Radar Secreto
    // with w_pos and g_spray, adds to two entries.
    std::map<juce::String, int> movementCounts;
    int widthMacro = 0, sendReverb = 0, withoutPattern = 0;

    for (const auto& entry : vx::getFactoryPresets())
    {
        SCOPED_TRACE (entry.name);
        const ParsedRecord r (entry.record);
        const bool sequenced = entry.category == "ARPEGIO" || entry.category == "SECUENCIA";

        EXPECT_LE (r.params.size(), 48u);
        for (auto& [id, v] : r.params)
        {
            usedIds.insert (id);
            auto* parameter = processor->findParam (id);
            ASSERT_NE (parameter, nullptr) << id;
            const auto& range = parameter->getNormalisableRange();
            // Ranges are single precision: 0.001 in a record is the float 0.001f at the range's start.
            EXPECT_GE ((float) v, range.start) << id;
            EXPECT_LE ((float) v, range.end) << id;
            // Snapping rounds to the parameter's step, so the value must already lie on one. For a
            // whole-number parameter such as voices, 7.4 would snap to 7 and fail by 0.4.
            EXPECT_NEAR (range.snapToLegalValue ((float) v), v, 1e-3) << id << " is not a legal value";
            // No filter-2, modulation-slot, macro or effect-slot parameter: those come from the other fields.
            const int digitAt = id.startsWith ("mod") ? 3 : 2;
            // The digit tells slot parameters from ordinary ids that begin alike. "mod0_src" has a
            // digit at position 3 and "fx0_mix" one at position 2, so both are refused, while
            // "mode" has an "e" there and "fx" is too short, so both pass.
            const bool numbered = id.length() > 3 && juce::CharacterFunctions::isDigit (id[digitAt]);
            EXPECT_FALSE (id.startsWith ("f2_") || (id.startsWith ("mod") && numbered)
                          || (id.startsWith ("fx") && numbered) || (id.length() == 2 && id[0] == 'm'))
                << id;
            // Sequencer and arpeggiator settings may appear only in the two categories that play
            // from the sequencer.
            if (! sequenced)
            {
                EXPECT_FALSE (id.startsWith ("seq_") || id.startsWith ("arp_")) << id;
            }
        }
        // The fallback of -1 fails the comparison, so each record has to name these four ids
        // itself, even where its value would equal the default.
        for (const char* required : { "mode", "w_on", "g_on", "c_on" })
            EXPECT_GE (r.param (required, -1), 0) << required;

        // Routes: the macros come last and mean the same in every preset.
        ASSERT_GE (r.routes.size(), 3u);
        // Twelve routes fit in the sixteen modulation slots with room to spare. Record 0 uses all
        // twelve. The lower limit of three matches the three sources, 21, 22 and 24, that each
        // record must contain.
        ASSERT_LE (r.routes.size(), 12u);
        bool inMacros = false, sawBrightness = false, sawMovement = false, sawDirt = false, sawWidth = false;
        for (const auto& route : r.routes)
        {
            EXPECT_TRUE (sources.count (route.source)) << route.source;
            EXPECT_TRUE (destinations.count (route.destination)) << route.destination;
            // Index 0 is what an unused modulation slot holds as its destination, so a usable
            // destination has to lie above it.
            EXPECT_GT (vx::modDestinationIndex (route.destination), 0);
            EXPECT_GE (route.amount, -0.3f);
            EXPECT_LE (route.amount, 0.6f);
            // Stays true once a source of 21 or more has been seen. In the order 21, 7 the second
            // route finds it true while 7 is below 21, and the next check fails.
            inMacros = inMacros || route.source >= 21;
            EXPECT_EQ (route.source >= 21, inMacros) << "a sound-design route after the macro routes";
            switch (route.source)
            {
                case 21:
                    sawBrightness = true;
                    EXPECT_EQ (route.destination, "f1_cut");
                    EXPECT_GE (route.amount, 0.25f);
                    EXPECT_LE (route.amount, 0.35f);
                    break;
                case 22:
                    sawMovement = true;
                    EXPECT_TRUE (movement.count (route.destination)) << route.destination;
                    // Exact comparison works because the amount is a float: the text "0.35"
                    // narrowed to float equals 0.35f, whereas the double 0.35 would not.
                    EXPECT_TRUE (route.amount == 0.3f || route.amount == 0.35f);
                    ++movementCounts[route.destination];
                    break;
                case 23:
                    sawWidth = true;
                    EXPECT_TRUE (route.destination == "w_wide" || route.destination == "g_wide");
                    EXPECT_FLOAT_EQ (route.amount, 0.4f);
                    break;
                case 24:
                    EXPECT_TRUE ((route.destination == "f1_drive" && (route.amount == 0.45f || route.amount == 0.5f))
                                 || (route.destination == "w_fold" && route.amount == 0.25f));
                    // Only the f1_drive route satisfies the requirement below. A route from source
                    // 24 to w_fold is allowed beside it but does not replace it.
                    sawDirt = sawDirt || route.destination == "f1_drive";
                    break;
                default: break;
            }
        }
        // Source 23 is left out on purpose of the check, since not every record has it; it is
        // counted instead and compared with 219 after the loop.
        EXPECT_TRUE (sawBrightness && sawMovement && sawDirt);
        // Adds one per record however many such routes it has. Record 0 sends source 23 to both
        // w_wide and g_wide and still counts once.
        widthMacro += sawWidth ? 1 : 0;

        // Effect slots: four parts, kinds and presets from the catalogue, the send slot always a full reverb.
        for (const auto& parts : r.fxPieces)
        {
            // Fatal, because the conversions below read all four parts, and a missing one would
            // turn into a 0 that looks like a real slot, kind or mix.
            ASSERT_EQ (parts.size(), 4);
            const int slot = parts[0].getIntValue(), kind = parts[1].getIntValue(), preset = parts[2].getIntValue();
            const double mix = parts[3].getDoubleValue();
            EXPECT_TRUE (slot == 0 || slot == 1 || slot == 3 || slot == 4 || slot == 6) << slot;
            // Kind 0 stands for an empty slot, which a record expresses by leaving the slot out,
            // so it may not be written down.
            EXPECT_GE (kind, 1);
            EXPECT_LE (kind, 10);
            EXPECT_GE (preset, 0);
            EXPECT_LT (preset, (int) vx::getFxPresets (kind).size());
            EXPECT_GE (mix, 0.0);
            EXPECT_LE (mix, 1.0);
            if (slot == 6)
            {
                ++sendReverb;
                EXPECT_EQ (kind, 2);
                EXPECT_EQ (mix, 1.0);
            }
        }

        // Every record whose sequencer plays names its pattern, so it never plays the steps of the preset before:
        // a sequence one of patterns 1 to 6, an arpeggio the pattern a fresh processor starts with.
        const auto pattern = r.fields[6];
        // Together with the count of 222 at the end this covers both directions: 260 presets less
        // 20 arpeggios and 18 sequences leaves 222, so none of those 38 may lack a pattern, and
        // the last branch refuses a pattern in another category.
        if (pattern.isEmpty())
            ++withoutPattern;
        else if (entry.category == "SECUENCIA")
        {
            EXPECT_GE (pattern.getIntValue(), 1);
            EXPECT_LE (pattern.getIntValue(), 6);
        }
        else
        {
            EXPECT_EQ (entry.category, "ARPEGIO");
            // Compares the text, because getIntValue() would also return 0 for something that is
            // no number.
            EXPECT_EQ (pattern, "0");
        }
    }

    // These totals describe the bank as it stands. Editing a single record can change them, for
    // instance by using a new parameter id or by moving a route of source 22 from w_pos to w_fm.
    EXPECT_EQ (usedIds.size(), 82u);
    EXPECT_EQ (movementCounts["w_pos"], 204);
    EXPECT_EQ (movementCounts["g_spray"], 91);
    EXPECT_EQ (movementCounts["g_start"], 22);
    EXPECT_EQ (movementCounts["w_fm"], 19);
    EXPECT_EQ (movementCounts["c_shape"], 15);
    EXPECT_EQ (widthMacro, 219);
    EXPECT_EQ (sendReverb, 219);
    EXPECT_EQ (withoutPattern, 222);
}

TEST_F (FactoryLoad, CategoriesKeepTheirPlayModeSequencerAndLayerRules)
{
    struct Case
    {
        const char* category;
        const char* id;
        int value;
        int records;    // how many records of the category set the id to the value
    };
    // For each category and id listed, the counts add up to the size of the category: LEAD has 20
    // records with mode 1 and 9 with mode 0, which makes its 29. No record can therefore hold
    // another value or leave the id out.
    const Case cases[] = {
        { "LEAD", "mode", 1, 20 },      { "LEAD", "mode", 0, 9 },        { "BAJO", "mode", 1, 14 },
        { "BAJO", "mode", 2, 9 },       { "SUB", "mode", 1, 8 },         { "SUB", "mode", 2, 7 },
        { "SECUENCIA", "mode", 0, 10 }, { "SECUENCIA", "mode", 1, 8 },   { "PAD", "mode", 0, 31 },
        { "PLUCK", "mode", 0, 25 },     { "KEYS", "mode", 0, 20 },       { "CAMPANAS", "mode", 0, 19 },
        { "ATMÓSFERA", "mode", 0, 21 }, { "TEXTURA", "mode", 0, 19 },    { "ARPEGIO", "mode", 0, 20 },
        { "FX", "mode", 0, 20 },        { "ARPEGIO", "seq_on", 1, 20 },  { "ARPEGIO", "seq_mode", 0, 20 },
        { "SECUENCIA", "seq_on", 1, 18 }, { "SECUENCIA", "seq_mode", 1, 14 }, { "SECUENCIA", "seq_mode", 2, 4 },
        { "BAJO", "g_on", 0, 23 },      { "SUB", "g_on", 0, 15 },        { "ATMÓSFERA", "g_on", 1, 21 },
        { "SUB", "w_on", 0, 12 },       { "SUB", "w_on", 1, 3 },
    };

    for (const auto& k : cases)
    {
        int count = 0;
        // A record without the id reads as -1, which matches no row of the table, so a missing
        // setting lowers the count instead of passing as 0.
        for (const auto& entry : vx::getFactoryPresets())
            if (entry.category == utf8 (k.category) && (int) ParsedRecord (entry.record).param (k.id, -1) == k.value)
                ++count;
        EXPECT_EQ (count, k.records) << k.category << " " << k.id << "=" << k.value;
    }
}

//======================================================================================================================
// Loading.

TEST_F (FactoryLoad, IndexIsClampedToTheBank)
{
    struct Case
    {
        int requested, loaded;
        const char* name;
        const char* category;
    };
    // One request below the bank, one above it and one inside, which must come through unchanged.
    const Case cases[] = { { -5, 0, "Neón de Medianoche", "LEAD" }, { 300, 259, "Viento Torcido", "FX" },
                           { 248, 248, "Radar Secreto", "FX" } };
    for (const auto& k : cases)
    {
        // Preset 7 is none of the expected results, so a load that ignored the request would leave
        // 7 behind and fail, even where the expected index is 0.
        processor->loadFactoryPreset (7);
        processor->loadFactoryPreset (k.requested);
        EXPECT_EQ (processor->presetIndex, k.loaded);
        EXPECT_EQ (processor->getPresetNameCopy(), utf8 (k.name));
        EXPECT_EQ (processor->presetCat, utf8 (k.category));
    }
}

TEST_F (FactoryLoad, RadarSecretoSetsItsValuesRoutesAndSlotsAndNothingElse)
{
    // const auto makes copies here, so the load cannot alter what the last two checks compare
    // with. The record's pattern field is empty, and in that case the sequencer keeps its steps
    // and their name.
    const auto patternBefore = processor->getSeqPattern();
    const auto nameBefore = processor->seqName;
    processor->loadFactoryPreset (248);

    EXPECT_NEAR (value ("vol"), 0.339f, 1e-5f);
    EXPECT_EQ (value ("w_tab"), 4.0f);
    EXPECT_EQ (value ("f2_on"), 0.0f);
    EXPECT_EQ (value ("m1"), 0.0f);
    EXPECT_NEAR (value ("f1_cut"), 2400.0f, 0.5f);    // not in the record: its default

    struct RouteCase
    {
        int source;
        const char* destination;
        float amount;
    };
    // In the order of the record, because the route at position i lands in modulation slot i. The
    // nine slots after these seven must read 0 in all three parameters.
    const RouteCase routes[] = { { 9, "w_tune", 0.15f },   { 21, "f1_cut", 0.3f },  { 22, "w_pos", 0.35f },
                                 { 22, "g_spray", 0.35f }, { 23, "w_wide", 0.4f },  { 24, "f1_drive", 0.45f },
                                 { 24, "w_fold", 0.25f } };
    for (int i = 0; i < 16; ++i)
    {
        const auto prefix = "mod" + juce::String (i);
        if (i < 7)
        {
            EXPECT_EQ ((int) value (prefix + "_src"), routes[i].source) << i;
            // The destination parameter holds a number, so the record's text id has to be
            // translated before the comparison.
            EXPECT_EQ ((int) value (prefix + "_dst"), vx::modDestinationIndex (routes[i].destination)) << i;
            EXPECT_NEAR (value (prefix + "_amt"), routes[i].amount, 1e-6f) << i;
        }
        else
        {
            EXPECT_EQ (value (prefix + "_src"), 0.0f) << i;
            EXPECT_EQ (value (prefix + "_dst"), 0.0f) << i;
            EXPECT_EQ (value (prefix + "_amt"), 0.0f) << i;
        }
    }

    struct SlotCase
    {
        int kind;
        int preset;
        float mix;
        const char* name;
    };
    // Traced from the record's fourth-from-last to last pieces: "3:3:2:0.222" is slot 3, kind 3,
    // preset 2, mix 0.222. Slots 2, 4, 5, 7 and 8 are not named there and must end up empty. The
    // names are looked up from kind and preset, so slots 1 and 6, both 2 and 2, share one.
    const SlotCase slots[9] = { { 9, 0, 0.623f, "8 bits" }, { 2, 2, 0.438f, "Catedral" }, { 0, 0, 0, "" },
                                { 3, 2, 0.222f, "Eco de cinta" }, { 0, 0, 0, "" }, { 0, 0, 0, "" },
                                { 2, 2, 1.0f, "Catedral" }, { 0, 0, 0, "" }, { 0, 0, 0, "" } };
    for (int s = 0; s < 9; ++s)
    {
        SCOPED_TRACE (s);
        const auto prefix = "fx" + juce::String (s);
        EXPECT_EQ (processor->getFxSlotKind (s), slots[s].kind);
        EXPECT_EQ (processor->fxSlotPresets[(size_t) s], slots[s].preset);
        EXPECT_EQ (processor->fxSlotNames[(size_t) s], utf8 (slots[s].name));
        // For an empty slot the mix in the table only fills the column, so no value is expected of
        // it.
        if (slots[s].kind != 0)
        {
            EXPECT_NEAR (value (prefix + "_mix"), slots[s].mix, 1e-5f);
        }
    }

    EXPECT_TRUE (processor->getSeqPattern() == patternBefore);
    EXPECT_EQ (processor->seqName, nameBefore);
}

TEST_F (FactoryLoad, RadarSuaveBringsBuiltInPatternFive)
{
    processor->loadFactoryPreset (234);
    const auto& patterns = vx::factoryPatterns();
    // Field 6 counts from 0, so "5" means the sixth built-in pattern. The size is checked fatally
    // before that element is read.
    ASSERT_GT (patterns.size(), 5u);
    EXPECT_TRUE (processor->getSeqPattern() == patterns[5].pattern);
    EXPECT_EQ (processor->seqName, patterns[5].name);
    EXPECT_NEAR (value ("busA_lvl"), 1.53f, 1e-4f);
    EXPECT_EQ (value ("seq_on"), 1.0f);
}

TEST_F (FactoryLoad, MalformedPiecesAreSkippedAndOutOfRangeNumbersClamped)
{
    // Destination "amp" is a destination without a parameter; "vol" and "" are no destinations; "7:f1_cut" lacks
    // its amount; "bad" has no "="; the second "vol" wins; slot 9 clamps to 8; "1:2" has too few parts.
    processor->applyFactoryPresetRecord ("T|FX|d|vol=0.2,bad,nope=3,voices=7.4,vol=0.5,f1_res=7"
                                         "|1:amp:0.5;2:vol:0.3;3::0.2;7:f1_cut;30:w_pos:4"
                                         "|9:2:1;1:2;0:3:99:0.5:7|9");

    EXPECT_NEAR (value ("vol"), 0.5f, 1e-6f);
    // 7.4 is rounded to a whole number of voices, while the resonance of 7 on the next line is cut
    // to the end of its range.
    EXPECT_EQ (value ("voices"), 7.0f);
    EXPECT_EQ (value ("f1_res"), 1.0f);

    // Skipped routes use up no slot. "1:amp:0.5" takes slot 0, the next three pieces are dropped,
    // and "30:w_pos:4" therefore lands in slot 1 with its amount limited to 1. Slot 2 stays empty.
    EXPECT_EQ ((int) value ("mod0_src"), 1);
    EXPECT_EQ ((int) value ("mod0_dst"), 23);
    EXPECT_NEAR (value ("mod0_amt"), 0.5f, 1e-6f);
    EXPECT_EQ ((int) value ("mod1_src"), 24);                           // 30 snaps to the last source
    EXPECT_EQ ((int) value ("mod1_dst"), vx::modDestinationIndex ("w_pos"));
    EXPECT_EQ (value ("mod1_amt"), 1.0f);
    EXPECT_EQ (value ("mod2_src"), 0.0f);

    // From "9:2:1": slot 9 becomes 8, with kind 2 and preset 1. Three parts are enough, and the
    // mix that is not given ends at 1.
    EXPECT_EQ (processor->getFxSlotKind (8), 2);
    EXPECT_EQ (processor->fxSlotPresets[8], 1);
    EXPECT_EQ (value ("fx8_mix"), 1.0f);
    EXPECT_EQ (processor->getFxSlotKind (1), 0);
    // From "0:3:99:0.5:7": the fifth part is ignored and the rest applies.
    EXPECT_EQ (processor->getFxSlotKind (0), 3);
    EXPECT_EQ (processor->fxSlotPresets[0], 4);                         // preset 99 is the kind's last
    EXPECT_NEAR (value ("fx0_mix"), 0.5f, 1e-6f);

    const auto& patterns = vx::factoryPatterns();
    // The record asks for pattern 9 and gets the last one in the list.
    EXPECT_TRUE (processor->getSeqPattern() == patterns.back().pattern);
    EXPECT_EQ (processor->seqName, patterns.back().name);
}

TEST_F (FactoryLoad, EveryPresetLoadsTheSameStateWhateverCameBefore)
{
    // Each preset is loaded twice from different starting points, and the two states must be equal
    // bit for bit. A parameter that a load left alone would keep its random value and show up as a
    // difference.
    for (int index = 0; index < kBankSize; ++index)
    {
        scramble (index);
        processor->loadFactoryPreset (index);
        const auto first = loadOwnedState();

        scramble (index + 1000);
        // Puts another preset in between. 97 is less than the bank size, so the index never wraps
        // back onto itself: 200 gives 297 % 260, which is 37.
        processor->loadFactoryPreset ((index + 97) % kBankSize);
        processor->loadFactoryPreset (index);
        ASSERT_EQ (loadOwnedState(), first) << vx::getFactoryPresets()[(size_t) index].name;

        // Every named parameter carries its record value, and the sources follow the record.
        const ParsedRecord r (vx::getFactoryPresets()[(size_t) index].record);
        for (auto& [id, v] : r.params)
        {
            auto* parameter = processor->findParam (id);
            ASSERT_NE (parameter, nullptr) << id;
            const auto& range = parameter->getNormalisableRange();
            // The tolerance grows with the width of the range, a thousandth of it, because the
            // value is stored normalised and converted back, and that rounding error grows with
            // the range as well.
            EXPECT_NEAR (value (id), range.snapToLegalValue ((float) v), 1e-3f * (range.end - range.start))
                << vx::getFactoryPresets()[(size_t) index].name << " " << id;
        }
        // Read from the parameters and not from the record, so the check also holds for a preset
        // that does not name w_tab or g_src.
        EXPECT_EQ (processor->loadedWavetableKind, (int) value ("w_tab"));
        EXPECT_EQ (processor->loadedGrainSource, (int) value ("g_src"));
    }
}

// The counterpart of the reload test: these belong to the user or the session, so a preset must
// not touch them. Each is compared with the value it had just before the load.
TEST_F (FactoryLoad, LoadLeavesMacroNamesCurvesUserAudioViewThemeAndFavouritesAlone)
{
    processor->macroNames.set (0, "MIO");
    processor->setFunctionCurve (1, { vx::CurvePoint { 0.0f, 0.3f }, vx::CurvePoint { 1.0f, 0.6f } });
    processor->userGrain = "/tmp/voz.wav";
    processor->uiState.setProperty ("page", 3, nullptr);
    processor->favourites.add (utf8 ("Altar Neón"));
    const int theme = processor->theme;
    // A copy taken after the curve was changed, so it includes the two new points of curve 1 as
    // well as the untouched curves 0 and 2.
    const auto curves = processor->curvePoints;

    // Cleared first because setting up the processor may have raised the flag already. Finding it
    // true afterwards then shows that this load asked for the reset.
    processor->engine.resetRequested.store (false);
    processor->loadFactoryPreset (100);

    EXPECT_TRUE (processor->engine.resetRequested.load());
    EXPECT_EQ (processor->macroNames[0], "MIO");
    for (int c = 0; c < 3; ++c)
    {
        // Fatal on a different number of points, so the loop below does not index one curve with
        // the length of another.
        ASSERT_EQ (processor->curvePoints[(size_t) c].size(), curves[(size_t) c].size());
        for (int i = 0; i < curves[(size_t) c].size(); ++i)
        {
            EXPECT_EQ (processor->curvePoints[(size_t) c][i].x, curves[(size_t) c][i].x);
            EXPECT_EQ (processor->curvePoints[(size_t) c][i].y, curves[(size_t) c][i].y);
        }
    }
    EXPECT_EQ (processor->userGrain, "/tmp/voz.wav");
    EXPECT_EQ ((int) processor->uiState.getProperty ("page"), 3);
    EXPECT_EQ (processor->theme, theme);
    EXPECT_TRUE (processor->favourites.contains (utf8 ("Altar Neón")));
}
