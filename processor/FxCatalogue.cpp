/*
 * Describes the effect kinds, their controls and their presets, and converts control values
 * between plain units and a 0..1 position. Two parallel tables, one of kinds and one of preset
 * lists, are indexed by the same kind number, which the accessors clamp first. toNormalised and
 * toPlain undo each other by sharing the exponent from skewPower. The last functions build the
 * parameter ids of the effect slots. Each table is built on first use and stays constant
 * afterwards.
 */
#include "processor/FxCatalogue.h"

#include <array>
#include <cmath>

namespace vx
{

namespace
{

// Centre 0 marks a linear control.
const std::vector<FxKind>& kinds()
{
    // The row position is the kind number. Within a control the first two numbers are min and max
    // and the fourth is the centre, which must lie strictly between them unless it is 0. A choice
    // control runs from 0 to its number of names less one: "TIEMPO" has nine names and a max of 8.
    static const std::vector<FxKind> table {
        { "-", "", {}, 1.0f },
        { "SATURA", "SATURACIÓN",
          { { "EMPUJE", 0.0f, 24.0f, 6.0f, 0.0f, fxFormatDecibels, {} },
            { "TONO", -1.0f, 1.0f, 0.0f, 0.0f, fxFormatSignedPercent, {} },
            { "TIPO", 0.0f, 3.0f, 0.0f, 0.0f, fxFormatChoice, { "TUBO", "CINTA", "DURO", "PLIEGUE" } },
            { "SESGO", 0.0f, 1.0f, 0.2f, 0.0f, fxFormatPercent, {} },
            { "SALIDA", -18.0f, 6.0f, -3.0f, 0.0f, fxFormatDecibels, {} } },
          1.0f },
        { "ESPACIO", "REVERB",
          { { "TAMAÑO", 0.0f, 1.0f, 0.68f, 0.0f, fxFormatPercent, {} },
            { "DECAY", 0.2f, 12.0f, 3.2f, 2.5f, fxFormatSeconds, {} },
            { "PRE-DELAY", 0.0f, 200.0f, 24.0f, 40.0f, fxFormatMilliseconds, {} },
            { "AMORTIG.", 0.0f, 1.0f, 0.55f, 0.0f, fxFormatPercent, {} },
            { "ANCHO", 0.0f, 1.0f, 0.8f, 0.0f, fxFormatPercent, {} } },
          0.25f },
        { "ECO", "DELAY",
          { { "TIEMPO", 0.0f, 8.0f, 2.0f, 0.0f, fxFormatChoice,
              { "1/16", "1/8T", "1/8", "1/8D", "1/4T", "1/4", "1/4D", "1/2", "1/1" } },
            { "REPETIR", 0.0f, 0.95f, 0.4f, 0.0f, fxFormatPercent, {} },
            { "PING-PONG", 0.0f, 1.0f, 0.7f, 0.0f, fxFormatPercent, {} },
            { "TONO", -1.0f, 1.0f, -0.2f, 0.0f, fxFormatSignedPercent, {} },
            { "ANCHO", 0.0f, 1.0f, 0.8f, 0.0f, fxFormatPercent, {} } },
          0.2f },
        { "CHORUS", "CHORUS",
          { { "VELOCIDAD", 0.05f, 5.0f, 0.6f, 0.8f, fxFormatHertz, {} },
            { "PROFUND.", 0.0f, 1.0f, 0.5f, 0.0f, fxFormatPercent, {} },
            { "VOCES", 0.0f, 3.0f, 2.0f, 0.0f, fxFormatChoice, { "1", "2", "3", "4" } },
            { "RETARDO", 5.0f, 30.0f, 12.0f, 0.0f, fxFormatMilliseconds, {} },
            { "ANCHO", 0.0f, 1.0f, 0.8f, 0.0f, fxFormatPercent, {} } },
          0.35f },
        { "FLANGER", "FLANGER",
          { { "VELOCIDAD", 0.02f, 5.0f, 0.25f, 0.5f, fxFormatHertz, {} },
            { "PROFUND.", 0.0f, 1.0f, 0.7f, 0.0f, fxFormatPercent, {} },
            { "REALIM.", -0.95f, 0.95f, 0.5f, 0.0f, fxFormatSignedPercent, {} },
            { "RETARDO", 0.5f, 8.0f, 2.0f, 0.0f, fxFormatMilliseconds, {} },
            { "ANCHO", 0.0f, 1.0f, 0.6f, 0.0f, fxFormatPercent, {} } },
          0.5f },
        { "PHASER", "PHASER",
          { { "VELOCIDAD", 0.02f, 8.0f, 0.4f, 0.6f, fxFormatHertz, {} },
            { "PROFUND.", 0.0f, 1.0f, 0.7f, 0.0f, fxFormatPercent, {} },
            { "REALIM.", 0.0f, 0.9f, 0.5f, 0.0f, fxFormatPercent, {} },
            { "ETAPAS", 0.0f, 3.0f, 1.0f, 0.0f, fxFormatChoice, { "4", "6", "8", "12" } },
            { "CENTRO", 200.0f, 4000.0f, 800.0f, 900.0f, fxFormatHertz, {} } },
          0.5f },
        { "EQ", "ECUALIZADOR",
          { { "GRAVES", -15.0f, 15.0f, 0.0f, 0.0f, fxFormatDecibels, {} },
            { "MEDIOS", -15.0f, 15.0f, 0.0f, 0.0f, fxFormatDecibels, {} },
            { "FREC. MEDIOS", 200.0f, 6000.0f, 1000.0f, 1200.0f, fxFormatHertz, {} },
            { "AGUDOS", -15.0f, 15.0f, 0.0f, 0.0f, fxFormatDecibels, {} },
            { "CORTE BAJOS", 20.0f, 600.0f, 20.0f, 100.0f, fxFormatHertz, {} } },
          1.0f },
        { "COMPRESOR", "COMPRESOR",
          { { "UMBRAL", -40.0f, 0.0f, -18.0f, 0.0f, fxFormatDecibels, {} },
            { "RATIO", 1.0f, 20.0f, 4.0f, 4.0f, fxFormatRatio, {} },
            { "ATAQUE", 0.1f, 100.0f, 10.0f, 10.0f, fxFormatMilliseconds, {} },
            { "SOLTAR", 10.0f, 1000.0f, 150.0f, 150.0f, fxFormatMilliseconds, {} },
            { "GANANCIA", 0.0f, 24.0f, 6.0f, 0.0f, fxFormatDecibels, {} } },
          1.0f },
        { "LO-FI", "DESTROZO",
          { { "BITS", 2.0f, 16.0f, 8.0f, 0.0f, fxFormatBits, {} },
            { "MUESTREO", 1.0f, 40.0f, 4.0f, 6.0f, fxFormatDivisor, {} },
            { "EMPUJE", 0.0f, 24.0f, 0.0f, 0.0f, fxFormatDecibels, {} },
            { "TONO", 500.0f, 20000.0f, 12000.0f, 4000.0f, fxFormatHertz, {} },
            { "RUIDO", 0.0f, 1.0f, 0.0f, 0.0f, fxFormatPercent, {} } },
          1.0f },
        { "FILTRO", "FILTRO",
          { { "TIPO", 0.0f, 2.0f, 0.0f, 0.0f, fxFormatChoice, { "PASA BAJOS", "PASA ALTOS", "PASA BANDA" } },
            { "CORTE", 40.0f, 18000.0f, 2000.0f, 1000.0f, fxFormatHertz, {} },
            { "RESO", 0.0f, 1.0f, 0.3f, 0.0f, fxFormatPercent, {} },
            { "LFO", 0.0f, 5.0f, 0.0f, 0.0f, fxFormatChoice, { "APAGADO", "1/1", "1/2", "1/4", "1/8", "1/16" } },
            { "PROF. LFO", 0.0f, 1.0f, 0.5f, 0.0f, fxFormatPercent, {} } },
          1.0f },
    };
    // clampKind lets through kinds up to kNumFxKinds - 1, so a shorter table would be read past
    // its end. The check works in debug builds alone.
    jassert (table.size() == (size_t) kNumFxKinds);
    return table;
}

// Per kind; a preset's index within its list is what slots and factory presets store.
const std::vector<std::vector<FxPreset>>& presets()
{
    // Rows follow the order of kinds(), and the five numbers follow that kind's controls in plain
    // units, choices by index: the 3 in "Corchea con punto" selects "1/8D". Since presets are
    // stored by index, new ones belong at the end of their list.
    static const std::vector<std::vector<FxPreset>> table {
        { { "Vacío", { 0, 0, 0, 0, 0 }, 1.0f } },
        { { "Tubo cálido", { 6, 0.1f, 0, 0.25f, -3 }, 1.0f },
          { "Cinta suave", { 4, -0.3f, 1, 0.1f, -2 }, 1.0f },
          { "Fuego", { 16, 0.3f, 2, 0, -9 }, 1.0f },
          { "Pliegue metálico", { 12, 0.2f, 3, 0.3f, -8 }, 0.7f } },
        { { "Sala grande", { 0.68f, 3.2f, 24, 0.55f, 0.8f }, 0.25f },
          { "Cuarto pequeño", { 0.25f, 0.8f, 8, 0.5f, 0.6f }, 0.2f },
          { "Catedral", { 1, 9, 60, 0.4f, 1 }, 0.35f },
          { "Placa brillante", { 0.5f, 2.2f, 10, 0.2f, 1 }, 0.3f },
          { "Oscura y larga", { 0.85f, 6, 30, 0.85f, 0.9f }, 0.3f } },
        { { "Ping-pong 1/8", { 2, 0.4f, 0.9f, -0.2f, 0.8f }, 0.2f },
          { "Corchea con punto", { 3, 0.45f, 0.3f, 0, 0.7f }, 0.2f },
          { "Eco de cinta", { 5, 0.55f, 0, -0.6f, 0.4f }, 0.25f },
          { "Slap", { 0, 0.1f, 0, 0.2f, 0.3f }, 0.25f },
          { "Lluvia 1/4", { 5, 0.75f, 1, -0.4f, 1 }, 0.25f } },
        { { "3 voces", { 0.6f, 0.5f, 2, 12, 0.8f }, 0.35f },
          { "Ensemble ancho", { 0.35f, 0.7f, 3, 18, 1 }, 0.5f },
          { "Sutil", { 0.9f, 0.25f, 1, 8, 0.6f }, 0.25f } },
        { { "Jet", { 0.12f, 0.9f, 0.75f, 3, 0.6f }, 0.5f },
          { "Suave", { 0.3f, 0.5f, 0.3f, 2, 0.5f }, 0.4f },
          { "Metálico", { 1.2f, 0.6f, -0.85f, 1, 0.8f }, 0.5f } },
        { { "Clásico", { 0.4f, 0.7f, 0.5f, 1, 800 }, 0.5f },
          { "Lento 12 etapas", { 0.08f, 0.9f, 0.6f, 3, 600 }, 0.5f },
          { "Rápido", { 3.5f, 0.5f, 0.3f, 0, 1500 }, 0.5f } },
        { { "Plano", { 0, 0, 1000, 0, 20 }, 1.0f },
          { "Brillo", { -1, -2, 600, 5, 30 }, 1.0f },
          { "Cuerpo", { 4, 2, 300, -2, 20 }, 1.0f },
          { "Teléfono", { -15, 8, 1500, -12, 400 }, 1.0f },
          { "Limpiar graves", { 0, 0, 1000, 0, 150 }, 1.0f } },
        { { "Pegamento", { -18, 2.5f, 20, 200, 3 }, 1.0f },
          { "Aplastar", { -30, 10, 1, 80, 12 }, 1.0f },
          { "Suave", { -12, 2, 30, 300, 2 }, 1.0f } },
        { { "8 bits", { 8, 4, 0, 12000, 0 }, 1.0f },
          { "Radio vieja", { 10, 2, 6, 3000, 0.3f }, 1.0f },
          { "Reducción extrema", { 4, 18, 8, 6000, 0.1f }, 0.8f } },
        { { "Barrido lento", { 0, 1200, 0.45f, 1, 0.6f }, 1.0f },
          { "Pulso 1/8", { 0, 900, 0.6f, 4, 0.8f }, 1.0f },
          { "Pasa altos", { 1, 250, 0.2f, 0, 0 }, 1.0f },
          { "Banda", { 2, 1200, 0.5f, 3, 0.5f }, 1.0f } },
    };
    // This catches a missing or extra row, but not two rows swapped against kinds().
    jassert (table.size() == (size_t) kNumFxKinds);
    return table;
}

// A negative kind becomes 0, the empty effect, and one past the end becomes the last kind, so both
// tables can be indexed with the result.
int clampKind (int kind) { return juce::jlimit (0, kNumFxKinds - 1, kind); }

// The position here is the field number taken by fxSlotFieldSuffix and fxSlotParamId. The texts
// are part of the parameter ids, such as "fx0_type", so changing one breaks the link to its
// parameter.
const char* const slotFieldSuffixes[kNumFxSlotFields] = { "type", "on", "mix", "p0", "p1", "p2", "p3", "p4" };

} // namespace

//======================================================================================================================
float FxParamSpec::skewPower() const
{
    // Solves fraction^e = 0.5 for e, where fraction is the centre's place in the range, so that
    // the centre lands at half travel. "DECAY" runs from 0.2 to 12 with centre 2.5: the fraction
    // is 2.3 / 11.8 = 0.195 and e is about 0.424. A centre equal to max would divide by log (1) =
    // 0.
    if (centre > 0.0f)
        return (float) (std::log (0.5) / std::log (((double) centre - min) / ((double) max - min)));
    // Exactly 1 tells both converters to skip the power.
    return 1.0f;
}

// Maps a plain value to its 0..1 position, holding values outside the range at its ends.
// "PRE-DELAY" (0 to 200, centre 40) puts 40 at 0.5 and 24 at about 0.40.
float FxParamSpec::toNormalised (float plainValue) const
{
    if (! choices.empty())
    {
        // Choices are spaced evenly by the length of the list; min, max and centre play no part.
        const auto n = (int) choices.size();
        // A single choice would make the divisor below zero.
        if (n < 2)
            return 0.0f;
        // Of the nine "TIEMPO" choices, index 5 gives 5 / 8 = 0.625. A fractional index is not
        // rounded here; toPlain does the rounding.
        return juce::jlimit (0.0f, 1.0f, plainValue / (float) (n - 1));
    }

    // The clamp has to come before the power, since a negative base with a fractional exponent
    // gives NaN. max must differ from min.
    auto x = juce::jlimit (0.0, 1.0, ((double) plainValue - min) / ((double) max - min));
    const auto e = skewPower();
    if (e != 1.0f)
        x = std::pow (x, (double) e);
    return (float) x;
}

// The inverse of toNormalised: a 0..1 position becomes a plain value, or a whole index for a
// choice control.
float FxParamSpec::toPlain (float position) const
{
    auto x = juce::jlimit (0.0, 1.0, (double) position);

    // With nine choices 0.625 gives 8 * 0.625 = 5. Half travel gives 1.5 with four choices and 2.5
    // with six, and both round to index 2.
    if (! choices.empty())
        // nearbyint follows the default rounding mode, round-to-nearest with ties to even.
        return (float) std::nearbyint ((double) (choices.size() - 1) * x);

    // The reciprocal exponent undoes the skew: for "DECAY", 0.5 becomes 0.195 again, and 0.2 +
    // 11.8 * 0.195 is the centre, 2.5.
    const auto e = skewPower();
    if (e != 1.0f)
        x = std::pow (x, 1.0 / (double) e);
    return (float) ((double) min + ((double) max - min) * x);
}

//======================================================================================================================
const FxKind& getFxKind (int kind)
{
    // The reference points into the static table, so callers may keep it.
    return kinds()[(size_t) clampKind (kind)];
}

const std::vector<FxPreset>& getFxPresets (int kind)
{
    // Each kind has at least one preset, kind 0 included, so the list returned is not empty. The
    // preset index is left for the caller to check.
    return presets()[(size_t) clampKind (kind)];
}

float fxControlToPlain (int kind, int control, float position)
{
    const auto& params = getFxKind (kind).params;
    // Unlike the kind, a bad control number is not clamped but gives 0, so it can't pass for a
    // neighbouring control. Kind 0 has no controls and gives 0 for every number.
    if (control < 0 || control >= (int) params.size())
        return 0.0f;
    return params[(size_t) control].toPlain (position);
}

// Joins a new string on each call, (2, "mix") giving "fx2_mix", and checks neither part.
// fxSlotParamId returns the same ids ready made.
juce::String fxParamId (int slot, const juce::String& suffix)
{
    return "fx" + juce::String (slot) + "_" + suffix;
}

const char* fxSlotFieldSuffix (int field)
{
    // A field outside the list gives empty text rather than the nearest suffix.
    return juce::isPositiveAndBelow (field, (int) kNumFxSlotFields) ? slotFieldSuffixes[field] : "";
}

const juce::String& fxSlotParamId (int slot, int field)
{
    using Table = std::array<std::array<juce::String, kNumFxSlotFields>, kNumFxSlots>;
    // The lambda runs once, on the first call, and fills in the id of every slot and field; later
    // calls only index the table and build no strings.
    static const Table ids = []
    {
        Table t;
        for (int s = 0; s < kNumFxSlots; ++s)
            for (int f = 0; f < kNumFxSlotFields; ++f)
                t[(size_t) s][(size_t) f] = fxParamId (s, slotFieldSuffixes[f]);
        return t;
    }();
    // The function returns a reference, so the empty answer needs static storage too; a temporary
    // would be gone before the caller read it.
    static const juce::String none;

    // Both indices are checked before either is used, and a bad one gives the empty id instead of
    // being clamped, which would address another slot's parameter.
    if (! juce::isPositiveAndBelow (slot, kNumFxSlots) || ! juce::isPositiveAndBelow (field, (int) kNumFxSlotFields))
        return none;
    return ids[(size_t) slot][(size_t) field];
}

} // namespace vx
