// The audio thread's block: transport, on-screen input, parameter snapshots, sequencer, engine and effects rack.
//
// Everything processBlock reads from the parameter tree goes through pointers resolved once by
// prepareParameterAccess (at construction): the raw plain-value atomics of the value tree for plain values, and
// the parameter objects themselves for the normalised bases of the modulation destinations. No block builds a
// string, searches by id or allocates.
#include "processor/VelqoraProcessor.h"

#include "processor/ChoiceLists.h"
#include "processor/FxCatalogue.h"

#include <algorithm>
#include <cmath>

namespace
{
// What a parameter that is missing from the layout reads as (an unknown id reads 0); never written.
const std::atomic<float> absentParameter { 0.0f };

// Slot kinds whose settings the macros "m3" and "m4" push (effect catalogue indices).
constexpr int kKindSatura = 1;
constexpr int kKindEspacio = 2;
constexpr int kKindEco = 3;
constexpr int kKindLoFi = 9;
constexpr int kInsertSlots = 6;   // slots 0-5 are buses A and B; 6-8 the send bus

constexpr float kMacroThreshold = 0.001f;

// A parameter's value is whatever a host or a file gave it: every read here is a finite number (anything else reads
// as 0), and the engine's values are clamped to their parameter's range besides, so that no setting reaches the
// audio path as a value that could become an out-of-range integer or index.
inline float load (const std::atomic<float>* source) noexcept
{
    const float v = source->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : 0.0f;
}
inline float clampTo (float v, float lo, float hi) noexcept { return std::min (hi, std::max (lo, v)); }
inline int loadInt (const std::atomic<float>* source) noexcept   // truncates
{
    return (int) clampTo (load (source), -1.0e6f, 1.0e6f);
}
inline bool loadSwitch (const std::atomic<float>* source) noexcept { return load (source) > 0.5f; }
} // namespace

//======================================================================================================================
VelqoraProcessor::RawValue VelqoraProcessor::rawValue (const char* id) const
{
    if (auto* value = parameters.getRawParameterValue (id))
        return value;
    return &absentParameter;
}

