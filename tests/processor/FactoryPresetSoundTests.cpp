#include "processor/FactoryPresets.h"
#include "processor/FxCatalogue.h"
#include "processor/VelqoraProcessor.h"
#include "processor/presets/PresetAudition.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

// Every factory preset rendered headless, measured and compared with what its category promises. An engine that
// renders silence fails every test of the suite.

namespace
{
// The rendering and the measures are the audition's (processor/presets/PresetAudition.h), so these tests and the
// audition program judge the bank by one copy of them.
using vx::audition::kBlock;
using vx::audition::kRate;
using vx::audition::kSilentDb;
using vx::audition::kWindow;
using vx::audition::Take;
using vx::audition::toDb;

// Share of the energy below `hz` (fourth-order low-pass split), over the samples [from, to).
double lowShare (const Take& take, double hz, size_t from, size_t to)
{
    juce::IIRFilter a, b;
    a.setCoefficients (juce::IIRCoefficients::makeLowPass (kRate, hz));
    b.setCoefficients (juce::IIRCoefficients::makeLowPass (kRate, hz));
    double low = 0.0, all = 0.0;
    for (size_t i = 0; i < to && i < take.left.size(); ++i)
    {
        const float x = 0.5f * (take.left[i] + take.right[i]);
        const float y = b.processSingleSampleRaw (a.processSingleSampleRaw (x));
        if (i >= from)
        {
            low += (double) y * y;
            all += (double) x * x;
        }
    }
    return all > 0.0 ? low / all : 0.0;
}

// Correlation of left and right over [from, to): 1 for mono, lower for a wide image.
double stereoCorrelation (const Take& take, size_t from, size_t to)
{
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (size_t i = from; i < to && i < take.left.size(); ++i)
    {
        lr += (double) take.left[i] * take.right[i];
        ll += (double) take.left[i] * take.left[i];
        rr += (double) take.right[i] * take.right[i];
    }
    return ll > 0.0 && rr > 0.0 ? lr / std::sqrt (ll * rr) : 1.0;
}

// Zero crossings per window over [from, to) windows, a rough brightness trace.
std::vector<float> crossings (const Take& take, size_t fromWindow, size_t toWindow)
{
    std::vector<float> counts;
    for (size_t w = fromWindow; w < toWindow && (w + 1) * kWindow <= take.left.size(); ++w)
    {
        int n = 0;
        for (size_t i = w * kWindow + 1; i < (w + 1) * kWindow; ++i)
            n += (take.left[i - 1] < 0.0f) != (take.left[i] < 0.0f) ? 1 : 0;
        counts.push_back ((float) n);
    }
    return counts;
}

// Loads a preset into a fresh processor and plays the given notes at velocity 100 for `hold` seconds, then
// renders `tail` seconds more. With a `lead`, the notes start that many seconds into the take.
Take play (int index, std::initializer_list<int> notes, double hold, double tail, double lead = 0.0)
{
    auto processor = std::make_unique<VelqoraProcessor>();
    processor->loadFactoryPreset (index);
    processor->setRateAndBufferSizeDetails (kRate, kBlock);
    processor->prepareToPlay (kRate, kBlock);

    Take take;
    const int leadSamples = (int) (lead * kRate) / kBlock * kBlock;
    const int holdSamples = leadSamples + (int) (hold * kRate);
    const int total = leadSamples + (int) ((hold + tail) * kRate);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += kBlock)
    {
        midi.clear();
        if (start == leadSamples)
            for (int note : notes)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        if (start <= holdSamples && holdSamples < start + kBlock)
            for (int note : notes)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), holdSamples - start);
        buffer.clear();
        processor->processBlock (buffer, midi);
        take.append (buffer);
    }
    return take;
}

bool engineIsSilent()
{
    const auto take = play (0, { 60 }, 0.3, 0.0);
    return take.peakSample == 0.0f;
}

