/*
 * Checks the step sequencer from the outside: keys and settings go in, and the MIDI it writes is
 * compared with times and notes worked out separately. A rig queues input events, hands them to
 * process() with a host position, and records the result with absolute sample times. In the timing
 * tests the expected times come from step length, tempo and swing, so a lost, doubled or shifted
 * step shows as a wrong count or time. The randomised tests fix the seed, and the realtime test
 * calls process() directly so that the rig's own recording is not counted.
 */
#include "engine/SeqTables.h"
#include "engine/Sequencer.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// One recorded note event. Note-offs are stored with velocity 0, whatever release velocity the
// message carried.
struct NoteEvent
{
    int64_t time;   // absolute sample
    int note;
    int velocity;   // MIDI 0..127
    bool on;
};

// Drives one sequencer block by block like the processor does, recording its MIDI output with absolute times.
// The host position of a playing host is computed from the sample clock, the way a host counts, independently of
// the sequencer's own arithmetic.
struct Rig
{
    static constexpr double kRate = 48000.0;

    vx::Sequencer seq;
    vx::SequencerSettings settings;
    vx::SeqPattern pattern;
    double bpm = 120.0;
    // ppqStart and playStart belong together: they say which beat the host was at when the sample
    // clock stood at playStart. Change them only as a pair, through startHost().
    double ppqStart = 0.0;
    int64_t playStart = 0;
    bool playing = false;
    // Passed to each process() call and not reset by the rig, so a test that needs a fresh answer
    // must clear it itself.
    bool patternChanged = false;
    // Absolute sample at which the next block begins. Only block() moves it.
    int64_t clock = 0;

    // Events waiting for the next block. Their positions count from that block's start, so a
    // position must be smaller than the size of the next block.
    juce::MidiBuffer input;
    juce::MidiBuffer midi;
    std::vector<NoteEvent> out;
    std::vector<juce::MidiMessage> other;   // passed-through events, time stamped with their absolute sample

    explicit Rig (int64_t seed = 1)
    {
        settings.on = true;
        seq.prepare (kRate);
        seq.setRandomSeed (seed);
        // Storage is reserved once here, and clear() on a MidiBuffer keeps it. The allocation test
        // relies on this, because process() writes its output into the same buffer.
        midi.ensureSize (16384);
        input.ensureSize (16384);
    }

    // At 120 bpm this is 48000 * 60 / 120 = 24000 samples, so a 1/16 step is 6000. The literal
    // sample counts in the tests build on these numbers.
    double samplesPerBeat() const { return kRate * 60.0 / bpm; }

    void press (int note, int position = 0)
    {
        input.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), position);
    }
    void release (int note, int position = 0) { input.addEvent (juce::MidiMessage::noteOff (1, note), position); }

    // Ties the given beat to the current clock, so the next block starts exactly there. Calling it
    // again while playing makes the song position jump, which is how the loop test goes back to
    // beat 0.
    void startHost (double ppq) { playing = true; ppqStart = ppq; playStart = clock; }

    void block (int n)
    {
        midi.clear();
        // A sample count of -1 means every event from position 0 onwards. The queue is emptied
        // straight afterwards, so each press or release is delivered once.
        midi.addEvents (input, 0, -1, 0);
        input.clear();

        // Example: after startHost (3.3) at 120 bpm, 12000 samples later the block is given 3.3 +
        // 12000 / 24000 = 3.8 beats. A stopped host reports 0.
        const double ppq = playing ? ppqStart + (double) (clock - playStart) / samplesPerBeat() : 0.0;
        seq.process (midi, n, settings, pattern, bpm, ppq, playing, patternChanged);

        // The buffer now holds the sequencer's output. Positions are relative to the block, so the
        // clock is added while it still marks the block's start. JUCE treats a note-on with
        // velocity 0 as a note-off, and it is recorded as one.
        for (const auto meta : midi)
        {
            const auto m = meta.getMessage();
            const int64_t t = clock + meta.samplePosition;
            if (m.isNoteOn())
                out.push_back ({ t, m.getNoteNumber(), m.getVelocity(), true });
            else if (m.isNoteOff())
                out.push_back ({ t, m.getNoteNumber(), 0, false });
            else
                other.push_back (m.withTimeStamp ((double) t));
        }
        // Advanced last, because both the host position and the event times above need the start
        // of this block.
        clock += n;
    }

    // Runs blocks cycling through the sizes for exactly `samples` samples (the last block is cut short).
    void run (int64_t samples, const std::vector<int>& sizes = { 512 })
    {
        // Example: 1000 samples with size 512 run as blocks of 512 and 488. The size list must not
        // be empty and its sizes must be positive, or the loop could not advance.
        const int64_t end = clock + samples;
        for (size_t i = 0; clock < end; ++i)
            block ((int) std::min<int64_t> (sizes[i % sizes.size()], end - clock));
    }

    // Builds a new vector on every call, so callers that index into it repeatedly keep a copy
    // first.
    std::vector<NoteEvent> ons() const
    {
        std::vector<NoteEvent> r;
        for (const auto& e : out)
            if (e.on)
                r.push_back (e);
        return r;
    }

    std::vector<int> onNotes() const
    {
        std::vector<int> r;
        for (const auto& e : ons())
            r.push_back (e.note);
        return r;
    }
};

