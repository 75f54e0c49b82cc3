/*
 * Plays factory presets offline through a real processor and turns the recorded audio into figures
 * that are checked against goals. auditionPreset picks a phrase by category, renders it block by
 * block into a Take, and measures loudness, noise floor, offset, spectrum and onsets over spans
 * counted in samples from the take's start. With history on it repeats the phrase on a processor
 * that has already played, to compare with the fresh take. judge then needs the figures of a whole
 * set at once, because levels are held against medians and spectra against each other. Spectrum
 * frames, filters and spans depend on kRate, and the K-weighting coefficients hold for 48 kHz
 * alone.
 */
#include "processor/presets/PresetAudition.h"

#include "processor/FactoryPresets.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace vx::audition
{

// Anything at or under 1e-6 (-120 dB) becomes kSilentDb, so digital silence never reaches the
// logarithm. An RMS of 0.5 gives about -6.0 dB.
float toDb (double rms) { return rms > 1e-6 ? (float) (20.0 * std::log10 (rms)) : kSilentDb; }

// Reads channels 0 and 1 without a check, so the block must have at least two. Repeated calls
// extend the same take, and the finite flag and the peak cover everything appended so far.
void Take::append (const juce::AudioBuffer<float>& block)
{
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const float l = block.getSample (0, i), r = block.getSample (1, i);
        // Once one bad sample has been seen the flag stays false, whatever follows.
        finite = finite && std::isfinite (l) && std::isfinite (r);
        // A NaN loses each of these comparisons and so never becomes the peak, which leaves the
        // finite flag as its only trace. An infinity does reach the peak.
        peakSample = std::max ({ peakSample, std::abs (l), std::abs (r) });
        left.push_back (l);
        right.push_back (r);
    }
}

// Gives one level per full kWindow samples, without overlap. A remainder shorter than a window at
// the end is dropped, so an index times kWindow is always the window's first sample.
std::vector<float> Take::windows() const
{
    std::vector<float> levels;
    for (size_t start = 0; start + kWindow <= left.size(); start += kWindow)
    {
        // The two channels' powers are averaged, not added: a constant 0.5 in both gives 0.25 per
        // sample, an RMS of 0.5 and so about -6.0 dB, the same as one channel alone would read.
        double sum = 0.0;
        for (size_t i = start; i < start + kWindow; ++i)
            sum += 0.5 * ((double) left[i] * left[i] + (double) right[i] * right[i]);
        levels.push_back (toDb (std::sqrt (sum / kWindow)));
    }
    return levels;
}

//======================================================================================================================
Phrase phraseFor (const juce::String& category)
{
    // The categories differ in their notes only; length, tail and velocity keep the defaults of
    // Phrase. Note times are seconds from the phrase's start, and the latest release falls at 6.0
    // s.
    Phrase p;
    auto add = [&p] (double start, double length, std::initializer_list<int> notes)
    {
        for (int n : notes)
            p.notes.push_back ({ start, length, n });
    };

    if (category == "BAJO" || category == "SUB")
    {
        // Half-second notes over C1 to C3 (MIDI 24 to 48), C1 and C3 both played.
        const int riff[] = { 36, 36, 43, 24, 31, 36, 48, 46, 36, 24, 41, 43 };
        // Each note is let go 80 ms before the next begins, so the repeated 36 at the start is two
        // separate strikes.
        for (int k = 0; k < 12; ++k)
            add (0.5 * k, 0.42, { riff[k] });
    }
    else if (category == "LEAD")
    {
        const int line[] = { 60, 62, 64, 67, 65, 64, 62, 60, 67, 72, 71, 67 };
        for (int k = 0; k < 12; ++k)
            add (0.5 * k, 0.45, { line[k] });
    }
    else if (category == "PLUCK")
    {
        const int notes[] = { 60, 64, 67, 72, 67, 64, 62, 65, 69, 74, 69, 65 };
        for (int k = 0; k < 12; ++k)
            add (0.5 * k, 0.12, { notes[k] });
    }
    else if (category == "CAMPANAS")
    {
        const int strikes[] = { 72, 79, 76, 84 };
        // A strike is held for 0.2 s and the next comes 1.5 s after it began, which leaves 1.3 s
        // to hear the ring.
        for (int k = 0; k < 4; ++k)
            add (1.5 * k, 0.2, { strikes[k] });
    }
    else if (category == "FX")
    {
        add (0.0, 6.0, { 60 });
    }
    else if (category == "ARPEGIO" || category == "SECUENCIA")
    {
        // The keys are pressed once and held, so onsets after the first come from the preset
        // itself and not from new notes.
        add (0.0, 6.0, { 60, 64, 67 });
    }
    else
    {
        // Pads, keys, atmospheres and textures: a held four-note chord.
        add (0.0, 6.0, { 48, 60, 64, 67 });
    }
    return p;
}

