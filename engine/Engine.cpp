// The soft clip loop below clamps with comparisons; GCC turns those into vector blends only when it may assume
// that floating-point exceptions are not inspected. That changes no result (this code never reads the exception
// flags) and, unlike fast-math, keeps IEEE arithmetic.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#include "engine/DspMath.h"
#include "engine/Engine.h"
#include "engine/VoiceRender.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{
constexpr float kGlideThreshold = 5.0e-4f;   // seconds; at or below it pitch changes jump
// Subtracted from the start stamp of a released voice when a voice is stolen, so a released voice
// sorts before a held one as long as the stamps stay below 2^40.
constexpr juce::int64 kReleasedStealBias = juce::int64 (1) << 40;

// The SplitMix64 step. Each operation is invertible on 64 bits, so distinct inputs give distinct
// outputs; the added constant keeps an input of 0 from mapping to 0.
juce::uint64 splitMix (juce::uint64 x) noexcept
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}
} // namespace

Engine::Engine()
{
    // Until the host prepares it, the engine renders at 48000 Hz with its filters and layers sized for that rate.
    prepare (sampleRate);
}

// Hashes the index and counter, mixes in the base and hashes again, so neighbouring voices get
// unrelated seeds. Each call advances the counter, so the number and order of calls decide the
// seeds: to repeat a render, call setVoiceSeed and then prepare.
juce::int64 Engine::nextVoiceSeed (int index) noexcept
{
    const auto mixed = splitMix ((juce::uint64) voiceSeedBase ^ splitMix ((juce::uint64) index * 0x100000001b3ull
                                                                           + (juce::uint64) seedCounter++));
    // Dropping the lowest bit clears the sign bit, so the seed is never negative.
    return (juce::int64) (mixed >> 1);
}

void Engine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (int i = 0; i < kVoices; ++i)
    {
        auto& v = voices[(size_t) i];
        preparedSeeds[(size_t) i] = nextVoiceSeed (i);
        v = Voice (preparedSeeds[(size_t) i]);
        for (auto& f : v.filters)
            f.prepare (sampleRate);
        v.grain.prepare (sampleRate);
        v.body.prepare (sampleRate);
        for (auto& e : v.env)
            e.sampleRate = sampleRate;
    }
    for (auto& k : keyDown)
        k.store (false);
    heldNotes.clear();
    heldNotes.reserve (kHeldNoteCapacity);

    dcPole = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * kDcBlockerHz / sampleRate);
    dcInput.fill (0.0f);
    dcOutput.fill (0.0f);
    offsetTrackers = {};
    for (int m = 0; m <= kSubBlock; ++m)
        voiceDcStep[(size_t) m] = dcTrackerStep (kVoiceDcHz, m, sampleRate);
    voiceDcSlowdown = (float) std::exp (-(double) kSubBlock / (kVoiceDcSettleSeconds * sampleRate));
}

Engine::DcTrackerStep Engine::dcTrackerStep (double hz, int samples, double rate) noexcept
{
    const double g = std::tan (juce::MathConstants<double>::pi * std::min (hz * samples / rate, 0.45));
    const double a1 = 1.0 / (1.0 + g * (g + juce::MathConstants<double>::sqrt2));
    return { (float) a1, (float) (g * a1), (float) (g * g * a1) };
}

float Engine::startDcCorner (double frequency) const noexcept
{
    return (float) juce::jlimit (kVoiceDcHz, kVoiceDcStartHz, 0.5 * frequency);
}

void Engine::startVoiceOffsetTracker (int voice, double frequency) noexcept
{
    auto& t = offsetTrackers[(size_t) voice];
    t = {};
    t.corner = startDcCorner (frequency);
}

// Filters x in place and carries the last input and output per channel into the next block, so
// block borders leave no step. A constant input cancels in the difference and only the decaying
// term remains: from zero state, 1, 1, 1 gives about 1, 0.99935, 0.99869.
void Engine::blockDc (float* x, int n, int channel) noexcept
{
    const auto c = (size_t) channel;
    float previousIn = dcInput[c];
    float previousOut = dcOutput[c];
    const float pole = dcPole;
    // Stays true only if the entire block is exactly zero; one non-zero sample keeps the filter
    // memory as it is.
    bool silent = true;
    for (int j = 0; j < n; ++j)
    {
        const float in = x[j];
        silent = silent && in == 0.0f;
        previousOut = in - previousIn + pole * previousOut;
        previousIn = in;
        x[j] = previousOut;
    }
    dcInput[c] = previousIn;
    // After the voices stop, the output would creep toward zero for seconds (and through subnormals): once a
    // silent block has brought it below -120 dBFS it ends, and the engine's silence is exact again.
    constexpr float kSilenceSnap = 1.0e-6f;
    dcOutput[c] = silent && std::abs (previousOut) < kSilenceSnap ? 0.0f : previousOut;
}