// Puts the given steps at the front and switches the others off unless restOn is set. There must
// not be more given steps than the pattern holds, as the index is not checked.
vx::SeqPattern patternOf (std::initializer_list<vx::SeqStep> firstSteps, bool restOn = false)
{
    vx::SeqPattern p;
    for (auto& s : p.steps)
        s.on = restOn;
    size_t i = 0;
    // The whole step is copied, its on flag included, so a default SeqStep sounds although the
    // loop above switched its place off.
    for (const auto& s : firstSteps)
        p.steps[i++] = s;
    return p;
}
} // namespace

//======================================================================================================================
// Step timing on the MIDI output: every step exactly once, on its grid sample, whatever the block sizes.
TEST (SequencerTiming, EveryRateAtTwoTemposOverLongRunsWithAnyBlockSize)
{
    // At 120 bpm, 6000 and 8000 are exactly one 1/16 and one 1/8T step, so steps fall on block
    // boundaries. 4000 + 2000 meets the 1/16 grid every second block, while 37 and the mixed plan
    // cut the grid at uneven places.
    const std::vector<std::vector<int>> blockPlans = {
        { 512 }, { 37 }, { 1, 511, 333, 64, 1023, 7 }, { 6000 }, { 8000 }, { 4000, 2000 }, { 2048, 4096 },
    };
    const double tempos[] = { 120.0, 97.0 };

    // 2 clocks, 2 tempos, 6 rates and 7 block plans give 168 runs, each with a new rig so that no
    // clock or key state carries over.
    for (const bool hostPlays : { false, true })
        for (const double bpm : tempos)
            for (int rate = 0; rate < 6; ++rate)
                for (const auto& plan : blockPlans)
                {
                    SCOPED_TRACE (testing::Message() << "host " << hostPlays << " bpm " << bpm << " rate " << rate
                                                     << " first block " << plan.front());
                    Rig rig;
                    rig.bpm = bpm;
                    rig.settings.rate = rate;
                    if (hostPlays)
                        rig.startHost (0.0);
                    // The key arrives at sample 0 and the host, if playing, starts at beat 0, so
                    // the free clock and the host grid share the same expected times.
                    rig.press (60);

                    const int64_t length = (int64_t) (Rig::kRate * 40.0);
                    rig.run (length, plan);

                    const double g = vx::stepLengthInBeats (rate);
                    const double stepSamples = g * rig.samplesPerBeat();
                    const auto ons = rig.ons();
                    // Counts the steps whose start lies before the end of the run. At 120 bpm and
                    // 1/16 that is 1920000 / 6000 = 320; step 320 would start on the first sample
                    // after the run. The small subtraction keeps a rounding error just above 320
                    // from being raised to 321.
                    const auto expectedCount = (size_t) std::ceil ((double) rig.clock / stepSamples - 1e-9);

                    // The count is checked first, since one missing or extra step would shift
                    // every later index in the comparison below.
                    ASSERT_EQ (ons.size(), expectedCount);
                    for (size_t k = 0; k < ons.size(); ++k)
                    {
                        // One sample of slack: the grid time is rounded per block from the block's position.
                        const double ideal = (double) k * stepSamples;
                        // At 97 bpm a 1/16 step is about 7422.68 samples, so a whole-sample event
                        // cannot match the ideal time exactly.
                        ASSERT_NEAR ((double) ons[k].time, ideal, 1.0) << "step " << k;
                    }
                }
}

TEST (SequencerTiming, ExactBoundaryStepsPlayOnceInTheLaterBlock)
{
    // At 120 bpm and 48 kHz a 1/16 step is 6000 samples and a 1/8T step 8000: with blocks of exactly one step every
    // step lies on a block boundary.
    struct Case { int rate; int blockSize; };
    for (const auto& c : { Case { 3, 6000 }, Case { 2, 8000 }, Case { 5, 3000 }, Case { 4, 4000 } })
    {
        Rig rig;
        rig.settings.rate = c.rate;
        rig.press (60);
        for (int b = 0; b < 3000; ++b)
        {
            const size_t before = rig.ons().size();
            rig.block (c.blockSize);
            const auto ons = rig.ons();
            // A step played early at the end of one block would give that block two notes, and a
            // step skipped at its start would give none. Both break the count of one per block.
            ASSERT_EQ (ons.size(), before + 1) << "rate " << c.rate << " block " << b;
            // Step lengths are whole samples here, so the time must match exactly, even after 3000
            // blocks.
            EXPECT_EQ (ons.back().time, (int64_t) b * c.blockSize);
        }
    }
}