// Appends to the take and continues from whatever state the processor is in, which is what lets a
// caller play one preset after another. Without a phrase no notes are sent. The phrase begins
// `offset` seconds into this call, and an event that falls after the last rendered block is not
// sent, a note-off included.
void render (VelqoraProcessor& processor, Take& take, double seconds, const Phrase* phrase, double offset,
             const std::function<void (int)>& beforeBlock)
{
    struct Event { int sample; bool on; int note; };
    std::vector<Event> events;
    if (phrase != nullptr)
    {
        for (const auto& n : phrase->notes)
        {
            events.push_back ({ (int) std::lround ((offset + n.start) * kRate), true, n.note });
            events.push_back ({ (int) std::lround ((offset + n.start + n.length) * kRate), false, n.note });
        }
        // Offs before ons at one sample, so a repeated note is released and struck again.
        std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b)
                          { return a.sample != b.sample ? a.sample < b.sample : (! a.on && b.on); });
    }

    // Blocks are always rendered whole, so the take can end up to one block less a sample after
    // `seconds`. The reserve further down has room for that extra block.
    const int total = (int) std::lround (seconds * kRate);
    const int velocity = phrase != nullptr ? phrase->velocity : 100;
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    size_t next = 0;
    take.left.reserve (take.left.size() + (size_t) total + kBlock);
    take.right.reserve (take.right.size() + (size_t) total + kBlock);
    for (int start = 0; start < total; start += kBlock)
    {
        // The callback gets the block's first sample, counted from the start of this call, and
        // runs before the block is processed, so a change it makes can act on that block.
        if (beforeBlock)
            beforeBlock (start);
        midi.clear();
        // `next` carries on from block to block, so each event goes out once, in the block that
        // contains it. With blocks of 512, an event at sample 1300 would go into the third block
        // at position 276.
        for (; next < events.size() && events[next].sample < start + kBlock; ++next)
        {
            const auto& e = events[next];
            // An event before the first block, possible with a negative offset, is moved to
            // position 0.
            const int at = std::max (0, e.sample - start);
            midi.addEvent (e.on ? juce::MidiMessage::noteOn (1, e.note, (juce::uint8) velocity)
                                : juce::MidiMessage::noteOff (1, e.note), at);
        }
        // The same buffer is used for every block, so the last block's output is wiped before the
        // processor sees it again.
        buffer.clear();
        processor.processBlock (buffer, midi);
        take.append (buffer);
    }
}

// The preset is loaded before prepareToPlay, so the first block already runs on it. Each call
// builds a separate processor, which the caller owns, and nothing carries over between takes.
std::unique_ptr<VelqoraProcessor> freshProcessor (int index)
{
    auto processor = std::make_unique<VelqoraProcessor>();
    processor->loadFactoryPreset (index);
    processor->setRateAndBufferSizeDetails (kRate, kBlock);
    processor->prepareToPlay (kRate, kBlock);
    return processor;
}

//======================================================================================================================
namespace
{
// A biquad in direct form I with double state.
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    double process (double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older value has to move first: with x1 overwritten before x2 is set, both delays
        // would hold the same sample.
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }
};

// The two K-weighting stages of ITU-R BS.1770 at 48 kHz: the head's high shelf, then the RLB high-pass.
std::vector<Biquad> kWeighting()
{
    // The values fill b0, b1, b2, a1, a2 in that order and leave the four delays at zero. They are
    // fixed numbers for 48 kHz; at another kRate both corners would move and the loudness figures
    // would no longer follow the standard.
    Biquad shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
    Biquad highPass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
    return { shelf, highPass };
}

// Second-order Butterworth low-pass sections by the bilinear transform; two of them make the fourth-order split.
Biquad butterworthLowPass (double hz, double q)
{
    // The tangent warps the cutoff in advance, so that after the bilinear transform the corner
    // lies exactly at `hz`, which must stay under half of kRate. The gain at 0 Hz is 1, since both
    // coefficient sums come to 4 * w * w * norm.
    const double w = std::tan (juce::MathConstants<double>::pi * hz / kRate);
    const double norm = 1.0 / (1.0 + w / q + w * w);
    Biquad f;
    f.b0 = w * w * norm;
    f.b1 = 2.0 * f.b0;
    f.b2 = f.b0;
    f.a1 = 2.0 * (w * w - 1.0) * norm;
    f.a2 = (1.0 - w / q + w * w) * norm;
    return f;
}

std::vector<Biquad> lowPass4 (double hz)
{
    // The two Q values are those of a fourth-order Butterworth, 1 / (2 cos 22.5°) and 1 / (2 cos
    // 67.5°). Together the sections are 3 dB down at `hz`; two sections of equal Q would not give
    // this flat response.
    return { butterworthLowPass (hz, 0.54119610), butterworthLowPass (hz, 1.30656296) };
}

