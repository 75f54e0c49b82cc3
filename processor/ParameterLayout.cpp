/*
 * Builds the complete set of host parameters. createParameterLayout appends the groups one after
 * another to a single layout. The two large groups are tables of Row values that addRows turns
 * into parameters, while the numbered groups (envelopes, LFOs, effect slots, modulation slots and
 * so on) are generated in loops. Names are decoded from UTF-8, and most choice lists also pass
 * through a label repair that changes only text whose UTF-8 bytes were stored as separate
 * characters. Effect slot defaults are taken from the effect catalogue and converted to 0 to 1
 * positions, the same form in which the processor reads and writes them later.
 */
#include "processor/ParameterLayout.h"

#include "engine/SeqTables.h"

#include "processor/ChoiceLists.h"
#include "processor/FxCatalogue.h"
#include "processor/VelqoraProcessor.h"

#include <cmath>
#include <vector>

namespace vx
{

// A null pointer gives an empty string. The explicit UTF-8 decoding matters because juce::String's
// plain const char* constructor expects ASCII, and many names here carry accents.
juce::String stringOrEmpty (const char* utf8)
{
    return utf8 != nullptr ? juce::String::fromUTF8 (utf8) : juce::String();
}

// Makes a range in which `centre` sits at position 0.5. A centre of 0 or less means linear, so a
// skewed range needs a centre above 0 that also lies strictly between min and max; at max the
// divisor would be log 1, which is 0.
juce::NormalisableRange<float> makeFloatRange (float min, float max, float centre, float step)
{
    // JUCE maps a proportion p of the range to p raised to the skew, so the skew solves p^skew =
    // 0.5. For 20 to 20000 with centre 1000, p is 980 / 19980 = 0.049 and the skew is about 0.23.
    float skew = 1.0f;
    if (centre > 0.0f)
        skew = (float) (std::log (0.5) / std::log (((double) centre - min) / ((double) max - min)));
    // The range takes step before skew, the reverse of this function's own centre and step. A step
    // of 0 leaves the value continuous, and the final false selects the ordinary, not the
    // symmetric, skew.
    return { min, max, step, skew, false };
}

// The default is a plain value inside min to max, not a 0 to 1 position. The layout takes
// ownership of the new parameter.
void addFloatParam (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id, const char* name,
                    float min, float max, float defaultValue, float centre, float step)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { stringOrEmpty (id), kParameterVersionHint },
                                                             stringOrEmpty (name),
                                                             makeFloatRange (min, max, centre, step), defaultValue));
}

// Variant for ids and names assembled at run time, as the numbered groups need. It passes a step
// of 0, so its parameters are continuous.
void addFloatParamStr (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id,
                       const juce::String& name, float min, float max, float defaultValue, float centre)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, kParameterVersionHint }, name,
                                                             makeFloatRange (min, max, centre, 0.0f), defaultValue));
}

void addBoolParam (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id, const char* name,
                   bool defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { stringOrEmpty (id), kParameterVersionHint },
                                                            stringOrEmpty (name), defaultValue));
}

// Labels are repaired before the parameter receives them. Repair keeps the number and order of the
// entries, so defaultIndex still selects the same one.
void addChoiceParam (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id, const char* name,
                     const juce::StringArray& labels, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { stringOrEmpty (id), kParameterVersionHint },
                                                              stringOrEmpty (name), repairChoiceLabels (labels),
                                                              defaultIndex));
}

