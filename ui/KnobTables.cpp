// The knob layouts of the TOCAR, SONIDO and SECUENCIA pages. A knob's control id is its table's base plus its
// position: playKnobs 100 + i, mainKnobs then the current lower tab's table 1000 + i, seqKnobs 3000 + i.
// Texts are UTF-8.
#include "ui/KnobTables.h"

#include <array>

namespace vxui
{

// The row order is part of the interface, because an id is only a position: f1_cut is row 4 and so
// id 104, and g_pitch, the last of thirteen rows, is 112. A row inserted higher up shifts every id
// below it, so code that names a knob by number would then reach its neighbour. A mistyped paramId
// still compiles; with no modulation source selected, drag, wheel and double-click then find no
// parameter and write nothing.
const std::vector<KnobSpec>& playKnobs()
{
    // Rows are filled by position in KnobSpec's field order. The integer after the caption is a
    // ValueStyle, so 4 means frequency and 3 milliseconds; an enumerator inserted in the middle
    // would restyle rows without a compile error. The layout mirrors about x = 800: w_pos at 166
    // faces g_dens at 1434, and both add up to 1600. Moving one side alone breaks the symmetry.
    static const std::vector<KnobSpec> table {
        { "w_pos", 166.0f, 580.0f, 196.0f, 1, "POSICI\xc3\x93N", 0, false, false },
        { "w_uni", 386.0f, 508.0f, 104.0f, 0, "VOCES", 1, false, false },
        { "w_det", 426.0f, 672.0f, 128.0f, 0, "DESAFINE", 0, false, false },
        { "w_fm", 278.0f, 710.0f, 74.0f, 0, "FM", 0, false, false },
        { "f1_cut", 800.0f, 576.0f, 212.0f, 2, "CORTE", 4, false, false },
        { "f1_res", 626.0f, 530.0f, 100.0f, 0, "RESONANCIA", 0, false, false },
        { "f1_drive", 974.0f, 530.0f, 100.0f, 0, "EMPUJE", 0, false, false },
        { "f1_key", 626.0f, 698.0f, 76.0f, 0, "SEGUIM.", 5, true, false },
        { "f1_mix", 974.0f, 698.0f, 76.0f, 0, "MEZCLA", 0, false, false },
        { "g_dens", 1434.0f, 580.0f, 196.0f, 3, "DENSIDAD", 1, false, false },
        { "g_size", 1214.0f, 508.0f, 104.0f, 0, "TAMA\xc3\x91O", 3, false, false },
        { "g_spray", 1174.0f, 672.0f, 128.0f, 0, "DISPERSI\xc3\x93N", 0, false, false },
        { "g_pitch", 1322.0f, 710.0f, 74.0f, 0, "TONO", 2, true, false },
    };
    // The table is built on the first call and lives until the program ends, so callers may keep
    // references to its rows.
    return table;
}

// The length matters as well as the order. These 58 rows take ids 1000 to 1057, and the lower
// tab's table continues at 1058, so a row added even at the end moves every lower-tab id up by
// one. Some parameters also have a knob elsewhere, such as w_pos on the play page and velamp in
// the last lower tab; those are separate ids that write the same parameter.
const std::vector<KnobSpec>& mainKnobs()
{
    // Repeated blocks share one grid, so a change to one usually needs the same change in its
    // twin: the g_ knobs sit 460 to the right of the w_ knobs (w_tune at 60, g_tune at 520), and
    // the f2_ knobs 196 below the f1_ ones. m1 to m4 have an empty caption here.
    static const std::vector<KnobSpec> table {
        { "w_tune", 60.0f, 170.0f, 36.0f, 0, "AFINAR", 2, true, true },
        { "w_fine", 60.0f, 240.0f, 36.0f, 0, "FINO", 6, true, true },
        { "w_vol", 424.0f, 170.0f, 36.0f, 0, "VOLUMEN", 7, false, true },
        { "w_pan", 424.0f, 240.0f, 36.0f, 0, "PANEO", 8, true, true },
        { "w_pos", 72.0f, 334.0f, 58.0f, 0, "POSICI\xc3\x93N", 0, false, true },
        { "w_morph", 164.0f, 334.0f, 42.0f, 0, "MORPH", 5, true, true },
        { "w_fm", 242.0f, 334.0f, 42.0f, 0, "FM", 0, false, true },
        { "w_phase", 320.0f, 334.0f, 42.0f, 0, "FASE", 10, false, true },
        { "w_fold", 400.0f, 334.0f, 42.0f, 0, "PLIEGUE", 0, false, true },
        { "w_uni", 166.0f, 414.0f, 30.0f, 0, "VOCES", 1, false, true },
        { "w_det", 242.0f, 414.0f, 30.0f, 0, "DESAFINE", 0, false, true },
        { "w_wide", 320.0f, 414.0f, 30.0f, 0, "EST\xc3\x89REO", 0, false, true },
        { "w_froute", 400.0f, 414.0f, 30.0f, 0, "\xe2\x86\x92 FILTRO", 9, false, true },
        { "g_tune", 520.0f, 170.0f, 36.0f, 0, "AFINAR", 2, true, true },
        { "g_fine", 520.0f, 240.0f, 36.0f, 0, "FINO", 6, true, true },
        { "g_vol", 884.0f, 170.0f, 36.0f, 0, "VOLUMEN", 7, false, true },
        { "g_pan", 884.0f, 240.0f, 36.0f, 0, "PANEO", 8, true, true },
        { "g_dens", 532.0f, 334.0f, 58.0f, 0, "DENSIDAD", 1, false, true },
        { "g_start", 624.0f, 334.0f, 42.0f, 0, "INICIO", 0, false, true },
        { "g_size", 702.0f, 334.0f, 42.0f, 0, "TAMA\xc3\x91O", 3, false, true },
        { "g_spray", 780.0f, 334.0f, 42.0f, 0, "DISPERSI\xc3\x93N", 0, false, true },
        { "g_shape", 860.0f, 334.0f, 42.0f, 0, "FORMA", 0, false, true },
        { "g_scan", 626.0f, 414.0f, 30.0f, 0, "AVANCE", 0, false, true },
        { "g_rev", 702.0f, 414.0f, 30.0f, 0, "REVERSA", 0, false, true },
        { "g_wide", 780.0f, 414.0f, 30.0f, 0, "EST\xc3\x89REO", 0, false, true },
        { "g_froute", 860.0f, 414.0f, 30.0f, 0, "\xe2\x86\x92 FILTRO", 9, false, true },
        { "c_shape", 976.0f, 148.0f, 32.0f, 0, "FORMA", 0, false, true },
        { "c_tune", 1043.0f, 148.0f, 32.0f, 0, "AFINAR", 2, true, true },
        { "c_vol", 1110.0f, 148.0f, 32.0f, 0, "VOLUMEN", 7, false, true },
        { "c_suboct", 1000.0f, 246.0f, 32.0f, 0, "OCTAVA", 9, false, true },
        { "c_sub", 1086.0f, 246.0f, 32.0f, 0, "VOLUMEN", 0, false, true },
        { "c_ntone", 1000.0f, 344.0f, 32.0f, 0, "TONO", 5, true, true },
        { "c_noise", 1086.0f, 344.0f, 32.0f, 0, "VOLUMEN", 0, false, true },
        { "c_hp", 976.0f, 424.0f, 28.0f, 0, "P. ALTOS", 4, false, true },
        { "c_lp", 1043.0f, 424.0f, 28.0f, 0, "P. BAJOS", 4, false, true },
        { "c_froute", 1110.0f, 424.0f, 28.0f, 0, "\xe2\x86\x92 FILTRO", 9, false, true },
        { "f1_cut", 1410.0f, 140.0f, 46.0f, 0, "CORTE", 4, false, true },
        { "f1_drive", 1188.0f, 232.0f, 24.0f, 0, "EMPUJE", 0, false, true },
        { "f1_key", 1240.0f, 232.0f, 24.0f, 0, "TECL.", 5, true, true },   // short: EMPUJE's caption is beside it
        { "f1_pan", 1292.0f, 232.0f, 24.0f, 0, "PANEO", 8, true, true },
        { "f1_res", 1344.0f, 232.0f, 24.0f, 0, "RESO", 0, false, true },
        { "f1_vol", 1396.0f, 232.0f, 24.0f, 0, "VOL", 7, false, true },
        { "f1_mix", 1440.0f, 232.0f, 24.0f, 0, "MEZCLA", 0, false, true },
        { "f2_cut", 1410.0f, 336.0f, 46.0f, 0, "CORTE", 4, false, true },
        { "f2_drive", 1188.0f, 428.0f, 24.0f, 0, "EMPUJE", 0, false, true },
        { "f2_key", 1240.0f, 428.0f, 24.0f, 0, "TECL.", 5, true, true },
        { "f2_pan", 1292.0f, 428.0f, 24.0f, 0, "PANEO", 8, true, true },
        { "f2_res", 1344.0f, 428.0f, 24.0f, 0, "RESO", 0, false, true },
        { "f2_vol", 1396.0f, 428.0f, 24.0f, 0, "VOL", 7, false, true },
        { "f2_mix", 1440.0f, 428.0f, 24.0f, 0, "MEZCLA", 0, false, true },
        { "route", 1525.0f, 150.0f, 40.0f, 0, "SERIE \xe2\x86\x94 PARAL.", 0, false, true },
        { "velamp", 1525.0f, 238.0f, 40.0f, 0, "MOD VOLUMEN", 0, false, true },
        { "vpan", 1525.0f, 326.0f, 40.0f, 0, "PANEO VOZ", 8, true, true },
        { "vol", 1525.0f, 410.0f, 36.0f, 0, "VOLUMEN", 0, false, true },
        { "m1", 1300.0f, 640.0f, 66.0f, 0, "", 0, false, true },
        { "m2", 1490.0f, 640.0f, 66.0f, 0, "", 0, false, true },
        { "m3", 1300.0f, 764.0f, 66.0f, 0, "", 0, false, true },
        { "m4", 1490.0f, 764.0f, 66.0f, 0, "", 0, false, true },
    };
    return table;
}

// All lower tabs share the same id range, so 1058 is e1_a on tab 0 and l1_rate on tab 1. An id
// kept across a tab change may therefore name another knob, or none at all.
const std::vector<KnobSpec>& lowerTabKnobs (int lowerTab)
{
    // The position of each inner list is its tab number, so the empty lists for tabs 2 and 4 must
    // stay to keep the later ones in place. The caption "CA\xc3\x8d""DA" is split in two because a
    // hex escape takes every hex digit that follows, and D and A would be read as part of it.
    static const std::array<std::vector<KnobSpec>, 6> tables {{
        {
            { "e1_a", 56.0f, 790.0f, 30.0f, 0, "ATAQUE", 11, false, true },
            { "e1_d", 126.0f, 790.0f, 30.0f, 0, "CA\xc3\x8d""DA", 11, false, true },
            { "e1_s", 196.0f, 790.0f, 30.0f, 0, "SOST\xc3\x89N", 0, false, true },
            { "e1_r", 266.0f, 790.0f, 30.0f, 0, "SALIDA", 11, false, true },
            { "e1_c", 336.0f, 790.0f, 30.0f, 0, "CURVA", 5, true, true },
            { "e2_a", 448.0f, 790.0f, 30.0f, 0, "ATAQUE", 11, false, true },
            { "e2_d", 518.0f, 790.0f, 30.0f, 0, "CA\xc3\x8d""DA", 11, false, true },
            { "e2_s", 588.0f, 790.0f, 30.0f, 0, "SOST\xc3\x89N", 0, false, true },
            { "e2_r", 658.0f, 790.0f, 30.0f, 0, "SALIDA", 11, false, true },
            { "e2_c", 728.0f, 790.0f, 30.0f, 0, "CURVA", 5, true, true },
            { "e3_a", 840.0f, 790.0f, 30.0f, 0, "ATAQUE", 11, false, true },
            { "e3_d", 910.0f, 790.0f, 30.0f, 0, "CA\xc3\x8d""DA", 11, false, true },
            { "e3_s", 980.0f, 790.0f, 30.0f, 0, "SOST\xc3\x89N", 0, false, true },
            { "e3_r", 1050.0f, 790.0f, 30.0f, 0, "SALIDA", 11, false, true },
            { "e3_c", 1120.0f, 790.0f, 30.0f, 0, "CURVA", 5, true, true },
        },
        {
            { "l1_rate", 66.0f, 790.0f, 32.0f, 0, "VELOCIDAD", 4, false, true },
            { "l2_rate", 458.0f, 790.0f, 32.0f, 0, "VELOCIDAD", 4, false, true },
            { "l3_rate", 850.0f, 790.0f, 32.0f, 0, "VELOCIDAD", 4, false, true },
        },
        {},
        {
            { "rnd1_smooth", 66.0f, 790.0f, 32.0f, 0, "SUAVE", 0, false, true },
            { "rnd2_smooth", 458.0f, 790.0f, 32.0f, 0, "SUAVE", 0, false, true },
            { "rnd3_smooth", 850.0f, 790.0f, 32.0f, 0, "SUAVE", 0, false, true },
        },
        {},
        {
            { "vel_curve", 120.0f, 700.0f, 52.0f, 0, "CURVA DE FUERZA", 5, true, true },
            { "pb_range", 290.0f, 700.0f, 52.0f, 0, "RANGO BEND", 2, false, true },
            { "glide", 460.0f, 700.0f, 52.0f, 0, "GLIDE", 11, false, true },
            { "velamp", 630.0f, 700.0f, 52.0f, 0, "FUERZA \xe2\x86\x92 VOLUMEN", 0, false, true },
        },
    }};
    // The limit comes before the cast, since a negative number turned into size_t would index far
    // past the array. A tab of -1 gives table 0, and 9 gives table 5.
    return tables[(size_t) juce::jlimit (0, 5, lowerTab)];
}

// Ids run from 3000 (seq_swing) to 3003 (seq_accent), row by row through a grid of two by two.
const std::vector<KnobSpec>& seqKnobs()
{
    // Columns are 154 apart, while knobBox gives a knob of size 110 its minimum width of 184, so
    // the boxes of neighbours overlap by 30. The rows do not: the upper box ends at 397 and the
    // lower one starts at 409.
    static const std::vector<KnobSpec> table {
        { "seq_swing", 1338.0f, 300.0f, 110.0f, 0, "SWING", 0, false, false },
        { "seq_dur", 1492.0f, 300.0f, 110.0f, 0, "DURACI\xc3\x93N", 0, false, false },
        { "seq_human", 1338.0f, 480.0f, 110.0f, 0, "HUMANO", 0, false, false },
        { "seq_accent", 1492.0f, 480.0f, 110.0f, 0, "ACENTO", 0, false, false },
    };
    return table;
}

} // namespace vxui