void VelqoraProcessor::prepareParameterAccess()
{
    auto& ep = engineParams;

    // Destination ranges and the parameters behind the destination bases.
    const auto& destinations = vx::getModDestinations();
    const int numDestinations = juce::jmin ((int) destinations.size(), vx::EngineParams::kDestSlots);

    destinationParams.clearQuick();
    destinationParams.insertMultiple (0, nullptr, numDestinations);
    fixedDestinations.clear();

    for (int i = 1; i < numDestinations; ++i)
    {
        if (auto* p = findParam (juce::String::fromUTF8 (destinations[(size_t) i].id)))
        {
            destinationParams.set (i, p);
            ep.destRange[(size_t) i] = p->getNormalisableRange();
        }
    }

    for (int i = 0; i < numDestinations; ++i)
    {
        const juce::String id = juce::String::fromUTF8 (destinations[(size_t) i].id);
        if (id == "amp")
        {
            ep.destRange[(size_t) i] = juce::NormalisableRange<float> (0.0f, 1.0f);
            fixedDestinations.push_back ({ i, 1.0f });
        }
        else if (id == "pan")
        {
            ep.destRange[(size_t) i] = juce::NormalisableRange<float> (-1.0f, 1.0f);
            fixedDestinations.push_back ({ i, 0.5f });   // centre of -1..1
        }
    }

    // Engine fields, in the record's field order.
    engineIntBindings.clear();
    engineBoolBindings.clear();
    engineFloatBindings.clear();

    const auto rangeOf = [this] (const juce::String& id)
    {
        const auto* p = findParam (id);
        return p != nullptr ? p->getNormalisableRange() : juce::NormalisableRange<float> (0.0f, 0.0f);
    };
    const auto bindInt = [this, rangeOf] (const juce::String& id, int& field, int offset = 0)
    {
        const auto range = rangeOf (id);
        engineIntBindings.push_back ({ rawValue (id.toRawUTF8()), &field, offset, range.start, range.end });
    };
    const auto bindBool = [this] (const juce::String& id, bool& field)
    { engineBoolBindings.push_back ({ rawValue (id.toRawUTF8()), &field }); };
    const auto bindFloat = [this, rangeOf] (const juce::String& id, float& field)
    {
        const auto range = rangeOf (id);
        engineFloatBindings.push_back ({ rawValue (id.toRawUTF8()), &field, range.start, range.end });
    };

    bindInt ("w_tab", ep.w_tab);
    bindInt ("g_src", ep.g_src);
    bindInt ("f1_type", ep.f1_type);
    bindInt ("f2_type", ep.f2_type);
    bindInt ("mode", ep.mode);
    bindInt ("voices", ep.voices);
    bindInt ("w_uni", ep.w_uni);
    bindInt ("c_suboct", ep.c_suboct, 1);   // choice "-1" / "-2" as octaves down
    bindInt ("c_ntype", ep.c_ntype);
    bindInt ("c_subshape", ep.c_subshape);
    bindInt ("w_froute", ep.w_froute);
    bindInt ("g_froute", ep.g_froute);
    bindInt ("c_froute", ep.c_froute);

    bindBool ("w_on", ep.w_on);
    bindBool ("g_on", ep.g_on);
    bindBool ("c_on", ep.c_on);
    bindBool ("f2_on", ep.f2_on);

    bindFloat ("f1_mix", ep.f1_mix);
    bindFloat ("f2_mix", ep.f2_mix);
    bindFloat ("f1_key", ep.f1_key);
    bindFloat ("f2_key", ep.f2_key);
    bindFloat ("f2_drive", ep.f2_drive);
    bindFloat ("f1_pan", ep.f1_pan);
    bindFloat ("f2_pan", ep.f2_pan);
    bindFloat ("f1_vol", ep.f1_vol);
    bindFloat ("f2_vol", ep.f2_vol);
    bindFloat ("w_phase", ep.w_phase);
    bindFloat ("w_fine", ep.w_fine);
    bindFloat ("w_pan", ep.w_pan);
    bindFloat ("g_rev", ep.g_rev);
    bindFloat ("g_tune", ep.g_tune);
    bindFloat ("g_fine", ep.g_fine);
    bindFloat ("g_pan", ep.g_pan);
    bindFloat ("g_scan", ep.g_scan);
    bindFloat ("c_tune", ep.c_tune);
    bindFloat ("c_ntone", ep.c_ntone);
    bindFloat ("c_hp", ep.c_hp);
    bindFloat ("c_lp", ep.c_lp);
    bindFloat ("glide", ep.glide);
    bindFloat ("velamp", ep.velamp);
    bindFloat ("vpan", ep.vpan);
    bindFloat ("vel_curve", ep.vel_curve);
    bindFloat ("pb_range", ep.pb_range);

    bindInt ("oct", ep.oct);

    for (int n = 1; n <= 3; ++n)
    {
        const auto i = (size_t) (n - 1);
        const juce::String num (n);
        bindInt ("func" + num + "_sync", ep.funcSync[i], 1);   // counts from 1: "1/1" is 1
        bindInt ("rnd" + num + "_sync", ep.rndSync[i]);
        bindFloat ("rnd" + num + "_smooth", ep.rndSmooth[i]);
        bindInt ("comb" + num + "_a", ep.combA[i]);
        bindInt ("comb" + num + "_b", ep.combB[i]);
        bindInt ("comb" + num + "_op", ep.combOp[i]);
    }

    for (int n = 1; n <= 3; ++n)
    {
        auto& env = ep.env[(size_t) (n - 1)];
        const juce::String prefix = "e" + juce::String (n) + "_";
        bindFloat (prefix + "a", env.attack);
        bindFloat (prefix + "d", env.decay);
        bindFloat (prefix + "s", env.sustain);
        bindFloat (prefix + "r", env.release);
        bindFloat (prefix + "c", env.curve);
    }

    for (int n = 1; n <= 3; ++n)
    {
        const auto i = (size_t) (n - 1);
        const juce::String prefix = "l" + juce::String (n) + "_";
        bindFloat (prefix + "rate", ep.lfoRate[i]);
        bindInt (prefix + "sync", ep.lfoSync[i]);
        bindInt (prefix + "shape", ep.lfoShape[i]);
    }

    for (int n = 1; n <= 4; ++n)
        bindFloat ("m" + juce::String (n), ep.macro[(size_t) (n - 1)]);

    for (int n = 0; n < vx::EngineParams::kModSlots; ++n)
    {
        const juce::String prefix = "mod" + juce::String (n) + "_";
        bindInt (prefix + "src", ep.modSrc[(size_t) n]);
        bindInt (prefix + "dst", ep.modDst[(size_t) n]);
        bindFloat (prefix + "amt", ep.modAmt[(size_t) n]);
    }

    // Effect slots and the rack.
    for (int s = 0; s < vx::FxRackParams::kSlots; ++s)
    {
        auto& slot = fxSlotSources[(size_t) s];
        const juce::String prefix = "fx" + juce::String (s) + "_";
        slot.type = rawValue ((prefix + "type").toRawUTF8());
        slot.on = rawValue ((prefix + "on").toRawUTF8());
        slot.mix = rawValue ((prefix + "mix").toRawUTF8());
        for (int j = 0; j < vx::FxRackParams::kSlotParams; ++j)
            slot.knob[(size_t) j] = rawValue ((prefix + "p" + juce::String (j)).toRawUTF8());
    }

    fxRackSources.route = rawValue ("fx_route");
    fxRackSources.busALevel = rawValue ("busA_lvl");
    fxRackSources.busAMix = rawValue ("busA_mix");
    fxRackSources.busBLevel = rawValue ("busB_lvl");
    fxRackSources.busBMix = rawValue ("busB_mix");
    fxRackSources.sendLevel = rawValue ("send_lvl");
    fxRackSources.sendAmount = rawValue ("send_amt");
    fxRackSources.macro3 = rawValue ("m3");
    fxRackSources.macro4 = rawValue ("m4");
    fxRackSources.volume = rawValue ("vol");
    fxRackSources.limiter = rawValue ("fx_lim");
    fxRackSources.mono = rawValue ("fx_mono");

    // Sequencer settings.
    seqSources.on = rawValue ("seq_on");
    seqSources.mode = rawValue ("seq_mode");
    seqSources.rate = rawValue ("seq_rate");
    seqSources.steps = rawValue ("seq_steps");
    seqSources.root = rawValue ("seq_root");
    seqSources.scale = rawValue ("seq_scale");
    seqSources.swing = rawValue ("seq_swing");
    seqSources.gate = rawValue ("seq_dur");
    seqSources.human = rawValue ("seq_human");
    seqSources.accent = rawValue ("seq_accent");
    seqSources.latch = rawValue ("seq_latch");
    seqSources.arpMode = rawValue ("arp_mode");
    seqSources.arpOctaves = rawValue ("arp_oct");
    seqSources.evolve = rawValue ("seq_evolve");
}