// Samples and rate are put into one object before the exchange, so a render can't pair new samples
// with the old rate.
GrainSourcePtr Engine::setGrainSource (GrainBuffer samples, double rate)
{
    auto source = std::make_shared<GrainSource>();
    source->samples = std::move (samples);
    source->rate = rate;
    return grainSource.exchange (GrainSourcePtr (std::move (source)));
}

double Engine::noteFrequency (int key, int octave) noexcept
{
    return 440.0 * std::pow (2.0, (double) (key + 12 * soundingOctave (key, octave) - 69) / 12.0);
}

int Engine::soundingOctave (int key, int octave) noexcept
{
    // "oct" spans -3..3; clamped first so that no octave value can overflow the semitone sum or hold the loop.
    constexpr int kMaxOctaves = 3;
    octave = std::clamp (octave, -kMaxOctaves, kMaxOctaves);

    // An octave shift down never takes a key under kLowestPitchHz: it gives up whole octaves until the key sounds
    // there or above (keys that lie under it unshifted keep their pitch).
    while (octave < 0 && 440.0 * std::pow (2.0, (double) (key + 12 * octave - 69) / 12.0) < kLowestPitchHz)
        ++octave;
    return octave;
}

// Raises the velocity to the power 3^-curve: curve 1 gives the exponent 1/3, so 0.125 becomes 0.5,
// and curve -1 gives 3, so 0.125 becomes about 0.002. Within 0.01 of a zero curve the velocity is
// returned as it came, without the clamp.
float Engine::velocityCurve (float velocity, float curve) noexcept
{
    if (std::abs (curve) > 0.01f)
        return std::pow (juce::jlimit (0.0f, 1.0f, velocity), std::pow (3.0f, -curve));
    return velocity;
}

void Engine::performReset() noexcept
{
    // Sounding voices are not cut (a cut at full level clicks): they fade out over a few milliseconds, counted
    // as released so that new notes take them first, and end when the fade reaches silence.
    for (auto& v : voices)
    {
        if (fadeOutVoice (v))
            continue;
        v.active = false;
        for (auto& e : v.env)
        {
            e.stage = Envelope::off;
            e.level = 0.0f;
            e.ramp = 0.0f;
        }
    }
    for (auto& k : keyDown)
        k.store (false);
    heldNotes.clear();

    // What runs on between notes starts again as after prepare. The voices' own running state (oscillator
    // phases, random generator, grains) restarts at each voice's next note, after any fade has ended.
    modulators = {};
    funcPhaseState.fill (0.0);
    smoothRandom.fill (0.0f);
    lastNote = -1;
    for (auto& v : voices)
        v.restartPending = true;
}

bool Engine::fadeOutVoice (Voice& v) noexcept
{
    if (! v.active || v.env[0].stage == Envelope::off)
        return false;
    if (v.env[0].stage != Envelope::fadeStage)
    {
        v.released = true;
        const auto fadeSamples = (float) (kResetFadeSeconds * sampleRate);
        for (auto& e : v.env)
            e.fadeOut (fadeSamples);
    }
    return true;
}

// Call it only when a note takes an inactive voice, and before the note sets its own state. A
// voice stolen during its reset fade keeps the flag, and restarts at the first later note that
// finds it inactive.
void Engine::restartIfPending (int index) noexcept
{
    auto& v = voices[(size_t) index];
    if (! v.restartPending)
        return;
    v.restartPending = false;
    // The seed from prepare is used again, so the random sequence repeats from its beginning.
    v.random.setSeed (preparedSeeds[(size_t) index]);
    v.unisonPhase = {};
    v.fmPhase = 0.0;
    v.body.reset();
    v.grain.reset();
    for (auto& f : v.filters)
        f.reset();
}

// Voices go into their release instead of stopping. The held stack is emptied as well, so a later
// mono note-off can't fall back to a key from before.
void Engine::releaseAll() noexcept
{
    for (auto& v : voices)
        if (v.active)
            v.release();
    for (auto& k : keyDown)
        k.store (false);
    heldNotes.clear();
}

void Engine::pushHeldNote (int key) noexcept
{
    // The stack never grows past what prepare reserved: a key pressed again and again without releases would
    // otherwise allocate on the audio thread. The oldest entry makes room.
    if ((int) heldNotes.size() >= kHeldNoteCapacity)
        heldNotes.erase (heldNotes.begin());
    heldNotes.push_back (key);
}

