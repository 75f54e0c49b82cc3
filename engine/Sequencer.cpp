#include "engine/Sequencer.h"

#include "engine/SeqTables.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{
    constexpr double kStepBeats[] { 1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125 };

    constexpr double kMinBpm = 20.0;
    constexpr double kJumpBeats = 0.25;         // a host position further than this from our last end is a jump
    constexpr double kGridTolerance = 1e-9;     // in steps, at both ends of a block's step range
    constexpr float kAlwaysPlays = 0.999f;      // probability from which a step consumes no draw
    constexpr float kMinStepGate = 0.05f;
    constexpr int64_t kMinNoteSamples = 32;
    constexpr double kMaxNoteSeconds = 60.0;    // bounds restored out-of-range gates before integer conversion
    constexpr double kMaxJitterSeconds = 0.018;
    constexpr int kMaxNotes = 128;
    constexpr int kMaxArpOctaves = 4;
    constexpr size_t kArpScratchSize = (size_t) (kMaxNotes * kMaxArpOctaves * 2);
    constexpr size_t kInsertionSortLimit = 32;

    constexpr int kArpUp = 0, kArpDown = 1, kArpUpDown = 2, kArpRandom = 3, kArpAsPlayed = 4;
    constexpr int kModeArp = 0, kModeGenerative = 2;

    // Stable order of the schedule: by time, and at equal times a note-off before a note-on so a key that ends
    // and restarts on one sample is released first.
    inline bool eventBefore (const SeqEvent& a, const SeqEvent& b) noexcept
    {
        return a.time < b.time || (a.time == b.time && ! a.on && b.on);
    }

    inline int64_t floorMod64 (int64_t a, int64_t b) noexcept
    {
        // C++ gives the remainder the sign of a, and step numbers are negative when the host
        // starts before beat 0: -3 with 16 steps must become 13.
        const auto r = a % b;
        return r < 0 ? r + b : r;
    }
} // namespace

double stepLengthInBeats (int rate) noexcept
{
    return kStepBeats[juce::jlimit (0, (int) std::size (kStepBeats) - 1, rate)];
}

//======================================================================================================================
Sequencer::Sequencer()
{
    prepare (sampleRate);
}

void Sequencer::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    events.clear();
    events.reserve ((size_t) reservedEvents);
    mergeBuffer.reserve ((size_t) reservedEvents);
    heldNotes.reserve ((size_t) kMaxNotes);
    latchedNotes.reserve ((size_t) kMaxNotes);
    arpScratch.reserve (kArpScratchSize);
    output.ensureSize (reservedMidiBytes);

    soundingCounts.fill (0);
    sampleCounter = 0;
}

//======================================================================================================================
void Sequencer::process (juce::MidiBuffer& midi, int numSamples, const SequencerSettings& settings,
                         SeqPattern& pattern, double bpm, double ppqPosition, bool hostPlaying, bool& patternChanged)
{
    numSamples = juce::jmax (0, numSamples);

    if (resetRequested.exchange (false))
    {
        // The generated notes end ahead of the block's own events; then everything starts as after construction.
        output.clear();
        allNotesOff (output, 0);
        for (const auto meta : midi)
            output.addEvent (meta.data, meta.numBytes, meta.samplePosition);
        copyOutputTo (midi);

        clearNoteLists();
        playingStep.exchange (-1);
        active = false;
        startPending = false;
        lastPosition = -1.0;
        freeClock = 0.0;
        arpCounter = 0;
        random.setSeed (defaultSeed);
    }

    if (settings.on)
    {
        processOn (midi, numSamples, settings, pattern, bpm, ppqPosition, hostPlaying, patternChanged);
    }
    else if (active)
    {
        output.clear();
        allNotesOff (output, 0);
        clearNoteLists();
        playingStep.exchange (-1);
        active = false;

        for (const auto meta : midi)
            output.addEvent (meta.data, meta.numBytes, meta.samplePosition);

        copyOutputTo (midi);
    }

    sampleCounter += numSamples;
}