struct Measured
{
    juce::String name, category;
    float peakDb = kSilentDb;       // loudest 10 ms window
    float attack = 0.0f;            // seconds until a window comes within 6 dB of the loudest
    float loudness = kSilentDb;     // loudest 100 ms stretch (ten windows' mean power)
    std::vector<float> levels;
    Take take;
};

Measured measure (int index)
{
    const auto& entry = vx::getFactoryPresets()[(size_t) index];
    const auto& c = entry.category;
    const bool slow = c == "PAD" || c == juce::String::fromUTF8 ("ATMÓSFERA") || c == "FX" || c == "TEXTURA";
    const bool low = c == "BAJO" || c == "SUB";
    Measured m;
    m.name = entry.name;
    m.category = c;
    if (c == "ARPEGIO")
        m.take = play (index, { 60, 64, 67 }, 2.5, 0.5);
    else
        m.take = play (index, { low ? 36 : 60 }, slow ? 4.5 : 2.0, 0.5);
    m.levels = m.take.windows();
    const auto loudest = std::max_element (m.levels.begin(), m.levels.end());
    m.peakDb = *loudest;
    for (size_t w = 0; w + 10 <= m.levels.size(); ++w)
    {
        double power = 0.0;
        for (size_t k = w; k < w + 10; ++k)
            power += std::pow (10.0, m.levels[k] / 10.0) / 10.0;
        m.loudness = std::max (m.loudness, toDb (std::sqrt (power)));
    }
    for (size_t w = 0; w < m.levels.size(); ++w)
        if (m.levels[w] >= m.peakDb - 6.0f)
        {
            m.attack = (float) w * kWindow / (float) kRate;
            break;
        }
    return m;
}

// Level of the 100 ms starting `seconds` into the take (ten windows' mean power, so a low note's cycle does not
// decide it).
float levelAt (const Measured& m, double seconds)
{
    const auto first = std::min (m.levels.size() - 10, (size_t) (seconds * kRate / kWindow));
    double power = 0.0;
    for (size_t w = first; w < first + 10; ++w)
        power += std::pow (10.0, m.levels[w] / 10.0) / 10.0;
    return toDb (std::sqrt (power));
}

int onsets (const Measured& m, double fromSeconds, double toSeconds)
{
    return vx::audition::onsets (m.levels, m.peakDb, fromSeconds, toSeconds);
}
} // namespace

class FactoryPresetSound : public ::testing::Test
{
protected:
    static std::vector<Measured>* bank;

    static void SetUpTestSuite()
    {
        if (engineIsSilent())
            return;
        bank = new std::vector<Measured>();
        for (int i = 0; i < (int) vx::getFactoryPresets().size(); ++i)
            bank->push_back (measure (i));
    }

    static void TearDownTestSuite()
    {
        delete bank;
        bank = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE (bank, nullptr) << "the engine renders silence: the first preset's note is not heard";
    }
};

std::vector<Measured>* FactoryPresetSound::bank = nullptr;

TEST_F (FactoryPresetSound, EveryPresetSoundsCleanly)
{
    // The bank's level match is judged by the audition (the FactoryBankAudition test: integrated loudness of each
    // category's phrase), which these single-note takes do not play.
    for (const auto& m : *bank)
    {
        SCOPED_TRACE (m.name);
        EXPECT_TRUE (m.take.finite);
        // The rack clamps its output to 1, so a sample at 1 means the clamp cut the sound: nothing may reach it.
        EXPECT_LT (m.take.peakSample, 1.0f) << "clips";
        EXPECT_GT (m.peakDb, -40.0f) << "too quiet to be usable";
    }
}

