#pragma once
// Geometry and fixed texts of the SECUENCIA page, shared by its painter (SeqPage.cpp) and its input
// (SeqControls.cpp), so the rectangle a control is drawn in and the one that takes its clicks are one number.
//
// Canvas units, y down; rectangles are (x, y, width, height) and hit tests are half-open.
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>

namespace vxui
{

// The 16 step columns: column s starts at kSeqStepX + kSeqStepPitch * s and is kSeqStepWidth wide.
inline constexpr float kSeqStepX = 166.0f;
inline constexpr float kSeqStepPitch = 64.625f;
inline constexpr float kSeqStepWidth = 58.625f;
inline constexpr int kSeqColumns = 16;

inline float seqStepX (int s) { return kSeqStepX + kSeqStepPitch * (float) s; }

// Column s between the given top and height.
inline juce::Rectangle<float> seqStepRect (int s, float top, float height)
{
    return { seqStepX (s), top, kSeqStepWidth, height };
}

// The column under canvas x, clamped to the first and last column.
inline int seqColumnAt (float x)
{
    return juce::jlimit (0, kSeqColumns - 1, (int) std::floor ((x - kSeqStepX) / kSeqStepPitch));
}

// Top-bar controls, ids 900 + index: 0-2 the mode buttons, 3 rate box, 4 steps box, 5 root and scale box,
// 6 pattern box (arpeggio order in mode 0), 7 on button, 8 "RETENER", 9 empty. Other indices are empty too.
inline juce::Rectangle<float> seqTopRect (int index)
{
    static constexpr std::array<std::array<float, 4>, 10> rects { {
        { 32, 100, 114, 32 }, { 152, 100, 137, 32 }, { 295, 100, 114, 32 }, { 528, 103, 52, 26 },
        { 652, 103, 40, 26 }, { 774, 103, 150, 26 }, { 1006, 103, 120, 26 }, { 1290, 100, 190, 32 },
        { 1486, 100, 84, 32 }, { 1238, 103, 0, 26 },
    } };
    if (index < 0 || index >= (int) rects.size())
        return {};
    const auto& r = rects[(size_t) index];
    return { r[0], r[1], r[2], r[3] };
}

// The box shared by the evolution amount (mode 2) and the arpeggio octaves (mode 0); id 909, absent in mode 1.
inline const juce::Rectangle<float> kSeqSideBox { 1228, 103, 54, 26 };

inline const juce::Rectangle<float> kSeqTopBar { 16, 84, 1568, 64 };
inline const juce::Rectangle<float> kSeqGridPanel { 16, 160, 1214, 676 };
inline const juce::Rectangle<float> kSeqSidePanel { 1242, 160, 342, 676 };

// What an edit of the pattern can change: the grid, the top bar's pattern name and the playing column.
inline const juce::Rectangle<int> kSeqPatternArea { 16, 84, 1214, 760 };
// The slide row's well with its margin: what one painted slide changes.
inline const juce::Rectangle<int> kSeqSlideRowArea { 160, 650, 1040, 46 };

// Step-number strip above the grid (ids 920 + column).
inline constexpr float kSeqNumberTop = 184.0f, kSeqNumberHeight = 22.0f;

// The six rows of the grid (ids 940 + row): the drawn area and the labels. The hit area of a row is its drawn
// area grown by 6 above and below, for 160 <= x < 1200.
struct SeqRow
{
    float top, height;
    const char* title;      // UTF-8
    const char* subtitle;   // UTF-8, may be empty
};

inline constexpr std::array<SeqRow, 6> kSeqRows { {
    { 218, 210, "NOTA", "tono de cada paso" },
    { 460, 92, "FUERZA", "velocity" },
    { 584, 40, "DURACI\xc3\x93N", "largo de la nota" },
    { 656, 34, "SLIDE", "se desliza al siguiente" },
    { 722, 40, "PROBABILIDAD", "\xc2\xbfsuena o no?" },
    { 786, 24, "OCTAVA", "" },
} };
inline constexpr int kSeqNoteRow = 0, kSeqVelocityRow = 1, kSeqLengthRow = 2, kSeqSlideRow = 3,
                     kSeqProbabilityRow = 4, kSeqOctaveRow = 5;
inline constexpr float kSeqRowMargin = 6.0f, kSeqRowLeft = 160.0f, kSeqRowRight = 1200.0f;

// The pattern buttons, ids 960 + index: three wide ones, then COPIAR, PEGAR, LIMPIAR side by side.
inline juce::Rectangle<float> seqButtonRect (int index)
{
    if (index < 0 || index > 5)
        return {};
    if (index <= 2)
        return { 1270.0f, 634.0f + 48.0f * (float) index, 286.0f, 40.0f };
    return { 1270.0f + 98.0f * (float) (index - 3), 784.0f, 90.0f, 32.0f };
}

inline constexpr std::array<const char*, 6> kSeqButtonLabels {
    "PATR\xc3\x93N AL AZAR", "MUTAR UN POCO", "INVERTIR \xc2\xb7 ESPEJO", "COPIAR", "PEGAR", "LIMPIAR"
};

inline constexpr std::array<const char*, 3> kSeqModeNames { "ARPEGIADOR", "SECUENCIADOR", "GENERATIVO" };

// Note names of the 12 pitch classes, also the "seq_root" choices.
inline constexpr std::array<const char*, 12> kNoteNames {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"
};

// The play sign of the on button: a triangle about (x, y) pointing right, s units tall-ish.
inline void paintPlayTriangle (juce::Graphics& g, float x, float y, float s, juce::Colour colour)
{
    juce::Path p;
    p.addTriangle (x - 0.45f * s, y - 0.55f * s, x - 0.45f * s, y + 0.55f * s, x + 0.6f * s, y);
    g.setColour (colour);
    g.fillPath (p);
}

} // namespace vxui