std::vector<Biquad> lowPass8 (double hz)
{
    // The four Q values belong together as one eighth-order Butterworth, with a slope of 48 dB per
    // octave.
    return { butterworthLowPass (hz, 0.50979558), butterworthLowPass (hz, 0.60134489),
             butterworthLowPass (hz, 0.89997622), butterworthLowPass (hz, 2.56291545) };
}

// One channel filtered through a chain, from the take's start (so the filters have settled by `from`).
std::vector<double> filtered (const std::vector<float>& x, std::vector<Biquad> chain, size_t to)
{
    // The output starts at the take's first sample, so its indices match the take's and callers
    // can use `from` unchanged. The chain comes in by value, so each call works on its own filter
    // state.
    std::vector<double> y (std::min (to, x.size()));
    for (size_t i = 0; i < y.size(); ++i)
    {
        double v = x[i];
        for (auto& f : chain)
            v = f.process (v);
        y[i] = v;
    }
    return y;
}

// BS.1770 gating over two filtered channels: 400 ms blocks every 100 ms, the absolute and relative gates.
float gatedLoudness (const std::vector<double>& l, const std::vector<double>& r, size_t from, size_t to)
{
    // At 48 kHz a block is 19200 samples and a step 4800, so one second gives seven blocks. A span
    // shorter than 0.4 s gives none and reads as kSilentDb.
    const size_t block = (size_t) (0.4 * kRate), step = (size_t) (0.1 * kRate);
    to = std::min (to, l.size());
    std::vector<double> powers;
    for (size_t s = from; s + block <= to; s += step)
    {
        double sl = 0.0, sr = 0.0;
        for (size_t i = s; i < s + block; ++i)
        {
            sl += l[i] * l[i];
            sr += r[i] * r[i];
        }
        // The channels' powers are added here, as the standard does for left and right, unlike the
        // plain RMS figures, which average them.
        powers.push_back ((sl + sr) / (double) block);
    }
    // Zero power maps to -1000, far below either gate, so silent blocks drop out without a
    // logarithm of zero.
    auto lufs = [] (double power) { return power > 0.0 ? -0.691 + 10.0 * std::log10 (power) : -1000.0; };
    // Averages the powers of the blocks above the gate and not their decibel values. The result 0
    // means that no block passed.
    auto meanAbove = [&] (double gate)
    {
        double sum = 0.0;
        int n = 0;
        for (double p : powers)
            if (lufs (p) > gate)
            {
                sum += p;
                ++n;
            }
        return n > 0 ? sum / n : 0.0;
    };
    const double absolute = meanAbove (-70.0);
    if (absolute <= 0.0)
        return kSilentDb;
    // The second gate lies 10 dB under the mean of what passed the first. With one block at -20
    // and one at -50 the mean is about -23 and the gate about -33, so the quiet block drops out
    // and the result is -20.
    const double relative = meanAbove (lufs (absolute) - 10.0);
    return relative > 0.0 ? (float) lufs (relative) : kSilentDb;
}

// Signals of opposite sign in the two channels cancel here, so the spectral figures describe the
// mono sum. An empty span gives an empty vector.
std::vector<float> mid (const Take& take, size_t from, size_t to)
{
    to = std::min (to, take.size());
    std::vector<float> m;
    for (size_t i = from; i < to; ++i)
        m.push_back (0.5f * (take.left[i] + take.right[i]));
    return m;
}

// The window is zero at both ends. A length of 1 is answered separately, because the formula would
// divide by zero.
double hann (size_t i, size_t length)
{
    return length > 1 ? 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) (length - 1))
                      : 1.0;
}

// Averaged power spectrum: Hann frames of 2^order samples, half-overlapped; a span shorter than one frame is
// windowed whole and zero-padded.
std::vector<double> powerSpectrum (const std::vector<float>& x, int order)
{
    const size_t size = (size_t) 1 << order;
    // For a short span the frame is the span itself, so the loop runs exactly once; for an empty
    // one it does not run and the spectrum is all zeros. Powers add up over the frames, so bins
    // can be compared within one spectrum, but their absolute size grows with the span.
    const size_t frameLength = std::min (x.size(), size);
    juce::dsp::FFT fft (order);
    std::vector<double> power (size / 2 + 1, 0.0);
    // JUCE's real transform works in place and needs twice the frame size. Afterwards the buffer
    // holds real and imaginary parts in turn, bin k at 2k and 2k + 1.
    std::vector<float> frame (size * 2);
    for (size_t start = 0; start + frameLength <= x.size() && frameLength > 0; start += size / 2)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        for (size_t i = 0; i < frameLength; ++i)
            frame[i] = x[start + i] * (float) hann (i, frameLength);
        fft.performRealOnlyForwardTransform (frame.data(), true);
        for (size_t k = 0; k < power.size(); ++k)
            power[k] += (double) frame[2 * k] * frame[2 * k] + (double) frame[2 * k + 1] * frame[2 * k + 1];
    }
    return power;
}
} // namespace

