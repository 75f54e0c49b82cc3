#pragma once

#include "engine/BodyLayer.h"
#include "engine/Envelope.h"
#include "engine/GrainLayer.h"
#include "engine/VoiceFilter.h"
#include "engine/WavetableOsc.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

namespace vx
{

// One of the sixteen sound generators of the engine. Plain data: the engine starts, steals, releases and renders
// it. Assigning a freshly constructed voice resets it; the filters' comb buffers move with the assignment and are
// sized again by Engine::prepare.
struct Voice
{
    static constexpr int kMaxUnison = 8;
    static constexpr int kEnvelopes = 3;
    static constexpr int kFilters = 4;   // filter 1 left, filter 1 right, filter 2 left, filter 2 right

    Voice() = default;
    explicit Voice (juce::int64 seed) : random (seed) {}

    bool active = false;
    bool released = false;
    bool restartPending = false;   // set by an engine reset: the next note starts it as after prepare
    int32_t note = 60;
    float velocity = 1.0f;     // after the velocity curve
    uint64_t startStamp = 0;
    double currentFreq = 440.0; // Hz, after glide
    double targetFreq = 440.0;  // Hz
    std::array<Envelope, kEnvelopes> env {};
    alignas (16) std::array<double, kMaxUnison> unisonPhase {};
    double fmPhase = 0.0;
    WavetableOsc wave;       // the wavetable layer's per-sub-block numbers, kept so unchanged ones are not recomputed
    // Per-sub-block values that cost a library call, with the inputs they were computed from (NaN: none yet).
    double waveTuneSemitones = std::numeric_limits<double>::quiet_NaN();
    double waveTuneFactor = 1.0;
    float outputPan = std::numeric_limits<float>::quiet_NaN();
    std::pair<float, float> outputPanGains { 1.0f, 1.0f };
    GrainLayer grain;        // grain slots, scheduler countdown and scan position
    BodyLayer body;          // oscillator phases, noise and tone filter memories
    std::array<VoiceFilter, kFilters> filters {};
    std::array<VoiceFilter::DesignCache, 2> filterDesign {};   // filter 1 and filter 2 coefficients
    juce::Random random;

    // Release the voice: every envelope that sounds goes to its release stage.
    void release() noexcept
    {
        released = true;
        for (auto& e : env)
            e.noteOff();
    }

    bool holdsKey (int key) const noexcept { return active && ! released && note == key; }
};

} // namespace vx
