#pragma once

#include "engine/fx/FxElements.h"
#include "engine/fx/FxKernels.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <vector>

namespace vx
{

// Effect kinds as the rack receives them in FxRackParams::slotKind (the catalogue's indices).
enum FxKindIndex : int
{
    kFxEmpty = 0,
    kFxSatura = 1,
    kFxEspacio = 2,
    kFxEco = 3,
    kFxChorus = 4,
    kFxFlanger = 5,
    kFxPhaser = 6,
    kFxEq = 7,
    kFxCompresor = 8,
    kFxLofi = 9,
    kFxFiltro = 10,
    kFxKindCount = 11
};

// The five plain control values of one slot, in the units of the slot kind's controls.
using FxSlotValues = std::array<float, 5>;

// The state of one effect slot: whatever the current kind needs, plus the slot frame's fade. The members are
// shared between kinds (a slot holds one kind at a time) and are all cleared when the kind changes. Audio
// thread only, except the published meter.
struct FxUnit
{
    static constexpr int kFeedbackLines = 8;
    static constexpr int kDiffusersPerSide = 4;
    static constexpr int kPhaserMaxStages = 12;
    static constexpr juce::int64 kDefaultSeed = 0x5eed0f1;

    FxUnit();

    // Sizes every array for the rate and block size, then resets. Allocates; not on the audio thread.
    void prepare (double newSampleRate, int blockSize);

    // Clears all processing state. Delay lines are cleared logically (FxElements.h), so this costs no more than
    // the small states, whatever the line lengths.
    void reset() noexcept;

    // Deterministic noise for LO-FI; the rack seeds every unit at construction. Not changed by reset.
    void setRandomSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    // Deepest gain reduction of the compressor's last call in dB (0 or negative); 0 for other kinds.
    float getMeter() const noexcept { return meter.load (std::memory_order_relaxed); }
    void publishMeter (float value) noexcept { meter.exchange (value, std::memory_order_relaxed); }

    std::atomic<float> meter { 0.0f };
    double sampleRate = 48000.0;
    int currentKind = -1;           // -1 so that the first block's kind counts as a change
    float fade = 0.0f;              // smoothed mix
    float fadeCoeff = 0.01f;
    // A change of kind crosses over between the slot's input and its output, never both at full level: the kind
    // that sounds goes out to dry (with the settings it last ran with), then the new one comes in from dry, each
    // a straight ramp of kKindChangeSeconds. The share of the slot's output is changePosition / changeLength
    // (1 outside a change), counted in samples so that a ramp ends on its sample exactly.
    static constexpr double kKindChangeSeconds = 0.02;
    int changeLength = 960;
    int changePosition = 960;
    FxSlotValues lastValues {};     // the settings the current kind last ran with
    bool restartOnChange = false;   // a restart came while the kind was going out: the new kind restarts too,
    int samplesSinceRestart = 0;    // and its oscillators are run on to where they would stand had it started then

    std::vector<float> dryL, dryR;  // block-size copies of the slot input

    FxDelayLine longL, longR;       // reverb pre-delay, echo, chorus and flanger lines (4.2 s)

    // The two long lines as the effects' kernels take them: in step (one length, write index and count), they
    // go into a block with its samples, and the kernel's write index and count come back.
    bool longLinesInStep() const noexcept
    {
        return longL.mask == longR.mask && longL.writeIndex == longR.writeIndex && longL.fresh == longR.fresh;
    }

    void loadLongLines (simd::LongLinesBlock& block, float* left, float* right, int n) noexcept
    {
        block.left = left;
        block.right = right;
        block.n = n;
        block.lineL = longL.data.data();
        block.lineR = longR.data.data();
        block.mask = longL.mask;
        block.write = longL.writeIndex;
        block.fresh = longL.fresh;
    }

    void storeLongLines (const simd::LongLinesBlock& block) noexcept
    {
        longL.writeIndex = longR.writeIndex = block.write;
        longL.fresh = longR.fresh = block.fresh;
    }

    // The feedback DC blockers into a kernel's block and back.
    void loadFeedbackDc (simd::FeedbackDcBlock& block) const noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            block.in[c] = feedbackDc[(size_t) c].in;
            block.out[c] = feedbackDc[(size_t) c].out;
        }
    }

    void storeFeedbackDc (const simd::FeedbackDcBlock& block) noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            feedbackDc[(size_t) c].in = block.in[c];
            feedbackDc[(size_t) c].out = block.out[c];
        }
    }
    std::array<FxDelayLine, kFeedbackLines> lines;          // reverb feedback network
    std::array<float, kFeedbackLines> damping {};
    std::array<float, kFeedbackLines> lineDcIn {};    // the reverb lines' DC blockers: last input, last output
    std::array<float, kFeedbackLines> lineDcOut {};
    std::array<FxAllpass, 2 * kDiffusersPerSide> diffusers;  // four left, then four right

    double modPhase = 0.0;          // [0, 1), shared by every kind with an oscillator
    double modPhase2 = 0.0;         // [0, 1), the reverb's second modulator, 1.37 times as fast
    double delayTime = -1.0;        // echo's smoothed time in samples; negative until set

    float phaserFeedback[2] {};
    std::array<float, 8> filterState {};
    float phaserState[2][kPhaserMaxStages] {};
    std::array<Biquad, 4> biquads;  // low shelf, peak, high shelf, high-pass

    float compGainDb = 0.0f;
    float lofiHeldL = 0.0f, lofiHeldR = 0.0f, lofiCounter = 0.0f;
    float svfIc1[2] {};
    float svfIc2[2] {};
    std::array<DcBlocker, 2> feedbackDc {};   // ECO's and FLANGER's line inputs, PHASER's feedback

    juce::Random random { kDefaultSeed };

    // Times the rack found this unit's output non-finite and reset it (audio thread; read by tests).
    int nonFiniteResets = 0;
};

} // namespace vx