float integratedLoudness (const Take& take, size_t from, size_t to)
{
    // Filtering starts at the take's beginning and only the gating starts at `from`, so a filter's
    // start-up is not measured as sound.
    return gatedLoudness (filtered (take.left, kWeighting(), to), filtered (take.right, kWeighting(), to), from, to);
}

float lowBandLoudness (const Take& take, size_t from, size_t to, double hz)
{
    // The low-pass takes the place of the K-weighting, while the gates and the scale stay the
    // same. Bass is therefore not discounted by the high-pass of the full measure.
    return gatedLoudness (filtered (take.left, lowPass4 (hz), to), filtered (take.right, lowPass4 (hz), to), from, to);
}

// Nothing is gated, so pauses inside the span pull the value down. This makes it fit for a noise
// floor, which the -70 gate of the loudness measure could discard entirely.
float rmsDb (const Take& take, size_t from, size_t to)
{
    to = std::min (to, take.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += 0.5 * ((double) take.left[i] * take.left[i] + (double) take.right[i] * take.right[i]);
    return to > from ? toDb (std::sqrt (sum / (double) (to - from))) : kSilentDb;
}

float lowBandRmsDb (const Take& take, size_t from, size_t to, double hz)
{
    const auto l = filtered (take.left, lowPass4 (hz), to), r = filtered (take.right, lowPass4 (hz), to);
    double sum = 0.0;
    for (size_t i = from; i < l.size(); ++i)
        sum += 0.5 * (l[i] * l[i] + r[i] * r[i]);
    return l.size() > from ? toDb (std::sqrt (sum / (double) (l.size() - from))) : kSilentDb;
}

// Gives the energy under 22 Hz relative to the whole signal of the same span, so the preset's
// volume cancels out. A thousandth of the energy reads as -30 dB.
float subAudioDb (const Take& take, size_t from, size_t to)
{
    constexpr double kSubAudioHz = 22.0;
    to = std::min (to, take.size());
    if (to <= from)
        return kSilentDb;
    // The whole take forward and back (it ends in its tail), so the span sees no start-up of the filters.
    auto zeroPhase = [] (const std::vector<float>& x)
    {
        auto y = filtered (x, lowPass8 (kSubAudioHz), x.size());
        std::reverse (y.begin(), y.end());
        // The backward pass needs a new chain with empty delays. Running both ways cancels the
        // phase shift, which keeps low energy in the span where it was played, and doubles the
        // attenuation, to 6 dB at the corner.
        auto chain = lowPass8 (kSubAudioHz);
        for (auto& v : y)
            for (auto& f : chain)
                v = f.process (v);
        std::reverse (y.begin(), y.end());
        return y;
    };
    const auto l = zeroPhase (take.left), r = zeroPhase (take.right);
    double low = 0.0, all = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        low += 0.5 * (l[i] * l[i] + r[i] * r[i]);
        all += 0.5 * ((double) take.left[i] * take.left[i] + (double) take.right[i] * take.right[i]);
    }
    if (all <= 0.0)
        return kSilentDb;
    return low > 0.0 ? (float) (10.0 * std::log10 (low / all)) : kSilentDb;
}

// Takes the mean of the worse channel as a share of the RMS of both. A mean of 0.01 under an RMS
// of 0.5 gives 0.02; silence gives 0.
double dcShare (const Take& take, size_t from, size_t to)
{
    to = std::min (to, take.size());
    double sumL = 0.0, sumR = 0.0, power = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        sumL += take.left[i];
        sumR += take.right[i];
        power += 0.5 * ((double) take.left[i] * take.left[i] + (double) take.right[i] * take.right[i]);
    }
    const double n = (double) std::max<size_t> (1, to - from);
    const double rms = std::sqrt (power / n);
    return rms > 0.0 ? std::max (std::abs (sumL), std::abs (sumR)) / n / rms : 0.0;
}

double spectralCentroid (const Take& take, size_t from, size_t to)
{
    // Order 12 means frames of 4096 samples, the number that turns bins into hertz below, so the
    // two must change together. Bin 100 stands for about 1172 Hz at 48 kHz.
    const auto power = powerSpectrum (mid (take, from, to), 12);
    double weighted = 0.0, total = 0.0;
    // Bin 0 is left out, so that a constant offset does not pull the centroid down.
    for (size_t k = 1; k < power.size(); ++k)
    {
        weighted += power[k] * (double) k * kRate / 4096.0;
        total += power[k];
    }
    return total > 0.0 ? weighted / total : 0.0;
}

