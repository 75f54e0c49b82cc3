#include "support/AllocationCounter.h"
#include "support/ProcessorFixture.h"

#include "processor/FactoryPresets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

// Reaches the processor's per-block stages and the trace of the last block.
struct ProcessBlockProbe
{
    using Stage = VelqoraProcessor::Stage;

    // Hands out a reference to the processor's own trace, not a copy: after another render the
    // same reference shows the newer block.
    static const VelqoraProcessor::BlockTrace& trace (const VelqoraProcessor& p) { return p.blockTrace; }
    static void mergeOnScreenInput (VelqoraProcessor& p, juce::MidiBuffer& midi, int n) { p.mergeOnScreenInput (midi, n); }
    // Called apart from patternOut so that a test can alter audioPattern, or store a new pattern,
    // between the two halves of a block.
    static void patternIn (VelqoraProcessor& p) { p.patternIn(); }
    static void patternOut (VelqoraProcessor& p, bool changed) { p.patternOut (changed); }
    static vx::SequencerSettings sequencerSettings (const VelqoraProcessor& p) { return p.readSequencerSettings(); }
};

using Stage = ProcessBlockProbe::Stage;

namespace
{
// A host play head with a fixed position; each field may be missing, like a host that gives only some.
struct FakePlayHead : public juce::AudioPlayHead
{
    bool hasPosition = true;
    // Both start empty, and an empty value means that the host doesn't report that field, which is
    // not the same as reporting 0.
    juce::Optional<double> bpm, ppq;
    bool playing = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        // With no position, the tempo, ppq and playing fields are never passed on, whatever a test
        // has put in them.
        if (! hasPosition)
            return {};

        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }
};

// Keeps the buffer's order, so messages[i] and positions[i] describe the same event. Positions are
// appended to the given vector, which must therefore start empty for the indices to match.
std::vector<juce::MidiMessage> messagesOf (const juce::MidiBuffer& midi, std::vector<int>* positions = nullptr)
{
    std::vector<juce::MidiMessage> result;
    for (const auto m : midi)
    {
        // Iterating a MidiBuffer yields views into its storage; getMessage makes a message of its
        // own that stays valid once the buffer changes.
        result.push_back (m.getMessage());
        if (positions != nullptr)
            positions->push_back (m.samplePosition);
    }
    return result;
}

// Changes just the first step of a default pattern, so the degree of step 0 is enough to tell
// which pattern a copy came from.
vx::SeqPattern patternWithDegree (int degree)
{
    vx::SeqPattern pattern;
    pattern.steps[0].on = true;
    pattern.steps[0].degree = degree;
    return pattern;
}
} // namespace

using ProcessBlock = ProcessorFixture;