//======================================================================================================================
namespace
{

// Characters that read the same whether taken as text or as single UTF-8 bytes. One outside the
// set does not alter a label by itself; it only makes repairLabel go on to test the bytes.
bool isPlainLabelCharacter (juce::juce_wchar c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return c == ' ' || c == '/' || c == '.' || c == '-' || c == '+' || c == '(' || c == ')' || c == '#';
}

// Well-formed UTF-8 by the Unicode standard's byte-sequence table: no overlong forms, no surrogates
// (ED A0..BF), nothing above U+10FFFF (F4 90.. and F5..FF), no stray continuation bytes.
bool isWellFormedUtf8 (const std::vector<unsigned char>& bytes)
{
    // Tests a continuation byte. The bounds are narrowed for the second byte after E0, ED, F0 and
    // F4, which is how overlong forms, surrogates and values above U+10FFFF are turned away.
    const auto isTrail = [] (unsigned char b, unsigned char lo = 0x80, unsigned char hi = 0xbf) { return b >= lo && b <= hi; };
    const size_t n = bytes.size();

    for (size_t i = 0; i < n;)
    {
        const auto b = bytes[i];
        // Reads past the end yield 0, which is no continuation byte, so a sequence cut short at
        // the end of the label fails without an out-of-range access.
        const auto at = [&] (size_t k) -> unsigned char { return i + k < n ? bytes[i + k] : 0; };
        size_t length = 0;

        // Picks the sequence length from the lead byte: C3 81 gives 2, for example. Lead bytes
        // that match no branch (80 to C1, F5 to FF) leave the length at 0.
        if (b <= 0x7f)
            length = 1;
        else if (b >= 0xc2 && b <= 0xdf)
            length = isTrail (at (1)) ? 2 : 0;
        else if (b == 0xe0)
            length = isTrail (at (1), 0xa0, 0xbf) && isTrail (at (2)) ? 3 : 0;
        else if ((b >= 0xe1 && b <= 0xec) || b == 0xee || b == 0xef)
            length = isTrail (at (1)) && isTrail (at (2)) ? 3 : 0;
        else if (b == 0xed)
            length = isTrail (at (1), 0x80, 0x9f) && isTrail (at (2)) ? 3 : 0;
        else if (b == 0xf0)
            length = isTrail (at (1), 0x90, 0xbf) && isTrail (at (2)) && isTrail (at (3)) ? 4 : 0;
        else if (b >= 0xf1 && b <= 0xf3)
            length = isTrail (at (1)) && isTrail (at (2)) && isTrail (at (3)) ? 4 : 0;
        else if (b == 0xf4)
            length = isTrail (at (1), 0x80, 0x8f) && isTrail (at (2)) && isTrail (at (3)) ? 4 : 0;

        // A length of 0 marks a bad sequence. Leaving here also keeps the loop from standing
        // still, since i advances by length.
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// Undoes text in which each UTF-8 byte became a character of its own. The characters U+00C3 U+0081
// turn back into the bytes C3 81 and decode to "Á". A label that is already right, such as
// "TRIÁNGULO", holds U+00C1 followed by "N"; C1 is no valid lead byte, so it comes back unchanged.
juce::String repairLabel (const juce::String& label)
{
    std::vector<unsigned char> bytes;
    bool anyOutsidePlainSet = false;

    // Walks decoded characters, not the string's storage bytes, because each character is to be
    // read as one byte.
    for (auto p = label.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // A character above U+00FF cannot stand for a single byte, so the label is genuine text
        // and is kept whole.
        if (c > 0xff)
            return label;
        anyOutsidePlainSet = anyOutsidePlainSet || ! isPlainLabelCharacter (c);
        bytes.push_back ((unsigned char) c);
    }

    // Both conditions must hold before the text is replaced: something outside the plain set, and
    // bytes that form valid UTF-8 from start to end. One bad sequence leaves the entire label as
    // it was.
    if (! anyOutsidePlainSet || ! isWellFormedUtf8 (bytes))
        return label;
    // The length is passed explicitly because the byte vector has no terminating zero.
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes.data()), (int) bytes.size());
}

} // namespace

// Returns one label for each input label in the same order, so choice indices keep their meaning.
// An empty list stays empty.
juce::StringArray repairChoiceLabels (const juce::StringArray& labels)
{
    juce::StringArray repaired;
    for (const auto& label : labels)
        repaired.add (repairLabel (label));
    return repaired;
}