//======================================================================================================================
void VelqoraProcessor::snapshotEngineParams()
{
    auto& ep = engineParams;

    for (int i = 1; i < destinationParams.size(); ++i)
        if (auto* p = destinationParams.getUnchecked (i))
            ep.destBase[(size_t) i] = clampTo (p->getValue(), 0.0f, 1.0f);   // normalised, with the parameter's skew

    for (const auto& fixed : fixedDestinations)
        ep.destBase[(size_t) fixed.index] = fixed.base;

    for (const auto& b : engineIntBindings)
        *b.target = (int) clampTo (load (b.source), b.lo, b.hi) + b.offset;

    for (const auto& b : engineBoolBindings)
        *b.target = loadSwitch (b.source);

    for (const auto& b : engineFloatBindings)
        *b.target = clampTo (load (b.source), b.lo, b.hi);
}

void VelqoraProcessor::snapshotFxParams()
{
    auto& fp = fxParams;

    for (size_t s = 0; s < (size_t) vx::FxRackParams::kSlots; ++s)
    {
        const auto& slot = fxSlotSources[s];
        const int kind = loadInt (slot.type);
        fp.slotKind[s] = kind;
        fp.slotOn[s] = loadSwitch (slot.on);
        fp.slotMix[s] = load (slot.mix);

        for (size_t j = 0; j < (size_t) vx::FxRackParams::kSlotParams; ++j)
            fp.slotParam[s][j] = vx::fxControlToPlain (kind, (int) j, load (slot.knob[j]));
    }

    const auto& rack = fxRackSources;
    fp.busRoute = loadInt (rack.route);
    fp.busAGain = vx::busDbToGain (load (rack.busALevel));
    fp.busAMix = load (rack.busAMix);
    fp.busBGain = vx::busDbToGain (load (rack.busBLevel));
    fp.busBMix = load (rack.busBMix);
    fp.sendGain = vx::busDbToGain (load (rack.sendLevel));
    fp.sendAmount = load (rack.sendAmount);

    // "m3" opens up the room (reverb and delay mix on the insert buses, more send), "m4" adds drive to
    // saturation and lo-fi on every bus. Only these settings see the offsets; the parameters stay as they are.
    const float m3 = load (rack.macro3);
    const float m4 = load (rack.macro4);

    if (m3 > kMacroThreshold || m4 > kMacroThreshold)
    {
        for (size_t s = 0; s < (size_t) vx::FxRackParams::kSlots; ++s)
        {
            const int kind = fp.slotKind[s];

            if (s < (size_t) kInsertSlots && (kind == kKindEspacio || kind == kKindEco))
                fp.slotMix[s] = std::min (1.0f, fp.slotMix[s] + 0.3f * m3);

            if (kind == kKindSatura)
                fp.slotParam[s][0] = std::min (24.0f, fp.slotParam[s][0] + 14.0f * m4);   // EMPUJE, dB

            if (kind == kKindLoFi)
                fp.slotParam[s][2] = std::min (24.0f, fp.slotParam[s][2] + 10.0f * m4);   // EMPUJE, dB
        }
    }

    fp.sendAmount = std::min (1.0f, fp.sendAmount + 0.45f * m3);

    fp.volume = load (rack.volume);
    fp.limiter = loadSwitch (rack.limiter);
    fp.mono = loadSwitch (rack.mono);
}