//======================================================================================================================
TEST_F (ProcessBlock, StagesRunInOrderWithTheHostTransport)
{
    // Lives on the stack while the processor holds a pointer to it, hence the setPlayHead
    // (nullptr) before the test returns.
    FakePlayHead head;
    head.bpm = 140.0;
    head.ppq = 16.0;
    head.playing = true;
    processor->setPlayHead (&head);

    render();

    const auto& trace = ProcessBlockProbe::trace (*processor);
    // The sequencer runs ahead of the engine, so notes it makes can sound in the same block, and
    // each snapshot comes before the stage that needs its settings.
    const std::vector<Stage> expected { Stage::engineSnapshot, Stage::sequencer, Stage::engine, Stage::fxSnapshot,
                                        Stage::fxRack };
    // Stops the test on a wrong count, as the loop below indexes the trace by the expected size.
    ASSERT_EQ (trace.numStages, (int) expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (trace.stages[i], expected[i]) << "stage " << i;

    EXPECT_DOUBLE_EQ (trace.sequencer.bpm, 140.0);
    EXPECT_DOUBLE_EQ (trace.sequencer.ppq, 16.0);
    EXPECT_TRUE (trace.sequencer.playing);
    EXPECT_DOUBLE_EQ (trace.engine.bpm, 140.0);
    EXPECT_DOUBLE_EQ (trace.engine.ppq, 16.0);
    EXPECT_TRUE (trace.engine.playing);
    EXPECT_DOUBLE_EQ (trace.fxRackBpm, 140.0);
    EXPECT_DOUBLE_EQ (processor->hostBpm.load(), 140.0);

    processor->setPlayHead (nullptr);
}

TEST_F (ProcessBlock, MissingTransportFallsBackTo120Stopped)
{
    struct Case { const char* what; bool hasHead, hasPosition; juce::Optional<double> bpm, ppq; bool playing;
                  double expectedBpm, expectedPpq; bool expectedPlaying; };
    const Case cases[] = {
        { "no play head", false, false, {}, {}, false, 120.0, 0.0, false },
        { "no position", true, false, {}, {}, true, 120.0, 0.0, false },
        { "standalone player: neither tempo nor ppq", true, true, {}, {}, false, 120.0, 0.0, false },
        { "tempo only", true, true, 90.0, {}, true, 90.0, 0.0, true },
        { "ppq only", true, true, {}, 3.5, false, 120.0, 3.5, false },
    };

    for (const auto& c : cases)
    {
        FakePlayHead head;
        // The "no position" case also sets playing to true and still expects a stopped transport:
        // with no position to read, that flag must have no effect.
        head.hasPosition = c.hasPosition;
        head.bpm = c.bpm;
        head.ppq = c.ppq;
        head.playing = c.playing;
        processor->setPlayHead (c.hasHead ? &head : nullptr);
        // A tempo that no case expects. Without it, a block that failed to store the fallback
        // would still pass on the 120 left by the case before.
        processor->hostBpm = 1.0;

        render();

        const auto& t = ProcessBlockProbe::trace (*processor);
        EXPECT_DOUBLE_EQ (t.sequencer.bpm, c.expectedBpm) << c.what;
        EXPECT_DOUBLE_EQ (t.sequencer.ppq, c.expectedPpq) << c.what;
        EXPECT_EQ (t.sequencer.playing, c.expectedPlaying) << c.what;
        EXPECT_DOUBLE_EQ (processor->hostBpm.load(), c.expectedBpm) << c.what;
    }

    processor->setPlayHead (nullptr);
}

//======================================================================================================================
TEST_F (ProcessBlock, WheelRequestsBecomeOneMessageEachAtSampleZero)
{
    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    block.addEvent (juce::MidiMessage::noteOn (1, 64, 0.5f), 10);

    // Three posts before one merge must give one message with the last value: 16383 is 0x3FFF,
    // which splits into the two 7-bit data bytes 0x7F and 0x7F checked below.
    processor->pitchWheelRequest.exchange (12000);
    processor->pitchWheelRequest.exchange (13000);
    processor->pitchWheelRequest.exchange (16383);
    processor->modWheelRequest.exchange (0);   // 0 is a value; only -1 means none

    ProcessBlockProbe::mergeOnScreenInput (*processor, block, kBlock);

    std::vector<int> positions;
    const auto messages = messagesOf (block, &positions);
    ASSERT_EQ (messages.size(), 4u);

    // Behind the note already at sample 0, ahead of the later note.
    EXPECT_TRUE (messages[0].isNoteOn());
    EXPECT_EQ (positions[1], 0);
    // 0xE0 is the status byte of a pitch wheel on channel 1, and 0xB0 that of a controller on
    // channel 1, whose number 1 is the mod wheel.
    EXPECT_EQ (messages[1].getRawData()[0], 0xE0);
    EXPECT_EQ (messages[1].getRawData()[1], 0x7F);
    EXPECT_EQ (messages[1].getRawData()[2], 0x7F);
    EXPECT_EQ (positions[2], 0);
    EXPECT_EQ (messages[2].getRawData()[0], 0xB0);
    EXPECT_EQ (messages[2].getRawData()[1], 1);
    EXPECT_EQ (messages[2].getRawData()[2], 0);
    EXPECT_EQ (positions[3], 10);

    // Merging takes the request and leaves -1 in its place; otherwise the same wheel value would
    // be sent again in each following block.
    EXPECT_EQ (processor->pitchWheelRequest.load(), -1);
    EXPECT_EQ (processor->modWheelRequest.load(), -1);

    // Nothing posted: nothing added.
    juce::MidiBuffer empty;
    ProcessBlockProbe::mergeOnScreenInput (*processor, empty, kBlock);
    EXPECT_TRUE (empty.isEmpty());
}

// The on-screen keyboard stamps each press and release with the millisecond clock, and the block spreads them over
// its samples by those stamps: a release made a millisecond or more after its press lands later in the block. So
// whether the two calls fall in the same millisecond (a busy machine may pause between them) changes only where the
// release lands; both cases are driven, the second with a pause that always crosses a millisecond.
TEST_F (ProcessBlock, OnScreenKeyPressAndReleaseArriveInTheNextBlock)
{
    for (const int pauseMs : { 0, 2 })
    {
        processor->keyboardState.noteOn (1, 62, 0.7f);
        if (pauseMs > 0)
            juce::Thread::sleep (pauseMs);
        processor->keyboardState.noteOff (1, 62, 0.0f);

        juce::MidiBuffer block;
        ProcessBlockProbe::mergeOnScreenInput (*processor, block, kBlock);

        std::vector<int> positions;
        const auto messages = messagesOf (block, &positions);
        ASSERT_EQ (messages.size(), 2u) << "pause " << pauseMs;
        EXPECT_TRUE (messages[0].isNoteOn());
        EXPECT_TRUE (messages[1].isNoteOff());
        EXPECT_EQ (messages[1].getNoteNumber(), 62);
        EXPECT_EQ (positions[0], 0);
        EXPECT_LT (positions[1], kBlock);
        if (pauseMs > 0)
        {
            EXPECT_GT (positions[1], 0) << "the later release lands later in the block";
        }
    }
}

TEST_F (ProcessBlock, ZeroSampleBlockKeepsPendingKeysAndWheels)
{
    processor->keyboardState.noteOn (1, 62, 0.7f);
    processor->keyboardState.noteOff (1, 62, 0.0f);
    processor->pitchWheelRequest.exchange (9000);
    processor->modWheelRequest.exchange (64);
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, 0.5f), 0);

    render (0);

    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (ProcessBlockProbe::trace (*processor).numStages, 0);
    EXPECT_EQ (processor->pitchWheelRequest.load(), 9000);
    EXPECT_EQ (processor->modWheelRequest.load(), 64);

    // The next real block still gets the key press, the key release and both wheels. The wheels sit at sample 0
    // behind the press; the release is there too, at 0 or later (its place follows the clock, see above).
    juce::MidiBuffer block;
    ProcessBlockProbe::mergeOnScreenInput (*processor, block, kBlock);
    std::vector<int> positions;
    const auto messages = messagesOf (block, &positions);
    ASSERT_EQ (messages.size(), 4u);
    EXPECT_TRUE (messages[0].isNoteOn());
    const auto findFirst = [&messages] (std::function<bool (const juce::MidiMessage&)> is)
    { return (size_t) (std::find_if (messages.begin(), messages.end(), is) - messages.begin()); };
    const auto release = findFirst ([] (const juce::MidiMessage& m)
                                    { return m.isNoteOff() && m.getNoteNumber() == 62; });
    const auto pitch = findFirst ([] (const juce::MidiMessage& m) { return m.isPitchWheel(); });
    const auto wheel = findFirst ([] (const juce::MidiMessage& m) { return m.isControllerOfType (1); });
    ASSERT_LT (release, messages.size());
    ASSERT_LT (pitch, messages.size());
    ASSERT_LT (wheel, messages.size());
    EXPECT_EQ (messages[pitch].getPitchWheelValue(), 9000);
    EXPECT_EQ (messages[wheel].getControllerValue(), 64);
    EXPECT_EQ (positions[pitch], 0);
    EXPECT_EQ (positions[wheel], 0);
}