TEST (SequencerTiming, FreeClockStartsOnTheKeyPressAndNeverBefore)
{
    struct Case { int rate; int blockSize; int pressAt; };
    const Case cases[] = {
        { 3, 512, 100 },      // the first step at sample 100 of that block
        { 5, 8192, 7000 },    // steps of 3000 samples: nothing may land at 1000 or 4000
        { 0, 4096, 4095 },
        { 2, 333, 0 },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.settings.rate = c.rate;
        // A block without keys moves the clock on first, so a grid counted from the start of the
        // run instead of from the key press would be noticed.
        rig.block (c.blockSize);
        // For the first case this is 512 + 100 = 612.
        const int64_t pressTime = rig.clock + c.pressAt;
        rig.press (60, c.pressAt);
        rig.run (96000, { c.blockSize });

        const auto ons = rig.ons();
        ASSERT_FALSE (ons.empty());
        EXPECT_EQ (ons.front().time, pressTime) << "rate " << c.rate;
        const double stepSamples = vx::stepLengthInBeats (c.rate) * rig.samplesPerBeat();
        for (size_t k = 0; k < ons.size(); ++k)
            EXPECT_NEAR ((double) ons[k].time, (double) pressTime + (double) k * stepSamples, 1.0);
    }
}

TEST (SequencerTiming, HostGridFollowsTheSongPosition)
{
    // Playing from beat 3.3 at 1/4: steps at beats 4, 5, ... and step index = beat mod 16.
    Rig rig;
    rig.settings.rate = 0;
    rig.startHost (3.3);
    rig.press (60);
    // The first step comes 0.7 beat in, at sample 16800. The run covers 8 beats and ends at beat
    // 11.3, so the playing step is 11.
    rig.run (24000 * 8);

    const auto ons = rig.ons();
    ASSERT_GE (ons.size(), 7u);
    for (size_t k = 0; k < ons.size(); ++k)
        EXPECT_NEAR ((double) ons[k].time, (4.0 + (double) k - 3.3) * 24000.0, 1.0);
    EXPECT_EQ (rig.seq.getPlayingStep(), (int) std::floor (3.3 + (double) rig.clock / 24000.0) % 16);
}

TEST (SequencerTiming, SwingDelaysOddGridSteps)
{
    struct Case { int rate; float swing; };
    for (const auto& c : { Case { 3, 1.0f }, Case { 3, 0.5f }, Case { 1, 0.35f }, Case { 2, 1.0f } })
    {
        Rig rig;
        rig.settings.rate = c.rate;
        rig.settings.swing = c.swing;
        rig.press (60);
        // The delays tested are longer than 512 samples, so a swung step has to be played in a
        // later block than the one holding its grid time.
        rig.run (192000, { 37, 512 });

        const double stepSamples = vx::stepLengthInBeats (c.rate) * rig.samplesPerBeat();
        const auto ons = rig.ons();
        ASSERT_GE (ons.size(), 16u);
        for (size_t k = 0; k < ons.size(); ++k)
        {
            // Full swing delays by half a step. At 1/16 step 1 moves from 6000 to 9000, while step
            // 2 stays at 12000, so the delay does not add up along the grid.
            const double late = (k % 2 == 1) ? c.swing * 0.5 * stepSamples : 0.0;
            EXPECT_NEAR ((double) ons[k].time, (double) k * stepSamples + late, 1.0) << "step " << k;
        }
    }
}

TEST (SequencerTiming, GateLengths)
{
    struct Case { int rate; float gate; float stepGate; bool slide; float swing; int64_t samples; };
    // Without slide the length is (1.6 * gate + 0.2) * step gate * step length. Gate 1 and step
    // gate 1 at 1/16 give 1.8 * 6000 = 10800 samples. With slide the gates play no part: 1.1 *
    // 6000 = 6600, and full swing adds 3000, so the note still reaches 600 samples past the
    // delayed next step.
    const Case cases[] = {
        { 3, 0.5f, 0.5f, false, 0.0f, 3000 },          // (0.8 + 0.2) * 0.5 * 1/4 beat = 0.125 beat
        { 3, 1.0f, 1.0f, false, 0.0f, 10800 },         // 1.8 * 1/4 beat
        { 3, 0.5f, 0.0f, false, 0.0f, 300 },           // step gate floored at 0.05
        { 5, 0.0f, 0.05f, false, 0.0f, 32 },           // 30 samples raised to the 32-sample minimum
        { 3, 0.0f, 0.5f, true, 0.0f, 6600 },           // slide holds 1.1 steps
        { 3, 0.0f, 0.5f, true, 1.0f, 9600 },           // ... plus the swing delay
        { 3, 1.0f, 1.0e30f, false, 0.0f, 2880000 },    // a restored huge gate is bounded to 60 s
        { 0, 1.0f, 1.0e6f, false, 0.0f, 2880000 },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.settings.rate = c.rate;
        rig.settings.gate = c.gate;
        rig.settings.swing = c.swing;
        vx::SeqStep step;
        step.gate = c.stepGate;
        step.slide = c.slide;
        rig.pattern = patternOf ({ step });
        rig.press (60);
        rig.block (4096);
        rig.release (60);   // no further steps, so the first note's end is the next event
        // Runs a second beyond the expected end, so a note that is held too long is measured with
        // its real length instead of being missing from the output.
        rig.run (c.samples + 48000, { 4096 });

        ASSERT_GE (rig.out.size(), 2u);
        EXPECT_TRUE (rig.out[0].on);
        EXPECT_FALSE (rig.out[1].on);
        EXPECT_EQ (rig.out[1].time - rig.out[0].time, c.samples) << "rate " << c.rate << " gate " << c.stepGate;
    }
}

