#pragma once

// Geometry and fixed tables of the EFECTOS page, shared by its painter (FxPage.cpp), its hit test and actions
// (FxRackControls.cpp) and the slot detail (FxSlotDetail.cpp). Canvas units of the 1600 x 1000 canvas.
//
// Slot s (0..8) sits on bus s / 3 at position s % 3; the three buses are columns 512 units apart.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace vxui
{

namespace fxgeo
{
inline constexpr int kSlots = 9;
inline constexpr int kBuses = 3;
inline constexpr int kFaders = 4;

inline constexpr float kTileY = 158.0f, kTileW = 150.0f, kTileH = 58.0f;
inline constexpr float kRowY = 232.0f, kRowH = 46.0f;
inline constexpr float kBarOffset = 64.0f, kBarWidth = 200.0f;   // level bar from x0 + 64, 200 units long
inline constexpr float kFaderTop = 378.0f, kFaderTravel = 274.0f, kMeterBottom = 678.0f, kMeterHeight = 300.0f;

// Left edge of bus b's column and of slot s's tile.
inline float busX (int b) { return 36.0f + 512.0f * (float) b; }
inline float slotX (int s) { return busX (s / 3) + 162.0f * (float) (s % 3); }
inline juce::Rectangle<float> slotTile (int s) { return { slotX (s), kTileY, kTileW, kTileH }; }
inline juce::Rectangle<float> slotPowerDot (int s) { return { slotX (s) + 8.0f, 174.0f, 26.0f, 26.0f }; }

inline juce::Rectangle<float> levelBarHit (int b) { return { busX (b) + 58.0f, 242.0f, 212.0f, 26.0f }; }
inline juce::Rectangle<float> levelBox (int b) { return { busX (b) + 274.0f, 243.0f, 72.0f, 24.0f }; }
inline juce::Rectangle<float> mixBox (int b) { return { busX (b) + 412.0f, 243.0f, 56.0f, 24.0f }; }

inline const juce::Rectangle<float> kAddEffectButton { 461.0f, 544.0f, 260.0f, 56.0f };
inline const juce::Rectangle<float> kDetailWell { 46.0f, 368.0f, 1090.0f, 190.0f };
inline const juce::Rectangle<float> kRackWell { 16.0f, 84.0f, 1568.0f, 212.0f };
inline const juce::Rectangle<float> kSelectedPanel { 16.0f, 308.0f, 1150.0f, 528.0f };
inline const juce::Rectangle<float> kOutputPanel { 1178.0f, 308.0f, 406.0f, 528.0f };

// Fader j's column x, and the top of its cap for a normalised value v.
inline float faderX (int j) { return 1214.0f + 90.0f * (float) j; }
inline float faderCapTop (float v) { return kFaderTop + kFaderTravel * (1.0f - v); }

inline const std::array<const char*, 3> busNames { "BUS A", "BUS B", "ENV\xc3\x8dO" };
inline const std::array<const char*, 3> busLevelIds { "busA_lvl", "busB_lvl", "send_lvl" };
inline const std::array<const char*, 3> busMixIds { "busA_mix", "busB_mix", "send_amt" };
inline const std::array<const char*, 4> faderIds { "busA_lvl", "busB_lvl", "send_lvl", "vol" };
inline const std::array<const char*, 4> faderNames { "BUS A", "BUS B", "ENV\xc3\x8dO", "SALIDA" };
} // namespace fxgeo

// The page's button rectangles: 0 SERIE, 1 PARALELO, 2 previous slot preset, 3 slot preset menu, 4 next slot
// preset, 5 slot on / off, 6 LIMITADOR, 7 ESTÉREO, 8 MONO; the empty rectangle for any other index.
juce::Rectangle<float> fxButtonRect (int index);

// A bus level or fader value in dB as the boxes show it: "-∞" at -39.9 dB and below, a "+" above 0.05 dB, one
// decimal, then " dB" when withUnit (never after "-∞").
juce::String fxLevelText (double db, bool withUnit);

// Height of a meter bar for a linear peak: 300 units over a 60 dB scale, the peak clamped to 0..1 first.
float fxMeterHeight (float peak);

// The icon of effect kind 1..10 fitted to r, as open strokes; the empty path for any other kind.
juce::Path fxKindIcon (int kind, juce::Rectangle<float> r);

} // namespace vxui