double lowBandSideToMid (const Take& take, size_t from, size_t to, double hz)
{
    const auto l = filtered (take.left, lowPass4 (hz), to), r = filtered (take.right, lowPass4 (hz), to);
    double m = 0.0, s = 0.0;
    for (size_t i = from; i < l.size(); ++i)
    {
        // Mid is half the sum and side half the difference, hence 0.25 after squaring. Identical
        // channels give 0, and sound in one channel only gives 1.
        m += 0.25 * (l[i] + r[i]) * (l[i] + r[i]);
        s += 0.25 * (l[i] - r[i]) * (l[i] - r[i]);
    }
    return m > 0.0 ? s / m : 0.0;
}

double lowestPartial (const Take& take, size_t from, size_t to)
{
    constexpr int order = 16;    // 0.73 Hz bins: 16 and 32 Hz lie far apart
    const auto power = powerSpectrum (mid (take, from, to), order);
    const double binHz = kRate / (double) (1 << order);
    // The offset bin is skipped, since a strong one would raise the threshold and hide real
    // partials.
    const auto strongest = *std::max_element (power.begin() + 1, power.end());
    if (strongest <= 1e-20)
        return 0.0;
    // The scan goes upwards from about 7 Hz (bin 10 at 48 kHz) and stops at the first local peak
    // within 10 dB of the strongest. If 72 Hz is strongest with power 1, a peak at 36 Hz counts
    // with 0.2 but is passed over with 0.05. The lower limit of 2 and the end condition keep both
    // neighbours inside the spectrum and off bin 0.
    for (size_t k = std::max<size_t> (2, (size_t) (8.0 / binHz)); k + 1 < power.size(); ++k)
        if (power[k] >= strongest * 0.1 && power[k] >= power[k - 1] && power[k] >= power[k + 1])
            return (double) k * binHz;
    return 0.0;
}

int onsets (const std::vector<float>& levels, float peakDb, double fromSeconds, double toSeconds)
{
    // Three earlier windows are read for each one tested, so the scan cannot begin before index 3.
    const auto first = std::max<size_t> (3, (size_t) (fromSeconds * kRate / kWindow));
    const auto last = std::min (levels.size(), (size_t) (toSeconds * kRate / kWindow));
    int count = 0;
    size_t lastOnset = 0;
    for (auto w = first; w < last; ++w)
    {
        // Comparing with the quietest of three windows also catches an attack spread over several.
        // For -40, -40, -40, -20, -18 with the peak at -18, the fourth window counts; the fifth is
        // still 22 dB above the minimum but lies within five windows of that onset, so the attack
        // is counted once.
        const float before = std::min ({ levels[w - 1], levels[w - 2], levels[w - 3] });
        if (levels[w] >= before + 4.0f && levels[w] > peakDb - 30.0f && (count == 0 || w >= lastOnset + 5))
        {
            ++count;
            lastOnset = w;
        }
    }
    return count;
}

// Returns 40 band levels per frame, frame after frame in one flat list. Takes measured over the
// same span therefore line up value by value, which correlation relies on.
std::vector<float> spectrogram (const Take& take, size_t from, size_t to)
{
    constexpr float kSpectrogramRange = 60.0f;
    constexpr int order = 11, size = 1 << order, bands = 40;
    const size_t hop = (size_t) (0.05 * kRate);
    const auto x = mid (take, from, to);
    juce::dsp::FFT fft (order);
    std::vector<float> frame ((size_t) size * 2), out;
    std::array<int, bands + 1> edges {};
    // The edges are spaced evenly in pitch from 30 Hz to 16 kHz and rounded to bins. At the bottom
    // neighbours can coincide: at 48 kHz the first two both land on bin 1, and the sum below then
    // still reads one bin, so that no band is empty.
    for (int b = 0; b <= bands; ++b)
        edges[(size_t) b] = juce::jlimit (1, size / 2, (int) std::lround (30.0 * std::pow (16000.0 / 30.0, b / (double) bands)
                                                                        * size / kRate));
    for (size_t start = 0; start + (size_t) size <= x.size(); start += hop)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        for (size_t i = 0; i < (size_t) size; ++i)
            frame[i] = x[start + i] * (float) hann (i, (size_t) size);
        fft.performRealOnlyForwardTransform (frame.data(), true);
        for (int b = 0; b < bands; ++b)
        {
            double sum = 0.0;
            for (int k = edges[(size_t) b]; k < std::max (edges[(size_t) b + 1], edges[(size_t) b] + 1); ++k)
                sum += (double) frame[2 * (size_t) k] * frame[2 * (size_t) k]
                     + (double) frame[2 * (size_t) k + 1] * frame[2 * (size_t) k + 1];
            // The tiny addend keeps an empty band finite, at -300 dB, until the limit below raises
            // it.
            out.push_back ((float) (10.0 * std::log10 (sum + 1e-30)));
        }
    }
    // What lies more than 60 dB under the loudest band does not decide how the sound reads.
    const float top = out.empty() ? 0.0f : *std::max_element (out.begin(), out.end());
    for (auto& v : out)
        v = std::max (v, top - kSpectrogramRange);
    return out;
}