//======================================================================================================================
VelqoraProcessor::Transport VelqoraProcessor::readTransport()
{
    Transport transport;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            transport.bpm = position->getBpm().orFallback (120.0);
            transport.ppq = position->getPpqPosition().orFallback (0.0);
            transport.playing = position->getIsPlaying();
        }
    }

    hostBpm.exchange (transport.bpm);
    return transport;
}

void VelqoraProcessor::takeHostMidi (const juce::MidiBuffer& host, bool longMessages)
{
    // Copied event by event into storage that stays reserved; a host block with more MIDI than the reserve
    // grows it once, and it keeps that size. The short messages come first, alone: the on-screen keyboard reads
    // the block as juce::MidiMessages, which hold kInlineMidiBytes in place and copy anything longer (a system
    // exclusive message) to the heap; it needs none of those, so they join the block after it.
    constexpr int kInlineMidiBytes = 8;
    if (! longMessages)
        blockMidi.clear();
    for (const auto meta : host)
        if ((meta.numBytes > kInlineMidiBytes) == longMessages)
            blockMidi.addEvent (meta.data, meta.numBytes, meta.samplePosition);
}

void VelqoraProcessor::mergeOnScreenInput (juce::MidiBuffer& midi, int numSamples)
{
    // Incoming notes update the on-screen keyboard's held keys; its pending presses are spread over the block.
    keyboardState.processNextMidiBuffer (midi, 0, numSamples, true);

    // Wheel moves posted since the last block: the latest value of each, on channel 1, behind whatever is at 0.
    const int pitch = pitchWheelRequest.exchange (-1);
    if (pitch >= 0)
        midi.addEvent (juce::MidiMessage ((juce::uint8) 0xE0, (juce::uint8) (pitch & 0x7F),
                                          (juce::uint8) ((pitch >> 7) & 0x7F)), 0);

    const int modWheel = modWheelRequest.exchange (-1);
    if (modWheel >= 0)
        midi.addEvent (juce::MidiMessage ((juce::uint8) 0xB0, (juce::uint8) 1, (juce::uint8) (modWheel & 0x7F)), 0);
}