TEST_F (ProcessBlock, MidiBufferIsEmptyOnReturn)
{
    // With a block of 1 sample the events at 3, 7, 8 and 9 lie past its end, and with 0 samples
    // there is no block at all; the buffer must come back empty in these cases too.
    for (const int n : { kBlock, 1, 0 })
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 90), 3);
        midi.addEvent (juce::MidiMessage::pitchWheel (2, 100), 7);
        const juce::uint8 sysex[] = { 0x7D, 0x01, 0x02 };
        midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)), 8);
        midi.addEvent (juce::MidiMessage::allNotesOff (1), 9);
        // The key and the wheel give the processor messages of its own to merge into this buffer,
        // and those must not reach the host either.
        processor->keyboardState.noteOn (1, 70, 0.5f);
        processor->pitchWheelRequest.exchange (100);

        render (n);

        EXPECT_TRUE (midi.isEmpty()) << n << " samples";
    }
}

TEST_F (ProcessBlock, HostBufferIsOverwrittenAndNotesSound)
{
    // Whatever the host leaves in the buffer is replaced: with no note playing the block is silent.
    buffer.setSize (2, kBlock);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, kBlock);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, kBlock), 0.0f);

    // A host note reaches the voices: sound within a few blocks (attack 0.07 s), every sample finite.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    float peak = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        // The note-on is delivered in the first of the twenty blocks alone, since processBlock
        // empties the MIDI buffer; the note is simply held through the rest.
        processor->processBlock (buffer, midi);
        // Each sample is tested by itself because the peak can't reveal a NaN: std::max (peak,
        // NaN) compares false and keeps the old peak.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block " << block;
        peak = std::max (peak, buffer.getMagnitude (0, kBlock));
    }
    EXPECT_GT (peak, 0.01f);
}

