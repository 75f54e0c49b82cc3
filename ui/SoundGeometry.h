#pragma once

// Geometry of the SONIDO page and its lower editors, shared by the painter, the hit test, the drags and the frame
// tick. Canvas units; hit rectangles are half-open.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace vxui
{

namespace sound
{

struct Box
{
    float x, y, w, h;

    juce::Rectangle<float> rect() const noexcept { return { x, y, w, h }; }
    bool contains (juce::Point<float> p) const noexcept { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
};

// Control ids of the page.
inline constexpr int kChoiceBoxBase = 300;    // 300-305
inline constexpr int kPowerBase = 306;        // 306-309
inline constexpr int kGrainViewId = 310;
inline constexpr int kSourceBase = 400;       // 400-423, source k + 1
inline constexpr int kLowerTabBase = 450;     // 450 + lower tab index
inline constexpr int kKnobBase = 1000;        // 1000 + index into visibleKnobs()
inline constexpr int kMacroNameBase = 720;    // 720-723
inline constexpr int kEnvHandleBase = 500;    // 500 + 10n + k, k = 0, 1, 3
inline constexpr int kLfoBoxBase = 600;       // 600 + 2n rate mode, 601 + 2n shape
inline constexpr int kCurveAreaBase = 650;    // 650 + n
inline constexpr int kCurveSyncBase = 660;    // 660 + n "LARGO"
inline constexpr int kCurveClearBase = 670;   // 670 + n "LIMPIAR"
inline constexpr int kRandomSyncBase = 680;   // 680 + n
inline constexpr int kCombinerBase = 690;     // 690 + 3n input A, operation, input B

inline constexpr int kNumSources = 24;
inline constexpr int kFirstMacroKnob = 54;    // "m1" .. "m4" are main knobs 54-57
inline constexpr int kNumMainKnobs = 58;
inline constexpr int kLfoTab = 1;
inline constexpr int kTecladoTab = 5;

// The six section panels, in paint order, with their power parameter (nullptr: none).
struct LayerPanel { Box box; const char* title; const char* powerParam; };

// The power switch of a layer panel with one, in its header.
inline juce::Rectangle<float> layerPanelPowerIcon (juce::Rectangle<float> panel)
{
    return { panel.getX() + 10.0f, panel.getY() + 8.0f, 18.0f, 18.0f };
}
inline constexpr std::array<LayerPanel, 6> kLayerPanels {{
    { { 16, 84, 452, 386 }, "MOTOR 1", "w_on" },
    { { 476, 84, 452, 386 }, "MOTOR 2", "g_on" },
    { { 936, 84, 214, 386 }, "CUERPO", "c_on" },
    { { 1158, 84, 300, 190 }, "FILTRO 1", nullptr },
    { { 1158, 280, 300, 190 }, "FILTRO 2", "f2_on" },
    { { 1466, 84, 118, 386 }, "RUTA", nullptr },
}};

// Choice boxes 300-305 and the parameter each edits.
struct ChoiceBox { Box box; const char* param; };
inline constexpr std::array<ChoiceBox, 6> kChoiceBoxes {{
    { { 270, 92, 190, 20 }, "w_tab" },
    { { 730, 92, 190, 20 }, "g_src" },
    { { 1010, 197, 132, 18 }, "c_subshape" },
    { { 1010, 295, 132, 18 }, "c_ntype" },
    { { 1290, 92, 160, 20 }, "f1_type" },
    { { 1290, 288, 160, 20 }, "f2_type" },
}};

// Power switches 306-309: the hit rectangle is where paintLayerPanel draws the icon of the panel.
struct PowerSwitch { Box box; const char* param; };
inline constexpr std::array<PowerSwitch, 4> kPowerSwitches {{
    { { 26, 92, 18, 18 }, "w_on" },
    { { 486, 92, 18, 18 }, "g_on" },
    { { 946, 92, 18, 18 }, "c_on" },
    { { 1168, 288, 18, 18 }, "f2_on" },
}};

inline constexpr Box kWavetableView { 100, 122, 284, 150 };
inline constexpr Box kGrainView { 560, 122, 284, 150 };
inline constexpr Box kFilter1View { 1170, 118, 160, 70 };
inline constexpr Box kFilter2View { 1170, 314, 160, 70 };

// Modulation source cell k (source k + 1).
inline constexpr float kSourceCellX = 16.0f, kSourceCellStep = 65.5f, kSourceCellY = 478.0f;
inline constexpr float kSourceCellW = 61.5f, kSourceCellH = 58.0f;
inline constexpr Box sourceCell (int k) { return { kSourceCellX + kSourceCellStep * (float) k, kSourceCellY, kSourceCellW, kSourceCellH }; }

// Lower tabs: position p of the strip holds lower tab kLowerTabAtPosition[p]; names are by tab index.
inline constexpr std::array<int, 6> kLowerTabAtPosition { 5, 0, 1, 2, 3, 4 };
inline constexpr std::array<const char*, 6> kLowerTabNames { "ENVOLVENTES", "LFO", "FUNCIONES", "AZAR", "COMBINAR", "TECLADO" };
inline constexpr Box lowerTabCell (int position) { return { 16.0f + 158.0f * (float) position, 544, 158, 30 }; }

inline constexpr Box kLowerPanel { 16, 544, 1176, 294 };
inline constexpr Box kMacroPanel { 1200, 544, 384, 294 };

// What the frame tick repaints for the animated pictures of the page; every moving picture stays inside these.
// The lower editors' area reaches down to the combiner well's bottom (796), where a value of -1 ends its bar.
inline constexpr Box kSourceListLiveArea { 16, 476, 1568, 62 };
// From x 10: LFO 1's live dot sits left of its panel's edge (x 12 to 22).
inline constexpr Box kLowerEditorsLiveArea { 10, 596, 1182, 200 };

// Repainted by every handle or curve-point drag: the modulation list (its glyphs follow the envelopes and curves),
// the lower panel with its knobs.
inline constexpr Box kLowerDragArea { 16, 476, 1176, 364 };   // down to the band: the knobs' value texts reach it

// Lower editor panels n = 0, 1, 2: panel left edge and editor box left edge.
inline constexpr float panelLeft (int n) { return 16.0f + 392.0f * (float) n; }
inline constexpr float editorLeft (int n) { return 26.0f + 392.0f * (float) n; }

// Envelope editor: a time of 10 s spans kTimeSpan units along the square root of the time; the sustain segment
// is a fixed width; handles are hit within kHandleRadius.
inline constexpr float kEnvTop = 606.0f, kEnvBottom = 746.0f, kEnvLevelSpan = 138.0f;
inline constexpr float kTimeSpan = 101.92f, kSustainWidth = 43.68f, kMinSegment = 2.0f, kHandleRadius = 10.0f;

// Function curve editor: point (x, y) in 0..1 sits at (J + 6 + 352 x, 764 - 158 y).
inline constexpr float kCurveInset = 6.0f, kCurveWidth = 352.0f, kCurveBottom = 764.0f, kCurveHeight = 158.0f;
inline constexpr float kCurvePointHitRadius = 9.0f;
inline constexpr int kMaxDraggablePoint = 99;   // curvePointDrag carries 100 n + point index
inline constexpr float kCurveMinGap = 0.001f;   // a dragged inner point keeps this far from its neighbours

inline constexpr Box curveArea (int n) { return { editorLeft (n), 600, 364, 170 }; }
inline constexpr Box curveSyncBox (int n) { return { panelLeft (n) + 10, 782, 180, 30 }; }
inline constexpr Box curveClearBox (int n) { return { panelLeft (n) + 198, 782, 90, 30 }; }
inline constexpr Box lfoSyncBox (int n) { return { panelLeft (n) + 110, 780, 128, 30 }; }
inline constexpr Box lfoShapeBox (int n) { return { panelLeft (n) + 246, 780, 128, 30 }; }
// Everything LFO panel n draws but its dot, from the title's top to the boxes' bottom: the panel's third of the lower
// panel, in whole canvas units (whole device pixels at every scale of quarters).
inline juce::Rectangle<int> lfoPanelPicture (int n) { return { 16 + 392 * n, 576, 392, 236 }; }
inline constexpr Box randomSyncBox (int n) { return { panelLeft (n) + 110, 780, 160, 30 }; }
inline constexpr Box combinerBox (int n, int which)
{
    return which == 0 ? Box { panelLeft (n) + 10, 604, 118, 32 }
         : which == 1 ? Box { panelLeft (n) + 134, 604, 112, 32 }
                      : Box { panelLeft (n) + 252, 604, 122, 32 };
}

// Rate-mode names of the LFOs and random modulators, by the integer part of "l1_sync", "rnd1_sync" ...
inline constexpr std::array<const char*, 10> kSyncNames { "LIBRE", "1/1", "1/2", "1/4", "1/8", "1/16", "1/4T", "1/8T", "2/1", "4/1" };

} // namespace sound

// The hit rectangle of choice box 300 + k (k = 0..5); empty for any other k.
inline juce::Rectangle<float> soundChoiceBoxRect (int k)
{
    return k >= 0 && k < (int) sound::kChoiceBoxes.size() ? sound::kChoiceBoxes[(size_t) k].box.rect()
                                                            : juce::Rectangle<float>();
}

} // namespace vxui