TEST (SequencerTiming, OverlappingNotesOfOneKeyEndWithTheLast)
{
    vx::SeqStep slide;
    slide.slide = true;
    Rig rig;
    // Both steps play the same note number. Passing on the first note's end at 6600 would cut off
    // the second note, which has been sounding since 6000.
    rig.pattern = patternOf ({ slide, slide });
    rig.press (60);
    rig.run (48000, { 512 });

    // on 0, on 6000, the first note's end (6600) is swallowed, the second ends at 12600.
    ASSERT_GE (rig.out.size(), 3u);
    EXPECT_TRUE (rig.out[0].on && rig.out[1].on);
    EXPECT_EQ (rig.out[1].time, 6000);
    EXPECT_FALSE (rig.out[2].on);
    EXPECT_EQ (rig.out[2].time, 12600);
}

//======================================================================================================================
TEST (SequencerArpeggio, OrdersAndOctaves)
{
    struct Case { int mode; int octaves; std::vector<int> notes; };
    // Mode 0 goes up, 1 goes down, 2 goes up and back without repeating the end notes, and 4 keeps
    // the order in which the keys were pressed. Further octaves repeat the set 12 semitones higher
    // each time.
    const Case cases[] = {
        { 0, 1, { 60, 64, 67, 60, 64, 67 } },
        { 1, 1, { 67, 64, 60, 67, 64 } },
        { 2, 1, { 60, 64, 67, 64, 60, 64, 67, 64 } },
        { 4, 1, { 64, 60, 67, 64, 60 } },
        { 0, 2, { 60, 64, 67, 72, 76, 79, 60 } },
        { 1, 2, { 79, 76, 72, 67, 64, 60, 79 } },
        { 2, 2, { 60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64 } },
        { 4, 3, { 64, 60, 67, 76, 72, 79, 88, 84, 91, 64 } },
        { 0, 9, { 60, 64, 67, 72, 76, 79, 84, 88, 91, 96, 100, 103, 60 } },   // octaves clamp to 4
        { 2, 0, { 60, 64, 67, 64, 60 } },                                     // ... and to 1
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.settings.mode = 0;
        rig.settings.arpMode = c.mode;
        rig.settings.arpOctaves = c.octaves;
        // Pressed out of pitch order on purpose: otherwise press order and upward order would give
        // the same notes. Events at one position stay in the order they were added.
        rig.press (64, 0);
        rig.press (60, 0);
        rig.press (67, 0);
        // Step n starts at n * 6000, so stopping one sample before the end gives exactly as many
        // notes as expected. Six notes run for 35999 samples, with the last one at 30000.
        rig.run ((int64_t) (6000 * c.notes.size()) - 1, { 512 });
        EXPECT_EQ (rig.onNotes(), c.notes) << "mode " << c.mode << " octaves " << c.octaves;
    }
}

TEST (SequencerArpeggio, UpDownWithTwoKeysHasNoWayBack)
{
    Rig rig;
    rig.settings.mode = 0;
    rig.settings.arpMode = 2;
    rig.press (64);
    rig.press (60);
    rig.run (6000 * 4 - 1);
    // The way back leaves out both end notes. With two keys nothing remains between them, so the
    // cycle is just 60, 64.
    EXPECT_EQ (rig.onNotes(), (std::vector<int> { 60, 64, 60, 64 }));
}

TEST (SequencerArpeggio, RandomOrderDrawsFromTheExpandedSetDeterministically)
{
    auto play = [] (int64_t seed) {
        Rig rig (seed);
        rig.settings.mode = 0;
        rig.settings.arpMode = 3;
        rig.settings.arpOctaves = 2;
        rig.press (64);
        rig.press (60);
        rig.press (67);
        rig.run (6000 * 64 - 1);
        return rig.onNotes();
    };

    // Same seed, same notes; another seed, other notes. This is what allows the randomised tests
    // to compare exact output.
    const auto a = play (7);
    ASSERT_EQ (a.size(), 64u);
    EXPECT_EQ (a, play (7));
    EXPECT_NE (a, play (8));
    // Three keys over two octaves make six notes. This loop requires each of them to turn up in
    // the 64 draws, and the next one that nothing else does.
    for (const int n : { 60, 64, 67, 72, 76, 79 })
        EXPECT_NE (std::find (a.begin(), a.end(), n), a.end()) << n;
    for (const int n : a)
        EXPECT_TRUE (n == 60 || n == 64 || n == 67 || n == 72 || n == 76 || n == 79) << n;
}

TEST (SequencerArpeggio, NextArpNoteOfAnEmptyListIs60)
{
    vx::Sequencer seq;
    EXPECT_EQ (seq.nextArpNote ({}, vx::SequencerSettings {}), 60);
}