TEST_F (FactoryPresetSound, EveryPresetHasTheCharacterOfItsCategory)
{
    const size_t second = (size_t) kRate;
    for (const auto& m : *bank)
    {
        SCOPED_TRACE (m.name);
        const auto& c = m.category;
        if (c == "BAJO" || c == "SUB")
        {
            // Low and solid: most of the energy under 250 Hz (a note at 65 Hz), sustained while held.
            EXPECT_GT (lowShare (m.take, 250.0, second / 10, second), c == "SUB" ? 0.8 : 0.5);
            EXPECT_GT (levelAt (m, 1.0), m.loudness - 10.0f);
        }
        else if (c == "PAD" || c == juce::String::fromUTF8 ("ATMÓSFERA"))
        {
            // Slow and wide.
            EXPECT_GE (m.attack, 0.2f);
            EXPECT_LT (stereoCorrelation (m.take, second, 4 * second), 0.9);
        }
        else if (c == "PLUCK")
        {
            // Short and percussive: a fast rise, and well down a second later although the key is held.
            EXPECT_LE (m.attack, 0.03f);
            EXPECT_LT (levelAt (m, 1.0), m.loudness - 10.0f);
        }
        else if (c == "KEYS")
        {
            EXPECT_LE (m.attack, 0.03f);
        }
        else if (c == "CAMPANAS")
        {
            // Struck, then ringing on.
            EXPECT_LE (m.attack, 0.03f);
            EXPECT_GT (levelAt (m, 1.0), m.loudness - 30.0f);
        }
        else if (c == "LEAD")
        {
            // Held: a bright attack may settle, but the note stays within 12 dB of its loudest moment.
            EXPECT_GT (levelAt (m, 1.0), m.loudness - 12.0f);
        }
        else if (c == "ARPEGIO" || c == "SECUENCIA")
        {
            // On the grid: at least four separate notes in two seconds at 120 beats per minute.
            EXPECT_GE (onsets (m, 0.0, 2.0), 4);
        }
        else if (c == "FX")
        {
            // Evolving: the level or the brightness moves while the note is held.
            const auto zc = crossings (m.take, 50, 450);
            const auto [lo, hi] = std::minmax_element (m.levels.begin() + 50, m.levels.begin() + 450);
            const auto [zlo, zhi] = std::minmax_element (zc.begin(), zc.end());
            EXPECT_TRUE (*hi - *lo >= 3.0f || *zhi >= 1.3f * std::max (*zlo, 1.0f));
        }
    }
}

TEST_F (FactoryPresetSound, NeighboursSoundDifferent)
{
    for (size_t i = 1; i < bank->size(); ++i)
    {
        const auto& a = (*bank)[i - 1];
        const auto& b = (*bank)[i];
        if (a.category != b.category)
            continue;
        // Two presets side by side in the browser must not render the same samples.
        const size_t n = std::min (a.take.left.size(), b.take.left.size());
        double diff = 0.0, energy = 0.0;
        for (size_t k = 0; k < n; ++k)
        {
            diff += std::abs ((double) a.take.left[k] - b.take.left[k]);
            energy += std::abs ((double) a.take.left[k]);
        }
        EXPECT_GT (diff, 0.05 * energy) << a.name << " / " << b.name;
    }
}

namespace
{
using vx::audition::dcShare;

// Largest sample-to-sample step of either channel over [from, to).
float largestStep (const Take& take, size_t from, size_t to)
{
    float step = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < to && i < take.left.size(); ++i)
        step = std::max ({ step, std::abs (take.left[i] - take.left[i - 1]), std::abs (take.right[i] - take.right[i - 1]) });
    return step;
}

// Renders `seconds` on a prepared processor, calling `atBlock` before each block (block index, its MIDI).
template <typename Action>
Take renderWith (VelqoraProcessor& processor, double rate, double seconds, Action&& atBlock)
{
    Take take;
    const int total = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int start = 0, b = 0; start < total; start += kBlock, ++b)
    {
        midi.clear();
        atBlock (b, midi);
        buffer.clear();
        processor.processBlock (buffer, midi);
        take.append (buffer);
    }
    return take;
}
} // namespace