TEST_F (ProcessBlock, OutputVolumeActsThroughTheRack)
{
    // "vol" is no engine setting: only the rack's settings carry it, so silence here means the rack ran on them.
    struct Case { float volume; bool sounds; };
    for (const auto c : { Case { 0.0f, false }, Case { 0.75f, true } })
    {
        // Runs the fixture's set-up again for each case, on top of the call that gtest makes
        // before the test body.
        SetUp();
        processor->setParamPlain ("vol", c.volume);
        midi.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);

        float peak = 0.0f;
        for (int block = 0; block < 20; ++block)
        {
            render();
            peak = std::max (peak, buffer.getMagnitude (0, kBlock));
        }

        if (c.sounds)
        {
            EXPECT_GT (peak, 0.01f) << "vol " << c.volume;
        }
        else
        {
            // Exactly zero over all twenty blocks, so not even a short fade from a louder volume
            // may be heard at the start.
            EXPECT_EQ (peak, 0.0f) << "vol " << c.volume;
        }
    }
}

//======================================================================================================================
TEST_F (ProcessBlock, BusyPatternLockKeepsThePreviousCopy)
{
    const auto first = patternWithDegree (3);
    processor->setSeqPattern (first, "uno");
    render();
    EXPECT_EQ (processor->audioPattern.steps[0].degree, 3);

    // The message thread is inside the lock, halfway through storing a new pattern.
    processor->patternLock.enter();
    // Stored without setSeqPattern and without touching patternVersion, so the copy made after the
    // lock is free can't depend on a version step.
    processor->uiPattern = patternWithDegree (5);
    render();
    EXPECT_EQ (processor->audioPattern.steps[0].degree, 3);
    processor->patternLock.exit();

    render();
    EXPECT_EQ (processor->audioPattern.steps[0].degree, 5);
}