//======================================================================================================================
// Modes 1 and 2: the first held key snapped down onto the scale is degree 0; step degrees count along the scale.
TEST (SequencerScales, EveryScaleRootAndKeyIncludingKeysBelowTheRoot)
{
    vx::SeqPattern pattern;
    for (int i = 0; i < 15; ++i)
        pattern.steps[(size_t) i].degree = i;

    // Roots 0, 3, 6 and 9 are tested with each key from 0 to 25, the others with every fifth key,
    // which keeps the number of runs down. Such low keys often lie below the root and so need
    // negative degrees.
    for (int scale = 0; scale < vx::numScales; ++scale)
        for (int root = 0; root < 12; ++root)
            for (int key = 0; key < 26; key += (root % 3 == 0 ? 1 : 5))
            {
                Rig rig;
                rig.settings.scale = scale;
                rig.settings.root = root;
                // Only the first 15 steps have a degree set, so the cycle stops short of the
                // sixteenth.
                rig.settings.steps = 15;
                rig.settings.rate = 5;
                rig.pattern = pattern;
                rig.press (key);
                rig.run (3000 * 15 - 1, { 4096 });

                // Snapped degree: the highest degree whose note is at or below the key (degrees may be negative).
                int base = -40;
                while (vx::degreeToNote (base + 1, root, scale) <= key)
                    ++base;

                // Notes that would leave 0..127 (low keys under a higher root) are dropped.
                std::vector<int> expected;
                // Example: key 0 with root 11 in the major scale snaps down to note -1, so degree
                // 0 leaves no note at all and the list starts with a higher degree.
                for (int d = 0; d < 15; ++d)
                    if (const int note = vx::degreeToNote (base + d, root, scale); note >= 0 && note <= 127)
                        expected.push_back (note);

                ASSERT_EQ (rig.onNotes(), expected) << "scale " << scale << " root " << root << " key " << key;
            }
}

TEST (SequencerScales, WorkedExamples)
{
    // A note of -1 means that the step must stay silent.
    struct Case { const char* scale; int root; int key; int degree; int octave; int note; };
    const Case cases[] = {
        { "MENOR", 0, 60, 2, 0, 63 },
        { "MAYOR", 0, 61, 0, 0, 60 },     // off-scale key snaps down
        { "MAYOR", 0, 61, 1, 1, 74 },
        { "MAYOR", 7, 6, 0, 0, 6 },       // below the root: F# is degree -1 of G major
        { "MAYOR", 7, 6, 2, 0, 9 },
        { "MAYOR", 7, 5, 0, 0, 4 },       // F is not in G major: it snaps down to E, degree -2
        { "PENTATÓNICA MENOR", 9, 2, 1, 0, 4 },
        { "BLUES", 11, 3, 0, -1, -1 },    // leaves 0..127: dropped
        { "CROMÁTICA", 0, 120, 14, 0, -1 },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        // indexOf returns -1 for an unknown name, so the names above must match the table exactly,
        // accents included. That is why they are read as UTF-8.
        rig.settings.scale = vx::scaleNames().indexOf (juce::String::fromUTF8 (c.scale));
        rig.settings.root = c.root;
        vx::SeqStep step;
        step.degree = c.degree;
        step.octave = c.octave;
        rig.pattern = patternOf ({ step });
        rig.press (c.key);
        // Shorter than one step, so only the first step can play.
        rig.run (1000);
        const auto notes = rig.onNotes();
        if (c.note < 0)
            EXPECT_TRUE (notes.empty()) << c.scale << " key " << c.key;
        else
            EXPECT_EQ (notes, std::vector<int> { c.note }) << c.scale << " key " << c.key;
    }
}

//======================================================================================================================
TEST (SequencerKeys, LatchKeepsPlayingAndTheNextPressReplacesTheSet)
{
    Rig rig;
    rig.settings.mode = 0;
    rig.settings.latch = true;
    rig.press (60);
    rig.press (64);
    rig.run (6000 * 2 - 1);
    rig.release (60);
    rig.release (64);
    // The first run ended at sample 11999 after two steps. These 24000 samples add the steps at
    // 12000, 18000, 24000 and 30000, all played with no key held.
    rig.run (6000 * 4);
    EXPECT_EQ (rig.onNotes(), (std::vector<int> { 60, 64, 60, 64, 60, 64 }));
    // Held keys and the latched set are kept apart: the first is empty after the releases while
    // the second still feeds the arpeggio.
    EXPECT_TRUE (rig.seq.getHeldNotes().empty());

    rig.out.clear();
    rig.press (67);
    rig.run (6000 * 3);
    for (const int n : rig.onNotes())
        EXPECT_EQ (n, 67);
    EXPECT_EQ (rig.seq.getLatchedNotes(), std::vector<int> { 67 });
}

