// The processor driven directly the way hosts drive it: every common rate and block size with notes, bend,
// controllers and automation, blocks larger than announced, and no heap allocation on the audio path.
#include "support/AllocationCounter.h"
#include "support/ProcessorFixture.h"

#include <cfloat>
#include <cmath>

namespace
{

// Results accumulate over all blocks of a run: once a flag has flipped it stays flipped, and peak
// can only grow.
struct BlockCheck
{
    bool finite = true;
    bool subnormal = false;
    float peak = 0.0f;

    void add (const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                // Non-finite samples are sorted out first and never reach peak. A value such as
                // 1e-39 is nonzero but under FLT_MIN, so it counts as subnormal; an exact zero
                // does not.
                const float s = b.getSample (ch, i);
                if (! std::isfinite (s))
                    finite = false;
                else if (s != 0.0f && std::abs (s) < FLT_MIN)
                    subnormal = true;
                else
                    peak = std::max (peak, std::abs (s));
            }
    }
};

// Adds one random event. numSamples must be positive, as nextInt() needs a range of at least one.
// Velocity starts at 1 because a note-on with velocity 0 means note-off.
void addPerformance (juce::MidiBuffer& midi, juce::Random& rng, int numSamples)
{
    const int pos = rng.nextInt (numSamples);
    switch (rng.nextInt (6))
    {
        case 0:
        case 1: midi.addEvent (juce::MidiMessage::noteOn (1, 30 + rng.nextInt (70), (juce::uint8) (1 + rng.nextInt (127))), pos); break;
        case 2: midi.addEvent (juce::MidiMessage::noteOff (1, 30 + rng.nextInt (70)), pos); break;
        case 3: midi.addEvent (juce::MidiMessage::pitchWheel (1, rng.nextInt (16384)), pos); break;
        case 4: midi.addEvent (juce::MidiMessage::controllerEvent (1, rng.nextBool() ? 1 : 11, rng.nextInt (128)), pos); break;
        default: midi.addEvent (juce::MidiMessage::aftertouchChange (1, 30 + rng.nextInt (70), rng.nextInt (128)), pos); break;
    }
}

} // namespace

TEST (HostBehaviour, EveryRateAndBlockSizeRendersCleanlyWithoutAllocating)
{
    constexpr double kNoteSeconds = 0.1;
    constexpr float kSounds = 0.01f;    // -40 dBFS: the default sound's note is some 20 dB above this by 0.1 s

    VelqoraProcessor processor;
    const auto& params = processor.getParameters();
    juce::Random rng (99);

    for (const double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (const int block : { 1, 17, 32, 64, 333, 512, 1024, 4096 })
        {
            processor.setRateAndBufferSizeDetails (rate, block);
            processor.prepareToPlay (rate, block);

            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            midi.ensureSize (4096);
            BlockCheck check, note;
            long allocations = 0;

            // First a note on the default sound (the writes of the run before undone), which must sound and
            // stay below the rack's output clamp; then the random performance and writes.
            for (auto* parameter : params)
                parameter->setValueNotifyingHost (parameter->getDefaultValue());
            const int noteBlocks = juce::jmax (2, (int) (kNoteSeconds * rate / block));

            const int blocks = noteBlocks + juce::jmax (4, (int) (0.2 * rate / block));
            for (int b = 0; b < blocks; ++b)
            {
                midi.clear();
                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
                else if (b >= noteBlocks && rng.nextInt (juce::jmax (1, (int) (0.03 * rate / block))) == 0)
                    addPerformance (midi, rng, block);
                if (b >= noteBlocks && b % juce::jmax (1, 32 / block) == 0)
                    for (int k = 0; k < 3; ++k)
                        params[rng.nextInt (params.size())]->setValueNotifyingHost (rng.nextFloat());

                if (b == 0)
                {
                    processor.processBlock (buffer, midi);
                }
                else
                {
                    const ScopedAllocationCount count;
                    processor.processBlock (buffer, midi);
                    allocations += count.count();
                }
                check.add (buffer);
                if (b < noteBlocks)
                    note.add (buffer);
            }

            EXPECT_TRUE (check.finite) << rate << " Hz, " << block;
            EXPECT_FALSE (check.subnormal) << rate << " Hz, " << block;
            EXPECT_GT (note.peak, kSounds) << rate << " Hz, " << block << ": the note is silent";
            // The clamp itself is FxRackTests' (with random writes the level before it has no bound): here the
            // default sound must not reach it, as a clamped sample sits at exactly 1.
            EXPECT_LT (note.peak, 1.0f) << rate << " Hz, " << block << ": the note clips";
            EXPECT_EQ (allocations, 0) << rate << " Hz, " << block;
        }
}

TEST (HostBehaviour, BlocksLargerThanAnnouncedAreRenderedWhole)
{
    VelqoraProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 128);
    processor.prepareToPlay (48000.0, 128);

    juce::AudioBuffer<float> buffer (2, 8192);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), 0);
    BlockCheck check;
    float tailPeak = 0.0f;
    for (int b = 0; b < 6; ++b)
    {
        // A sample the processor leaves unwritten stays NaN and fails the finite check.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), std::nanf (""), buffer.getNumSamples());
        processor.processBlock (buffer, midi);
        midi.clear();
        check.add (buffer);
        tailPeak = std::max (tailPeak, buffer.getMagnitude (4096, 4096));
    }
    EXPECT_TRUE (check.finite) << "every sample of the block must be written";
    EXPECT_GT (tailPeak, 0.01f) << "the samples past the announced block size must be rendered too";
}