void Sequencer::processOn (juce::MidiBuffer& midi, int numSamples, const SequencerSettings& settings,
                           SeqPattern& pattern, double bpm, double ppqPosition, bool hostPlaying,
                           bool& patternChanged)
{
    if (! active)
    {
        active = true;
        clearNoteLists();
        freeClock = 0.0;
    }

    output.clear();
    readInput (midi, hostPlaying);

    const auto& source = settings.latch ? latchedNotes : heldNotes;
    const double g = stepLengthInBeats (settings.rate);
    const double spb = sampleRate * 60.0 / juce::jmax (bpm, kMinBpm);

    double p = 0.0;
    if (hostPlaying)
    {
        p = ppqPosition;
        if (lastPosition >= 0.0 && std::abs (lastPosition - p) > kJumpBeats)
            allNotesOff (output, 0);
    }
    else
    {
        if (hostWasPlaying)
            allNotesOff (output, 0);

        if (startPending)
        {
            // Step 0 falls exactly on the sample of the key press that restarted the clock.
            startPending = false;
            p = -startOffset / spb;
        }
        else
        {
            p = freeClock;
        }
    }
    hostWasPlaying = hostPlaying;

    const int activeSteps = juce::jlimit (1, SeqPattern::numSteps, settings.steps);
    const double e = p + numSamples / spb;

    if (source.empty())
    {
        playingStep.exchange (-1);
    }
    else
    {
        auto t = (int64_t) std::ceil (p / g - kGridTolerance);
        // The restarted free clock starts at a negative position; nothing before step 0 (the key press) plays.
        if (! hostPlaying)
            t = std::max<int64_t> (t, 0);

        const double endStep = e / g - kGridTolerance;

        for (; (double) t < endStep; ++t)
        {
            const int index = (int) floorMod64 (t, activeSteps);

            if (index == 0 && settings.mode == kModeGenerative && settings.evolve > 0.0f)
            {
                const float r = random.nextFloat();
                if (settings.evolve > r)
                {
                    mutatePattern (pattern, random, settings.evolve > 0.6f ? 2 : 1, activeSteps);
                    patternChanged = true;
                }
            }

            playingStep.exchange (index);

            const auto& step = pattern.steps[(size_t) index];
            if (step.on && (step.probability >= kAlwaysPlays || random.nextFloat() <= step.probability))
                scheduleStep (t, g, p, spb, settings, step, source);
        }
    }

    if (! hostPlaying)
        freeClock = e;
    lastPosition = e;

    sortSchedule();
    emit (numSamples);
    copyOutputTo (midi);
}

void Sequencer::readInput (const juce::MidiBuffer& midi, bool hostPlaying)
{
    for (const auto meta : midi)
    {
        const auto* data = meta.data;
        const int status = meta.numBytes > 0 ? (data[0] & 0xf0) : 0;
        const bool hasNoteBytes = meta.numBytes >= 3;

        // The channel bits are masked off, so keys of different channels share one list. A note-on
        // with velocity 0 fails here and counts as a release below.
        if (status == 0x90 && hasNoteBytes && data[2] > 0)
        {
            const int note = data[1] & 0x7f;

            // Tested before the key is added: the first key of a new chord replaces the latched
            // one, whereas further keys join it.
            if (heldNotes.empty())
            {
                latchedNotes.clear();
                arpCounter = 0;

                if (! hostPlaying)
                {
                    freeClock = 0.0;
                    startOffset = meta.samplePosition;
                    startPending = true;
                }
            }

            // The duplicate checks cap both lists at 128 keys, the capacity reserved in prepare. A
            // key pressed again during a chord moves to the end of heldNotes but keeps its place
            // in latchedNotes.
            if (std::find (heldNotes.begin(), heldNotes.end(), note) == heldNotes.end())
                heldNotes.push_back (note);
            if (std::find (latchedNotes.begin(), latchedNotes.end(), note) == latchedNotes.end())
                latchedNotes.push_back (note);
        }
        else if ((status == 0x80 || status == 0x90) && hasNoteBytes)
        {
            const int note = data[1] & 0x7f;
            heldNotes.erase (std::remove (heldNotes.begin(), heldNotes.end(), note), heldNotes.end());
        }
        else if (status == 0xb0 && hasNoteBytes && (data[1] == 120 || data[1] == 123))
        {
            clearNoteLists();
            allNotesOff (output, meta.samplePosition);
        }
        else
        {
            output.addEvent (data, meta.numBytes, meta.samplePosition);
        }
    }
}