//======================================================================================================================
namespace
{

using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// Any value not above 0 works here: it fails makeFloatRange's `centre > 0` test, which leaves the
// skew at 1.
constexpr float kLinear = -1.0f;

juce::StringArray utf8Labels (std::initializer_list<const char*> texts)
{
    juce::StringArray labels;
    for (auto* t : texts)
        labels.add (stringOrEmpty (t));
    return labels;
}

// Calls nameOf with 0 to count - 1, so an entry's index in the list is the number it names. A null
// name still adds an empty label, which keeps later entries from shifting.
template <typename NameOf>
juce::StringArray listLabels (int count, NameOf nameOf)
{
    juce::StringArray labels;
    for (int i = 0; i < count; ++i)
        labels.add (stringOrEmpty (nameOf (i)));
    return labels;
}

// One parameter of the straight (non-numbered) groups.
struct Row
{
    // Selects the parameter class in addRows. Rows made by `stepped` use `real` with a step of 1
    // and so stay float parameters, while `integer` makes an AudioParameterInt. `choiceUtf8`
    // differs from `choice` only in skipping label repair.
    enum Kind { real, toggle, choice, choiceUtf8, integer };

    Kind kind;
    const char* id;
    const char* name;
    // One float field serves every kind of default: 0 or 1 for a toggle, the entry's index for a
    // choice, the whole number for an integer. addRows converts it back.
    float min = 0.0f, max = 1.0f, defaultValue = 0.0f, centre = kLinear, step = 0.0f;
    juce::StringArray labels {};
};

// The braces fill Row by position, so the order here and in the helpers below must follow the
// order of Row's members.
Row real (const char* id, const char* name, float min, float max, float def, float centre = kLinear, float step = 0.0f)
{
    return { Row::real, id, name, min, max, def, centre, step };
}

// Snaps to whole numbers through the range's step, yet the host parameter is still a float. Always
// linear, since no centre can be given.
Row stepped (const char* id, const char* name, float min, float max, float def)
{
    return { Row::real, id, name, min, max, def, kLinear, 1.0f };
}

Row toggle (const char* id, const char* name, bool def)
{
    return { Row::toggle, id, name, 0.0f, 1.0f, def ? 1.0f : 0.0f };
}

// Min and max are 0 because addRows ignores them for choices; the valid range comes from the
// number of labels. `def` is an index into those labels.
Row choice (const char* id, const char* name, juce::StringArray labels, int def)
{
    return { Row::choice, id, name, 0.0f, 0.0f, (float) def, kLinear, 0.0f, std::move (labels) };
}

// Lists assembled from UTF-8 source text that skip label repair.
Row choiceUtf8 (const char* id, const char* name, juce::StringArray labels, int def)
{
    return { Row::choiceUtf8, id, name, 0.0f, 0.0f, (float) def, kLinear, 0.0f, std::move (labels) };
}

Row integer (const char* id, const char* name, int min, int max, int def)
{
    return { Row::integer, id, name, (float) min, (float) max, (float) def };
}

// Creates one parameter per row in vector order, so moving a row in a table moves the parameter in
// the host's list.
void addRows (Layout& layout, const std::vector<Row>& rows)
{
    for (const auto& r : rows)
    {
        switch (r.kind)
        {
            case Row::real:
                addFloatParam (layout, r.id, r.name, r.min, r.max, r.defaultValue, r.centre, r.step);
                break;
            case Row::toggle:
                addBoolParam (layout, r.id, r.name, r.defaultValue > 0.5f);
                break;
            case Row::choice:
                addChoiceParam (layout, r.id, r.name, r.labels, (int) r.defaultValue);
                break;
            case Row::choiceUtf8:
                // Built directly, not through addChoiceParam, because that function would run the
                // labels through repairChoiceLabels.
                layout.add (std::make_unique<juce::AudioParameterChoice> (
                    juce::ParameterID { stringOrEmpty (r.id), kParameterVersionHint }, stringOrEmpty (r.name), r.labels,
                    (int) r.defaultValue));
                break;
            case Row::integer:
                layout.add (std::make_unique<juce::AudioParameterInt> (
                    juce::ParameterID { stringOrEmpty (r.id), kParameterVersionHint }, stringOrEmpty (r.name),
                    (int) r.min, (int) r.max, (int) r.defaultValue));
                break;
        }
    }
}

// Counterpart of addChoiceParam for ids built at run time. Passing false for `repair` hands the
// labels over untouched.
void addChoice (Layout& layout, const juce::String& id, const juce::String& name, const juce::StringArray& labels,
                int def, bool repair = true)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, kParameterVersionHint }, name,
                                                              repair ? repairChoiceLabels (labels) : labels, def));
}