// Compares shape and not level, since the means are removed: a spectrogram that is 6 dB higher
// throughout still gives 1. With unequal lengths only the shared beginning counts.
double correlation (const std::vector<float>& a, const std::vector<float>& b)
{
    const size_t n = std::min (a.size(), b.size());
    if (n == 0)
        return 0.0;
    double ma = 0.0, mb = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        ma += a[i];
        mb += b[i];
    }
    ma /= (double) n;
    mb /= (double) n;
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    // Flat input has no shape to correlate. Two flat inputs count as equal and give 1; one flat
    // input against a varying one gives 0.
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : (aa == bb ? 1.0 : 0.0);
}

//======================================================================================================================
namespace
{
// Silence after the load before the phrase: the noise floor is measured over it (from 0.5 s), and in the history
// takes the tails of what played before decay over it (7 s after the last note with the phrase's tail).
constexpr double kLead = 4.0;
constexpr double kFloorFrom = 0.5;

size_t at (double seconds) { return (size_t) std::lround (seconds * kRate); }
} // namespace

int historyPredecessor (int index)
{
    // "Circuito Solar" (a sequence with its own pattern, evolving as it plays); for itself, the next sequence.
    constexpr int sequence = 222;
    // The result is never `index` itself, so this history case stays distinct from the plain
    // re-load. It relies on the bank having an entry after the sequence.
    return index == sequence ? sequence + 1 : sequence;
}

// The index goes straight into the factory bank and must be valid. Every take made here shares one
// timeline of silence, phrase and tail, so the same sample spans serve the fresh and the history
// takes.
Figures auditionPreset (int index, const Options& options)
{
    const auto& entry = getFactoryPresets()[(size_t) index];
    Figures f;
    f.index = index;
    f.name = entry.name;
    f.category = entry.category;
    f.description = entry.description;

    const auto phrase = phraseFor (entry.category);
    const double seconds = kLead + phrase.length + phrase.tail;
    const size_t start = at (kLead), phraseEnd = at (kLead + phrase.length), end = at (seconds);

    Take fresh;
    render (*freshProcessor (index), fresh, seconds, &phrase, kLead);

    f.finite = fresh.finite;
    f.peak = fresh.peakSample;
    f.loudness = integratedLoudness (fresh, start, end);
    f.lowRms = lowBandRmsDb (fresh, start, phraseEnd, 120.0);
    // Subs are compared by their loudness under 120 Hz, other categories by their full loudness.
    // judge uses this figure for the medians.
    f.level = entry.category == "SUB" ? lowBandLoudness (fresh, start, end, 120.0) : f.loudness;
    // This span ends where the first note begins, so what it holds is sound the preset makes
    // without any key pressed.
    f.floorDb = rmsDb (fresh, at (kFloorFrom), start);
    f.playingDb = rmsDb (fresh, start, phraseEnd);
    f.dc = dcShare (fresh, start, end);
    f.subAudio = subAudioDb (fresh, start, phraseEnd);
    f.centroid = spectralCentroid (fresh, start, end);
    const auto levels = fresh.windows();
    auto countOnsets = [&phrase] (const std::vector<float>& w, size_t from)
    {
        // Converts the phrase to window indices and keeps them inside the list. The peak is taken
        // from the phrase alone, so the threshold in onsets follows the played part and not the
        // tail.
        const size_t a = from / kWindow, b = std::min (w.size(), a + (size_t) (phrase.length * kRate / kWindow));
        const float peak = b > a ? *std::max_element (w.begin() + (long) a, w.begin() + (long) b) : kSilentDb;
        return onsets (w, peak, kLead, kLead + phrase.length);
    };
    f.onsets = countOnsets (levels, start);
    f.spectrum = spectrogram (fresh, start, end);
    f.lowSide = lowBandSideToMid (fresh, start, phraseEnd, 200.0);

    if (entry.category == "BAJO" || entry.category == "SUB")
    {
        // Zero stands for no partial found, so the first real value replaces it and later ones
        // only if they are lower.
        double lowest = 0.0;
        for (const auto& n : phrase.notes)
        {
            // The held part of each note, past its attack.
            const double p = lowestPartial (fresh, at (kLead + n.start + 0.05), at (kLead + n.start + n.length));
            if (p > 0.0 && (lowest == 0.0 || p < lowest))
                lowest = p;
        }
        f.lowest = lowest;
    }

    if (options.history)
    {
        // After another preset played: that preset's phrase, then the load, the same silence and the phrase.
        auto historyTake = [&] (int first)
        {
            const auto& firstPhrase = phraseFor (getFactoryPresets()[(size_t) first].category);
            auto processor = freshProcessor (first);
            Take before;
            render (*processor, before, firstPhrase.length + firstPhrase.tail, &firstPhrase, 0.0);
            // The load goes to a processor that has just been playing, without another
            // prepareToPlay. Anything the earlier preset leaves in its state can therefore show up
            // in the take that follows.
            processor->loadFactoryPreset (index);
            Take after;
            render (*processor, after, seconds, &phrase, kLead);
            return after;
        };
        const auto other = historyTake (historyPredecessor (index));
        const auto reload = historyTake (index);
        // Both values are differences from the fresh take, so 0 means that what played before left
        // the loudness unchanged.
        f.historyOther = integratedLoudness (other, start, end) - f.loudness;
        f.historyReload = integratedLoudness (reload, start, end) - f.loudness;
        f.onsetsOther = countOnsets (other.windows(), start);
        f.onsetsReload = countOnsets (reload.windows(), start);
        f.corrOther = correlation (f.spectrum, spectrogram (other, start, end));
        f.corrReload = correlation (f.spectrum, spectrogram (reload, start, end));
    }
    else
    {
        // judge compares these counts with the fresh one, so copying it makes them read as no
        // change when no history was rendered.
        f.onsetsOther = f.onsetsReload = f.onsets;
    }
    return f;
}