TEST_F (ProcessBlock, EvolvedPatternIsWrittenBackOnlyOverTheVersionItCameFrom)
{
    processor->setSeqPattern (patternWithDegree (1), "base");
    // Takes the copy together with the version it came from, against which the write-backs below
    // are judged.
    ProcessBlockProbe::patternIn (*processor);

    // Evolution with the lock free: written back, one version step per evolution.
    const int v0 = processor->patternVersion.load();
    processor->audioPattern.steps[0].degree = 2;
    ProcessBlockProbe::patternOut (*processor, true);
    EXPECT_EQ (processor->getSeqPattern().steps[0].degree, 2);
    EXPECT_EQ (processor->patternVersion.load(), v0 + 1);

    // No patternIn in between: the first write-back moved the version to v0 + 1, and the processor
    // must count that step as its own, or this second one would be refused as out of date.
    processor->audioPattern.steps[0].degree = 4;
    ProcessBlockProbe::patternOut (*processor, true);
    EXPECT_EQ (processor->getSeqPattern().steps[0].degree, 4);
    EXPECT_EQ (processor->patternVersion.load(), v0 + 2);

    // No change: nothing written.
    processor->audioPattern.steps[0].degree = 6;
    // The audio copy does differ now, 6 against 4; the flag alone decides that nothing is written.
    ProcessBlockProbe::patternOut (*processor, false);
    EXPECT_EQ (processor->getSeqPattern().steps[0].degree, 4);
    EXPECT_EQ (processor->patternVersion.load(), v0 + 2);

    // The message thread stores a pattern (edit, preset, state restore) after this block read its copy: the
    // evolved copy must not overwrite it, and the next block picks the stored one up.
    processor->setSeqPattern (patternWithDegree (9), "preset");
    // Read after the store, so an unchanged v1 shows that the refused write-back didn't step the
    // version either.
    const int v1 = processor->patternVersion.load();
    processor->audioPattern.steps[0].degree = 7;
    ProcessBlockProbe::patternOut (*processor, true);
    EXPECT_EQ (processor->getSeqPattern().steps[0].degree, 9);
    EXPECT_EQ (processor->patternVersion.load(), v1);

    // Fetching the stored pattern drops the refused 7 and renews the version, which is why the
    // evolution to 8 is accepted again.
    ProcessBlockProbe::patternIn (*processor);
    EXPECT_EQ (processor->audioPattern.steps[0].degree, 9);
    processor->audioPattern.steps[0].degree = 8;
    ProcessBlockProbe::patternOut (*processor, true);
    EXPECT_EQ (processor->getSeqPattern().steps[0].degree, 8);

    // A busy lock: the evolution is dropped.
    const int v2 = processor->patternVersion.load();
    processor->audioPattern.steps[0].degree = 11;
    processor->patternLock.enter();
    // Must return without waiting: the lock is held by this same thread and is freed only after
    // the call.
    ProcessBlockProbe::patternOut (*processor, true);
    processor->patternLock.exit();
    EXPECT_EQ (processor->getSeqPattern().steps[0].degree, 8);
    EXPECT_EQ (processor->patternVersion.load(), v2);
}

TEST_F (ProcessBlock, SequencerSettingsComeFromTheirParameters)
{
    using S = vx::SequencerSettings;
    // Each field is read through a function returning float, so that switches, choices, whole
    // numbers and fractions fit one table.
    struct Case { const char* id; float plain; std::function<float (const S&)> field; float expected; };
    const Case cases[] = {
        { "seq_on", 1.0f, [] (const S& s) { return s.on ? 1.0f : 0.0f; }, 1.0f },
        { "seq_latch", 1.0f, [] (const S& s) { return s.latch ? 1.0f : 0.0f; }, 1.0f },
        { "seq_mode", 2.0f, [] (const S& s) { return (float) s.mode; }, 2.0f },
        { "seq_rate", 5.0f, [] (const S& s) { return (float) s.rate; }, 5.0f },
        { "seq_steps", 7.0f, [] (const S& s) { return (float) s.steps; }, 7.0f },
        { "seq_root", 11.0f, [] (const S& s) { return (float) s.root; }, 11.0f },
        { "seq_scale", 8.0f, [] (const S& s) { return (float) s.scale; }, 8.0f },
        { "arp_mode", 4.0f, [] (const S& s) { return (float) s.arpMode; }, 4.0f },
        { "arp_oct", 3.0f, [] (const S& s) { return (float) s.arpOctaves; }, 3.0f },
        { "seq_swing", 0.1f, [] (const S& s) { return s.swing; }, 0.1f },
        { "seq_dur", 0.9f, [] (const S& s) { return s.gate; }, 0.9f },
        { "seq_human", 0.4f, [] (const S& s) { return s.human; }, 0.4f },
        { "seq_accent", 0.2f, [] (const S& s) { return s.accent; }, 0.2f },
        { "seq_evolve", 0.65f, [] (const S& s) { return s.evolve; }, 0.65f },
    };

    // All parameters are set before the single read, so a field wired to the wrong id shows that
    // id's value, such as 8 from seq_scale where seq_root should give 11.
    for (const auto& c : cases)
        processor->setParamPlain (c.id, c.plain);

    const auto settings = ProcessBlockProbe::sequencerSettings (*processor);
    for (const auto& c : cases)
    {
        // Names an unknown id outright instead of leaving it to show up as a puzzling wrong value.
        ASSERT_NE (processor->findParam (c.id), nullptr) << c.id;
        EXPECT_NEAR (c.field (settings), c.expected, 1e-6f) << c.id;
    }
}