void addBool (Layout& layout, const juce::String& id, const juce::String& name, bool def)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, kParameterVersionHint }, name, def));
}

// Joins the parts with the number in decimal: "l", 2 and "_rate" give "l2_rate". Prefix and suffix
// are decoded as UTF-8, which accented words such as " caída" need.
juce::String numbered (const char* prefix, int n, const char* suffix)
{
    return stringOrEmpty (prefix) + juce::String (n) + stringOrEmpty (suffix);
}

//======================================================================================================================
const juce::StringArray& routeLabels()
{
    // Built on the first call and then shared by reference, so a caller that wants a different
    // list must change a copy.
    static const juce::StringArray labels = utf8Labels ({ "F1", "F2", "F1 + F2" });
    return labels;
}

const juce::StringArray& syncLabels()
{
    // Default sync values elsewhere are indices into this order: 0 is "LIBRE", 3 is "1/4".
    // Inserting an entry anywhere but at the end would shift them.
    static const juce::StringArray labels =
        utf8Labels ({ "LIBRE", "1/1", "1/2", "1/4", "1/8", "1/16", "1/4T", "1/8T", "2/1", "4/1" });
    return labels;
}

// Builds a new list on each call, so the loops below fetch it once beforehand.
juce::StringArray modSourceLabels() { return listLabels (kNumModSources, modSourceName); }