TEST (FactoryPresetDc, EveryPresetIsFreeOfDc)
{
    // Each preset's phrase, started 0.25 s after the load so that its effect slots have faded in (a slot
    // changing kind fades from dry to wet over about 20 ms, and the onset of a note played inside that fade
    // is weighted unevenly, which reads as a brief offset of the first note after a load, not of the preset).
    // The mean of each channel over the notes and their tail stays under 1% of the RMS: a DC offset would sit
    // in the reverbs and the limiter long after the notes.
    const auto& presets = vx::getFactoryPresets();
    const auto lead = (size_t) (0.25 * kRate) / kBlock * kBlock;
    for (int index = 0; index < (int) presets.size(); ++index)
    {
        const auto& c = presets[(size_t) index].category;
        const bool low = c == "BAJO" || c == "SUB";
        const auto take = c == "ARPEGIO" ? play (index, { 60, 64, 67 }, 1.5, 0.5, 0.25)
                                         : play (index, { low ? 36 : 60 }, 1.5, 0.5, 0.25);
        SCOPED_TRACE (presets[(size_t) index].name);
        EXPECT_LT (dcShare (take, lead, take.left.size()), 0.01);
    }
}

TEST (FactoryPresetRates, EveryPresetStaysFiniteFrom8000To192000Hz)
{
    for (const double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        VelqoraProcessor processor;
        processor.setRateAndBufferSizeDetails (rate, kBlock);
        processor.prepareToPlay (rate, kBlock);
        for (int index = 0; index < (int) vx::getFactoryPresets().size(); ++index)
        {
            processor.loadFactoryPreset (index);
            const auto take = renderWith (processor, rate, 0.25, [] (int b, juce::MidiBuffer& midi)
            {
                for (const int note : { 36, 60, 64, 67, 96 })
                    if (b == 0)
                        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 110), 0);
                    else if (b == 20)
                        midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            });
            EXPECT_TRUE (take.finite) << vx::getFactoryPresets()[(size_t) index].name << " at " << rate << " Hz";
            // At 1 the rack's output clamp would be cutting the chord.
            EXPECT_LT (take.peakSample, 1.0f) << vx::getFactoryPresets()[(size_t) index].name << " clips at "
                                              << rate << " Hz";
        }
    }
}

TEST (FactoryPresetDc, SixteenUnisonNotesStayFreeOfDc)
{
    // Preset 0 in POLI with 8 unison oscillators per voice and slot 1 emptied: sixteen notes through the soft
    // clip, where every voice alone is free of DC but their clipped sum was not.
    VelqoraProcessor processor;
    processor.loadFactoryPreset (0);
    processor.setParamPlain ("mode", 0.0f);
    processor.setParamPlain ("voices", 16.0f);
    processor.setParamPlain ("w_uni", 8.0f);
    processor.setParamPlain (vx::fxParamId (0, "type"), 0.0f);
    processor.setRateAndBufferSizeDetails (kRate, kBlock);
    processor.prepareToPlay (kRate, kBlock);
    const auto take = renderWith (processor, kRate, 2.0, [] (int b, juce::MidiBuffer& midi)
    {
        if (b == 0)
            for (int k = 0; k < 16; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 2 * k, (juce::uint8) 110), 0);
    });
    ASSERT_TRUE (take.finite);
    const size_t second = (size_t) kRate;
    EXPECT_LT (dcShare (take, second, 2 * second), 0.01);
}

TEST (FactoryPresetClicks, LoadingAPresetFadesSoundingVoices)
{
    // A chord sounds; a preset load applies the new settings and asks for an engine reset, which fades the
    // voices out over 3 ms instead of cutting them. The largest step across the load stays within twice the
    // largest step of the steady chord.
    // Sub-bass presets make a cut plain: a loud, smooth low note has small steps of its own.
    const auto& presets = vx::getFactoryPresets();
    int sub = 0;
    while (sub < (int) presets.size() && presets[(size_t) sub].category != "SUB")
        ++sub;
    ASSERT_LT (sub, (int) presets.size());
    VelqoraProcessor processor;
    processor.loadFactoryPreset (sub);
    processor.setRateAndBufferSizeDetails (kRate, kBlock);
    processor.prepareToPlay (kRate, kBlock);
    const int loadBlock = (int) (0.8 * kRate) / kBlock;
    const auto take = renderWith (processor, kRate, 1.0, [&] (int b, juce::MidiBuffer& midi)
    {
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 110), 0);
        if (b == loadBlock)
            processor.loadFactoryPreset (sub);
    });
    const auto loadAt = (size_t) (loadBlock * kBlock);
    const float steady = largestStep (take, loadAt - (size_t) (0.3 * kRate), loadAt);
    const float across = largestStep (take, loadAt - 64, loadAt + (size_t) (0.02 * kRate));
    ASSERT_GT (steady, 0.0f);
    std::printf ("preset load: steady step %.5f, across the load %.5f\n", steady, across);
    EXPECT_LE (across, 2.0f * steady);
}