//======================================================================================================================
bool promisesNoise (const juce::String& description)
{
    // Looks for the words anywhere in the text and in any case, so "Cintas" counts as well. The
    // answer decides which noise floor rule judge applies.
    const auto d = description.toLowerCase();
    for (const char* word : { "vinilo", "cinta", "radio" })
        if (d.contains (word))
            return true;
    return false;
}

namespace
{
// Goals, with the reasons for their sizes.
constexpr float kLevelSpread = 3.0f;            // dB around the category's median, and categories around the bank's
constexpr float kNoiseUnderPlaying = 50.0f;     // a promised noise floor, dB under the playing level
constexpr float kSilentFloor = -90.0f;          // dBFS: no audible floor where none is promised
constexpr double kDcShare = 0.01;               // of the RMS
constexpr float kSubAudio = -30.0f;             // dB under 22 Hz against the level: no offset under the notes
constexpr float kHistoryDb = 0.5f;              // loudness change with what came before
constexpr double kHistoryCorrelation = 0.98;    // spectrogram against the fresh take
constexpr double kDuplicate = 0.98;             // spectrogram correlation of two presets of a category
constexpr double kLowestSub = 30.0;             // Hz, lowest partial a sub may play in C1 to C3
constexpr double kLowSide = 0.1;                // side/mid energy under 200 Hz for basses and subs (-10 dB)

// Takes a copy because it sorts. An even count averages the middle two: -20, -18, -14, -10 gives
// -16.
float median (std::vector<float> v)
{
    if (v.empty())
        return kSilentDb;
    std::sort (v.begin(), v.end());
    return v.size() % 2 == 1 ? v[v.size() / 2] : 0.5f * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

juce::String db (float value) { return juce::String (value, 1); }
} // namespace

// The failures run parallel to the figures, one list per preset at the same position. The medians
// have to be complete before the second loop, which measures each preset against its category.
BankReport judge (const std::vector<Figures>& figures)
{
    BankReport report;
    report.failures.resize (figures.size());

    std::map<juce::String, std::vector<float>> byCategory;
    std::vector<float> all;
    for (const auto& f : figures)
    {
        byCategory[f.category].push_back (f.level);
        all.push_back (f.level);
    }
    report.bankMedian = median (all);
    std::map<juce::String, float> medians;
    // Following the category list gives the report a fixed order. Only categories in it get a
    // median, which the level check of each preset needs.
    for (const auto& category : getPresetCategories())
        if (byCategory.count (category) > 0)
        {
            medians[category] = median (byCategory[category]);
            report.categoryMedians.push_back ({ category, medians[category] });
            if (std::abs (medians[category] - report.bankMedian) > kLevelSpread && figures.size() > byCategory[category].size())
                report.bankFailures.push_back (category + " median " + db (medians[category]) + " against the bank's "
                                               + db (report.bankMedian));
        }

    for (size_t i = 0; i < figures.size(); ++i)
    {
        const auto& f = figures[i];
        auto& fail = report.failures[i];
        if (! f.finite)
            fail.push_back ("not finite");
        if (f.peak > 1.0f)
            fail.push_back ("peak " + juce::String (f.peak, 2));
        if (f.dc > kDcShare)
            fail.push_back ("DC " + juce::String (100.0 * f.dc, 1) + "%");
        if (f.subAudio > kSubAudio)
            fail.push_back ("under 22 Hz " + db (f.subAudio) + " dB");
        if (std::abs (f.level - medians[f.category]) > kLevelSpread)
            fail.push_back ("level " + db (f.level - medians[f.category]) + " dB from " + f.category);
        // A preset that promises noise is judged relative to its playing level: at -20 dB its
        // floor may reach -70. For the others the fixed limit of -90 holds.
        if (promisesNoise (f.description) ? f.floorDb > f.playingDb - kNoiseUnderPlaying : f.floorDb > kSilentFloor)
            fail.push_back ("noise floor " + db (f.floorDb) + " dBFS");
        // A lowest partial of 0 means that none was found, which is not counted as a failure here.
        if (f.category == "SUB" && f.lowest > 0.0 && f.lowest < kLowestSub)
            fail.push_back ("partial at " + juce::String (f.lowest, 1) + " Hz");
        if ((f.category == "SUB" || f.category == "BAJO") && f.lowSide > kLowSide)
            fail.push_back ("low side/mid " + juce::String (f.lowSide, 2));
        // A held chord's few "onsets" are swells of its grains, which a faint tail can add or take away.
        const auto onsetSlack = std::max (2, f.onsets / 20);
        // Any one of the three deviations is enough for a failure. The allowed onset difference is
        // a twentieth of the fresh count but at least 2: 60 onsets allow 3, 12 onsets allow 2.
        auto history = [&] (const char* what, float loudness, int onsetCount, double corr)
        {
            if (std::abs (loudness) > kHistoryDb || std::abs (onsetCount - f.onsets) > onsetSlack
                || corr < kHistoryCorrelation)
                fail.push_back (juce::String ("history ") + what + " " + db (loudness) + " dB, " + juce::String (onsetCount)
                                + " onsets, correlation " + juce::String (corr, 3));
        };
        history ("after another", f.historyOther, f.onsetsOther, f.corrOther);
        history ("re-loaded", f.historyReload, f.onsetsReload, f.corrReload);
    }

    // Each pair is visited once. Only presets of one category are compared, since they played the
    // same phrase and differences in the spectrum come from the sound and not the notes.
    for (size_t i = 0; i < figures.size(); ++i)
        for (size_t j = i + 1; j < figures.size(); ++j)
            if (figures[i].category == figures[j].category)
            {
                const double c = correlation (figures[i].spectrum, figures[j].spectrum);
                if (c > kDuplicate)
                {
                    // The report stores positions in `figures`, while the messages name the
                    // preset's index in the bank; the two differ when only part of the bank was
                    // auditioned.
                    report.nearDuplicates.push_back ({ (int) i, (int) j });
                    const auto text = juce::String ("near ") + juce::String (c, 3) + " ";
                    report.failures[i].push_back (text + juce::String (figures[j].index));
                    report.failures[j].push_back (text + juce::String (figures[i].index));
                }
            }
    return report;
}

juce::String tableHeader()
{
    return "  #  name               category   LUFS <120Hz  level  floor  play   DC%  <22Hz centroid onsets lowest sideLo "
           "hist-other (dB/onsets/corr) hist-reload";
}

// The columns follow the order of tableHeader, so a change here needs one there. Text too long for
// its column is cut, but a number is printed in full and pushes the rest of the line to the right.
juce::String tableLine (const Figures& f)
{
    auto pad = [] (juce::String s, int width) { return s.length() >= width ? s.substring (0, width) : s.paddedRight (' ', width); };
    auto num = [] (double v, int decimals, int width) { return juce::String (v, decimals).paddedLeft (' ', width); };
    return juce::String (f.index).paddedLeft (' ', 3) + "  " + pad (f.name, 18) + " " + pad (f.category, 10)
         + num (f.loudness, 1, 6) + num (f.lowRms, 1, 7) + num (f.level, 1, 7) + num (f.floorDb, 1, 7) + num (f.playingDb, 1, 6)
         + num (100.0 * f.dc, 2, 6) + num (f.subAudio, 1, 7) + num (f.centroid, 0, 9) + juce::String (f.onsets).paddedLeft (' ', 7)
         + num (f.lowest, 1, 7) + num (f.lowSide, 3, 7)
         + num (f.historyOther, 2, 7) + "/" + juce::String (f.onsetsOther) + "/" + juce::String (f.corrOther, 3)
         + num (f.historyReload, 2, 7) + "/" + juce::String (f.onsetsReload) + "/" + juce::String (f.corrReload, 3);
}

} // namespace vx::audition
