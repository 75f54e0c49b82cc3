#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "engine/SeqPattern.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vx
{

// Arpeggiator / step sequencer clock
// ----------------------------------
// The sequencer sits between the block's MIDI and the voice engine. When on, it swallows the played notes into a
// held list (and a latched list), and replaces the block's MIDI with notes of its own on a grid of steps of g
// beats: an arpeggio of the held keys (mode 0), the 16-step pattern of scale degrees transposed by the first held
// key (mode 1), or that pattern evolving by random mutation at every pass through step 0 (mode 2).
//
// Time. The grid lives in beats. While the host plays, the block starts at the host's position, so step 0 lands
// on every multiple of S * g beats of the song. While it does not, a free clock in beats runs instead; the key
// press that finds no other key held restarts it so that step 0 falls on that key's sample. Each block covers
// the half-open beat range [p, e) with e = p + N / samplesPerBeat, and plays the integer steps t with
// t >= p / g and t < e / g, both compared with the same tolerance (kGridTolerance, in steps). A stopped host
// hands e of one block over as p of the next bit for bit, so the ranges partition the grid exactly: a step on a
// block boundary plays once, in the later block. A playing host's positions may differ from our e by rounding;
// the tolerance, far larger than that rounding and far smaller than a step, absorbs it.
//
// Events. A step schedules a note-on and a note-off as absolute sample times on the sequencer's own sample
// counter; the schedule carries over between blocks, so late steps (swing, humanise jitter) and long notes are
// emitted in the block they fall in. Every block the schedule is sorted stably by time, note-offs before note-ons
// at equal times, and the prefix that falls in the block is emitted. A per-key count of sounding generated notes
// folds overlapping notes of one key into one note-off, sent when the last of them ends.
//
// Invariants a change must keep:
// - After prepare nothing allocates unless more than the reserved number of events are pending at once: the
//   schedule, its merge buffer, the note lists, the arpeggio scratch and the output MIDI buffer are reserved
//   there, sorting is in place (insertion) or into the reserved buffer (merge). The output is copied into the
//   caller's buffer, never swapped with it, so the reserve stays here whatever buffer the caller passes.
// - Every note-on sent is matched by exactly one note-off per key count: allNotesOff is the only place that drops
//   scheduled note-offs, and it sends the note-offs itself.
// - While the host is stopped no step is scheduled before the key press that restarted the free clock.
// - All randomness comes from one juce::Random with a fixed seed (setRandomSeed for tests), drawn in a fixed order.

struct SequencerSettings
{
    bool on = false;            // "seq_on"
    bool latch = false;         // "seq_latch"
    int mode = 1;               // "seq_mode": 0 arpeggio, 1 step sequence, 2 generative
    int rate = 3;               // "seq_rate": index into the step lengths (clamped 0..5)
    int steps = 16;             // "seq_steps": active steps, clamped 1..16
    int root = 0;               // "seq_root": semitones 0..11
    int scale = 1;              // "seq_scale": scale index
    int arpMode = 0;            // "arp_mode": 0..4
    int arpOctaves = 1;         // "arp_oct": 1..4
    float swing = 0.0f;         // "seq_swing": 0..1, odd steps late by up to half a step
    float gate = 0.5f;          // "seq_dur": 0..1
    float human = 0.0f;         // "seq_human": 0..1, velocity spread and up to 18 ms of delay
    float accent = 0.0f;        // "seq_accent": 0..1
    float evolve = 0.0f;        // "seq_evolve": 0..1, chance of mutating the pattern at each pass through step 0
};

// One scheduled note event; time is an absolute sample index on the sequencer's sample counter.
struct SeqEvent
{
    int64_t time = 0;
    int note = 0;
    float velocity = 0.0f;      // 0..1; 0 for a note-off
    bool on = false;
};

// Step length in beats (quarter notes) for a rate index, clamped to 0..5: 1/4, 1/8, 1/8T, 1/16, 1/16T, 1/32.
double stepLengthInBeats (int rate) noexcept;

class Sequencer
{
public:
    static constexpr int reservedEvents = 512;
    // Bytes of MIDI the output buffer holds without growing; the caller's block buffer needs as many.
    static constexpr size_t reservedMidiBytes = (size_t) reservedEvents * 16;
    static constexpr int64_t defaultSeed = 0x5e9c0de;

    Sequencer();

    // Message thread, audio idle. Stores the sample rate; empties the schedule; zeroes the sounding counts and the
    // sample counter; reserves every buffer the audio thread uses. Note lists, clocks, step and flags stay as they are.
    void prepare (double newSampleRate);
    double getSampleRate() const noexcept { return sampleRate; }

    // Audio thread, once per block. midi is replaced in place: when on, by the generated notes plus every incoming
    // event that is not a note or controller 120/123; when off, it passes untouched (after note-offs for the
    // generated notes in the block that turned it off). pattern is the audio-thread copy; the generative mode may
    // mutate it and then sets patternChanged to true (it is never reset to false here). bpm below 20 counts as 20;
    // ppqPosition is the host's position in quarter notes at the block start (used only while hostPlaying).
    // The result is copied into midi, never swapped with it: both buffers keep the storage they had, so a midi
    // buffer reserved for reservedMidiBytes never grows here.
    void process (juce::MidiBuffer& midi, int numSamples, const SequencerSettings& settings, SeqPattern& pattern,
                  double bpm, double ppqPosition, bool hostPlaying, bool& patternChanged);

    // Message thread: at the start of the next block the sequencer ends its generated notes and starts again as
    // after construction: no held or latched keys, the clock restarted by the next key, the arpeggio from its
    // first note and the random generator at its seed (a preset load asks for this with the engine's reset).
    void requestReset() noexcept { resetRequested.store (true); }

    // Empties the schedule and sends a note-off at samplePosition for every key with generated notes sounding.
    void allNotesOff (juce::MidiBuffer& out, int samplePosition);

    // The next arpeggio note of the note list (order pressed) under the settings' order and octaves; 60 when empty.
    int nextArpNote (const std::vector<int>& notes, const SequencerSettings& settings);

    // Step (0..15) whose start fell in the last processed block, -1 when idle. Any thread.
    int getPlayingStep() const noexcept { return playingStep.load (std::memory_order_relaxed); }

    // Deterministic by default; tests and callers that want a particular sequence reseed here.
    void setRandomSeed (int64_t seed) noexcept { random.setSeed (seed); }

    const std::vector<int>& getHeldNotes() const noexcept { return heldNotes; }
    const std::vector<int>& getLatchedNotes() const noexcept { return latchedNotes; }

private:
    void processOn (juce::MidiBuffer& midi, int numSamples, const SequencerSettings& settings, SeqPattern& pattern,
                    double bpm, double ppqPosition, bool hostPlaying, bool& patternChanged);
    void readInput (const juce::MidiBuffer& midi, bool hostPlaying);
    void scheduleStep (int64_t t, double g, double p, double spb, const SequencerSettings& settings,
                       const SeqStep& step, const std::vector<int>& source);
    int patternNote (const std::vector<int>& source, const SequencerSettings& settings, const SeqStep& step) const;
    void sortSchedule() noexcept;
    void emit (int numSamples);
    void clearNoteLists() noexcept;
    void copyOutputTo (juce::MidiBuffer& midi) const;

    std::atomic<int> playingStep { -1 };
    double sampleRate = 48000.0;
    double freeClock = 0.0;             // beats, while the host is not playing
    double lastPosition = -1.0;         // beats at the end of the previous block, -1 = none
    int64_t sampleCounter = 0;          // samples processed since prepare
    int startOffset = 0;                // sample (within its block) of the key press that restarted the free clock
    bool startPending = false;
    bool active = false;                // on in the previous block
    bool hostWasPlaying = false;

    std::vector<SeqEvent> events;       // the schedule, sorted before emission
    std::vector<SeqEvent> mergeBuffer;  // scratch of the merge sort, same capacity as events
    std::array<int, 128> soundingCounts {};
    std::vector<int> heldNotes;         // order pressed, no duplicates
    std::vector<int> latchedNotes;      // order pressed, no duplicates
    std::vector<int> arpScratch;        // expanded arpeggio, at most 128 keys * 4 octaves * 2 - 2
    int arpCounter = 0;

    juce::MidiBuffer output;            // built each block, then copied into the block's buffer
    juce::Random random { defaultSeed };
    std::atomic<bool> resetRequested { false };

    JUCE_DECLARE_NON_COPYABLE (Sequencer)
};

} // namespace vx