TEST (SequencerKeys, WithoutLatchReleasingAllKeysStopsTheSteps)
{
    Rig rig;
    rig.press (60);
    rig.run (6000 * 2 - 1);
    EXPECT_EQ (rig.seq.getPlayingStep(), 1);
    // Arrives at sample 11999, one sample before step 2 is due, so that step must not play.
    rig.release (60);
    rig.run (6000 * 4);
    EXPECT_EQ (rig.ons().size(), 2u);
    EXPECT_EQ (rig.seq.getPlayingStep(), -1);
    ASSERT_FALSE (rig.out.empty());
    EXPECT_FALSE (rig.out.back().on);   // the last generated note still ended
}

TEST (SequencerKeys, AllNotesOffControllersSilenceAndClear)
{
    for (const int controller : { 120, 123 })
    {
        Rig rig;
        vx::SeqStep longStep;
        // Keeps the first note sounding past sample 1101, where the controller arrives, so only
        // the controller can end it there.
        longStep.gate = 8.0f;
        rig.pattern = patternOf ({ longStep });
        rig.press (60);
        rig.run (1024);
        rig.input.addEvent (juce::MidiMessage::controllerEvent (1, controller, 0), 77);
        const int64_t at = rig.clock + 77;
        rig.run (48000);

        // Exactly one note-on and one note-off: a step played after the clear would add a third
        // event.
        ASSERT_EQ (rig.out.size(), 2u);
        EXPECT_FALSE (rig.out[1].on);
        EXPECT_EQ (rig.out[1].time, at);
        EXPECT_TRUE (rig.seq.getHeldNotes().empty());
        EXPECT_TRUE (rig.other.empty());    // the controller itself is not passed on
    }
}

TEST (SequencerKeys, OtherEventsPassThroughAtTheirPositions)
{
    Rig rig;
    rig.input.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 5);
    rig.input.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 300);
    rig.press (60, 10);
    rig.block (512);
    ASSERT_EQ (rig.other.size(), 2u);
    EXPECT_TRUE (rig.other[0].isPitchWheel());
    EXPECT_EQ (rig.other[0].getTimeStamp(), 5.0);
    EXPECT_TRUE (rig.other[1].isController());
    EXPECT_EQ (rig.other[1].getTimeStamp(), 300.0);
    // If the key press were passed on as well, there would be two note-ons at sample 10.
    ASSERT_EQ (rig.ons().size(), 1u);   // the key press itself is swallowed
    EXPECT_EQ (rig.ons()[0].time, 10);
}

TEST (SequencerKeys, SwitchingOffReleasesGeneratedNotesAndThenPassesMidi)
{
    Rig rig;
    vx::SeqStep longStep;
    longStep.gate = 8.0f;
    rig.pattern = patternOf ({ longStep });
    rig.press (60);
    rig.run (1024);
    ASSERT_EQ (rig.out.size(), 1u);

    // Settings are read with each block, so the change takes effect at the start of the next one,
    // at sample 1024. The generated note has to end there, since its key is no longer followed.
    rig.settings.on = false;
    rig.press (72, 20);
    rig.block (512);
    ASSERT_EQ (rig.out.size(), 3u);
    EXPECT_FALSE (rig.out[1].on);
    EXPECT_EQ (rig.out[1].note, 60);
    EXPECT_EQ (rig.out[1].time, 1024);
    EXPECT_TRUE (rig.out[2].on);
    EXPECT_EQ (rig.out[2].note, 72);
    EXPECT_EQ (rig.seq.getPlayingStep(), -1);

    // With the sequencer off, the release goes straight through at its own position: 1024 + 512 +
    // 3 = 1539.
    rig.release (72, 3);
    rig.block (512);
    ASSERT_EQ (rig.out.size(), 4u);
    EXPECT_EQ (rig.out[3].time, 1536 + 3);
}

//======================================================================================================================
TEST (SequencerTransport, JumpsAndStopsReleaseSoundingNotes)
{
    vx::SeqStep longStep;
    longStep.gate = 3.0f;   // (0.8 + 0.2) * 3 * 1/4 beat = 0.75 beat: still sounding at the jump

    // Host loops from beat 16 back to beat 0.
    {
        Rig rig;
        for (auto& s : rig.pattern.steps)
            s = longStep;
        // Steps start at samples 0 and 6000 and last 18000 each, so both are still sounding when
        // the loop comes after 12000 samples, at beat 16.
        rig.startHost (15.5);
        rig.press (60);
        rig.run (12000, { 512 });
        const int64_t loopAt = rig.clock;
        // The next block reports beat 0 where beat 16 would have followed.
        rig.startHost (0.0);
        rig.block (512);

        bool releasedAtLoop = false;
        for (const auto& e : rig.out)
            releasedAtLoop |= (! e.on && e.time == loopAt);
        EXPECT_TRUE (releasedAtLoop);
    }
    // Transport stops.
    {
        Rig rig;
        rig.pattern = patternOf ({ longStep });
        rig.startHost (0.0);
        rig.press (60);
        // The first note would last until sample 18000, so an end at 2048 can only come from the
        // stop.
        rig.run (2048);
        rig.playing = false;
        const int64_t stopAt = rig.clock;
        rig.block (512);
        // The release comes first; the free clock then resumes where it stood (here beat 0, so a step follows).
        ASSERT_GE (rig.out.size(), 2u);
        EXPECT_FALSE (rig.out[1].on);
        EXPECT_EQ (rig.out[1].time, stopAt);
    }
}

