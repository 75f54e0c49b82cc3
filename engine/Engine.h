#pragma once

#include "engine/DspMath.h"
#include "engine/EngineParams.h"
#include "engine/FunctionCurves.h"
#include "engine/GrainSource.h"
#include "engine/SharedSnapshot.h"
#include "engine/Modulators.h"
#include "engine/SourceValues.h"
#include "engine/Voice.h"
#include "engine/Wavetable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace vx
{

// The polyphonic voice engine. renderBlock cuts each audio block into sub-blocks of at most kSubBlock samples,
// applies the MIDI events of a sub-block at its start, runs the global modulators once per sub-block, renders the
// active voices and soft-clips the sum.
//
// Threads: renderBlock and everything it calls run on the audio thread and are the only writers of voice,
// modulator and published state; the message thread reads the published atomics, publishes the shared sources
// with atomic shared-pointer stores and asks for a reset with requestReset. prepare runs while no block renders.
class Engine
{
public:
    static constexpr int kVoices = 16;
    static constexpr int kSubBlock = 32;
    static constexpr int kKeys = 128;
    static constexpr int kModulators = 3;
    static constexpr int kHeldNoteCapacity = 256;
    static constexpr juce::int64 kDefaultVoiceSeed = 0x5eed;
    static constexpr double kDcBlockerHz = 5.0;
    static constexpr double kVoiceDcHz = 15.0;           // corner of each voice's offset tracker
    static constexpr double kResetFadeSeconds = 0.003;   // sounding voices fade out over this on a reset or a switch to mono

    Engine();

    void prepare (double newSampleRate);
    double getSampleRate() const noexcept { return sampleRate; }

    // Message thread: the reset happens at the start of the next block, before its MIDI is dispatched. Besides
    // the voices it restarts everything that runs on between notes (the LFO, function and random modulators, the
    // voices' random generators, the glide's last note), so what plays next sounds as it does after prepare.
    void requestReset() noexcept { resetRequested.store (true); }

    // Message thread: publishes the samples and their rate as one new source and returns the one it replaces,
    // which a render may still be reading: the caller keeps it alive until rendersFinishedSince says otherwise.
    GrainSourcePtr setGrainSource (GrainBuffer samples, double rate);

    // Renders one block into `buffer` (channel 0 left, channel 1 right when present). bpm is the tempo, ppq the
    // host position in quarter notes at the block's first sample, playing the transport state.
    void renderBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, const EngineParams& params,
                      double bpm, double ppq, bool playing);

    void noteOn (int key, float velocity, const EngineParams& params);
    void noteOff (int key, const EngineParams& params);

    // Voices draw their noise and grain randomness from generators seeded from this base, the voice index and a
    // counter of voice constructions, so a render is repeatable; prepare re-seeds every voice.
    void setVoiceSeed (juce::int64 base) noexcept { voiceSeedBase = base; seedCounter = 0; }

    // Test and benchmark hook: the voices of a sub-block go step by step side by side (true, the default; their
    // filters two voices at a time where the kernels allow), or each voice is rendered start to end before the
    // next. The output is the same bit for bit. Call it while no block renders.
    void setVoicesSideBySide (bool sideBySide) noexcept { voicesSideBySide = sideBySide; }

    // Test and benchmark hook: each voice's offset tracker (on by default) can be left out, to measure what it
    // takes away and what it costs. Call it while no block renders.
    void setVoiceOffsetTracking (bool on) noexcept { voiceOffsetTracking = on; }

    // tanh (0.9 x) / 0.9 * 0.95 with a rational tanh (within 1e-5 of the library one): bounded by 0.95 / 0.9.
    static float softClip (float x) noexcept { return dsp::fastTanh (0.9f * x) * (0.95f / 0.9f); }
    static double noteFrequency (int key, int octave) noexcept;
    // The octave shift a key sounds with: "oct", less the octaves down that would take it under kLowestPitchHz.
    static int soundingOctave (int key, int octave) noexcept;
    static constexpr double kLowestPitchHz = 25.0;
    static float velocityCurve (float velocity, float curve) noexcept;

    const Voice& getVoice (int i) const noexcept { return voices[(size_t) i]; }
    int heldNoteCount() const noexcept { return (int) heldNotes.size(); }

    // Published for the editor.
    std::atomic<int32_t> activeVoices { 0 };
    std::array<std::atomic<float>, 3> lfoValues {};
    std::array<std::atomic<float>, 3> envLevels {};
    std::array<std::atomic<float>, 3> funcValues {};
    std::array<std::atomic<float>, 3> funcPhases {};
    std::array<std::atomic<float>, 3> randomValues {};
    std::array<std::atomic<float>, 3> combValues {};
    std::atomic<float> grainPosition { 0.0f };
    std::atomic<float> bend { 0.0f };
    std::atomic<float> modWheel { 0.0f };
    std::array<std::atomic<bool>, kKeys> keyDown {};

    // Shared sources, published by the message thread; the audio thread reads them without locking.
    SharedSnapshot<Wavetable> wavetable;
    SharedSnapshot<GrainSource> grainSource;
    SharedSnapshot<FunctionCurveTable> curveTable;

    // Counts render starts and ends (odd while a block renders). A source replaced when the count read `epoch`
    // is no longer in use once this returns true.
    bool rendersFinishedSince (uint64_t epoch) const noexcept { return (epoch & 1) == 0 || renderEpoch.load() != epoch; }
    uint64_t currentRenderEpoch() const noexcept { return renderEpoch.load(); }

    std::atomic<bool> resetRequested { false };

private:
    void performReset() noexcept;
    void dispatch (const juce::MidiMessageMetadata& event, const EngineParams& params);
    void releaseAll() noexcept;
    void setEnvelopeParameters (const EngineParams& params) noexcept;
    void cacheDestinationBases (const EngineParams& params) noexcept;
    void runModulators (const EngineParams& params, const FunctionCurveTable* curves, SourceValues& sources,
                        double blockStartBeats, double beatsPerSample, bool playing, int n) noexcept;

    // What a voice's render carries from one step to the next within a sub-block (engine/VoiceRender.cpp): its
    // filter inputs and outputs, envelope 1 and its gains. One per voice, so the voices go step by step together.
    struct VoiceWork
    {
        alignas (32) float in1[2][kSubBlock];   // filter 1's input, then its output o1 (left, right)
        alignas (32) float in2[2][kSubBlock];   // the layers routed to filter 2, then filter 2's input x2
        alignas (32) float y[2][kSubBlock];     // the filter running, in place
        alignas (32) float env1[kSubBlock];     // envelope 1's level per sample
        int samples = 0;                        // how many samples of the sub-block the voice still sounds
        bool ended = false;                     // envelope 1 ended within them
        float routeMix = 0.0f;                  // the modulated "route"
        float outputGain[2] {};                 // level, velocity and pan, left and right
    };

    // The active voices of one sub-block, added into left (and right): returns how many rendered.
    int renderVoices (float* left, float* right, int n, const EngineParams& params, const SourceValues& sources) noexcept;
    // One voice start to end: its steps below, one after another.
    void renderVoice (Voice& voice, float* left, float* right, int n, const EngineParams& params,
                      const SourceValues& sources) noexcept;
    void voiceLayers (Voice& voice, VoiceWork& work, int n, const EngineParams& params,
                      const SourceValues& sources) noexcept;
    void runVoiceFilters (int count, int firstFilter) noexcept;
    void voiceFilter1Mix (VoiceWork& work, const EngineParams& params) noexcept;
    void voiceOutput (Voice& voice, const VoiceWork& work, float* left, float* right, const EngineParams& params) noexcept;
    void pushHeldNote (int key) noexcept;
    void restartIfPending (int index) noexcept;
    // Fades a sounding voice out over kResetFadeSeconds, counted as released (a fade already running goes on):
    // false when the voice is silent.
    bool fadeOutVoice (Voice& voice) noexcept;
    juce::int64 nextVoiceSeed (int index) noexcept;

    void blockDc (float* x, int n, int channel) noexcept;

    std::atomic<uint64_t> renderEpoch { 0 };

    // First-order DC blocker after the soft clip, per channel: y = x - x[-1] + pole y[-1]. FM, fold, drive and
    // grain clouds leave offsets, the soft clip makes one of the voices' asymmetric sum even when each voice is
    // free of it, and the effects (reverbs above all) would amplify it into the limiter.
    float dcPole = 0.0f;
    std::array<float, 2> dcInput {};
    std::array<float, 2> dcOutput {};

    // Each voice's offset tracker, once per sub-block: the mean of the sub-block's samples drives a second-order
    // state-variable filter running at the sub-block rate, whose band and low outputs (k band + low) are the
    // estimate; ramped across the sub-block from where the last one left it, the estimate is subtracted before
    // envelope 1. What remains is a second-order Butterworth high-pass at kVoiceDcHz: 0.3 dB down at 30 Hz,
    // 0.2 dB at C1's 32.7 Hz, 47 dB down at 1 Hz, so a slowly wandering offset (FM beating with detuned unison,
    // a modulated wave) goes as well as a fixed one. The tracker's output stands for the middle of its
    // sub-block and is carried on by half a sub-block, so the sub-block rate adds no lag. A fresh note's offset
    // appears at once: the tracker starts with its corner at half the note's pitch (between kVoiceDcHz and
    // kVoiceDcStartHz) and slows down to kVoiceDcHz with a time constant of kVoiceDcSettleSeconds.
    struct DcTrackerStep
    {
        float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
    };
    // One voice's tracker: the running offset of its signal, left and right, taken out before envelope 1 shapes
    // it (pulse and asymmetric waves, FM and drive leave one that the envelope would turn into a thump under
    // every note). Kept beside the voices, not in them: the voice record stays as its kernels read it.
    struct VoiceOffsetTracker
    {
        std::array<float, 2> estimate {};   // subtracted at the end of the last sub-block
        std::array<float, 4> state {};      // the filter's two integrators, left then right
        std::array<float, 2> last {};       // the filter's output at the last sub-block
        float corner = 0.0f;                // Hz, while a fresh note starts it faster
    };
    void startVoiceOffsetTracker (int voice, double frequency) noexcept;
    static constexpr double kVoiceDcStartHz = 120.0;
    static constexpr double kVoiceDcSettleSeconds = 0.02;
    static DcTrackerStep dcTrackerStep (double hz, int samples, double rate) noexcept;
    std::array<DcTrackerStep, kSubBlock + 1> voiceDcStep {};   // at kVoiceDcHz, per sub-block length
    float voiceDcSlowdown = 1.0f;                               // the start corner's factor per sub-block
    float startDcCorner (double frequency) const noexcept;
    // One sub-block's step of a voice's tracker on channel ch: returns the offset at the sub-block's end.
    static float trackVoiceOffset (VoiceOffsetTracker& tracker, int ch, float mean, const DcTrackerStep& step) noexcept;

    double sampleRate = 48000.0;
    std::array<Voice, kVoices> voices;
    std::array<VoiceWork, kVoices> voiceWork {};
    std::array<int, kVoices> soundingVoices {};   // per sub-block: the indices of the active voices, in order
    bool voicesSideBySide = true;
    bool voiceOffsetTracking = true;
    uint64_t noteCounter = 0;

    std::array<LfoState, 6> modulators {};   // 0-2 LFOs, 3-5 random modulators
    std::array<double, 3> funcPhaseState {};
    std::array<float, 3> smoothRandom {};
    float wheelValue = 0.0f;
    float bendValue = 0.0f;
    float aftertouch = 0.0f;
    float expression = 1.0f;
    int32_t lastNote = -1;
    std::vector<int32_t> heldNotes;

    juce::int64 voiceSeedBase = kDefaultVoiceSeed;
    juce::int64 seedCounter = 0;
    std::array<juce::int64, kVoices> preparedSeeds {};   // the seeds prepare gave the voices, which a reset restores

    // Per block: the plain value of every destination at its unmodulated base, and the sources of this block.
    std::array<float, EngineParams::kDestSlots> basePlain {};
    std::array<std::pair<float, float>, 2> filterPan {};   // per block: output gains of filters 1 and 2
    double blockBendFactor = 1.0;                           // per sub-block: pitch-bend factor
    const Wavetable* blockWavetable = nullptr;
    const GrainSource* blockGrainSource = nullptr;

    std::array<VoiceOffsetTracker, kVoices> offsetTrackers {};
};

} // namespace vx