namespace
{
// RMS of the difference of two takes over [from, to), in dB against the RMS of the first.
float differenceDb (const Take& a, const Take& b, size_t from, size_t to)
{
    double diff = 0.0, power = 0.0;
    for (size_t i = from; i < to && i < a.size() && i < b.size(); ++i)
    {
        const double dl = (double) a.left[i] - b.left[i], dr = (double) a.right[i] - b.right[i];
        diff += dl * dl + dr * dr;
        power += (double) a.left[i] * a.left[i] + (double) a.right[i] * a.right[i];
    }
    return power > 0.0 ? (float) (10.0 * std::log10 (diff / power + 1e-30)) : 0.0f;
}
} // namespace

TEST (FactoryPresetHistory, APresetSoundsTheSameWhateverPlayedBefore)
{
    // Each preset's phrase after 4 s of silence, rendered in a fresh processor, then again in a processor that
    // first played another preset (or the same one), fell silent until its effect tails had decayed, and then
    // loaded it, from a factory load or a user preset file. LFO, function and random phases, the voices'
    // oscillators and noise, glide, the sequencer's clock, steps and random draws and the effects' oscillators all
    // run on through that silence and start again at the load: the difference stays 60 dB under the take.
    struct Case { int index; int before; bool userFile; const char* what; };
    const Case cases[] = {
        { 0, 0, false, "mono lead with glide, vibrato and chorus, re-loaded after playing" },
        { 67, 222, false, "pad with grains and slow LFOs, after a sequence" },
        { 202, 222, false, "arpeggio after a sequence (pattern and position)" },
        { 225, 230, false, "evolving sequence after another sequence" },
        { 124, 141, false, "keys with phaser and LO-FI after vinyl keys" },
        { 257, 257, false, "effect with random modulators, re-loaded after playing" },
        { 202, 222, true, "arpeggio from a user preset file, after a sequence" },
    };
    constexpr double lead = 4.0;
    constexpr double tailsDecay = 12.0;   // silence before the load: the longest reverbs fall 60 dB over it
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto& category = vx::getFactoryPresets()[(size_t) c.index].category;
        const auto phrase = vx::audition::phraseFor (category);
        const double seconds = lead + phrase.length + phrase.tail;

        Take fresh;
        vx::audition::render (*vx::audition::freshProcessor (c.index), fresh, seconds, &phrase, lead);

        auto processor = vx::audition::freshProcessor (c.before);
        Take before;
        const auto beforePhrase = vx::audition::phraseFor (vx::getFactoryPresets()[(size_t) c.before].category);
        vx::audition::render (*processor, before, beforePhrase.length + beforePhrase.tail + tailsDecay, &beforePhrase);
        if (c.userFile)
        {
            auto source = vx::audition::freshProcessor (c.index);
            ASSERT_TRUE (source->saveUserPreset ("historia"));
            ASSERT_TRUE (processor->loadUserPreset (source->getUserPresetFile ("historia")));
            // The preset's wavetable and grain source are built by the processor's timer, as on a host's
            // message thread.
            pumpMessages (400);
        }
        else
        {
            processor->loadFactoryPreset (c.index);
        }
        Take after;
        vx::audition::render (*processor, after, seconds, &phrase, lead);

        const auto start = (size_t) (lead * kRate);
        ASSERT_GT (vx::audition::rmsDb (fresh, start, fresh.size()), -60.0f);
        EXPECT_LT (differenceDb (fresh, after, start, fresh.size()), -60.0f);
    }
}