void Engine::noteOn (int key, float velocity, const EngineParams& p)
{
    const auto vel = velocityCurve (velocity, p.vel_curve);
    const auto freq = noteFrequency (key, p.oct);

    if (p.mode != 0)
    {
        auto& v = voices[0];
        const bool legatoRetune = p.mode == 2 && v.active && ! v.released;
        const bool wasActive = v.active;
        if (! wasActive)
        {
            restartIfPending (0);
            startVoiceOffsetTracker (0, freq);
        }
        v.velocity = vel;
        v.targetFreq = freq;
        v.note = key;
        if (! wasActive || p.glide <= kGlideThreshold)
            v.currentFreq = freq;

        if (! legatoRetune)
        {
            v.active = true;
            v.released = false;
            v.startStamp = ++noteCounter;
            for (auto& e : v.env)
                e.retrigger();
            v.grain.startNote (false);
        }
        v.released = false;
        // Voices left sounding from poly mode make way as a reset's do: a fade of a few milliseconds, not a cut.
        for (int i = 1; i < kVoices; ++i)
            if (! fadeOutVoice (voices[(size_t) i]))
                voices[(size_t) i].active = false;
        return;
    }

    const int count = juce::jlimit (1, kVoices, p.voices);
    int chosen = -1;
    for (int i = 0; i < count && chosen < 0; ++i)
        if (! voices[(size_t) i].active)
            chosen = i;

    if (chosen < 0)
    {
        juce::int64 best = 0;
        for (int i = 0; i < count; ++i)
        {
            const auto& v = voices[(size_t) i];
            const auto stealKey = (juce::int64) v.startStamp - (v.released ? kReleasedStealBias : 0);
            if (chosen < 0 || stealKey < best)
            {
                best = stealKey;
                chosen = i;
            }
        }
    }

    auto& v = voices[(size_t) chosen];
    const bool wasActive = v.active;
    if (! wasActive)
        restartIfPending (chosen);
    v.active = true;
    v.released = false;
    v.velocity = vel;
    v.note = key;
    v.startStamp = ++noteCounter;
    v.targetFreq = freq;
    v.currentFreq = (p.glide > kGlideThreshold && lastNote >= 0) ? noteFrequency (lastNote, p.oct) : freq;

    for (auto& e : v.env)
    {
        if (wasActive)
            e.retrigger();
        else
            e.start();
    }

    // A stolen voice keeps its oscillator phases: restarting them under a sounding envelope would step the wave.
    if (! wasActive)
    {
        const auto startPhase = (double) juce::jlimit (0.0f, 1.0f, p.w_phase);
        for (int i = 0; i < Voice::kMaxUnison; ++i)
            v.unisonPhase[(size_t) i] = std::fmod ((double) i * 0.137 * (1.0 - startPhase) + startPhase, 1.0);
    }

    v.grain.startNote (! wasActive);
    if (! wasActive)
    {
        for (auto& f : v.filters)
            f.reset();
        v.body.clearToneFilters();
        startVoiceOffsetTracker (chosen, freq);
    }
}

void Engine::noteOff (int key, const EngineParams& p)
{
    if (p.mode != 0)
    {
        // Removes every entry of the key, so a key pushed twice is gone after one note-off.
        heldNotes.erase (std::remove (heldNotes.begin(), heldNotes.end(), key), heldNotes.end());
        auto& v = voices[0];
        // Letting go of a key that isn't the sounding one only takes it off the stack.
        if (v.active && v.note == key)
        {
            if (heldNotes.empty())
            {
                v.release();
            }
            else
            {
                // Falls back to the most recently pressed key still held, without retriggering the
                // envelopes. With 60, 64 and 67 held, releasing 67 returns to 64.
                v.note = heldNotes.back();
                v.targetFreq = noteFrequency (v.note, p.oct);
                if (p.glide <= kGlideThreshold)
                    v.currentFreq = v.targetFreq;
            }
        }
        // Voices started in poly mode before the switch to mono or legato still hold their keys; without this
        // they would never hear their note-off.
        for (int i = 1; i < kVoices; ++i)
            if (voices[(size_t) i].holdsKey (key))
                voices[(size_t) i].release();
        return;
    }

    // Several voices can hold the same key after repeated presses, so the loop doesn't stop at the
    // first match.
    for (auto& v : voices)
        if (v.holdsKey (key))
            v.release();
}