//======================================================================================================================
TEST (SequencerSteps, ProbabilityZeroNeverPlaysAndOneAlwaysPlays)
{
    for (const float probability : { 0.0f, 1.0f, 0.999f })
    {
        Rig rig;
        for (auto& s : rig.pattern.steps)
            s.probability = probability;
        rig.press (60);
        rig.run (6000 * 64 - 1, { 37 });
        EXPECT_EQ (rig.ons().size(), probability == 0.0f ? 0u : 64u) << probability;
        // The step position moves on even when the draw silences every step.
        EXPECT_GE (rig.seq.getPlayingStep(), 0);
    }
}

TEST (SequencerSteps, HumaniseAndAccentFollowTheirDraws)
{
    // With probability 1 a step draws exactly the jitter j and then h, so a twin generator predicts every note.
    Rig rig (31);
    rig.settings.human = 1.0f;
    rig.settings.accent = 0.5f;
    // Spreads the velocities from 0.1 to 1.0, which takes the accent formula to both sides of its
    // 0.6 pivot.
    for (int i = 0; i < 16; ++i)
        rig.pattern.steps[(size_t) i].velocity = 0.1f + 0.06f * (float) i;
    rig.press (60);
    rig.run (6000 * 32 - 1);

    // Must use the rig's seed and draw in the same order. One extra or missing draw in the
    // sequencer would shift every prediction that follows.
    juce::Random twin (31);
    const auto ons = rig.ons();
    ASSERT_EQ (ons.size(), 32u);
    for (size_t k = 0; k < ons.size(); ++k)
    {
        const float j = twin.nextFloat();
        const float h = twin.nextFloat();
        // h moves the velocity by up to 0.15 either way.
        float v = rig.pattern.steps[k % 16].velocity + (h - 0.5f) * 0.3f;
        // Accent widens the distance from 0.6: without humanising, 0.8 becomes 0.8 + 0.2 * 0.5 *
        // 1.2 = 0.92 and 0.4 becomes 0.28. The lower limit of 0.05 gives MIDI velocity 6, so a
        // quiet note does not turn into a velocity of 0, which would read as a note-off.
        v = juce::jlimit (0.05f, 1.0f, v + (v - 0.6f) * 0.5f * 1.2f);
        EXPECT_EQ (ons[k].velocity, (int) std::nearbyint (v * 127.0f)) << k;
        // The jitter only delays, by less than 0.018 * 48000 = 864 samples, so notes 6000 samples
        // apart keep their order.
        EXPECT_EQ (ons[k].time, (int64_t) k * 6000 + (int64_t) (j * 0.018 * Rig::kRate)) << k;
    }
}

TEST (SequencerSteps, GenerativeModeEvolvesThePatternDeterministically)
{
    auto play = [] (int mode, float evolve, int64_t seed) {
        auto rig = std::make_unique<Rig> (seed);
        rig->settings.mode = mode;
        rig->settings.evolve = evolve;
        rig->settings.human = 0.5f;
        rig->pattern = vx::factoryPatterns()[2].pattern;
        rig->press (60);
        rig->run (48000 * 20, { 333 });
        return rig;
    };

    const auto a = play (2, 1.0f, 5);
    const auto b = play (2, 1.0f, 5);
    EXPECT_TRUE (a->patternChanged);
    EXPECT_NE (a->pattern, vx::factoryPatterns()[2].pattern);
    EXPECT_EQ (a->pattern, b->pattern);
    ASSERT_EQ (a->out.size(), b->out.size());
    for (size_t i = 0; i < a->out.size(); ++i)
    {
        EXPECT_EQ (a->out[i].time, b->out[i].time);
        EXPECT_EQ (a->out[i].note, b->out[i].note);
        EXPECT_EQ (a->out[i].velocity, b->out[i].velocity);
    }
    // However long the pattern evolves, its steps must stay within these ranges.
    for (const auto& s : a->pattern.steps)
    {
        EXPECT_GE (s.degree, 0);
        EXPECT_LE (s.degree, 14);
        EXPECT_GE (s.velocity, 0.2f);
        EXPECT_LE (s.velocity, 1.0f);
        EXPECT_GE (s.octave, -1);
        EXPECT_LE (s.octave, 1);
    }

    EXPECT_NE (play (2, 1.0f, 6)->pattern, a->pattern);
    // The pattern may change only when mode 2 and an evolve amount above 0 come together; each of
    // these two runs lacks one of them.
    for (const auto& still : { play (2, 0.0f, 5), play (1, 1.0f, 5) })
    {
        EXPECT_FALSE (still->patternChanged);
        EXPECT_EQ (still->pattern, vx::factoryPatterns()[2].pattern);
    }
}

