/*
 * Turns stored indices into Spanish display names and destination ids into indices. The name
 * functions share one clamping helper, so a bad index picks an end of the list instead of reading
 * past it. modDestinationIndex searches the same table that getModDestinations builds on first
 * use, so ids and indices can't drift apart. Entry 0 of the sources and destinations stands for
 * none.
 */
#include "processor/ChoiceLists.h"

#include <iterator>

namespace vx
{

namespace
{

const char* const wavetableNames[] = { "CRISTAL", "ANALÓGICA", "VOCAL", "METAL", "PULSO", "DIGITAL", "SUAVE", "ÓRGANO" };

// The user's audio, index 5 of "g_src", has no entry here: grainSourceName (5) clamps to 4 and
// gives "CORO DIGITAL".
const char* const grainSourceNames[] = { "VOZ ETEREA", "CAMPANAS", "CUERDA", "AIRE", "CORO DIGITAL" };

const char* const filterTypeNames[] = { "PASA BAJOS 24", "PASA BAJOS 12", "PASA ALTOS", "PASA BANDA",
                                        "MUESCA", "PEINE", "FORMANTE" };

// Factory preset records store a route's source as an index into this list, so inserting a name
// anywhere but at the end would change what existing records mean.
const char* const modSourceNames[] = { "-",      "FUERZA", "PRESIÓN", "RUEDA",  "TECLA",  "EXPR.",  "ENV VOL",
                                       "ENV 2",  "ENV 3",  "LFO 1",   "LFO 2",  "LFO 3",  "FUNC 1", "FUNC 2",
                                       "FUNC 3", "AZAR 1", "AZAR 2",  "AZAR 3", "COMB 1", "COMB 2", "COMB 3",
                                       "M 1",    "M 2",    "M 3",     "M 4" };

// "×" is U+00D7 and "−" is U+2212, not the ASCII letter x or hyphen.
const char* const combineModeNames[] = { "A × B", "A + B", "MÍN", "MÁX", "A − B" };

// The arrays take their length from their initialisers, so a name added without raising its
// constant stops the build. A changed order passes unnoticed.
static_assert (std::size (wavetableNames) == kNumWavetableKinds);
static_assert (std::size (grainSourceNames) == kNumGrainSources);
static_assert (std::size (filterTypeNames) == kNumFilterTypes);
static_assert (std::size (modSourceNames) == kNumModSources);
static_assert (std::size (combineModeNames) == kNumCombineModes);

// N is deduced from the array, so the bound follows each list: with five combine modes, index 7
// becomes 4 and -1 becomes 0.
template <size_t N>
const char* clampedName (const char* const (&names)[N], int index)
{
    return names[juce::jlimit (0, (int) N - 1, index)];
}

} // namespace

const char* wavetableName (int index)   { return clampedName (wavetableNames, index); }
const char* grainSourceName (int index) { return clampedName (grainSourceNames, index); }
const char* filterTypeName (int index)  { return clampedName (filterTypeNames, index); }
const char* modSourceName (int index)   { return clampedName (modSourceNames, index); }
const char* combineModeName (int index) { return clampedName (combineModeNames, index); }

const std::vector<ModDestination>& getModDestinations()
{
    // The order is stored in parameters and presets, so it is fixed; it is not the parameter layout's order.
    static const std::vector<ModDestination> destinations {
        { "", "-" },
        { "w_pos", "Onda · Posición" },
        { "w_fm", "Onda · FM" },
        { "w_fold", "Onda · Pliegue" },
        { "w_det", "Onda · Desafine" },
        { "w_tune", "Onda · Afinar" },
        { "w_vol", "Onda · Volumen" },
        { "g_start", "Grano · Inicio" },
        { "g_size", "Grano · Tamaño" },
        { "g_dens", "Grano · Densidad" },
        { "g_spray", "Grano · Dispersión" },
        { "g_pitch", "Grano · Tono" },
        { "g_vol", "Grano · Volumen" },
        { "c_shape", "Cuerpo · Forma" },
        { "c_noise", "Cuerpo · Ruido" },
        { "c_vol", "Cuerpo · Volumen" },
        { "fx", "Fusión X" },
        { "fy", "Fusión Y" },
        { "f1_cut", "Filtro 1 · Corte" },
        { "f1_res", "Filtro 1 · Resonancia" },
        { "f1_drive", "Filtro 1 · Empuje" },
        { "f2_cut", "Filtro 2 · Corte" },
        { "f2_res", "Filtro 2 · Resonancia" },
        { "amp", "Volumen" },
        { "pan", "Paneo" },
        { "w_morph", "Onda · Morph" },
        { "c_sub", "Cuerpo · Sub" },
        { "g_shape", "Grano · Forma" },
        { "route", "Ruta serie / paralelo" },
        { "w_wide", "Onda · Estéreo" },
        { "g_wide", "Grano · Estéreo" },
    };
    // A vector's size is known only at run time, so this count is checked in debug builds alone.
    jassert (destinations.size() == (size_t) kNumModDestinations);
    return destinations;
}

int modDestinationIndex (const juce::String& id)
{
    // Ids are ASCII, so comparing against the UTF-8 bytes of the table is an exact comparison.
    const auto& destinations = getModDestinations();
    for (size_t i = 0; i < destinations.size(); ++i)
        if (id == destinations[i].id)
            return (int) i;
    // An empty id already matched entry 0 in the loop, so it and an unknown id both give 0;
    // applyFactoryPresetRecord skips such routes without using up a slot.
    return 0;
}

} // namespace vx