// Applies one MIDI event to the engine state. The channel bits are masked off, so all channels act
// alike; messages too short for their type are ignored.
void Engine::dispatch (const juce::MidiMessageMetadata& event, const EngineParams& p)
{
    const auto* d = event.data;
    if (event.numBytes < 1 || d[0] < 0x80)
        return;
    const int type = d[0] & 0xf0;
    const int size = event.numBytes;
    // The 7-bit mask keeps the key within the 128 entries of keyDown.
    const int data1 = size > 1 ? (d[1] & 0x7f) : 0;
    const int data2 = size > 2 ? (d[2] & 0x7f) : 0;

    switch (type)
    {
        case 0x90:
        case 0x80:
        {
            if (size < 3)
                return;
            // In MIDI a note-on with velocity 0 is a note-off, and takes the other branch.
            if (type == 0x90 && data2 > 0)
            {
                keyDown[(size_t) data1].store (true);
                if (p.mode != 0)
                    pushHeldNote (data1);
                noteOn (data1, (float) data2 * (1.0f / 127.0f), p);
                lastNote = data1;
            }
            else
            {
                keyDown[(size_t) data1].store (false);
                noteOff (data1, p);
            }
            break;
        }
        case 0xe0:
            if (size < 3)
                return;
            // Joins two 7-bit halves around the centre 8192: data bytes 0 and 64 give 0, the
            // lowest value gives -1 and the highest 8191 / 8192, just under 1.
            bendValue = (float) (((data2 << 7) | data1) - 8192) * (1.0f / 8192.0f);
            bend.store (bendValue, std::memory_order_relaxed);
            break;
        case 0xd0:
            if (size < 2)
                return;
            aftertouch = (float) data1 / 127.0f;
            break;
        case 0xa0:
            if (size < 3)
                return;
            // Key pressure shares one value with channel pressure: the key number is ignored and
            // the latest message wins.
            aftertouch = (float) data2 / 127.0f;
            break;
        case 0xb0:
            if (size < 3)
                return;
            if (data1 == 1)
            {
                wheelValue = (float) data2 / 127.0f;
                modWheel.store (wheelValue, std::memory_order_relaxed);
            }
            else if (data1 == 11)
            {
                expression = (float) data2 / 127.0f;
            }
            else if (data1 == 120 || data1 == 123)
            {
                releaseAll();
            }
            break;
        default:
            break;
    }
}

// Shapes each envelope once per block and copies the result to all voices. The rate goes in before
// setParameters; voice 0 can supply it because prepare gives every voice the same one.
void Engine::setEnvelopeParameters (const EngineParams& p) noexcept
{
    std::array<Envelope, Voice::kEnvelopes> shaped {};
    for (size_t k = 0; k < shaped.size(); ++k)
    {
        const auto& e = p.env[k];
        shaped[k].sampleRate = voices[0].env[k].sampleRate;
        shaped[k].setParameters (e.attack, e.decay, e.sustain, e.release, e.curve);
    }
    for (auto& v : voices)
        for (size_t k = 0; k < shaped.size(); ++k)
            v.env[k].copyParameters (shaped[k]);
}

void Engine::cacheDestinationBases (const EngineParams& p) noexcept
{
    for (size_t d = 1; d < basePlain.size(); ++d)
        basePlain[d] = p.destRange[d].convertFrom0to1 (dsp::clampSetting (p.destBase[d], 0.0f, 1.0f));
}

void Engine::runModulators (const EngineParams& p, const FunctionCurveTable* curves, SourceValues& src,
                            double startBeats, double beatsPerSample, bool playing, int n) noexcept
{
    // The first three modulator states belong to the LFOs; the random modulators below use the
    // next three through i + 3.
    for (int m = 0; m < kModulators; ++m)
    {
        const auto i = (size_t) m;
        const auto lfo = runLfo (modulators[i], p.lfoShape[i], p.lfoRate[i], p.lfoSync[i], playing, startBeats,
                                 beatsPerSample, sampleRate, n);
        lfoValues[i].store (lfo, std::memory_order_relaxed);
        src[SourceValues::lfo1 + m] = lfo;
    }

    for (int k = 0; k < kModulators; ++k)
    {
        const auto i = (size_t) k;
        funcPhaseState[i] = advanceFunctionPhase (funcPhaseState[i], p.funcSync[i], playing, startBeats,
                                                  beatsPerSample, n);
        // Without a curve table the value is 0, but the phase still advances, so a table published
        // later is read at the running position.
        const auto value = curves != nullptr
                               ? readFunctionCurve (curves->values.data() + k * FunctionCurveTable::kPoints,
                                                    funcPhaseState[i])
                               : 0.0f;
        funcValues[i].store (value, std::memory_order_relaxed);
        funcPhases[i].store ((float) funcPhaseState[i], std::memory_order_relaxed);
        src[SourceValues::func1 + k] = value;
    }

    for (int k = 0; k < kModulators; ++k)
    {
        const auto i = (size_t) k;
        const auto value = runRandomModulator (modulators[i + 3], smoothRandom[i], p.rndSync[i], p.rndSmooth[i],
                                               beatsPerSample, sampleRate, n);
        randomValues[i].store (value, std::memory_order_relaxed);
        src[SourceValues::random1 + k] = value;
    }

    src[SourceValues::pressure] = aftertouch;
    src[SourceValues::wheel] = wheelValue;
    src[SourceValues::expression] = expression;
    for (int k = 0; k < 4; ++k)
        src[SourceValues::macro1 + k] = p.macro[(size_t) k];
}