TEST (SequencerSteps, EveryNoteOnIsMatchedByOneNoteOff)
{
    Rig rig (3);
    rig.settings.mode = 0;
    rig.settings.arpMode = 3;
    rig.settings.arpOctaves = 2;
    rig.settings.rate = 5;
    rig.settings.swing = 0.7f;
    rig.settings.human = 1.0f;
    rig.settings.gate = 1.0f;
    // Slides outlast their step, so when the random order repeats a note, it starts again while
    // still sounding.
    for (auto& s : rig.pattern.steps)
        s.slide = true;
    rig.press (60);
    rig.press (61);
    rig.run (48000 * 10, { 1, 511, 37 });
    // Switching off must end whatever still sounds, so the count below has to finish at zero.
    rig.settings.on = false;
    rig.block (64);

    int sounding[128] {};
    for (const auto& e : rig.out)
    {
        if (e.on)
            ++sounding[e.note];
        else
        {
            ASSERT_GT (sounding[e.note], 0) << "note-off without a note-on at " << e.time;
            // Set to zero instead of counting down, because overlapping notes of one key share a
            // single note-off, the one of the last note.
            sounding[e.note] = 0;
        }
    }
    for (const int n : sounding)
        EXPECT_EQ (n, 0);
}

TEST (SequencerSteps, ManyPendingNotesEndExactlyOnTime)
{
    // 48 distinct arpeggio notes with gates of 25 to 47 steps keep some 36 note-offs pending, scheduled out of time
    // order, so the schedule is sorted by merging; every note must still end exactly when its own length says.
    Rig rig;
    rig.settings.mode = 0;
    // 12 keys over 4 octaves give the 48 notes. The longest gate, 26, lasts 26 * 1.8 = 46.8 steps,
    // so each note ends before its turn comes round again after 48.
    rig.settings.arpOctaves = 4;
    rig.settings.gate = 1.0f;
    for (int i = 0; i < 16; ++i)
        rig.pattern.steps[(size_t) i].gate = 14.0f + 0.8f * (float) i;
    for (int n = 60; n < 72; ++n)
        rig.press (n);
    rig.run (6000 * 400, { 512, 37, 2048 });

    std::vector<int64_t> startOf (128, -1);
    std::vector<float> gateOf (128, 0.0f);
    int64_t stepNumber = 0, ended = 0;
    for (const auto& e : rig.out)
    {
        if (e.on)
        {
            ASSERT_EQ (startOf[(size_t) e.note], -1) << "note " << e.note << " restarted while sounding";
            startOf[(size_t) e.note] = e.time;
            // Each step sounds here, so counting note-ons gives the step number, and from it the
            // gate that set this note's length.
            gateOf[(size_t) e.note] = rig.pattern.steps[(size_t) (stepNumber++ % 16)].gate;
            continue;
        }
        ASSERT_GE (startOf[(size_t) e.note], 0);
        // For step 0 this is 1.8 * 14 * 0.25 * 24000 = 151200 samples, or 25.2 steps.
        const double expected = (1.0f * 1.6 + 0.2) * gateOf[(size_t) e.note] * 0.25 * 24000.0;
        EXPECT_NEAR ((double) (e.time - startOf[(size_t) e.note]), expected, 1.0) << "note " << e.note;
        startOf[(size_t) e.note] = -1;
        ++ended;
    }
    // Makes sure that enough lengths were really compared. Of the 400 notes started, only those of
    // the last 47 steps can still be sounding at the end.
    EXPECT_GT (ended, 300);
}

TEST (SequencerRealtime, ProcessDoesNotAllocateAfterPrepare)
{
    Rig rig;
    rig.settings.mode = 0;
    rig.settings.arpMode = 2;
    rig.settings.arpOctaves = 4;
    rig.settings.rate = 5;
    rig.settings.human = 1.0f;
    rig.settings.gate = 1.0f;
    // A 1/32 step is 1200 samples at this tempo, so every block of 2048 contains at least one
    // step.
    rig.bpm = 300.0;

    long allocations = 0;
    for (int b = 0; b < 3000; ++b)
    {
        rig.midi.clear();
        if (b == 0)
            for (int n = 40; n < 80; n += 3)
                rig.midi.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) 90), n - 40);
        // Key 43 is released and pressed again in each run of 100 blocks, so changes to the held
        // set are covered too.
        if (b % 100 == 50)
            rig.midi.addEvent (juce::MidiMessage::noteOff (1, 43), 3);
        if (b % 100 == 60)
            rig.midi.addEvent (juce::MidiMessage::noteOn (1, 43, (juce::uint8) 90), 9);
        if (b == 1500)
        {
            rig.settings.mode = 2;   // the generative mode mutates the pattern in place
            rig.settings.evolve = 1.0f;
        }
        const int n = b % 3 == 0 ? 2048 : (b % 3 == 1 ? 64 : 13);
        // Created after the events were added, so only allocations inside process() are counted.
        // Rig::block() is not used because its recording vectors allocate.
        const ScopedAllocationCount count;
        rig.seq.process (rig.midi, n, rig.settings, rig.pattern, rig.bpm, 0.0, false, rig.patternChanged);
        allocations += count.count();
    }
    // Shows that the generative mode really changed the pattern, so its code was covered by the
    // count as well.
    EXPECT_TRUE (rig.patternChanged);
    EXPECT_EQ (allocations, 0);
}
