#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/Engine.h"
#include "engine/EngineParams.h"
#include "engine/FunctionCurves.h"
#include "engine/fx/FxRack.h"
#include "engine/fx/FxRackParams.h"
#include "engine/GrainSource.h"
#include "engine/SeqPattern.h"
#include "engine/Sequencer.h"
#include "engine/Wavetable.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// The synthesizer's audio processor: the one object both the VST3 wrapper and the standalone wrapper create.
// It owns the whole sound path by value and the shared state the editor reads and writes.
//
// Threads: the message thread (or a VST3 host's UI thread) constructs it, runs the 125 ms timer, presets, state
// and all file work; the audio thread runs processBlock. Strings and containers that the message thread replaces
// while a host may read them from another thread (preset identity, pattern name, user-audio path, slot and macro
// names, curve points, UI tree) are guarded by `textLock`, never touched on the audio thread. Every build,
// publication, retirement and release of the shared sources and the curve table runs under `sourceLock`, since a
// host may restore state on its own thread while the timer runs on the message thread.
class VelqoraProcessor : public juce::AudioProcessor,
                         private juce::Timer
{
public:
    VelqoraProcessor();
    ~VelqoraProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==================================================================================================================
    const juce::String getName() const override { return "VELQORA"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 2.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==================================================================================================================
    // Parameter access by id (any thread).
    float getParamValue (const juce::String& id) const;
    juce::RangedAudioParameter* findParam (const juce::String& id) const;
    void setParamPlain (const juce::String& id, float plainValue);

    // Pattern hand-off (message thread).
    vx::SeqPattern getSeqPattern() const;
    void setSeqPattern (const vx::SeqPattern& pattern, const juce::String& name);

    // Per-block snapshots (audio thread).
    void snapshotEngineParams();
    void snapshotFxParams();

    // Modulation slots and function curves (message thread).
    int findModSlot (int source, int destination) const;
    float getModAmount (int source, int destination) const;
    void setModRoute (int source, int destination, float amount);
    void setFunctionCurve (int curve, juce::Array<vx::CurvePoint> points);
    void rebuildCurveTables();

    // Effect slots (message thread).
    int getFxSlotKind (int slot) const;
    float getFxParamValue (int slot, int param) const;
    void applyFxPreset (int slot, int kind, int preset);
    void swapFxSlots (int slotA, int slotB);

    // State text codecs.
    juce::String encodeFxNames() const;
    bool decodeFxNames (const juce::String& text);
    juce::String encodeSeqPattern() const;
    bool decodeSeqPattern (const juce::String& text);

    // Factory presets.
    void loadFactoryPreset (int index);
    void applyFactoryPresetRecord (const juce::String& record);

    // User presets and user files.
    juce::File getPresetsFolder() const;
    // On success the stored file becomes the current preset (its name, "USUARIO", its place in the list). On
    // failure nothing else changes and `whyNot`, when given, receives the reason in words for the user.
    bool saveUserPreset (const juce::String& name, juce::String* whyNot = nullptr);
    // The file saveUserPreset writes for a name (its cleaned file name in the presets folder), so a caller can ask
    // before an existing preset is replaced.
    juce::File getUserPresetFile (const juce::String& name) const;
    bool loadUserPreset (const juce::File& file);
    // The user preset files directly inside the presets folder, sorted by full path ignoring case.
    juce::Array<juce::File> getUserPresetFiles() const;
    void stepPreset (int step);
    void loadFavourites();
    // Both change the list or theme in memory and return whether the file could be written too.
    bool toggleFavourite (const juce::String& name);
    bool setTheme (int newTheme);

    // Sound sources (any non-audio thread; serialised by sourceLock).
    void rebuildWavetable (int kind);
    void rebuildGrainSource (int source);
    bool loadUserAudio (const juce::String& path);

    // The current sources, for the editor's pictures: the reference keeps a source alive while it is drawn, and a
    // source replaced meanwhile is released only once no such reference is left.
    vx::WavetablePtr getWavetable() const { return std::atomic_load (&wavetable); }
    vx::GrainBuffer getGrainBuffer() const { return std::atomic_load (&grainBuffer); }

    // Preset identity, set and read under textLock.
    void setPresetIdentity (const juce::String& name, const juce::String& category, int index);
    juce::String getPresetNameCopy() const;

    //==================================================================================================================
    juce::AudioProcessorValueTreeState parameters;
    juce::MidiKeyboardState keyboardState;
    vx::Engine engine;

    juce::String presetName;
    juce::String presetCat;
    int presetIndex = 0;
    juce::StringArray favourites;
    std::array<juce::Array<vx::CurvePoint>, 3> curvePoints;

    vx::FxRack fxRack;
    std::array<juce::String, 9> fxSlotNames;
    std::array<int, 9> fxSlotPresets {};

    vx::Sequencer sequencer;
    mutable juce::SpinLock patternLock;
    vx::SeqPattern uiPattern;
    juce::String seqName;
    std::atomic<int> patternVersion { 0 };

    juce::StringArray macroNames;
    int theme = 2;
    juce::ValueTree uiState;

    std::atomic<double> hostBpm { 120.0 };
    std::atomic<int> pitchWheelRequest { -1 };
    std::atomic<int> modWheelRequest { -1 };

    vx::WavetablePtr wavetable;     // atomic shared-pointer operations only
    vx::GrainBuffer grainBuffer;    // atomic shared-pointer operations only
    int loadedWavetableKind = -1;   // guarded by sourceLock
    int loadedGrainSource = -1;     // guarded by sourceLock
    juce::String userGrain;

    vx::EngineParams engineParams;
    vx::FxRackParams fxParams;
    vx::SeqPattern audioPattern;

    juce::Array<juce::RangedAudioParameter*> destinationParams;
    double currentSampleRate = 48000.0;

    // Guards the message-thread strings and containers listed above against readers on a host's other threads.
    mutable juce::CriticalSection textLock;

private:
    void timerCallback() override;

    // Rebuilds the wavetable or grain source when "w_tab" or "g_src" differ from what was last built.
    void rebuildChangedSources();

    // After a preset load: asks the audio thread to restart the voices, the sequencer and the effects' oscillators
    // at the start of its next block, so the preset plays as in a fresh processor whatever sounded before (effect
    // tails ring on, as a host's effects would).
    void requestSoundRestart() noexcept;

    // The one owner of the non-audio side of the shared sources: the wavetable, grain source and curve table
    // builds, their publication, retirement and release, and loadedWavetableKind / loadedGrainSource. Whichever
    // thread calls in (message thread, timer, a host's state thread) holds it for the whole step, so a decision
    // such as "w_tab differs from what was built" and the build it leads to cannot interleave with another
    // thread's. Only non-audio threads ever take it; the audio thread reads the published plain pointers and
    // never waits. Recursive because the compound steps (a restore, a preset, the timer) call the single builds.
    mutable std::recursive_mutex sourceLock;
    using SourceLock = std::scoped_lock<std::recursive_mutex>;

    // Sources replaced on the message thread stay referenced here until no view holds them and every render that
    // may have read them has ended, so their memory is always released on the message thread and the audio
    // thread never needs a reference count (defined with the source builds). Guarded by sourceLock.
    struct RetiredSource
    {
        std::shared_ptr<const void> source;
        uint64_t renderEpoch = 0;
    };
    void retireSource (std::shared_ptr<const void> source);
    void releaseRetiredSources();
    void publishGrainSource (vx::GrainBuffer samples, double rate);
    std::vector<RetiredSource> retiredSources;

    // Leaves in a tree about to be restored only what the formats define as parameter values: one PARAM child per
    // parameter, each value a finite number inside the parameter's range or else the parameter's default.
    void keepOnlyValidParamValues (juce::ValueTree& tree) const;

    // Raw-value pointers and setup resolved once at construction (defined by the per-block code).
    void prepareParameterAccess();

    //==================================================================================================================
    // Per-block path (ProcessorBlock.cpp). Every value the audio thread needs is resolved here once, at
    // construction, to a pointer: the snapshots then copy atomics through plain pointers, with no id lookup, no
    // string building and no allocation per block. A parameter missing from the layout reads through a shared
    // atomic that holds 0, the same value an unknown id reads as.
    using RawValue = const std::atomic<float>*;

    struct FloatBinding { RawValue source; float* target; float lo, hi; };   // clamped to the parameter's range
    // The integer part of the plain value clamped to lo..hi, plus offset.
    struct IntBinding   { RawValue source; int* target; int offset; float lo, hi; };
    struct BoolBinding  { RawValue source; bool* target; };              // on above 0.5

    struct FxSlotSources
    {
        RawValue type = nullptr, on = nullptr, mix = nullptr;
        std::array<RawValue, vx::FxRackParams::kSlotParams> knob {};
    };

    struct FxRackSources
    {
        RawValue route = nullptr, busALevel = nullptr, busAMix = nullptr, busBLevel = nullptr, busBMix = nullptr,
                 sendLevel = nullptr, sendAmount = nullptr, macro3 = nullptr, macro4 = nullptr, volume = nullptr,
                 limiter = nullptr, mono = nullptr;
    };

    struct SeqSources
    {
        RawValue on = nullptr, mode = nullptr, rate = nullptr, steps = nullptr, root = nullptr, scale = nullptr,
                 swing = nullptr, gate = nullptr, human = nullptr, accent = nullptr, latch = nullptr,
                 arpMode = nullptr, arpOctaves = nullptr, evolve = nullptr;
    };

    struct FixedDestination { int index; float base; };   // "amp" and "pan": no parameter, a constant base

    // The host transport of one block; the defaults are what a block without a play head runs on.
    struct Transport
    {
        double bpm = 120.0;
        double ppq = 0.0;
        bool playing = false;
    };

    // What the last block handed to its stages, in call order; read by the tests, written only by processBlock.
    enum class Stage { engineSnapshot, sequencer, engine, fxSnapshot, fxRack };
    struct BlockTrace
    {
        static constexpr int kMaxStages = 8;
        std::array<Stage, kMaxStages> stages {};
        int numStages = 0;
        Transport sequencer, engine;
        double fxRackBpm = 0.0;

        void clear() noexcept { numStages = 0; }
        void add (Stage s) noexcept { if (numStages < kMaxStages) stages[(size_t) numStages++] = s; }
    };

    RawValue rawValue (const char* id) const;
    Transport readTransport();
    void takeHostMidi (const juce::MidiBuffer& host, bool longMessages);
    void mergeOnScreenInput (juce::MidiBuffer& midi, int numSamples);
    vx::SequencerSettings readSequencerSettings() const;
    void patternIn();
    void patternOut (bool patternChanged);
    void runSequencer (juce::MidiBuffer& midi, int numSamples, const vx::SequencerSettings& settings,
                       const Transport& transport, bool& patternChanged);
    void runEngine (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, const Transport& transport);
    void runFxRack (juce::AudioBuffer<float>& buffer, const Transport& transport);

    std::vector<FloatBinding> engineFloatBindings;
    std::vector<IntBinding> engineIntBindings;
    std::vector<BoolBinding> engineBoolBindings;
    std::vector<FixedDestination> fixedDestinations;
    std::array<FxSlotSources, vx::FxRackParams::kSlots> fxSlotSources {};
    FxRackSources fxRackSources;
    SeqSources seqSources;

    // patternVersion at the moment audioPattern was last taken from (or written back to) uiPattern: an evolved
    // pattern is written back only while it is unchanged, so an edit, preset or state restore in between wins.
    // -1 until the first block has read the pattern: nothing is written back over a version never seen.
    int audioPatternVersion = -1;
    BlockTrace blockTrace;

    // The block's MIDI on the audio thread: the host's events, the on-screen keys and wheels, then the
    // sequencer's result. Reserved in prepareToPlay for vx::Sequencer::reservedMidiBytes; the host's own buffer is
    // only read and cleared, since it may never have been sized and any write into it could allocate.
    juce::MidiBuffer blockMidi;

    friend struct ProcessBlockProbe;   // tests

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelqoraProcessor)
};
