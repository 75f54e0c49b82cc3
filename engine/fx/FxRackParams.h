#pragma once

#include <array>
#include <cmath>

namespace vx
{

// The effects rack's settings for one audio block, filled by the processor after the engine has rendered.
// Slot parameters are plain values in the units of the slot kind's controls (dB, seconds, ms, Hz, choice index).
struct FxRackParams
{
    static constexpr int kSlots = 9;
    static constexpr int kSlotParams = 5;

    std::array<int, kSlots> slotKind {};      // effect catalogue index; 0 is the empty kind
    std::array<bool, kSlots> slotOn {};
    std::array<float, kSlots> slotMix {};     // 0..1
    std::array<std::array<float, kSlotParams>, kSlots> slotParam {};

    int busRoute = 0;          // 0 serial, 1 parallel
    float busAGain = 1.0f;     // linear
    float busAMix = 1.0f;
    float busBGain = 1.0f;
    float busBMix = 1.0f;
    float sendGain = 1.0f;     // linear return level of the send bus
    float sendAmount = 0.0f;   // bus B into the send bus, 0..1
    float volume = 1.0f;
    bool limiter = true;
    bool mono = false;
};

// Bus level fader in dB to linear gain; the bottom of the -40..6 dB fader is silence, not -40 dB.
inline float busDbToGain (float db) noexcept
{
    return db <= -39.9f ? 0.0f : std::pow (10.0f, db / 20.0f);
}

} // namespace vx