vx::SequencerSettings VelqoraProcessor::readSequencerSettings() const
{
    const auto& src = seqSources;
    vx::SequencerSettings settings;
    settings.on = loadSwitch (src.on);
    settings.latch = loadSwitch (src.latch);
    settings.mode = loadInt (src.mode);
    settings.rate = loadInt (src.rate);
    settings.steps = loadInt (src.steps);
    settings.root = loadInt (src.root);
    settings.scale = loadInt (src.scale);
    settings.arpMode = loadInt (src.arpMode);
    settings.arpOctaves = loadInt (src.arpOctaves);
    settings.swing = load (src.swing);
    settings.gate = load (src.gate);
    settings.human = load (src.human);
    settings.accent = load (src.accent);
    settings.evolve = load (src.evolve);
    return settings;
}

void VelqoraProcessor::patternIn()
{
    // One try only: with the message thread inside the lock this block keeps the previous block's steps.
    if (! patternLock.tryEnter())
        return;

    audioPattern = uiPattern;
    audioPatternVersion = patternVersion.load();
    patternLock.exit();
}

void VelqoraProcessor::patternOut (bool patternChanged)
{
    if (! patternChanged || ! patternLock.tryEnter())
        return;

    // A version that moved since audioPattern was read means the message thread stored a pattern of its own
    // (an edit, a preset, a restored state); that one wins and the next block picks it up.
    if (patternVersion.load() == audioPatternVersion)
    {
        uiPattern = audioPattern;
        audioPatternVersion = patternVersion.fetch_add (1) + 1;
    }

    patternLock.exit();
}

void VelqoraProcessor::runSequencer (juce::MidiBuffer& midi, int numSamples, const vx::SequencerSettings& settings,
                                     const Transport& transport, bool& patternChanged)
{
    blockTrace.add (Stage::sequencer);
    blockTrace.sequencer = transport;
    sequencer.process (midi, numSamples, settings, audioPattern, transport.bpm, transport.ppq, transport.playing,
                       patternChanged);
}

void VelqoraProcessor::runEngine (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                  const Transport& transport)
{
    blockTrace.add (Stage::engine);
    blockTrace.engine = transport;
    engine.renderBlock (buffer, midi, engineParams, transport.bpm, transport.ppq, transport.playing);
}

void VelqoraProcessor::runFxRack (juce::AudioBuffer<float>& buffer, const Transport& transport)
{
    blockTrace.add (Stage::fxRack);
    blockTrace.fxRackBpm = transport.bpm;
    fxRack.process (buffer, fxParams, transport.bpm);
}

//======================================================================================================================
void VelqoraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    blockTrace.clear();
    const auto transport = readTransport();

    // JUCE's VST3 wrapper sends empty blocks to flush parameters. Merging the on-screen keyboard into one would
    // consume its pending events with nowhere to put them (a released key would stick), and a wheel request
    // would be lost the same way, so both wait for the next real block.
    if (numSamples == 0)
    {
        midi.clear();
        return;
    }

    takeHostMidi (midi, false);
    mergeOnScreenInput (blockMidi, numSamples);
    takeHostMidi (midi, true);

    snapshotEngineParams();
    blockTrace.add (Stage::engineSnapshot);

    const auto seqSettings = readSequencerSettings();
    patternIn();

    bool patternChanged = false;
    runSequencer (blockMidi, numSamples, seqSettings, transport, patternChanged);
    patternOut (patternChanged);

    runEngine (buffer, blockMidi, transport);

    snapshotFxParams();
    blockTrace.add (Stage::fxSnapshot);

    runFxRack (buffer, transport);

    midi.clear();
}