void Sequencer::scheduleStep (int64_t t, double g, double p, double spb, const SequencerSettings& settings,
                              const SeqStep& step, const std::vector<int>& source)
{
    // Swing delays the odd steps of the song's grid, not of the pattern, so it stays even when S is odd.
    const double w = (t % 2 != 0) ? settings.swing * 0.5 * g : 0.0;
    // Drawn even when human is 0, so that setting does not shift the random sequence.
    const float jitter = random.nextFloat();
    const auto c = (int64_t) std::llround (((double) t * g + w - p) * spb);

    // The arpeggio ignores the step's degree but still takes its on flag, probability, octave,
    // velocity, gate and slide from the pattern. nextArpNote runs only for steps that play, so a
    // rest delays the next arpeggio note and does not skip it.
    int note = settings.mode == kModeArp ? nextArpNote (source, settings) : patternNote (source, settings, step);
    note += 12 * step.octave;
    if (note < 0 || note > 127)
        return;

    const float h = random.nextFloat();
    float v = step.velocity + (h - 0.5f) * settings.human * 0.3f;
    // Accent spreads velocities away from 0.6: at accent 1, 0.5 becomes 0.38 and 0.8 becomes 1.04,
    // limited to 1. The floor of 0.05 yields MIDI velocity 6, not 0, which would read as a
    // note-off.
    v = v + (v - 0.6f) * settings.accent * 1.2f;
    v = juce::jlimit (0.05f, 1.0f, v);

    // Jitter only delays, at 48 kHz and human 1 by less than 864 samples, so it cannot move a note
    // ahead of its block.
    const int64_t start = sampleCounter + c
                        + (int64_t) (settings.human * jitter * kMaxJitterSeconds * sampleRate);

    double lengthBeats = (settings.gate * 1.6 + 0.2) * juce::jmax (kMinStepGate, step.gate) * g;
    // A slide must reach past the start of the next step, even a swung one: at swing 1 and before
    // jitter, that step begins after 1.5 steps and the note lasts at least 1.6.
    if (step.slide)
        lengthBeats = juce::jmax (lengthBeats, settings.swing * 0.5 * g + 1.1 * g);

    // Restored states may carry gates far outside 0..1; bound the length (NaN included) before it becomes an
    // integer sample count.
    const double maxLength = kMaxNoteSeconds * sampleRate;
    double lengthSamples = lengthBeats * spb;
    if (! (lengthSamples <= maxLength))
        lengthSamples = maxLength;

    // Equal times sort note-off first, so a zero length would put the note's end ahead of its
    // start and leave the key sounding.
    const auto length = std::max (kMinNoteSamples, (int64_t) lengthSamples);

    events.push_back ({ start, note, v, true });
    events.push_back ({ start + length, note, 0.0f, false });
}

int Sequencer::patternNote (const std::vector<int>& source, const SequencerSettings& settings,
                            const SeqStep& step) const
{
    const auto intervals = scaleIntervals (settings.scale);
    const int n = (int) intervals.size();

    // The first held key, snapped down onto the scale, is degree 0 of the pattern in its octave.
    const int fromRoot = source.front() - settings.root;
    const int octave = floorDiv (fromRoot, 12);
    const int pitchClass = fromRoot - 12 * octave;

    int degree = 0;
    for (int i = 0; i < n; ++i)
        if (intervals[(size_t) i] <= pitchClass)
            degree = i;

    degree += step.degree + octave * n;
    return settings.root + intervals[(size_t) floorMod (degree, n)] + 12 * floorDiv (degree, n);
}

int Sequencer::nextArpNote (const std::vector<int>& notes, const SequencerSettings& settings)
{
    arpScratch.assign (notes.begin(), notes.end());
    if (settings.arpMode != kArpAsPlayed)
        std::sort (arpScratch.begin(), arpScratch.end());

    const size_t base = arpScratch.size();
    const int octaves = juce::jlimit (1, kMaxArpOctaves, settings.arpOctaves);
    for (int o = 1; o < octaves; ++o)
        for (size_t i = 0; i < base; ++i)
            arpScratch.push_back (arpScratch[i] + 12 * o);

    // Both orders work on the octave-expanded list; up and down turns 60, 64, 67 into 60, 64, 67,
    // 64. The minimum of three notes there also keeps size() - 2 from wrapping around for a single
    // note.
    if (settings.arpMode == kArpDown)
    {
        std::reverse (arpScratch.begin(), arpScratch.end());
    }
    else if (settings.arpMode == kArpUpDown && arpScratch.size() >= 3)
    {
        // The way back, without repeating the top and the bottom note.
        for (size_t i = arpScratch.size() - 2; i >= 1; --i)
            arpScratch.push_back (arpScratch[i]);
    }

    if (arpScratch.empty())
        return 60;

    const int size = (int) arpScratch.size();
    if (settings.arpMode == kArpRandom)
        return arpScratch[(size_t) random.nextInt (size)];

    // The counter runs on and is wrapped only when read, so it stays usable when the number of
    // notes changes: 7 with four notes picks index 3.
    const int note = arpScratch[(size_t) floorMod (arpCounter, size)];
    ++arpCounter;
    return note;
}

