#pragma once

// Map of engine/fx/. Each effect kind (FxKindIndex in FxUnit.h; the labels are the catalogue's) has a file pair
// here and its own test; processSlot (FxRack.cpp) dispatches on the kind, FxUnit holds the state the kinds share.
// The AVX2 kernels are entries of the dispatch table (engine/SimdDispatch.h); a kind without one runs its own loop
// on both paths, and the test of a kind with one compares the two paths.
//
//   kind  label      file           AVX2 kernel and unit            test (tests/engine/)
//    1    SATURA     FxSaturation   saturate, FxSaturationAvx2.cpp  FxSaturationTests
//    2    ESPACIO    FxReverb       reverbWarm, FxReverbAvx2.cpp    FxReverbTests
//    3    ECO        FxDelay        echo, FxDelayAvx2.cpp           FxDelayTests
//    4    CHORUS     FxModulation   chorus, FxModulationAvx2.cpp    FxModulationTests
//    5    FLANGER    FxModulation   flanger, FxModulationAvx2.cpp   FxModulationTests
//    6    PHASER     FxModulation   phaser, FxModulationAvx2.cpp    FxModulationTests
//    7    EQ         FxEq           eq, FxEqAvx2.cpp                FxEqTests
//    8    COMPRESOR  FxDynamics     compress, FxDynamicsAvx2.cpp    FxDynamicsTests
//    9    LO-FI      FxLofi         none                            FxLofiTests
//   10    FILTRO     FxFilter       none                            FxFilterTests
//         the rack   FxRack         mixing loops, FxRackKernel.inl  FxRackTests
//                                   (both paths; FxRackAvx2.cpp)
//
// Beside them: FxElements.h (delay lines, all-passes, rotor, DC blocker, biquad), FxKernels.h and
// FxReverbKernel.h (the blocks the kernels take), FxAvx2Math.inl (the kernels' vector helpers), FxRackParams.h
// (one block's settings). FxReferenceTests pins the rendered output of the heavy kinds and the busy rack.
//
// The effects rack: nine slots on three stereo buses after the voice engine.
//
//   input ─┬─ bus A (slots 0-2) ── mix/gain A ─┬──────────── serial ──┐
//          │                                   │                      ├─ bus B (slots 3-5) ── mix/gain B ─┐
//          └──────────────────────────── parallel ────────────────────┘                                   │
//                                                                    (parallel: B = (B + A) / 2)          │
//          output = (B + send level × send(B × send amount), slots 6-8) × volume → mono → sub-audio high-pass
//                   → limiter → clamp
//
// The host's block is cut into chunks no longer than the prepared block size, so every slot works within the
// arrays sized in prepare, whatever length the host passes; state runs on across the chunk seams. The rack is
// prepared at construction (48 kHz, 512 samples), so a block that arrives before the host prepares it is safe.
//
// Threads: prepare on the message thread while audio is stopped; process on the audio thread, where it
// allocates nothing and takes no lock. The meters and the limiter gain are the only values the editor reads.

#include "engine/fx/FxRackParams.h"
#include "engine/fx/FxUnit.h"
#include "engine/fx/SubAudioFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

namespace vx
{

class FxRack
{
public:
    static constexpr int kSlots = FxRackParams::kSlots;
    static constexpr int kSlotsPerBus = 3;
    static constexpr int kMinBlock = 64;

    enum Meter { kMeterBusA = 0, kMeterBusB, kMeterSend, kMeterOutput, kMeterCount };

    FxRack();

    // Sizes every buffer and resets every unit. The working block is the host's maximum, at least 64.
    void prepare (double newSampleRate, int newMaxBlock);

    // Runs the rack in place on channels 0 and 1 (a mono buffer is processed as both sides and only channel 0
    // is written). bpm drives the tempo-synced effects.
    void process (juce::AudioBuffer<float>& buffer, const FxRackParams& params, double bpm) noexcept;

    // One slot in place on a bus: kind change and reset, fade in/out, the kind's processing, dry/wet mix.
    // n must not exceed getMaxBlock().
    void processSlot (int slot, float* left, float* right, int n, const FxRackParams& params, double bpm) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getMaxBlock() const noexcept { return blockSize; }

    // Editor side: peak meters (linear, decaying by 0.85 per block) and the limiter's gain (1 = no reduction).
    float getMeter (Meter which) const noexcept { return meters[static_cast<size_t> (which)].load (std::memory_order_relaxed); }
    float getLimiterGain() const noexcept { return publishedLimiterGain.load (std::memory_order_relaxed); }
    float getSlotMeter (int slot) const noexcept { return units[static_cast<size_t> (juce::jlimit (0, kSlots - 1, slot))].getMeter(); }

    // Seeds slot s's noise generator with seed + s (a fixed default seed is used from construction).
    void setRandomSeed (juce::int64 seed) noexcept;

    // Message thread: at the start of the next block every unit's oscillators and noise start again as after
    // construction, while its lines and filters ring on. A preset load asks for this, so the new preset's chorus,
    // phaser or LO-FI noise does not continue from wherever the sound before left it (a slot whose kind changes
    // with the load restarts them again when its new kind starts, after the old one has gone out).
    void requestRestart() noexcept { restartRequested.store (true); }

    const FxUnit& getUnit (int slot) const noexcept { return units[static_cast<size_t> (slot)]; }

    // Tests and benchmarks: the output's sub-audio high-pass left out (on by default).
    void setSubAudioFiltering (bool on) noexcept { subAudioFiltering = on; }

private:
    void runBusSlots (int firstSlot, float* left, float* right, int n, const FxRackParams& params, double bpm) noexcept;
    void restartOscillators (int slot) noexcept;
    static void runKind (FxUnit& unit, int kind, float* left, float* right, int n, const FxSlotValues& values,
                         double bpm) noexcept;

    std::array<FxUnit, kSlots> units;
    std::array<std::atomic<float>, kMeterCount> meters {};
    std::atomic<float> publishedLimiterGain { 1.0f };

    double sampleRate = 48000.0;
    int blockSize = 512;
    float limiterGain = 1.0f;
    juce::int64 randomSeed = FxUnit::kDefaultSeed;
    std::atomic<bool> restartRequested { false };
    float limiterRelease = 0.001f;
    SubAudioFilter subAudio;
    bool subAudioFiltering = true;

    std::vector<float> busAL, busAR, busBL, busBR, sendL, sendR, dryL, dryR;
};

} // namespace vx