TEST_F (ProcessBlock, GenerativeEvolutionIsWrittenBackOneVersionAtATime)
{
    // One step of 1/32 at 120 bpm: the pattern passes step 0 every 3000 samples, each pass a chance to evolve.
    processor->setParamPlain ("seq_on", 1.0f);
    processor->setParamPlain ("seq_mode", 2.0f);
    processor->setParamPlain ("seq_evolve", 1.0f);
    processor->setParamPlain ("seq_steps", 1.0f);
    // At 120 bpm a beat lasts 0.5 s and a 1/32 is an eighth of it, 0.0625 s, which makes 3000
    // samples at 48 kHz.
    processor->setParamPlain ("seq_rate", 5.0f);

    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

    int evolutions = 0;
    for (int block = 0; block < 400; ++block)
    {
        const auto before = processor->getSeqPattern();
        const int version = processor->patternVersion.load();

        render();

        // A mutation may happen to draw the values a step already had: written back all the same.
        const auto after = processor->getSeqPattern();
        const int grown = processor->patternVersion.load() - version;
        // A block may hold at most one write-back, however many evolutions the sequencer made in
        // it.
        ASSERT_TRUE (grown == 0 || grown == 1) << "block " << block;
        if (after != before)
        {
            EXPECT_EQ (grown, 1) << "block " << block;
        }
        if (grown == 1)
        {
            ++evolutions;
            EXPECT_TRUE (after == processor->audioPattern) << "block " << block;
        }
    }

    // Without this, a run in which the pattern never evolved would pass all the checks above.
    EXPECT_GT (evolutions, 0);
}