std::vector<Row> soundRows()
{
    const auto filterTypes = listLabels (kNumFilterTypes, filterTypeName);
    // The extra entry goes last, so the named sources keep the indices 0 to kNumGrainSources - 1
    // and it takes the index kNumGrainSources.
    auto grainSources = listLabels (kNumGrainSources, grainSourceName);
    grainSources.add ("TU AUDIO");

    // The numbers in a `real` row are min, max, default and an optional centre: "f1_cut" runs from
    // 20 to 20000, starts at 2400 and has 1000 at its middle position. For a choice the last
    // number is the index of the default label, so "c_ntype" starts on "VINILO".
    return {
        // Global voice settings
        real ("vol", "Volumen", 0, 1, 0.75f),
        choice ("mode", "Modo", utf8Labels ({ "POLI", "MONO", "LEGATO" }), 0),
        stepped ("voices", "Voces", 1, 16, 8),
        real ("glide", "Glide", 0, 1, 0, 0.15f),
        stepped ("oct", "Octava", -3, 3, 0),

        // Wavetable layer
        toggle ("w_on", "Onda encendida", true),
        choice ("w_tab", "Onda tabla", listLabels (kNumWavetableKinds, wavetableName), 0),
        real ("w_pos", "Onda posición", 0, 1, 0.42f),
        real ("w_fm", "Onda FM", 0, 1, 0.1f),
        real ("w_fold", "Onda pliegue", 0, 1, 0),
        real ("w_morph", "Onda morph", -1, 1, 0),
        choice ("w_froute", "Onda a filtro", routeLabels(), 0),
        real ("w_phase", "Onda fase", 0, 1, 0),
        stepped ("w_uni", "Onda voces", 1, 8, 5),
        real ("w_det", "Onda desafine", 0, 1, 0.18f),
        real ("w_wide", "Onda estéreo", 0, 1, 0.7f),
        stepped ("w_tune", "Onda afinar", -24, 24, 0),
        real ("w_fine", "Onda fino", -100, 100, 0),
        real ("w_vol", "Onda volumen", 0, 1, 0.8f),
        real ("w_pan", "Onda paneo", -1, 1, 0),

        // Granular layer
        toggle ("g_on", "Grano encendido", true),
        choice ("g_src", "Grano muestra", grainSources, 0),
        real ("g_start", "Grano inicio", 0, 1, 0.55f),
        real ("g_size", "Grano tamaño", 10, 500, 80, 100),
        real ("g_dens", "Grano densidad", 1, 100, 24, 20),
        real ("g_spray", "Grano dispersión", 0, 1, 0.4f),
        stepped ("g_pitch", "Grano tono", -24, 24, 0),
        real ("g_shape", "Grano forma", 0, 1, 0.3f),
        real ("g_rev", "Grano reversa", 0, 1, 0),
        real ("g_wide", "Grano estéreo", 0, 1, 0.6f),
        stepped ("g_tune", "Grano afinar", -24, 24, 0),
        real ("g_fine", "Grano fino", -100, 100, 0),
        real ("g_scan", "Grano avance", 0, 1, 0),
        choice ("g_froute", "Grano a filtro", routeLabels(), 0),
        real ("g_vol", "Grano volumen", 0, 1, 0.75f),
        real ("g_pan", "Grano paneo", -1, 1, 0),

        // Body layer
        toggle ("c_on", "Cuerpo encendido", true),
        real ("c_shape", "Cuerpo forma", 0, 1, 0.4f),
        real ("c_sub", "Cuerpo sub", 0, 1, 0.4f),
        choice ("c_suboct", "Cuerpo sub octava", utf8Labels ({ "-1", "-2" }), 0),
        real ("c_noise", "Cuerpo ruido", 0, 1, 0.05f),
        choice ("c_ntype", "Cuerpo tipo de ruido", utf8Labels ({ "BLANCO", "ROSA", "VINILO" }), 2),
        choice ("c_subshape", "Sub forma", utf8Labels ({ "SENO", "TRIÁNGULO", "CUADRADA" }), 0),
        real ("c_ntone", "Ruido tono", -1, 1, 0),
        real ("c_hp", "Cuerpo pasa altos", 20, 2000, 20, 120),
        real ("c_lp", "Cuerpo pasa bajos", 200, 20000, 20000, 2500),
        choice ("c_froute", "Cuerpo a filtro", routeLabels(), 0),
        stepped ("c_tune", "Cuerpo afinar", -24, 24, 0),
        real ("c_vol", "Cuerpo volumen", 0, 1, 0.7f),

        // Fusion pad ("fx" is its X axis, not an effect slot)
        real ("fx", "Fusión X", 0, 1, 0.42f),
        real ("fy", "Fusión Y", 0, 1, 0.7f),

        // Filter 1
        choice ("f1_type", "Filtro 1 tipo", filterTypes, 0),
        real ("f1_cut", "Filtro 1 corte", 20, 20000, 2400, 1000),
        real ("f1_res", "Filtro 1 resonancia", 0, 1, 0.45f),
        real ("f1_drive", "Filtro 1 empuje", 0, 1, 0.3f),
        real ("f1_key", "Filtro 1 seguimiento", -1, 1, 0),
        real ("f1_mix", "Filtro 1 mezcla", 0, 1, 1),
        real ("f1_pan", "Filtro 1 paneo", -1, 1, 0),
        real ("f1_vol", "Filtro 1 volumen", 0, 1.25f, 1),

        // Filter 2
        toggle ("f2_on", "Filtro 2 encendido", false),
        choice ("f2_type", "Filtro 2 tipo", filterTypes, 5),
        real ("f2_cut", "Filtro 2 corte", 20, 20000, 180, 1000),
        real ("f2_res", "Filtro 2 resonancia", 0, 1, 0.45f),
        real ("f2_drive", "Filtro 2 empuje", 0, 1, 0.15f),
        real ("f2_key", "Filtro 2 seguimiento", -1, 1, 0.5f),
        real ("f2_mix", "Filtro 2 mezcla", 0, 1, 1),
        real ("f2_pan", "Filtro 2 paneo", -1, 1, 0),
        real ("f2_vol", "Filtro 2 volumen", 0, 1.25f, 1),

        // Voice output
        real ("velamp", "Mod volumen por fuerza", 0, 1, 0.75f),
        real ("vpan", "Paneo de voz", -1, 1, 0),
        real ("vel_curve", "Curva de fuerza", -1, 1, 0),
        stepped ("pb_range", "Rango del pitch bend", 1, 24, 2),
        real ("route", "Ruta serie / paralelo", 0, 1, 0.3f),
    };
}