// Published values are stored with relaxed order: each is an independent reading for the editor, and the
// audio thread is their only writer.
void Engine::renderBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, const EngineParams& p,
                          double bpm, double ppq, bool playing)
{
    // The exchange clears the flag as it reads it, so several requests before a block cause one
    // reset.
    if (resetRequested.exchange (false))
        performReset();

    buffer.clear();
    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 1)
        return;

    // Done before events are dispatched, so notes starting in this block already have its envelope
    // settings.
    setEnvelopeParameters (p);
    cacheDestinationBases (p);
    filterPan = { panGains (p.f1_pan), panGains (p.f2_pan) };

    // A source replaced meanwhile stays alive until the epoch shows this render has ended.
    struct RenderMark
    {
        // The count goes from even to odd here and back to even when the scope ends, for example
        // 4, 5, 6. The mark must exist before the shared sources are read below, or a source could
        // be taken for unused while this render holds it.
        std::atomic<uint64_t>& epoch;
        explicit RenderMark (std::atomic<uint64_t>& e) : epoch (e) { epoch.fetch_add (1); }
        ~RenderMark() { epoch.fetch_add (1); }
    } mark (renderEpoch);

    // The sources are fetched once, so the whole block uses the same ones even if new ones are
    // published meanwhile.
    const FunctionCurveTable* curves = curveTable.get();
    blockWavetable = wavetable.get();
    blockGrainSource = grainSource.get();

    // At 120 bpm and 48000 Hz this is 2 / 48000, or one quarter note in 24000 samples.
    const double beatsPerSample = bpm / 60.0 / sampleRate;
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    auto event = midi.cbegin();
    const auto lastEvent = midi.cend();

    for (int s = 0; s < numSamples;)
    {
        const int e = std::min (s + kSubBlock, numSamples);
        const int n = e - s;
        // An event takes effect at the start of its sub-block: one at sample 40 is applied at
        // sample 32. Dispatching comes before the bend factor and the modulators, so both see its
        // new values.
        while (event != lastEvent && (*event).samplePosition < e)
        {
            dispatch (*event, p);
            ++event;
        }

        // With a range of 2 semitones, a bend of 0.5 gives 2^(1/12), about 1.0595.
        blockBendFactor = std::exp2 ((double) p.pb_range * (double) bendValue / 12.0);
        SourceValues sources;
        runModulators (p, curves, sources, ppq + (double) s * beatsPerSample, beatsPerSample, playing, n);

        const int rendered = renderVoices (left + s, right != nullptr ? right + s : nullptr, n, p, sources);
        activeVoices.store (rendered, std::memory_order_relaxed);

        if (rendered == 0)
        {
            // Shown in the editor even when nothing sounds; a combiner input naming a combiner reads 0 here.
            for (int k = 0; k < kModulators; ++k)
            {
                const auto i = (size_t) k;
                const auto a = sources[juce::jlimit (0, SourceValues::count - 1, p.combA[i])];
                const auto b = sources[juce::jlimit (0, SourceValues::count - 1, p.combB[i])];
                combValues[i].store (combineMod (a, b, p.combOp[i]), std::memory_order_relaxed);
            }
        }
        s = e;
    }

    // Runs on silent blocks too, so the DC blocker's tail can decay to its end. Channels beyond
    // the second stay cleared.
    for (int ch = 0; ch < std::min (2, buffer.getNumChannels()); ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int j = 0; j < numSamples; ++j)
            x[j] = softClip (x[j]);
        blockDc (x, numSamples, ch);
    }

    // The published envelope levels are those of voice 0 alone.
    for (size_t k = 0; k < 3; ++k)
        envLevels[k].store (voices[0].env[k].level, std::memory_order_relaxed);

    // Once the mark's destructor has run, a replaced source may be freed, so no pointer to it is
    // kept past the block.
    blockWavetable = nullptr;
    blockGrainSource = nullptr;
}

} // namespace vx