//======================================================================================================================
// The audio path after the first block allocates nothing. This drives every stage that processBlock calls, so
// the engine, sequencer and rack are covered as they are wired in.
TEST_F (ProcessBlock, AllocatesNothingAfterTheFirstBlock)
{
    FakePlayHead head;
    head.bpm = 128.0;
    head.ppq = 0.0;
    head.playing = true;
    processor->setPlayHead (&head);

    // A host's MIDI buffer keeps its storage between blocks; give it room for what the blocks below add.
    midi.ensureSize (16384);
    buffer.setSize (2, kBlock);

    // The sequencer in its generative mode on a fast grid: it generates notes and evolves the pattern.
    const auto runSequencerFast = [this]
    {
        processor->setParamPlain ("seq_on", 1.0f);
        processor->setParamPlain ("seq_mode", 2.0f);
        processor->setParamPlain ("seq_evolve", 1.0f);
        processor->setParamPlain ("seq_steps", 2.0f);
        processor->setParamPlain ("seq_rate", 5.0f);
    };
    runSequencerFast();

    // Taken in turn, so blocks 2, 8, 14 and so on have no samples. Their keys and wheels stay
    // pending, and the next block has to merge a double load without allocating.
    const int sizes[] = { kBlock, 64, 0, 1, 333, kBlock };
    long allocations = 0;

    for (int block = 0; block < 60; ++block)
    {
        const int n = sizes[(size_t) block % std::size (sizes)];

        // Message-thread and host work between blocks, outside the count.
        midi.clear();
        // An empty block has no last sample: n - 1 would place the note-off at -1.
        if (n > 0)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, 0.9f), 0);
            // Releases the note pressed twelve blocks earlier: block 12 presses 60 and releases 48
            // from block 0. Notes therefore overlap, and the voices stay busy.
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (block + 12) % 24), n - 1);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 11, block % 128), n / 2);
        }
        processor->keyboardState.noteOn (1, 72 + block % 12, 0.6f);
        // The same scheme with a distance of six: block 6 presses 78 and releases 72 from block 0.
        processor->keyboardState.noteOff (1, 72 + (block + 6) % 12, 0.0f);
        processor->pitchWheelRequest.exchange (block * 200);
        processor->modWheelRequest.exchange (block % 128);
        processor->setParamPlain ("m3", (float) (block % 3) * 0.5f);
        if (block % 7 == 0)
            processor->setSeqPattern (patternWithDegree (block % 7), "patrón");
        // True for blocks 5, 20, 35 and 50, which load presets 1 to 4.
        if (block % 15 == 5)
        {
            // A preset change: new parameters and sources, and an engine reset on the next block.
            processor->loadFactoryPreset (block / 15 + 1);
            // The preset has just replaced the parameters, so the fast generative settings are put
            // back to keep the sequencer working.
            runSequencerFast();
        }
        // Blocks 3, 14, 25, 36, 47 and 58, which reach curves 0, 2, 1, 0, 2 and 1, so each of the
        // three is replaced twice.
        if (block % 11 == 3)
        {
            processor->setFunctionCurve (block % 3, { vx::CurvePoint { 0.0f, 0.5f }, vx::CurvePoint { 1.0f, 0.1f } });
            processor->engine.requestReset();
        }
        // Moves on a quarter of a beat per block whatever its length, so the sequencer also meets
        // positions that don't follow from the samples rendered.
        head.ppq = block * 0.25;

        // The last argument lets a smaller block reuse the storage already there.
        buffer.setSize (2, n, false, false, true);
        {
            // The inner braces confine the counter to processBlock, leaving the set-up of the next
            // block uncounted.
            const ScopedAllocationCount count;
            processor->processBlock (buffer, midi);
            // The first block is left out of the sum because it may still allocate while things
            // are being set up.
            if (block > 0)
                allocations += count.count();
        }
    }

    EXPECT_EQ (allocations, 0);
    processor->setPlayHead (nullptr);
}

