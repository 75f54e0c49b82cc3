#pragma once

// Geometry and fixed tables of the TOCAR page and its modulation source strip, shared by the painters, the hit
// tests and the tests. Canvas units; rectangles are (x, y, width, height), hit rectangles half-open.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace vxui::play
{

// Boxes, switches and the pad (control ids 30-34 and 41).
inline const juce::Rectangle<float> wavetableBox   { 200.0f, 90.0f, 310.0f, 26.0f };    // 30
inline const juce::Rectangle<float> grainSourceBox { 1240.0f, 90.0f, 330.0f, 26.0f };   // 31
inline const juce::Rectangle<float> filterTypeBox  { 560.0f, 382.0f, 420.0f, 32.0f };   // 32
inline const juce::Rectangle<float> wavePower      { 24.0f, 92.0f, 30.0f, 26.0f };      // 33
inline const juce::Rectangle<float> grainPower     { 1086.0f, 92.0f, 30.0f, 26.0f };    // 34
inline const juce::Rectangle<float> padArea        { 534.0f, 108.0f, 532.0f, 250.0f };  // 41
inline constexpr float handleHitRadius = 32.0f;                                         // 40, about the handle

// The three views and their wells, and the three knob panels below them.
inline const juce::Rectangle<float> waveView  { 16.0f, 84.0f, 506.0f, 286.0f };
inline const juce::Rectangle<float> mixView   { 534.0f, 84.0f, 532.0f, 286.0f };
inline const juce::Rectangle<float> grainView { 1078.0f, 84.0f, 506.0f, 286.0f };
inline const std::array<juce::Rectangle<float>, 3> knobPanels { {
    { 16.0f, 380.0f, 506.0f, 400.0f }, { 534.0f, 380.0f, 532.0f, 400.0f }, { 1078.0f, 380.0f, 506.0f, 400.0f } } };

// The FUSIÓN pad. A value pair (X, Y), each 0..1, sits at x = padLeft + padWidth X,
// y = padTop + padYScale (padYOffset + padHeight Y): Y = 0 is the apex (CUERPO), Y = 1 the base with ONDA at the
// left and GRANO at the right corner; at height Y the allowed X runs from 0.5 - Y / 2 to 0.5 + Y / 2.
inline constexpr float padLeft = 630.0f, padWidth = 340.0f;
inline constexpr float padTop = 108.0f, padYScale = 0.8854962f, padYOffset = 26.0f, padHeight = 200.0f;

inline juce::Point<float> padPoint (float x, float y)
{
    return { padLeft + padWidth * x, padTop + padYScale * (padYOffset + padHeight * y) };
}
inline const juce::Point<float> padApex      { 800.0f, 131.02290f };
inline const juce::Point<float> padBaseLeft  { 630.0f, 308.12213f };
inline const juce::Point<float> padBaseRight { 970.0f, 308.12213f };

// The layer shares of a pad point (the engine weighs its layers in the same proportions).
struct LayerShares { float body, wave, grain; };
inline LayerShares layerShares (float x, float y)
{
    const float a = juce::jmax (0.0f, 1.0f - y);
    const float b = juce::jmax (0.0f, 0.5f + 0.5f * y - x);
    const float c = juce::jmax (0.0f, x + 0.5f * y - 0.5f);
    const float sum = juce::jmax (a + b + c, 0.0001f);
    return { a / sum, b / sum, c / sum };
}

//======================================================================================================================
// The source strip: nine cells of 1306 / 9 units with gaps of 8 between x 16 and 1386 (ids 60 + k).
inline constexpr int stripCells = 9;
inline constexpr float stripLeft = 16.0f, stripPitch = 153.11111f, stripCellWidth = 145.11111f;
inline constexpr float stripTop = 790.0f, stripCellHeight = 48.0f;

inline juce::Rectangle<float> stripCell (int k)
{
    return { stripLeft + stripPitch * (float) k, stripTop, stripCellWidth, stripCellHeight };
}

// In the 10 units between the knob panels (bottom 780) and the strip (top 790).
inline const juce::Rectangle<float> stripHint { 16.0f, 779.0f, 1370.0f, 10.0f };

} // namespace vxui::play

namespace vxui
{

// The modulation source of each strip cell: ENV VOL, ENV 2, ENV 3, LFO 1-3, FUNC 1, AZAR 1, FUERZA (shown as
// "TECLADO").
inline constexpr std::array<int, 9> stripSources { 6, 7, 8, 9, 10, 11, 12, 15, 1 };

// Captions of the LFO cells: the sync choices 1..9 (0 is the free rate, shown in Hz) and the shapes 0..5, short
// enough that "19.0 Hz · " and any shape fit the caption's 66 units. UTF-8 literals.
inline constexpr std::array<const char*, 9> lfoSyncLabels { "1/1", "1/2", "1/4", "1/8", "1/16",
                                                           "1/4T", "1/8T", "2/1", "4/1" };
inline constexpr std::array<const char*, 6> lfoShapeLabels { "seno", "tri", "sierra", "cuad", "azar", "suave" };

} // namespace vxui