//======================================================================================================================
void Sequencer::sortSchedule() noexcept
{
    const size_t n = events.size();

    if (n <= kInsertionSortLimit || mergeBuffer.capacity() < n)
    {
        // Insertion sort is stable and in place; the schedule arrives almost sorted (sorted leftovers followed by
        // pairs in step order), so it runs close to linear time. It is also the fallback when the schedule has
        // outgrown the merge buffer, so sorting itself never allocates.
        for (size_t i = 1; i < n; ++i)
        {
            const SeqEvent moving = events[i];
            size_t j = i;
            while (j > 0 && eventBefore (moving, events[j - 1]))
            {
                events[j] = events[j - 1];
                --j;
            }
            events[j] = moving;
        }
        return;
    }

    // Bottom-up stable merge sort, ping-ponging between the schedule and the reserved buffer.
    mergeBuffer.resize (n);
    SeqEvent* from = events.data();
    SeqEvent* to = mergeBuffer.data();

    for (size_t width = 1; width < n; width *= 2)
    {
        for (size_t lo = 0; lo < n; lo += 2 * width)
        {
            const size_t mid = std::min (lo + width, n);
            const size_t hi = std::min (lo + 2 * width, n);
            size_t a = lo, b = mid, k = lo;

            while (a < mid && b < hi)
                to[k++] = eventBefore (from[b], from[a]) ? from[b++] : from[a++];
            while (a < mid)
                to[k++] = from[a++];
            while (b < hi)
                to[k++] = from[b++];
        }
        std::swap (from, to);
    }

    // Each pass swaps the buffers, so an odd number of passes ends in mergeBuffer: 100 events take
    // seven and are copied back, 64 take six and are not.
    if (from != events.data())
        std::copy (from, from + n, events.data());
}

void Sequencer::emit (int numSamples)
{
    if (numSamples <= 0)
        return;

    const int64_t blockEnd = sampleCounter + numSamples;
    size_t emitted = 0;

    for (; emitted < events.size() && events[emitted].time < blockEnd; ++emitted)
    {
        const auto& ev = events[emitted];
        const int position = (int) juce::jlimit<int64_t> (0, numSamples - 1, ev.time - sampleCounter);
        const int key = ev.note & 0x7f;
        auto& count = soundingCounts[(size_t) key];

        if (ev.on)
        {
            ++count;
            const int velocity = juce::jlimit (0, 127, (int) std::nearbyint (ev.velocity * 127.0f));
            const juce::uint8 bytes[] { 0x90, (juce::uint8) key, (juce::uint8) velocity };
            output.addEvent (bytes, 3, position);
        }
        else if (count > 0 && --count == 0)
        {
            // Overlapping notes of one key end together, with the last of them.
            const juce::uint8 bytes[] { 0x80, (juce::uint8) key, 0 };
            output.addEvent (bytes, 3, position);
        }
    }

    events.erase (events.begin(), events.begin() + (std::ptrdiff_t) emitted);
}

void Sequencer::allNotesOff (juce::MidiBuffer& out, int samplePosition)
{
    // Held keys are untouched, so steps scheduled after this call sound again.
    events.clear();

    for (size_t key = 0; key < soundingCounts.size(); ++key)
    {
        // One note-off per key is enough whatever the count, as emit too sends a single one for
        // overlapping notes.
        if (soundingCounts[key] > 0)
        {
            const juce::uint8 bytes[] { 0x80, (juce::uint8) key, 0 };
            out.addEvent (bytes, 3, samplePosition);
        }
        soundingCounts[key] = 0;
    }
}

void Sequencer::copyOutputTo (juce::MidiBuffer& midi) const
{
    // A swap would hand output's reserved storage to the caller and take back whatever the caller's buffer had
    // (a host's may never have been sized), which the next block's events would then grow on the audio thread.
    midi.clear();
    for (const auto meta : output)
        midi.addEvent (meta.data, meta.numBytes, meta.samplePosition);
}

void Sequencer::clearNoteLists() noexcept
{
    heldNotes.clear();
    latchedNotes.clear();
}

} // namespace vx