// The same promise with the MIDI buffer a host like JUCE's standalone player hands over: never pre-sized, so
// any event written into it, or any storage swapped out of it, would allocate. Every block gets a fresh one
// and every block is counted, the first included.
TEST_F (ProcessBlock, AllocatesNothingWithAnUnsizedHostBuffer)
{
    const auto& bank = vx::getFactoryPresets();
    const auto firstOf = [&bank] (const char* category)
    {
        for (size_t i = 0; i < bank.size(); ++i)
            if (bank[i].category == category)
                return (int) i;
        return -1;
    };

    struct Case
    {
        const char* what;
        const char* category;           // preset loaded before the first block, nullptr for the default sound
        bool hostChord;                 // the host plays a chord in the first block
        bool onScreenInput;             // keys and wheels of the editor in every block, with no host MIDI
        int reloadAtBlock;              // a preset load (sequencer running) before this block, -1 for none
        bool hostSysex;                 // a 64-byte system exclusive message from the host in every block
    };
    const Case cases[] = {
        { "on-screen keyboard and wheels, no host MIDI", nullptr, false, true, -1, false },
        { "host chord into ARPEGIO", "ARPEGIO", true, false, -1, false },
        { "host chord into SECUENCIA", "SECUENCIA", true, false, -1, false },
        { "preset load with the sequencer running", "ARPEGIO", true, false, 20, false },
        // Longer than a MidiMessage holds in place: reading it as one would copy it to the heap.
        { "host chord and system exclusive, on-screen keys", "ARPEGIO", true, true, -1, true },
    };

    buffer.setSize (2, kBlock);

    for (const auto& c : cases)
    {
        SetUp();
        if (c.category != nullptr)
        {
            const int index = firstOf (c.category);
            ASSERT_GE (index, 0) << c.category;
            processor->loadFactoryPreset (index);
            ASSERT_GT (processor->getParamValue ("seq_on"), 0.5f) << c.what;
        }

        long allocations = 0;
        float peak = 0.0f;

        for (int block = 0; block < 60; ++block)
        {
            // Host and message-thread work between blocks, outside the count.
            juce::MidiBuffer host;
            if (c.hostChord && block == 0)
                for (const int key : { 48, 55, 60, 64 })
                    host.addEvent (juce::MidiMessage::noteOn (1, key, 0.8f), 0);
            if (c.hostSysex)
            {
                juce::uint8 payload[62] {};
                for (size_t i = 0; i < sizeof (payload); ++i)
                    payload[i] = (juce::uint8) (i & 0x7f);
                host.addEvent (juce::MidiMessage::createSysExMessage (payload, (int) sizeof (payload)), 7);
            }
            if (c.onScreenInput)
            {
                processor->keyboardState.noteOn (1, 60 + block % 12, 0.7f);
                if (block % 3 == 2)
                    processor->keyboardState.noteOff (1, 60 + (block + 5) % 12, 0.0f);
                processor->pitchWheelRequest.exchange (block * 250);
                processor->modWheelRequest.exchange (block % 128);
            }
            if (block == c.reloadAtBlock)
                processor->loadFactoryPreset (firstOf ("SECUENCIA"));

            {
                const ScopedAllocationCount count;
                processor->processBlock (buffer, host);
                allocations += count.count();
            }
            peak = std::max (peak, buffer.getMagnitude (0, kBlock));
        }

        EXPECT_EQ (allocations, 0) << c.what;
        EXPECT_GT (peak, 0.01f) << c.what << ": the notes sounded";   // the blocks did the work they count
    }
}

namespace
{
void* volatile escaped = nullptr;   // keeps the compiler from eliding the allocations below

struct alignas (64) Aligned { float x[16]; };
} // namespace

TEST (AllocationCounter, CountsEveryWayIn)
{
    struct Case { const char* what; std::function<void()> allocate, release; long expected; };
    const Case cases[] = {
        { "new of a vector and its storage", [] { escaped = new std::vector<float> (100); },
          [] { delete static_cast<std::vector<float>*> (escaped); }, 2 },
        { "array new", [] { escaped = new float[33]; }, [] { delete[] static_cast<float*> (escaped); }, 1 },
        { "aligned new", [] { escaped = new Aligned(); }, [] { delete static_cast<Aligned*> (escaped); }, 1 },
        { "malloc", [] { escaped = std::malloc (48); }, [] { std::free (escaped); }, 1 },
        { "calloc", [] { escaped = std::calloc (4, 12); }, [] { std::free (escaped); }, 1 },
        { "realloc", [] { escaped = std::realloc (nullptr, 40); }, [] { std::free (escaped); }, 1 },
#if ! defined(__SANITIZE_THREAD__)
        // ThreadSanitizer's runtime (GCC 12) does not report this one entry point to its allocation hook; nothing
        // on the audio path (JUCE's HeapBlock included) allocates through it.
        { "aligned_alloc", [] { escaped = std::aligned_alloc (64, 128); }, [] { std::free (escaped); }, 1 },
#endif
    };

    for (const auto& c : cases)
    {
        long counted = 0;
        {
            const ScopedAllocationCount count;
            c.allocate();
            counted = count.count();
        }
        c.release();
        EXPECT_EQ (counted, c.expected) << c.what;
    }

    // A MidiBuffer's storage comes from JUCE's HeapBlock, through malloc and realloc.
    juce::MidiBuffer unsized;
    long counted = 0;
    {
        const ScopedAllocationCount count;
        unsized.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
        counted = count.count();
    }
    EXPECT_EQ (counted, 1);

    // Armed around no allocation: nothing.
    const ScopedAllocationCount count;
    EXPECT_EQ (count.count(), 0);
}