// createParameterLayout adds these rows after the effect slots, so moving one to soundRows would
// change its place in the host's order.
std::vector<Row> rackAndSequencerRows()
{
    // "seq_scale" takes its names exactly as supplied, whereas "arp_mode" goes through label
    // repair. Defaults again count from 0, so "seq_rate" 3 is "1/16".
    return {
        // Effects rack buses
        choice ("fx_route", "Efectos ruta", utf8Labels ({ "SERIE", "PARALELO" }), 0),
        real ("busA_lvl", "Bus A nivel", -40, 6, 0),
        real ("busA_mix", "Bus A mezcla", 0, 1, 1),
        real ("busB_lvl", "Bus B nivel", -40, 6, 0),
        real ("busB_mix", "Bus B mezcla", 0, 1, 1),
        real ("send_lvl", "Envío nivel", -40, 6, 0),
        real ("send_amt", "Envío cantidad", 0, 1, 0.25f),
        toggle ("fx_lim", "Limitador", true),
        toggle ("fx_mono", "Mono", false),

        // Sequencer and arpeggiator
        toggle ("seq_on", "Secuencia encendida", false),
        choice ("seq_mode", "Secuencia modo", utf8Labels ({ "ARPEGIADOR", "SECUENCIADOR", "GENERATIVO" }), 1),
        choice ("seq_rate", "Secuencia velocidad", utf8Labels ({ "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32" }), 3),
        integer ("seq_steps", "Secuencia pasos", 1, 16, 16),
        choice ("seq_root", "Escala nota",
                utf8Labels ({ "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }), 0),
        choiceUtf8 ("seq_scale", "Escala tipo",
                    vx::scaleNames(), 1),
        real ("seq_swing", "Swing", 0, 1, 0.35f),
        real ("seq_dur", "Duración", 0, 1, 0.6f),
        real ("seq_human", "Humano", 0, 1, 0.25f),
        real ("seq_accent", "Acento", 0, 1, 0.5f),
        toggle ("seq_latch", "Retener", false),
        choice ("arp_mode", "Arpegio orden",
                vx::arpModeNames(), 0),
        integer ("arp_oct", "Arpegio octavas", 1, 4, 1),
        real ("seq_evolve", "Evolución", 0, 1, 0.3f),
    };
}

//======================================================================================================================
void addEnvelopes (Layout& layout)
{
    // `defaults` holds one value per envelope, in the order 1, 2, 3; the range and centre are
    // common to all three.
    struct Stage { const char* suffix; const char* word; float min, max, centre; float defaults[3]; };
    static const Stage stages[] = {
        { "a", " ataque", 0.001f, 10.0f, 0.3f, { 0.07f, 0.03f, 0.18f } },
        { "d", " caída", 0.001f, 10.0f, 0.5f, { 0.3f, 0.42f, 0.28f } },
        { "s", " sostén", 0.0f, 1.0f, kLinear, { 0.7f, 0.35f, 0.5f } },
        { "r", " salida", 0.001f, 10.0f, 0.5f, { 0.54f, 0.3f, 0.66f } },
        { "c", " curva", -1.0f, 1.0f, kLinear, { 0.0f, 0.0f, 0.0f } },
    };

    // The envelope is the outer loop, so the order is e1_a, e1_d, e1_s, e1_r, e1_c, then e2_a.
    // Envelopes count from 1 and the defaults from 0: envelope 2's attack reads defaults[1], 0.03.
    for (int n = 1; n <= 3; ++n)
        for (const auto& s : stages)
            addFloatParamStr (layout, numbered ("e", n, "_") + s.suffix, numbered ("Env ", n, s.word), s.min, s.max,
                              s.defaults[n - 1], s.centre);
}

void addLfos (Layout& layout)
{
    // The three arrays are read in parallel at m - 1. LFO 2 therefore starts at rate 4 with sync 4
    // ("1/8") and shape 2 ("SIERRA").
    static const float rates[] = { 2.0f, 4.0f, 0.4f };
    static const int syncs[] = { 3, 4, 0 };
    static const int shapes[] = { 0, 2, 1 };
    const auto shapeLabels = utf8Labels ({ "SENO", "TRIÁNGULO", "SIERRA", "CUADRADA", "AZAR", "AZAR SUAVE" });

    for (int m = 1; m <= 3; ++m)
    {
        addFloatParamStr (layout, numbered ("l", m, "_rate"), numbered ("LFO ", m, " velocidad"), 0.02f, 30.0f,
                          rates[m - 1], 2.0f);
        addChoice (layout, numbered ("l", m, "_sync"), numbered ("LFO ", m, " al tempo"), syncLabels(), syncs[m - 1]);
        addChoice (layout, numbered ("l", m, "_shape"), numbered ("LFO ", m, " forma"), shapeLabels, shapes[m - 1]);
    }
}

// Function curves, random modulators and combiners share one loop, so their parameters interleave per n.
void addFunctionRandomCombiners (Layout& layout)
{
    // These index the shortened list made below, unlike rndSyncs, which index the full one. A 3
    // here means "1/8", while a 3 in rndSyncs means "1/4".
    static const int funcSyncs[] = { 0, 1, 3 };
    static const int rndSyncs[] = { 4, 3, 2 };
    static const float rndSmooth[] = { 0.0f, 0.6f, 0.0f };
    // Indices into modSourceLabels, so reordering the modulation sources would silently change
    // which ones the combiners start with.
    static const int combA[] = { 9, 7, 15 };
    static const int combB[] = { 1, 10, 3 };

    // `auto` makes a copy, so removing the entry leaves the shared static list intact. Index i in
    // the copy is entry i + 1 of syncLabels, which any reader of the func sync values must allow
    // for.
    auto funcSyncLabels = syncLabels();
    funcSyncLabels.remove (0);   // a curve always runs at a tempo length
    const auto sources = modSourceLabels();
    const auto modes = listLabels (kNumCombineModes, combineModeName);

    for (int n = 1; n <= 3; ++n)
    {
        addChoice (layout, numbered ("func", n, "_sync"), numbered ("Función ", n, " largo"), funcSyncLabels,
                   funcSyncs[n - 1]);
        addChoice (layout, numbered ("rnd", n, "_sync"), numbered ("Azar ", n, " al tempo"), syncLabels(),
                   rndSyncs[n - 1]);
        addFloatParamStr (layout, numbered ("rnd", n, "_smooth"), numbered ("Azar ", n, " suave"), 0.0f, 1.0f,
                          rndSmooth[n - 1], kLinear);
        addChoice (layout, numbered ("comb", n, "_a"), numbered ("Combinar ", n, " A"), sources, combA[n - 1]);
        addChoice (layout, numbered ("comb", n, "_b"), numbered ("Combinar ", n, " B"), sources, combB[n - 1]);
        addChoice (layout, numbered ("comb", n, "_op"), numbered ("Combinar ", n, " modo"), modes, 0);
    }
}

void addEffectSlots (Layout& layout)
{
    // `preset` supplies only the five control values; the mix comes from this table, not from the
    // preset. Slots 1 and 6 both hold kind 2 but start from presets 0 and 3.
    struct SlotDefault { int kind; bool on; float mix; int preset; };
    static const SlotDefault defaults[kNumFxSlots] = {
        { 1, true, 1.0f, 0 },  { 2, true, 0.22f, 0 }, { 0, true, 1.0f, 0 },
        { 3, true, 0.18f, 0 }, { 4, true, 0.35f, 0 }, { 7, false, 1.0f, 0 },
        { 2, true, 1.0f, 3 },  { 0, true, 1.0f, 0 },  { 0, true, 1.0f, 0 },
    };

    // Labels are added in kind order, so the stored choice index is the kind number itself, which
    // getFxSlotKind reads back with a plain cast.
    juce::StringArray kindLabels;
    for (int k = 0; k < kNumFxKinds; ++k)
        kindLabels.add (stringOrEmpty (getFxKind (k).label));

    for (int s = 0; s < kNumFxSlots; ++s)
    {
        const auto& d = defaults[s];
        const auto& specs = getFxKind (d.kind).params;
        const auto& presets = getFxPresets (d.kind);
        // The clamp keeps the index inside the list, but the list needs at least one entry, and
        // that includes the empty kind 0.
        const auto& preset = presets[(size_t) juce::jlimit (0, (int) presets.size() - 1, d.preset)];
        // Display names count slots from 1 while ids count from 0, so slot 0 appears as "FX 1".
        // The words become juce::Strings without UTF-8 decoding and must therefore stay plain
        // ASCII.
        const auto name = [s] (const juce::String& word) { return "FX " + juce::String (s + 1) + " " + word; };

        // No repair is asked for, because the labels were already decoded from UTF-8 when the list
        // was built.
        addChoice (layout, fxSlotParamId (s, fxFieldType), name ("efecto"), kindLabels, d.kind, false);
        addBool (layout, fxSlotParamId (s, fxFieldOn), name ("encendido"), d.on);
        addFloatParamStr (layout, fxSlotParamId (s, fxFieldMix), name ("mezcla"), 0.0f, 1.0f, d.mix, kLinear);

        for (int i = 0; i < kNumFxControls; ++i)
        {
            // Each control parameter spans 0 to 1 whatever effect is loaded, so the preset's plain
            // value is converted with that effect's own spec. applyFxPreset stores controls the
            // same way and getFxParamValue reverses it. Controls the kind does not have start at 0
            // but still get a parameter; an empty slot has five of these.
            const float position = i < (int) specs.size() ? specs[(size_t) i].toNormalised (preset.values[i]) : 0.0f;
            addFloatParamStr (layout, fxSlotParamId (s, fxFieldP0 + i), name ("control " + juce::String (i + 1)), 0.0f,
                              1.0f, position, kLinear);
        }
    }
}

void addMacros (Layout& layout)
{
    // The ids are m1 to m4, with no suffix.
    for (int n = 1; n <= 4; ++n)
        addFloatParamStr (layout, numbered ("m", n, ""), numbered ("Macro ", n, ""), 0.0f, 1.0f, 0.0f, kLinear);
}

void addModulationSlots (Layout& layout)
{
    // Choice indices follow the order of modSourceName and getModDestinations. The modulation code
    // compares these raw indices, so changing either order gives stored routes a different
    // meaning.
    const auto sources = modSourceLabels();
    juce::StringArray destinations;
    for (const auto& d : getModDestinations())
        destinations.add (stringOrEmpty (d.label));

    // The count must agree with vx::EngineParams::kModSlots, the limit findModSlot and setModRoute
    // loop to, and the ids must match those slotId builds, from "mod0_src" on. Only the display
    // names count from 1.
    for (int i = 0; i < 16; ++i)
    {
        // Source and destination both default to 0, which setModRoute treats as a free slot, so
        // every slot starts out available. The amount range below matches the -1 to 1 that
        // setModRoute clamps to.
        addChoice (layout, numbered ("mod", i, "_src"), numbered ("Mod ", i + 1, " fuente"), sources, 0);
        addChoice (layout, numbered ("mod", i, "_dst"), numbered ("Mod ", i + 1, " destino"), destinations, 0);
        addFloatParamStr (layout, numbered ("mod", i, "_amt"), numbered ("Mod ", i + 1, " cantidad"), -1.0f, 1.0f,
                          0.0f, kLinear);
    }
}

} // namespace
} // namespace vx

//======================================================================================================================
// The creation order is the order hosts list the parameters and the order of the saved state's entries: fixed.
juce::AudioProcessorValueTreeState::ParameterLayout VelqoraProcessor::createParameterLayout()
{
    // Each call appends to the same layout, so the sequence of calls is itself part of the order
    // described above. The layout owns its parameters and passes them on when returned.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    vx::addRows (layout, vx::soundRows());
    vx::addEnvelopes (layout);
    vx::addLfos (layout);
    vx::addFunctionRandomCombiners (layout);
    vx::addEffectSlots (layout);
    vx::addRows (layout, vx::rackAndSequencerRows());
    vx::addMacros (layout);
    vx::addModulationSlots (layout);
    return layout;
}
